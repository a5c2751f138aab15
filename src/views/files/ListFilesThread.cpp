#include "views/files/ListFilesThread.h"

#include <chrono>
#include <utility>

#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "views/files/FileTreeFolder.h"

namespace qrv {

namespace {

constexpr std::chrono::milliseconds kReportPeriod{50};

bool IsFolderValue(const Variant& value) { return value.As<XmlNode>() != nullptr; }

}  // namespace

ListFilesThread::ListFilesThread(std::shared_ptr<qrvDevice> parentDevice, std::string folder)
    : parent(std::move(parentDevice)), dir(std::move(folder)) {}

void ListFilesThread::Event_Run() { (void)Display_ListFiles(dir); }

bool ListFilesThread::Display_ListFiles(const std::string& requested) {
  Logging::WriteLog("Main.listFiles", Logging::kLevelDetail);
  Main& window = MainWindow();
  MainServices& status = MainServices::Current();
  const Variant mini = parent->filetree()->KeyValue("/Minitree");
  if (mini.Type() == Variant::TypeBoolean && mini.BooleanValue()) parent->makeFileTree(false);

  std::string path = requested;
  if (screens::IsScreen(path, screens::kFilesKey)) {
    path = Keyboard::OptionKey() && Keyboard::ShiftKey() ? "/BadFiles" : std::string(screens::kFilesRoot);
    if (!IsFolderValue(parent->filetree()->KeyValue(path))) {
      window.Sound_Play("error");
      return false;
    }
  }
  window.UI_DataboxState = "FileBrowser";
  const Variant value = parent->filetree()->KeyValue(path);
  window.StatusText2->SetHelpTag(requested);
  const XmlNodePtr folder = value.As<XmlNode>();
  if (!folder) {
    window.Export_File(Variant(path), "", false);
    return false;
  }

  const FileTreeFolder entries(folder);
  window.Databox->DeleteAllRows();
  const std::size_t count = entries.ChildCount();
  // Progress, redraw and turn come with every row of a small folder; in a large one only when the
  // listing has gone 1% further or 50 ms have passed, so that they do not cost more than the rows.
  std::size_t reportedAt = 0;
  auto reportedTime = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < count; i += 2) {
    const auto now = std::chrono::steady_clock::now();
    const bool report = i == 0 || (i - reportedAt) * 100 >= count || now - reportedTime >= kReportPeriod;
    if (report) {
      reportedAt = i;
      reportedTime = now;
      status.UI_BarStatus(Variant(Format(static_cast<double>(i / 2), "0") + "/" +
                                  Format(static_cast<double>(count / 2), "0")));
      status.UI_BarStatus(Variant(static_cast<double>(i) / static_cast<double>(count) * 100.0));
      window.Databox->Refresh();
    }
    window.Databox->AddListRow(entries.EntryRow(window, path, i));
    if (report) Application::YieldToNextThread();
  }
  window.Databox->SetSortedColumn(0);
  window.Databox->Sort();
  NavBar::RightButton(window.exportable);
  window.UI_DataboxShow(true);
  status.UI_BarStatus(Variant(100));
  return true;
}

}  // namespace qrv
