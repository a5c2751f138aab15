#include "common/ProtectedDB.h"

#include <exception>
#include <string>

#include "common/Database_Utils.h"
#include "common/MainServices.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

constexpr int kConnectAttempts = 3;

}  // namespace

ProtectedDB::ProtectedDB() { readonly(false); }

ProtectedDB::ProtectedDB(const FolderItemPtr& file, bool writable) {
  try {
    GuardedOpen(file, writable);
  } catch (const std::exception& e) {
    // The object keeps what was set so far and is usually not connected; callers find out by
    // connecting.
    Logging::WriteFailure("!Exception Database_Utils.OpenAsDatabase returning Nil", e);
  }
}

void ProtectedDB::readonly(bool value) {
  mreadonly = value;
  ReadOnly(value);
}

void ProtectedDB::SQLExecute(const std::string& sql, const std::vector<Value>& params) {
  if (mreadonly) return;
  Database::SQLExecute(sql, params);
}

void ProtectedDB::Commit() {
  if (mreadonly) return;
  Database::Commit();
}

void ProtectedDB::GuardedOpen(const FolderItemPtr& file, bool writable) {
  readonly(!writable);
  if (!file) throw NilObjectException("ProtectedDB: no file");
  DatabaseFile(file);
  const std::string name = file->Name();

  if (!ProbeFile(file)) throw IOException(name + " cannot be read");

  const FolderItemPtr folder = file->Parent();
  const FolderItemPtr journal = folder ? folder->Child(name + "-journal") : nullptr;
  if (journal && journal->Exists())
    Logging::WriteLog(name + ".OpenAsDatabase: hasJournal", Logging::kLevelAlways);

  ConnectWithRetries(file);

  if (Connect() && !mreadonly) CheckWritableFile(name);
}

bool ProtectedDB::ProbeFile(const FolderItemPtr& file) {
  BinaryStreamPtr stream = file->OpenAsBinaryFile(false);
  const std::string name = file->Name();
  switch (file->LastErrorCode()) {
    case FolderItem::kFileInUse:
      Logging::WriteLog(name + ".OpenAsDatabase: FileInUse", Logging::kLevelAlways);
      break;
    case FolderItem::kFileNotFound:
      Logging::WriteLog(name + ".OpenAsDatabase: FileNotFound", Logging::kLevelAlways);
      break;
    case FolderItem::kNotEnoughMemory:
      Logging::WriteLog(name + ".OpenAsDatabase: NotEnoughMemory", Logging::kLevelAlways);
      break;
    case FolderItem::kAccessDenied:
      Logging::WriteLog(name + ".OpenAsDatabase: AccessDenied", Logging::kLevelAlways);
      break;
    default:
      break;
  }
  if (!stream) return false;
  stream->Close();
  return file->LastErrorCode() == FolderItem::kNoError;
}

void ProtectedDB::ConnectWithRetries(const FolderItemPtr& file) {
  for (int attempt = 1;; ++attempt) {
    if (Connect() || attempt >= kConnectAttempts) return;
    // The journal stays where it is: beside a writable file it may hold the only way back to a
    // consistent database (SQLite rolls it back at the next open that can read it), and a
    // read-only connection never reads it at all.
    Logging::WriteLog(file->Name() + ".OpenDatabase could not connect on attempt " + std::to_string(attempt),
                      Logging::kLevelAlways);
    Application::YieldToNextThread();
  }
}

void ProtectedDB::CheckWritableFile(const std::string& name) {
  if (!StringTools::versionIsLowerThan(LibraryVersion(), "3.6", 3)) {
    // A connection that does not commit by itself holds a transaction from its first statement
    // on; ours commits each statement, so the transaction that "END TRANSACTION" ends is begun
    // here, and the check fails only on a real error.
    Database_Utils::DoSQLCmd(*this, "BEGIN TRANSACTION");
    Database_Utils::DoSQLCmd(*this, "select name,sql from sqlite_master where type='table'");
    Database_Utils::DoSQLCmd(*this, "END TRANSACTION;");
  }
  if (Error()) {
    MainServices::Current().UI_Alert(
        {"ProtectedDB.Constructor\\nAn error occured when updating '" + name + "':\\n" + ErrorMessage()});
  }
  Rollback();
}

}  // namespace qrv
