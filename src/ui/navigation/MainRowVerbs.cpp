// The verb pop-up of a list row marked "i": the verbs of the screen in view, offered in the
// in-window pop-up and carried out on the row's key.
#include "backup/index/QRVAddressBook.h"
#include "backup/library/MainDeviceActions.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/FolderItemTools.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/buildSettings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/NavLog.h"
#include "ui/navigation/NavigationSupport.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

bool ArchiveOnDisk() {
  std::shared_ptr<QRVData> devices = AppServices::Current().myQrvData();
  return devices && devices->archiveToDisk;
}

// The range items of a long conversation: one item per line of the text the messages screen
// gives, none for nothing.
std::vector<std::string> RangeItems(const Variant& ranges) {
  if (ranges.IsNull()) return {};
  std::vector<std::string> items;
  for (const std::string& line : Split(ranges.StringValue(), EndOfLine())) {
    if (!line.empty()) items.push_back(line);
  }
  return items;
}

}  // namespace

void Main::UI_DisclosureClicked(int row) {
  const RowMark marker = Databox->Mark(row);
  // Selecting the row makes it the one the verbs (and the action button) work on; in the wide
  // form that selection would offer the device verbs a second time.
  {
    const ScopeExit restore([this, was = UI_DisclosureOpen] { UI_DisclosureOpen = was; });
    UI_DisclosureOpen = true;
    Databox->SetListIndex(row);
  }
  if (marker != RowMark::Verbs) {
    UI_DataboxPick(row);
    return;
  }
  Databox->SetScrollPosition(Databox->ScrollPosition());
  const std::string key = Databox->Cell(row, 2);
  Logging::WriteLog(std::string(NavLog::kVerbsPrefix) + key, Logging::kLevelAlways);
  if (!currentNavNode) init_NavXML();
  currentNavNode->SetAttribute("tit", NavTitle->Label());
  UI_ScreenShow(false);

  const Screen* screen = screens::Of(*currentNavNode);
  bool goOn = true;
  if (screen && screen->verbs) {
    goOn = screen->verbs(*this, row, key);
  } else if (screen && screen->exportItem) {
    // The first verb opens the row as a pick would, the second exports its item.
    const std::string open = screen->openVerb();
    const std::string answer = Ask(Menu{{open, L::kExportButton()}}).result;
    if (answer == open) {
      UI_DataboxPick(row);
    } else if (answer == L::kExportButton()) {
      screen->exportItem(*this, key);
    }
  } else {
    UI_NavigationReset();
    return;
  }
  if (!goOn) return;
  UI_CoverForCurrentPage();
}

bool Main::UI_DeviceRowVerbs(int row) {
  std::vector<std::string> items{L::kLexOpen()};
  if (ArchiveOnDisk()) items.push_back(L::kLexArchiveVerb());
  items.push_back(L::kLexInfo());
  if (buildSettings::File_enableRevealFolder()) items.push_back(L::kMenuRevealFolder());
  if (buildSettings::File_enableRenameBackups()) items.push_back(L::kRename());
  const std::string answer = Ask(Menu{items, 3}).result;
  if (answer.empty()) return true;
  if (answer == L::kLexInfo()) {
    const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require);
    Pro_ShowPlist(device->pro_info());
    NavBar::RightButton(true);
    NavBar::RightCaption(L::kExportButton());
    NavTitle->SetLabel(device->name());
    NAV_PushNode(std::string(screens::kPage), std::string(screens::kShowFile), "Info.plist", false);
    // In the wide form the page stands beside the device list, which offers no Back.
    NavBar::LeftButton(NAV_HasScreenBelow());
  } else if (answer == L::kLexOpen()) {
    UI_DataboxPick(row);
  } else if (answer == L::kLexArchiveVerb()) {
    // The device opens in archive mode; the device list turns direct reading on again.
    buildSettings::File_enableDirectRead(false);
    UI_DataboxPick(row);
  } else if (answer == L::kMenuRevealFolder()) {
    FolderItemTools::Reveal(CheckedDevice(CurrentDevice(), DevicePolicy::Require)->BackupFolder());
  } else if (answer == L::kRename()) {
    UI_RenameDeviceRow(row);
  }
  return true;
}

void Main::UI_RenameDeviceRow(int row) {
  const std::string listed = StringTools::firstLine(Databox->Cell(row, 0));
  const Answer answer = Ask({L::kRename(), L::kCancelButton(), L::kOKButton(), listed});
  // Cancel leaves the name, whatever the field holds.
  if (answer.button != L::kOKButton()) return;
  // An unchanged name writes nothing; the device list shows again either way. Unchanged is the
  // text the field was filled with: the list shows a name's tabs and line breaks as blanks, so
  // that text may differ from the device's name, which an unedited field is not to replace.
  if (answer.result == listed) {
    Display_ListDevices();
    return;
  }
  MainDeviceActions::Util_RenameBackup(Databox->Cell(row, 2), answer.result);
}

bool Main::UI_ConvoRowVerbs(int row, const std::string& key) {
  const std::vector<std::string> ranges = RangeItems(Util_SplitConvoParams(row));
  if (ranges.empty()) {
    // The conversation could not be counted; the user heard why. Nothing is offered.
    Logging::WriteLog("UI_DisclosureClicked: no ranges for " + key, Logging::kLevelAlways);
    return true;
  }
  return UI_ConvoRowVerbs(row, key, ranges);
}

bool Main::UI_ConvoRowVerbs(int row, const std::string& key, const std::vector<std::string>& ranges) {
  std::vector<std::string> items = ranges;
  items.push_back(L::kLexAll() + "\t" + key);
  // The pop-up chooses its own height; a list longer than it shows scrolls, with its arrows.
  const Answer chosen = Ask(Menu{items, 0});
  if (chosen.result.empty()) return true;
  if (chosen.result == L::kLexAll()) {
    // The last range ends with the conversation's last message: its number is the count.
    const std::string last = NthField(ranges.back(), "\t", 1);
    const std::string count = NthField(last, "~", 2);
    // A title not looked up yet (a row never painted, or a number no contact holds) is a contact
    // reference: the question names it as its row shows it, by the bare number.
    std::string title = StringTools::firstLine(Databox->Cell(row, 0));
    if (title.starts_with(kContactMark)) title.erase(0, kContactMark.size());
    // The conversation's title and its key are the backup's texts: marked, they are shortened
    // before the question's own words, and an Arabic title leaves the sentence left to right.
    const std::string message = QuotedText::Mark(title) + "\\n" +
                                QuotedText::Mark(QRVAddressBook::Util_FormatPhone(key)) + "\\n\\n" + " " +
                                L::kLexOpen() + " " + count + " " + L::kSMSCategoryItemLabel();
    if (Ask({message, L::kCancelButton(), L::kLexOpen()}).result == L::kCancelButton()) return false;
    // The page pushes its own element and offers its own action button.
    screens::Find(screens::kShowConvo)->open(*this, key);
    return true;
  }
  // A range: the conversation page pushes its own element.
  Display_ShowConvo(chosen.value);
  return true;
}

}  // namespace qrv
