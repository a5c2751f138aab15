// The viewers that show a file as it is: a property list as a page, the recorded and the computed
// SHA-1 side by side, the raw bytes as text; and two helpers for file-tree elements and database
// files.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/IndexLog.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/index/Util_CopyDatabase.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/System.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/navigation/PlistPage.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/ViewsLog.h"
#include "views/files/FileHashJob.h"
#include "views/files/FileViewerData.h"
#include "views/files/RawViewer.h"

namespace qrv {

namespace L = MyLocalizableStrings;

namespace {

XmlNodePtr ValueElement(const XmlNodePtr& node) {
  if (!node || node->Name() != "key") return node;
  XmlNodePtr next = node->NextSibling();
  while (next && next->Type() != XmlNodeType::Element) next = next->NextSibling();
  return next;
}

// The data file to hash (nullptr when the record has none), or nothing when the record cannot give
// it: one of the oldest form that holds more than is read whole.
std::optional<FolderItemPtr> DataToHash(QRVmdbackup& record) {
  try {
    return record.Datafile();
  } catch (const RuntimeException& e) {
    Logging::WriteFailure("Main.Pro_ShowHash could not hash " + record.name(), e);
    return std::nullopt;
  }
}

}  // namespace

void Main::Pro_ShowPlist(const std::shared_ptr<bplist>& plist) {
  Logging::WriteLog("Main.Pro_ShowPlist", Logging::kLevelAlways);
  if (!plist) throw NilObjectException("Main.Pro_ShowPlist: no property list");
  if (!BackupDataAccess::HasDocument(*plist)) {
    // A file named as a list that holds none: said plainly rather than as a program error.
    Logging::WriteLog("Main.Pro_ShowPlist: not a property list", Logging::kLevelAlways);
    UI_Alert("Main.Pro_ShowPlist\\n\\n" + L::kFileReadError(), L::kOKButton());
    return;
  }
  // The page escapes every key and value of the list: none of its text becomes markup. It shows
  // the list's first part (a list of megabytes would take the page engine minutes and gigabytes);
  // the screen's Export saves the file itself. It is a screen of its own; the caller pushes its
  // element.
  const Screen* page = screens::Find(screens::kShowFile);
  // Export > HTML writes the page of the whole list.
  ReplaceShown({.screen = page,
                .wholeFragment = [plist] { return plist->private_AsHTMLNoBody(); },
                .exportable = page->exportable});
  ShowPage(PlistPage::Fragment(*plist, PlistPage::kExportSavesTheFile));
}

void Main::Pro_ShowPlist(const Variant& value) {
  if (auto file = value.As<FolderItem>()) return Pro_ShowPlist(std::make_shared<bplist>(file, false));
  if (auto stream = value.As<BinaryStream>()) return Pro_ShowPlist(std::make_shared<bplist>(stream));
  if (value.IsNull()) {
    // A record whose data file is missing or encrypted gives no stream: nothing to read.
    Logging::WriteLog("Main.Pro_ShowPlist: no data to read", Logging::kLevelAlways);
    UI_Alert("Main.Pro_ShowPlist\\n\\n" + L::kFileReadError(), L::kOKButton());
    return;
  }
  throw TypeMismatchException("Main.Pro_ShowPlist: a property list, a file or a stream was expected");
}

void Main::Pro_ShowHash(const std::shared_ptr<XmlNode>& node) {
  Logging::WriteLog("Main.Pro_ShowHash", Logging::kLevelAlways);
  UI_BarStatus(Variant(std::string("SHA1 Hash")));
  UI_BarStatus(Variant(-1));
  WorkCover cover(*this);
  WorkPump pump(*this);
  mainsupport::WaitTurn();

  const XmlNodePtr value = ValueElement(node);
  if (!value) throw NilObjectException("Main.Pro_ShowHash: no file-tree element");
  std::string recorded = value->GetAttribute("hash");
  if (recorded.empty()) recorded = L::kNotFound();
  const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require, "Main.Pro_ShowHash");
  // The backup's name of the file, as it is: the tree holds it escaped.
  const std::string backupName = bplist::Util_UnEscape(value->Value());
  const std::shared_ptr<QRVmdbackup> record = device->mdbackup(backupName);

  std::string onDisk;
  // An encrypted record's bytes are not read; a record that cannot give its data file (too large
  // to read whole) is said as unreadable, as one whose file cannot be read is.
  if (!record) {
    onDisk = L::kNotFound();
  } else if (!record->mHash.empty()) {
    onDisk = record->mHash;
  } else if (const std::optional<FolderItemPtr> data =
                 record->IsEncrypted ? std::nullopt : DataToHash(*record);
             !data) {
    onDisk = L::kFileReadError();
  } else {
    // The job reports a percentage: the pump takes it in hundredths.
    const FileHashJob::Result result = FileHashJob::Run(*data, [&pump](double percent) {
      return pump.Tick(static_cast<long long>(percent * 100), 100 * 100);
    });
    switch (result.outcome) {
      case FileHashJob::Outcome::Hashed:
        // Kept on the record, as its own hashing job keeps what it computed.
        record->mHash = result.hex;
        onDisk = result.hex;
        break;
      case FileHashJob::Outcome::Missing:
        onDisk = L::kNotFound();
        break;
      case FileHashJob::Outcome::Unreadable:
        Logging::WriteLog("Main.Pro_ShowHash could not hash " + record->name() + ": " + result.reason,
                          Logging::kLevelAlways);
        onDisk = L::kFileReadError();
        break;
      case FileHashJob::Outcome::Stopped:
        Logging::WriteLog(std::string(ViewsLog::kHashStopped) + result.reason, Logging::kLevelAlways);
        return;
    }
  }
  const std::string text =
      fileviewer::HashDialogText(record ? record->Dataname() : backupName, recorded, onDisk);
  UI_BarStatus(Variant(0));
  if (Ask({text, L::kLexCopy(), L::kOKButton()}).result == L::kLexCopy()) {
    // The copy is the text as read, without the marks of the name it quotes.
    Clipboard::SetText(QuotedText::Unmarked(fileviewer::WithLineEnds(text, mainsupport::kEndOfLine)));
  }
}

void Main::Pro_ShowRaw(const std::shared_ptr<BinaryStream>& stream, const std::string& title) {
  Logging::WriteLog("Main.Pro_ShowRaw", Logging::kLevelAlways);
  auto viewer = std::make_shared<RawViewer>();
  std::int64_t total = 0;
  std::string bytes;
  if (stream) {
    total = std::max<std::int64_t>(0, stream->Length() - stream->Position());
    // A file of gigabytes is shown by its beginning; the title says so.
    bytes = stream->Read(std::min(total, fileviewer::kRawLimit));
  }
  viewer->StaticText1()->SetText(fileviewer::RawTitle(title, total));
  viewer->EditField1()->SetText(fileviewer::RawDisplayText(bytes, total > fileviewer::kRawLimit));
  bytes.clear();
  bytes.shrink_to_fit();
  System::Beep();
  WorkCover cover(*this);
  viewer->ShowModalWithin(*this);
}

std::string Main::util_GetFileTreeNodeHash(const std::shared_ptr<XmlNode>& node) {
  Logging::WriteLog("Main.util_GetFileTreeNodeHash", Logging::kLevelAlways);
  const XmlNodePtr value = ValueElement(node);
  if (!value) throw NilObjectException("Main.util_GetFileTreeNodeHash: no file-tree element");
  return value->GetAttribute("hash");
}

std::shared_ptr<Database> Main::util_MemDB(const FolderItemPtr& file) {
  Logging::WriteLog("Main.Util_MemDB", Logging::kLevelAlways);
  auto memory = std::make_shared<Database>();
  if (!file) return memory;
  Database source(file->NativePath());
  // Only read: the copy attaches the file read-only, and the connection here never writes.
  source.ReadOnly(true);
  if (source.Connect()) {
    if (!Util_CopyDatabase(source, *memory))
      Logging::WriteLog(std::string(IndexLog::kMemoryCopyFailed) + ": " + file->NativePath(),
                        Logging::kLevelAlways);
  }
  source.Close();
  return memory;
}

}  // namespace qrv
