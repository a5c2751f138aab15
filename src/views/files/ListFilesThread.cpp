#include "views/files/ListFilesThread.h"

#include <utility>
#include <vector>

#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/NavigationSupport.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

std::vector<XmlNodePtr> ElementChildren(const XmlNodePtr& node) {
  std::vector<XmlNodePtr> children;
  for (XmlNodePtr child = node->FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == XmlNodeType::Element) children.push_back(child);
  }
  return children;
}

int KeyChildCount(const XmlNodePtr& dict) {
  int count = 0;
  for (const XmlNodePtr& child : ElementChildren(dict)) {
    if (child->Name() == "key") ++count;
  }
  return count;
}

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

  const std::vector<XmlNodePtr> children = ElementChildren(folder);
  window.Databox->DeleteAllRows();
  const std::size_t count = children.size();
  for (std::size_t i = 0; i < count; i += 2) {
    const XmlNodePtr& key = children[i];
    status.UI_BarStatus(
        Variant(Format(static_cast<double>(i / 2), "0") + "/" + Format(static_cast<double>(count / 2), "0")));
    status.UI_BarStatus(Variant(static_cast<double>(i) / static_cast<double>(count) * 100.0));
    window.Databox->Refresh();
    // An entry without a name is listed under a made-up one, in the list only: the device's tree
    // is never changed. Its value stays its own, so the entries after it keep their places.
    const std::string name =
        bplist::Util_UnEscape(key->FirstChild() ? key->Value()
                                                : "~" + MyLocalizableStrings::kNotFound() + " " +
                                                      Format(static_cast<double>(i), "0000"));
    const XmlNodePtr entry = i + 1 < count ? children[i + 1] : nullptr;
    if (!entry) throw XmlException("Main.listFiles: the key '" + name + "' has no value");
    ListRow row{{name}, RowMark::None, path + "/" + name, window.util_GetFileTreeNodeIcon(key)};
    if (entry->Name() == "dict") {
      row.lines.push_back(Format(static_cast<double>(KeyChildCount(entry)), "0") + " items");
      row.mark = buildSettings::File_enableCoreRestore() ? RowMark::Verbs : RowMark::Opens;
    } else if (navsupport::IsPreviewable(name) || buildSettings::File_enableCoreRestore()) {
      row.mark = RowMark::Verbs;
    }
    window.Databox->AddListRow(row);
    Application::YieldToNextThread();
  }
  window.Databox->SetSortedColumn(0);
  window.Databox->Sort();
  NavBar::RightButton(window.exportable);
  window.UI_DataboxShow(true);
  status.UI_BarStatus(Variant(100));
  return true;
}

}  // namespace qrv
