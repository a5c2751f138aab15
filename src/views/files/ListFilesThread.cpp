#include "views/files/ListFilesThread.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "backup/index/ListFileTree.h"
#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/WorkPump.h"
#include "views/files/FileTreeFolder.h"

namespace qrv {

namespace {

bool IsFolderValue(const Variant& value) { return value.As<XmlNode>() != nullptr; }

}  // namespace

ListFilesThread::ListFilesThread(std::shared_ptr<qrvDevice> parentDevice, std::string folder)
    : parent(std::move(parentDevice)), dir(std::move(folder)) {}

void ListFilesThread::Event_Run() {
  try {
    (void)Display_ListFiles(dir);
  } catch (const std::exception& e) {
    // Raised here, it would reach the handler of uncaught errors before the window's wait ended,
    // and whoever asked for the listing would then go on over the handler's screen (a pick
    // pushing the folder over the error log). The window raises it again where it was asked for.
    Logging::WriteFailure("! Exception Main.listFiles " + dir, e);
    failure_ = std::current_exception();
  }
}

bool ListFilesThread::Display_ListFiles(const std::string& requested) {
  Logging::WriteLog("Main.listFiles", Logging::kLevelAlways);
  Main& window = MainWindow();
  MainServices& status = MainServices::Current();
  if (IsQuickTree(parent->filetree())) parent->makeFileTree(false);

  std::string path = requested;
  if (screens::IsScreen(path, screens::kFilesKey)) {
    path = Keyboard::OptionKey() && Keyboard::ShiftKey() ? "/BadFiles" : std::string(screens::kFilesRoot);
    if (!IsFolderValue(parent->filetree()->KeyValue(path))) {
      window.Sound_Play("error");
      return false;
    }
  }
  const Variant value = parent->filetree()->KeyValue(path);
  window.StatusText2->SetHelpTag(requested);
  const XmlNodePtr folder = value.As<XmlNode>();
  if (!folder) {
    window.Export_File(Variant(path), "", false);
    return false;
  }

  const FileTreeFolder entries(folder);
  const std::size_t count = entries.ChildCount();
  std::vector<ListRow> rows;
  rows.reserve(count / 2);
  WorkPump pump(window);
  // The rows are made first and shown whole, as every screen's are: Esc, or an error, leaves the
  // screen before as it was, never part of this folder under that screen's name. The count and
  // the percentage go to the status line for every entry of a folder of up to 100, else when the
  // listing has gone 1% further; the pump hands the window its events, and so its redraws, at its
  // own pace. For every entry of a large folder, reports would show nothing more for a third more
  // time, and redraws turned the tenth of a second that lists 10,000 pictures into seconds.
  std::size_t reportedAt = 0;
  for (std::size_t i = 0; i < count; i += 2) {
    if (i == 0 || (i - reportedAt) * 100 >= count) {
      reportedAt = i;
      // Entries, not the key and value elements that make each of them.
      const std::size_t shownEntries = i / 2;
      const std::size_t allEntries = count / 2;
      status.UI_BarStatus(Variant(Format(static_cast<double>(shownEntries), "0") + "/" +
                                  Format(static_cast<double>(allEntries), "0")));
      status.UI_BarStatus(Variant(static_cast<double>(i) / static_cast<double>(count) * 100.0));
    }
    if (!pump.Tick(static_cast<long long>(i), 0)) {
      // Esc: the screen before stays as it was.
      Logging::WriteLog("Main.listFiles stopped by Esc", Logging::kLevelAlways);
      return false;
    }
    rows.push_back(entries.EntryRow(window, path, i));
  }
  // The caller pushes the folder's element, as it knows how the folder was reached.
  window.ShowList(*screens::Find(screens::kListFiles), std::move(rows), {}, std::nullopt);
  window.Databox->SetSortedColumn(0);
  window.Databox->Sort();
  status.UI_BarStatus(Variant(100));
  return true;
}

}  // namespace qrv
