// The file browser's listing as the window runs it: the listing thread, the wait for its end,
// and the picture of a file-tree entry.
#include <exception>
#include <memory>
#include <string>

#include "backup/library/CoreRestoreMethods.h"
#include "backup/library/qrvDevice.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNode.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkCover.h"
#include "views/files/ListFilesThread.h"

namespace qrv {

namespace {

// The listing under way, so that a pick arriving during the wait does not start a second one
// that writes the same list.
std::weak_ptr<Thread>& RunningListing() {
  static std::weak_ptr<Thread> running;
  return running;
}

XmlNodePtr NextElement(const XmlNodePtr& node) {
  XmlNodePtr next = node->NextSibling();
  while (next && next->Type() != XmlNodeType::Element) next = next->NextSibling();
  return next;
}

}  // namespace

std::shared_ptr<Thread> Main::StartListFilesThread(const std::shared_ptr<DeviceServices>& device,
                                                   const std::string& path) {
  auto parent = std::dynamic_pointer_cast<qrvDevice>(device);
  if (!parent) throw NilObjectException("Main.StartListFilesThread: no device to list");
  auto listing = std::make_shared<ListFilesThread>(parent, path);
  listing->Run();
  return listing;
}

void Main::Display_ListFiles(const std::string& param) {
  const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require, "Main.Display_ListFiles");
  if (std::shared_ptr<Thread> running = RunningListing().lock();
      running && running->State() != ThreadState::NotRunning) {
    Logging::WriteLog("Main.Display_ListFiles " + param + ": a listing is under way", Logging::kLevelAlways);
    return;
  }
  // The cover shows only when the listing takes longer than a second.
  WorkCover cover(*this, 1000);
  std::shared_ptr<Thread> listing = device->listfiles(param);
  RunningListing() = listing;
  // The listing is over when its thread ends: after a folder, a beep, an export, Esc or an error.
  while (listing && listing->State() != ThreadState::NotRunning) mainsupport::WaitTurn();
  // An error showed nothing of the folder; it goes on from here as any screen's does: a pick's to
  // the handler of uncaught errors, Back's to the device list, a link's to its own alert.
  if (const auto ended = std::dynamic_pointer_cast<ListFilesThread>(listing); ended && ended->Failure())
    std::rethrow_exception(ended->Failure());
}

PicturePtr Main::util_GetFileTreeNodeIcon(const std::shared_ptr<XmlNode>& node) {
  Logging::WriteLog("Main.GetFileTreeNodeIcon", Logging::kLevelDetail);
  XmlNodePtr entry = node;
  if (entry && entry->Name() == "key") entry = NextElement(entry);
  if (!entry) throw NilObjectException("Main.GetFileTreeNodeIcon: no file-tree entry");
  if (entry->Name() == "dict") {
    return mainsupport::AppPicture(CoreRestoreMethods::AreAllChildrenFlagged(entry) ? "foldericonflagged"
                                                                                    : "foldericon");
  }
  return mainsupport::AppPicture(entry->GetAttribute("restore") == "Y" ? "fileiconflagged" : "fileicon");
}

}  // namespace qrv
