#include "common/ProtectedDB.h"

#include <exception>
#include <string>

#include "common/Database_Utils.h"
#include "common/Logging.h"
#include "common/MainServices.h"
#include "common/StringTools.h"
#include "platform/files/SpecialFolder.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

constexpr int kConnectAttempts = 3;

// SQLite's primary result codes (the low byte of an extended code) that matter here.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

void Log(const std::string& message) { Logging::WriteLog(message, 3); }

}  // namespace

ProtectedDB::ProtectedDB() { readonly(false); }

ProtectedDB::ProtectedDB(const FolderItemPtr& file, bool writable) {
  try {
    GuardedOpen(file, writable);
  } catch (const std::exception&) {
    // The object keeps what was set so far and is usually not connected; callers find out by
    // connecting.
    Log("!Exception Database_Utils.OpenAsDatabase returning Nil");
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
  if (journal && journal->Exists()) Log(name + ".OpenAsDatabase: hasJournal");

  ConnectWithRetries(file, journal);

  if (Connect() && !mreadonly) CheckWritableFile(name);
}

bool ProtectedDB::ProbeFile(const FolderItemPtr& file) {
  BinaryStreamPtr stream = file->OpenAsBinaryFile(false);
  const std::string name = file->Name();
  switch (file->LastErrorCode()) {
    case FolderItem::kFileInUse: Log(name + ".OpenAsDatabase: FileInUse"); break;
    case FolderItem::kFileNotFound: Log(name + ".OpenAsDatabase: FileNotFound"); break;
    case FolderItem::kNotEnoughMemory: Log(name + ".OpenAsDatabase: NotEnoughMemory"); break;
    case FolderItem::kAccessDenied: Log(name + ".OpenAsDatabase: AccessDenied"); break;
    default: break;
  }
  if (!stream) return false;
  stream->Close();
  return file->LastErrorCode() == FolderItem::kNoError;
}

void ProtectedDB::ConnectWithRetries(const FolderItemPtr& file, const FolderItemPtr& journal) {
  for (int attempt = 1;; ++attempt) {
    if (Connect() || attempt >= kConnectAttempts) return;
    Log(file->Name() + ".OpenDatabase could not connect on attempt " + std::to_string(attempt));
    // A read-only connection never reads the journal, so moving it could not help; and a
    // writable file's journal may hold the only way back to a consistent database, so it goes
    // only when it is what stands in the way.
    if (!mreadonly && journal && journal->Exists() && JournalBlocksConnection()) {
      try {
        journal->MoveFileTo(SpecialFolder::Trash());
      } catch (const std::exception&) {
        Log(file->Name() + ".OpenAsDatabase: journal could not be moved");
      }
    }
    Application::YieldToNextThread();
  }
}

bool ProtectedDB::JournalBlocksConnection() const {
  // Busy or locked: another connection is in the middle of a transaction, and the journal is
  // its own.
  const int primary = ErrorCode() & 0xFF;
  if (primary == kSqliteBusy || primary == kSqliteLocked) return false;
  // A read-only connection ignores the journal; when it can read the file, the file itself is
  // sound and the journal is the obstacle.
  Database probe(DatabaseFile());
  probe.ReadOnly(true);
  return probe.Connect();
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
