#include "export/SaveTarget.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <utility>

#include "backup/index/DeviceServices.h"
#include "common/MyLocalizableStrings.h"
#include "diagnostics/REALunit.h"
#include "export/ExportAlert.h"
#include "export/FolderHandle.h"
#include "export/SafeNames.h"
#include "log/Logging.h"
#include "platform/gui/FileDialog.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "ui/window/Main.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

constexpr char kTestOutputFolder[] = "Testing";
constexpr char kTestExportsFolder[] = "Exports";

// The system's own words for an error number ("Read-only file system"), as every other export
// says them.
std::string SystemReason(int error) { return std::strerror(error); }

// Reasons of the checks made here, before the system is asked.
constexpr char kNoFolder[] = "the folder does not exist";
constexpr char kFolderInTheWay[] = "a folder of that name is in the way";
constexpr char kFileInTheWay[] = "a file of that name is in the way";
constexpr char kNoName[] = "the name cannot name a file";

// A failure to report: the file it concerns and why.
class SaveFailure : public std::runtime_error {
public:
  SaveFailure(const std::string& path, const std::string& reason)
      : std::runtime_error(path + ": " + reason), path_(path), reason_(reason) {}
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

private:
  std::string path_;
  std::string reason_;
};

void Report(const SaveFailure& failure) {
  Logging::WriteFailure("SaveTarget: " + failure.Path() + " was not written", failure);
  ExportAlert(MainWindow(), QuotedText::Mark(failure.Path()) + " could not be written: " + failure.Reason());
}

// The folder, made when missing.
FolderItemPtr MadeFolder(const FolderItemPtr& parent, const std::string& name) {
  FolderItemPtr folder = parent ? parent->Child(name) : nullptr;
  if (!folder) throw SaveFailure(name, kNoName);
  if (::mkdir(folder->NativePath().c_str(), 0777) != 0) {
    const int error = errno;
    if (error != EEXIST) throw SaveFailure(folder->NativePath(), SystemReason(error));
    if (!folder->Directory()) throw SaveFailure(folder->NativePath(), kFileInTheWay);
  }
  return folder;
}

std::string TemporaryName() {
  static std::mt19937 generator{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name = ".qrv-export-";
  for (int i = 0; i < 8; ++i) name += kLetters[pick(generator)];
  return name + ".part";
}

// A new, empty temporary file in the folder, open for writing.
std::pair<FolderItemPtr, BinaryStreamPtr> CreateTemporary(const FolderItemPtr& folder,
                                                          const std::string& reportedPath) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    FolderItemPtr temporary = folder->Child(TemporaryName());
    int error = 0;
    if (BinaryStreamPtr stream = BinaryStream::CreateNewFile(temporary->NativePath(), &error))
      return {temporary, stream};
    if (error != EEXIST) throw SaveFailure(reportedPath, SystemReason(error));
  }
  throw SaveFailure(reportedPath, "no temporary file could be made beside it");
}

// The temporary file until it is renamed onto its name: removed on every other way out.
class TemporaryFile {
public:
  explicit TemporaryFile(FolderItemPtr item) : item_(std::move(item)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (item_ && !item_->Delete())
      Logging::WriteFailure("SaveTarget: the temporary file stays: " + item_->NativePath());
  }
  void Keep() { item_.reset(); }

private:
  FolderItemPtr item_;
};

// False when the producer stopped (nothing written); SaveFailure when the file could not be.
bool WriteInPlace(const FolderItemPtr& file, const SaveTarget::Producer& produce, std::uint64_t& written) {
  const std::string path = file->NativePath();
  FolderItemPtr folder = file->Parent();
  if (!folder || !folder->Directory()) throw SaveFailure(path, kNoFolder);
  if (file->Directory() && !file->Alias()) throw SaveFailure(path, kFolderInTheWay);

  // Plain names, not a structured binding: the lambda below captures the stream.
  auto created = CreateTemporary(folder, path);
  const FolderItemPtr temporary = std::move(created.first);
  BinaryStreamPtr stream = std::move(created.second);
  TemporaryFile cleanup(temporary);
  try {
    const bool complete = produce([&stream, &written](std::string_view bytes) {
      stream->Write(bytes.data(), bytes.size());
      written += bytes.size();
    });
    if (!complete) {
      stream.reset();
      return false;
    }
    stream->Sync();
    stream->Close();
  } catch (const IOException& e) {
    stream.reset();
    throw SaveFailure(path, e.what());
  }
  stream.reset();
  // rename(2) replaces a file or link at the name in one step; a folder put there meanwhile
  // refuses it (EISDIR), and stays.
  if (::rename(temporary->NativePath().c_str(), path.c_str()) != 0) {
    const int error = errno;
    throw SaveFailure(path, error == EISDIR ? std::string(kFolderInTheWay) : SystemReason(error));
  }
  cleanup.Keep();
  return true;
}

}  // namespace

SaveTarget::SaveTarget(std::string_view name, const FileType& type, std::string prompt)
    : type_(type), prompt_(std::move(prompt)) {
  const auto extensions = type.ExtensionList();
  proposedName_ =
      SafeNames::SafeFileName(name, extensions.empty() ? std::string() : "." + extensions.front());
}

SaveTarget::SaveTarget(FolderItemPtr item) : item_(std::move(item)) {}

FolderItemPtr SaveTarget::TestOutputFolder() {
  try {
    FolderItemPtr preferences = ShellServices::Current().PreferencesFolder();
    if (!preferences) throw SaveFailure(kTestOutputFolder, "there is no preference folder");
    const auto device = MainWindow().CurrentQRVDevice();
    const std::string deviceName = SafeNames::SafeFileName(device ? device->name() : std::string());
    return MadeFolder(MadeFolder(MadeFolder(preferences, kTestOutputFolder), deviceName), kTestExportsFolder);
  } catch (const SaveFailure& failure) {
    Report(failure);
    return nullptr;
  }
}

FolderItemPtr SaveTarget::Choose() const {
  if (item_ || proposedName_.empty()) return item_;
  if (REALunit::testInProgress()) {
    FolderItemPtr folder = TestOutputFolder();
    return folder ? folder->Child(proposedName_) : nullptr;
  }
  SaveAsDialog dialog;
  dialog.promptText = prompt_;
  dialog.suggestedFileName = proposedName_;
  dialog.filter = {type_};
  return dialog.ShowModalWithin(MainWindow());
}

bool SaveTarget::Write(const FolderItemPtr& file, std::string_view bytes) {
  return Write(file, [bytes](const Sink& sink) {
    sink(bytes);
    return true;
  });
}

bool SaveTarget::Write(const FolderItemPtr& file, const Producer& produce) {
  std::uint64_t written = 0;
  try {
    if (!file) throw SaveFailure("(no file)", kNoName);
    if (!WriteInPlace(file, produce, written)) {
      Logging::WriteLog("SaveTarget: stopped, nothing written to " + file->NativePath(),
                        Logging::kLevelAlways);
      return false;
    }
  } catch (const SaveFailure& failure) {
    Report(failure);
    return false;
  }
  Logging::WriteLog("SaveTarget: wrote " + std::to_string(written) + " bytes to " + file->NativePath(),
                    Logging::kLevelAlways);
  // The next save dialog opens here where the user chose this file in one; a file the program
  // writes unasked (a page for the browser, a self-test's output) moves nothing.
  FileDialog::RememberSaved(file, file->NativePath());
  return true;
}

bool SaveTarget::Save(std::string_view bytes) const {
  FolderItemPtr file = Choose();
  return file && Write(file, bytes);
}

}  // namespace qrv
