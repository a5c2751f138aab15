// Backed-up files and folders of the file tree copied out of the backup under their device names.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/ListFileTree.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/library/qrvDevice.h"
#include "common/FolderItemTools.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "export/AppFileTypes.h"
#include "export/ExportAlert.h"
#include "export/ExportLog.h"
#include "export/FolderHandle.h"
#include "export/SafeNames.h"
#include "export/TreeExport.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/FileDialog.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/files/FileViewerData.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// How often a long export lets the window breathe: progress, events, Esc.
// Skipped entries named in the closing alert; the log has them all.
constexpr std::size_t kSkippedShown = 10;
constexpr char kCantOverwrite[] = "Util_ExportFile: Can't overwrite file.";
// What the device row's Info page names as its file: the device's information list. No path of
// the file tree (those begin with "/Files"), so it is never taken for one.
constexpr char kDeviceInfo[] = "Info.plist";

void Report(Main& w, const char* operation, const ExportError& failure) {
  Logging::WriteFailure(std::string(operation) + ": " + failure.Path() + " was not written", failure);
  ExportAlert(w, QuotedText::Mark(failure.Path()) + " could not be written: " + failure.Reason());
}

// A tree path as the tree's keys read it: CustomCats hands one on without its leading "/".
std::string TreePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return "/" + path;
}

std::string LastField(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's path on the device, in its domain: the tree path without "/Files" and the domain
// (an application's domain is two levels there: "AppDomain" and the application).
std::string DevicePath(const std::string& treePath) {
  std::vector<std::string> fields = Split(treePath, "/");
  std::size_t skip = fields.size() > 2 && fields[1] == "Files" ? 3 : 1;
  if (skip == 3 && fields[2] == "AppDomain") ++skip;
  if (skip >= fields.size()) return LastField(treePath);
  std::string path;
  for (std::size_t i = skip; i < fields.size(); ++i) path += (path.empty() ? "" : "/") + fields[i];
  return path;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The folders of a device path below `folder`, made when missing: each field one safe name, the
// empty ones and "." and ".." left out, so that the path never leads out of the folder.
FolderHandle PathFolders(FolderHandle folder, const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    if (field.empty() || field == "." || field == "..") continue;
    bool made = false;
    folder = folder.MakeFolder(TreeExport::SafeComponent(field, 0), made);
    Application::YieldToNextThread();
  }
  return folder;
}

std::vector<std::string> FoldersOf(const std::string& path) {
  std::vector<std::string> fields = Split(path, "/");
  if (!fields.empty()) fields.pop_back();
  return fields;
}

// The bytes of a record's data file, opened without following a link. A record that cannot give
// them (one of the oldest form holding more bytes than are read whole, one whose file has changed
// since it was listed) is no file to export, and says why.
TreeExport::Source OpenRecordData(const std::shared_ptr<QRVmdbackup>& record) {
  if (!record || !record->IsValid) return {UniqueFd(), "missing or unreadable in the backup"};
  FolderItemPtr data;
  try {
    data = record->Datafile();
  } catch (const RuntimeException& e) {
    Logging::WriteFailure("Main.Util_ExportFile: the data of " + record->name() + " cannot be read", e);
    return {UniqueFd(), e.what()};
  }
  if (!data) return {UniqueFd(), "no data in the backup"};
  UniqueFd fd(::open(data->NativePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return {UniqueFd(), std::strerror(errno)};
  return {std::move(fd), {}};
}

TreeExport::OpenData BackupData(const std::shared_ptr<qrvDevice>& device) {
  const FolderItemPtr backup = device ? device->BackupFolder() : nullptr;
  return [backup](const std::string& backupName) -> TreeExport::Source {
    // A name from the tree is one entry of the backup folder, never a path.
    if (!backup || backupName.find('/') != std::string::npos || backupName == "." || backupName == "..") {
      return {UniqueFd(), "not a file of the backup"};
    }
    return OpenRecordData(std::make_shared<QRVmdbackup>(backup->Child(backupName), std::string()));
  };
}

// Bytes made here, as a descriptor read as a backed-up file's is.
TreeExport::Source MadeBytes(std::string_view bytes) {
  UniqueFd fd(::memfd_create("qrv-export", MFD_CLOEXEC));
  if (!fd) return {UniqueFd(), std::strerror(errno)};
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd.Get(), bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return {UniqueFd(), std::strerror(errno)};
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (::lseek(fd.Get(), 0, SEEK_SET) != 0) return {UniqueFd(), std::strerror(errno)};
  return {std::move(fd), {}};
}

// The device's information list as its Info page shows it: a backup's own Info.plist, byte for
// byte; an extraction tool's folder has none (the program made the list from its description),
// so that list is written in the XML form.
TreeExport::Source DeviceInfoData(qrvDevice& device) {
  if (device.backup_format() == "UFED") return MadeBytes(device.pro_info()->AsXML());
  const FolderItemPtr own =
      BackupDataAccess::OwnFile(device.BackupFolder(), kDeviceInfo, "Main.Util_ExportFile");
  if (!own) return {UniqueFd(), "the backup holds no Info.plist of its own"};
  UniqueFd fd(::open(own->NativePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return {UniqueFd(), std::strerror(errno)};
  return {std::move(fd), {}};
}

// Progress on the working cover and Esc, through the window's pump.
TreeExport::Progress CoverProgress(Main& w) {
  auto pump = std::make_shared<WorkPump>(w);
  return [&w, pump](int written, int counted, const std::string& folder) {
    w.fileselectioniteration = written;
    w.fileselectioncount = counted;
    return pump->Tick(std::min(written, counted), counted, LastField(folder));
  };
}

void ReportSkipped(Main& w, const std::vector<std::string>& skipped) {
  if (skipped.empty()) return;
  std::string list;
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    Logging::WriteLog("Main.util_writefilenode skipped " + skipped[i], Logging::kLevelAlways);
    if (i < kSkippedShown) list += "\r" + QuotedText::Mark(skipped[i]);
  }
  if (skipped.size() > kSkippedShown)
    list += "\r(" + std::to_string(skipped.size() - kSkippedShown) + " more)";
  ExportAlert(w, std::to_string(skipped.size()) + " items were not exported:" + list);
}

// Writes the bytes of `source` as the file `name`: into `folder`, below the folders of
// `devicePath` when `recreateFolders`, or where the user says in the save dialog (a folder chosen
// is written into, any other choice is the name written). `what` names the source in an alert
// when it could not be read; nothing at the target is touched then.
void SaveExported(Main& w, TreeExport::Source source, std::string name, const std::string& devicePath,
                  const std::string& folder, bool recreateFolders, const std::string& what) {
  if (!source.fd) {
    ExportAlert(w, QuotedText::Mark(what) + " could not be read: " + source.whyNot);
    return;
  }
  std::string targetFolder = folder;
  FolderItemPtr chosen;
  if (targetFolder.empty()) {
    SaveAsDialog dialog;
    dialog.promptText = L::kExportButton() + " '" + QuotedText::Mark(name) + "':";
    dialog.suggestedFileName = SafeNames::ProposedName(name);
    chosen = dialog.ShowModalWithin(w);
    if (!chosen) return;
    // The name the user confirmed is the one written; a folder chosen is written into.
    if (chosen->Directory() && !chosen->Alias()) {
      targetFolder = chosen->NativePath();
    } else {
      std::tie(targetFolder, name) = SplitPath(chosen->NativePath());
    }
  }
  name = TreeExport::SafeComponent(name, 0);
  try {
    FolderHandle target = FolderHandle::Open(targetFolder);
    if (recreateFolders) target = PathFolders(std::move(target), FoldersOf(devicePath));
    if (target.KindOf(name) == FolderHandle::Kind::Folder) {
      Logging::WriteLog(kCantOverwrite, Logging::kLevelAlways);
      ExportAlert(w, QuotedText::Mark(target.PathOf(name)) +
                         " could not be written: a folder of that name is in the way");
      return;
    }
    target.WriteFile(name, source.fd.Get(), true);
    Logging::WriteLog("Main.Util_ExportFile: wrote " + target.PathOf(name), Logging::kLevelAlways);
    // The next save dialog opens where this one worked: the folder the user chose or named.
    FileDialog::RememberSaved(chosen, targetFolder + "/" + name);
  } catch (const ExportError& failure) {
    Report(w, "Main.Util_ExportFile", failure);
  }
}

struct Selection {
  std::string path;
  std::string name;
  bool goOn = true;
};

Selection ChooseSelection(Main& w, const std::string& path, const std::shared_ptr<qrvDevice>& device) {
  Selection selection{path, {}, true};
  if (!path.empty()) return selection;
  const int row = w.Databox ? w.Databox->ListIndex() : -1;
  if (row >= 0) {
    selection.path = w.Databox->Cell(row, 2);
    selection.name = StringTools::firstLine(w.Databox->Cell(row, 0));
    return selection;
  }
  selection.path = w.CurrentNavParam();
  // The folder on view goes by its title as the bar shows it, shortened or not.
  selection.name = w.NavTitle ? w.NavTitle->Text() : std::string();
  if (screens::IsScreen(selection.path, screens::kFilesRoot)) {
    selection.name = device->name();
    selection.goOn = w.Ask({L::kExportButton() + "\\n" + QuotedText::Mark(device->name()), L::kCancelButton(),
                            L::kExportAll()})
                         .result == L::kExportAll();
  }
  return selection;
}

void ExportSelection(Main& w, const std::string& givenPath, const std::string& givenFolder, bool replace) {
  Logging::WriteLog(ExportLog::kSelection, Logging::kLevelAlways);
  const qrvDevicePtr device =
      CheckedDevice(w.CurrentDevice(), DevicePolicy::Require, "Main.Util_ExportSelection");
  const std::shared_ptr<bplist> tree = device->filetree();
  const Selection selection = ChooseSelection(w, givenPath, device);
  if (!tree || !selection.goOn) {
    w.UI_DataboxShow(true);
    return;
  }
  const std::string treePath = TreePath(selection.path);
  const XmlNodePtr node = tree->Key(treePath, true).As<XmlNode>();
  if (!node) {
    ExportAlert(w, L::kNotFound() + ": " + QuotedText::Mark(selection.path));
    w.UI_DataboxShow(true);
    return;
  }
  w.fileselectioniteration = 0;
  w.UI_BarStatus(Variant(0));
  w.UI_BarStatus(Variant(L::kExportButton() + " '" + selection.name + "'"));
  {
    WorkCover cover(w);
    std::string target = givenFolder;
    FolderItemPtr chosen;
    if (target.empty()) {
      SaveAsDialog dialog;
      dialog.promptText = L::kExportButton() + " '" + QuotedText::Mark(selection.name) + "':";
      // A device's name can be longer than a file's: the folder is proposed under the start of
      // it that a folder can have.
      dialog.suggestedFileName = SafeNames::ProposedName(selection.name);
      for (const FileType& type : AppFileTypes::All()) {
        if (type.name == "folder") dialog.filter = {type};
      }
      chosen = dialog.ShowModalWithin(w);
      if (chosen) target = chosen->NativePath();
    }
    if (!target.empty()) {
      TreeExport writer(BackupData(device), CoverProgress(w));
      try {
        writer.WriteAt(*node, target, treePath, replace);
        w.fileselectioniteration = writer.Written();
        // The next save dialog opens where this one worked (a refused folder, /proc say, raised).
        FileDialog::RememberSaved(chosen, target);
        if (writer.Stopped()) {
          Logging::WriteLog("Main.Util_ExportSelection: stopped with Esc", Logging::kLevelAlways);
        }
        ReportSkipped(w, writer.Skipped());
        const FolderItemPtr written = FolderItem::FromPath(target);
        if (givenFolder.empty() && written && written->Directory() && !written->Alias()) w.Reveal(target);
      } catch (const ExportError& failure) {
        Report(w, "Main.Util_ExportSelection", failure);
      }
    }
  }
  w.UI_DataboxShow(true);
}

}  // namespace

void Main::Export_Item(const std::string& path, const std::string& folder) {
  ExportSelection(*this, path, folder, false);
}

void Main::Export_Item1() { ExportSelection(*this, "", "", true); }

void Main::util_writefilenode(const std::shared_ptr<XmlNode>& node, const std::string& destination) {
  Logging::WriteLog("Main.util_writefilenode", Logging::kLevelDetail);
  try {
    if (!node) throw NilObjectException("no node");
    TreeExport writer(BackupData(CurrentDevice()), CoverProgress(*this));
    writer.WriteAt(*node, destination, LastField(destination), false);
    fileselectioniteration = writer.Written();
    for (const std::string& entry : writer.Skipped()) {
      Logging::WriteLog("Main.util_writefilenode skipped " + entry, Logging::kLevelAlways);
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception Main.util_writefilenode", e);
  }
}

void Main::Export_File(const Variant& path, const std::string& folder, bool recreateFolders) {
  Logging::WriteLog(ExportLog::kFile, Logging::kLevelAlways);
  std::shared_ptr<QRVmdbackup> record;
  std::string what;
  if (const FolderItemPtr item = path.As<FolderItem>()) {
    what = item->NativePath();
    record = std::make_shared<QRVmdbackup>(item, std::string());
  } else {
    const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require, "Main.Util_ExportFile");
    if (path.StringValue() == kDeviceInfo) {
      Logging::WriteLog("Main.Util_ExportFile: the information list of " + device->name(),
                        Logging::kLevelAlways);
      SaveExported(*this, DeviceInfoData(*device), kDeviceInfo, "", folder, false, kDeviceInfo);
      return;
    }
    const std::shared_ptr<bplist> tree = device->filetree();
    const std::string treePath = TreePath(path.StringValue());
    what = treePath;
    const Variant value = tree ? tree->KeyValue(treePath) : Variant(std::string(bplist::kNotFound));
    std::string name = value.Type() == Variant::TypeString ? value.StringValue() : std::string();
    if (name == bplist::kNotFound) {
      // The quick tree (a start with Shift held) holds only the known databases: a file a page
      // links to, shown by the name the backup derives from its path, is saved by that name too.
      if (!IsQuickTree(tree)) {
        // With the full tree a path it lacks is no file of the device: the file list hands such
        // a path on when it finds no folder there, and there is nothing to say about it.
        Logging::WriteLog("Main.Util_ExportFile: not in the file tree: " + treePath, Logging::kLevelAlways);
        return;
      }
      name = fileviewer::Locate(treePath, std::string(fileviewer::kMissing), device->versionInt(),
                                device->backup_format())
                 .itemName;
      Logging::WriteLog("Main.Util_ExportFile: not in the quick tree: " + treePath + ", derived " + name,
                        Logging::kLevelAlways);
    }
    const FolderItemPtr backup = device->BackupFolder();
    if (!name.empty() && name.find('/') == std::string::npos && backup) {
      record = std::make_shared<QRVmdbackup>(backup->Child(name), DevicePath(treePath));
    }
  }
  if (!record || !record->IsValid) {
    Logging::WriteLog("Main.Util_ExportFile: no backed-up file to export at " + what, Logging::kLevelAlways);
    ExportAlert(*this, QuotedText::Mark(what) + " is not a backed-up file that can be read.");
    return;
  }
  std::string name = record->Dataname();
  // A data file without a record of its own knows no device name: its name in the backup.
  if (name.empty()) name = record->name();
  // The bytes are opened before anything at the target is touched.
  SaveExported(*this, OpenRecordData(record), name, record->KeyValue("/Path").StringValue(), folder,
               recreateFolders, what);
}

void Main::Export_MDDataFile(const std::shared_ptr<QRVmdbackup>& record, const std::string& folder,
                             const std::string& prefix) {
  Logging::WriteLog("Main.Util_ExportPlistData", Logging::kLevelAlways);
  if (!record) throw NilObjectException("Main.Util_ExportPlistData: no record");
  std::string devicePath = record->KeyValue("Path").StringValue();
  if (devicePath == bplist::kNotFound) devicePath.clear();
  std::string name = LastField(devicePath);
  std::vector<std::string> folders;
  if (!prefix.empty() && !name.empty()) {
    if (const std::size_t at = devicePath.find(prefix); at != std::string::npos)
      devicePath.erase(at, prefix.size());
    folders = FoldersOf(devicePath);
  }
  if (name.empty()) name = record->name();
  TreeExport::Source source = OpenRecordData(record);
  if (!source.fd) {
    ExportAlert(*this, QuotedText::Mark(record->name()) + " could not be read: " + source.whyNot);
    return;
  }
  try {
    const FolderHandle target = PathFolders(FolderHandle::Open(folder), folders);
    const std::string safe = TreeExport::SafeComponent(name, 0);
    if (target.KindOf(safe) == FolderHandle::Kind::Folder) {
      Logging::WriteLog(kCantOverwrite, Logging::kLevelAlways);
      ExportAlert(*this, QuotedText::Mark(target.PathOf(safe)) +
                             " could not be written: a folder of that name is in the way");
      return;
    }
    target.WriteFile(safe, source.fd.Get(), true);
  } catch (const ExportError& failure) {
    Report(*this, "Main.Util_ExportPlistData", failure);
  }
}

}  // namespace qrv
