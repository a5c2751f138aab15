#include "app/App.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/SlideSwitch.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// The panel's controls keep their place whatever the window's size: none is locked to an edge.
void PlacePref(Control& control, int left, int top, int width, int height, bool visible, bool enabled,
               int tabIndex, bool tabStop = true) {
  control.SetBounds(left, top, width, height);
  control.SetLocks(false, false, false, false);
  control.SetVisible(visible);
  control.SetEnabled(enabled);
  control.SetTabIndex(tabIndex);
  control.SetTabStop(tabStop);
}

void DesignSwitch(SlideSwitch& sw, const std::string& caption, int ordinal) {
  sw.SetCaption(caption);
  sw.textcolor = Color::White();
  sw.textsize = 12;
  sw.setValue(false);
  sw.Ordinal = ordinal;
}

bool Flag(bplist& prefs, const std::string& key) { return prefs.KeyValue(key).BooleanValue(); }

}  // namespace

void Main::_CreateControls0() {
  // Made in this order, which is the order they stack in: the label lies over the field's top edge.
  PrefBox = Add<GroupBox>("PrefBox");
  PlacePref(*PrefBox, 14, 62, 292, 404, false, false, 2);
  PrefBox->SetTextFont("System");
  // The box and the credit look the same whether the window is in front or not.
  PrefBox->SetAutoDeactivate(false);
  Control* box = PrefBox.get();

  PhoneFmtField = Add<TextField>("PhoneFmtField", box);
  PlacePref(*PhoneFmtField, 28, 90, 264, 21, true, true, 5);
  PhoneFmtField->SetTextColor(Color::Black());
  PhoneFmtField->events.Open = [this] { PhoneFmtField_Open(); };
  PhoneFmtField->onTextChange = [this] { PhoneFmtField_TextChange(); };

  PrefsPhoneFormatLabel = Add<StaticText>("PrefsPhoneFormatLabel", box);
  PrefsPhoneFormatLabel->SetText(L::kPrefsPhoneFormatLabel());
  PlacePref(*PrefsPhoneFormatLabel, 28, 71, 264, 20, true, true, 0);
  PrefsPhoneFormatLabel->SetAlignment(0);
  PrefsPhoneFormatLabel->SetTextColor(Color::Black());
  PrefsPhoneFormatLabel->SetTransparent(false);
  PrefsPhoneFormatLabel->events.Open = [this] { PrefsPhoneFormatLabel_Open(); };

  ApplyBtn = Add<ButtonCanvas>("ApplyBtn", box);
  PlacePref(*ApplyBtn, 44, 427, 244, 31, false, true, 12);
  ApplyBtn->textcolor = Color::White();
  ApplyBtn->textsize = 12;
  ApplyBtn->FillColorUp = Color::Black();
  ApplyBtn->FillColorDown = Color::Black();
  ApplyBtn->FillOpacityDown = 50;
  ApplyBtn->textshadow = Color::Black();
  ApplyBtn->events.Open = [this] { ApplyBtn_Open(); };
  ApplyBtn->onAction = [this] { ApplyBtn_Action(); };

  PrefsListsScrollBarOpt = Add<SlideSwitch>("PrefsListsScrollBarOpt", box);
  DesignSwitch(*PrefsListsScrollBarOpt, L::kPrefsScrollbarOptionLabel(), 1);
  PlacePref(*PrefsListsScrollBarOpt, 28, 133, 264, 36, true, true, 17, false);
  PrefsListsScrollBarOpt->onChange = [this] { PrefsListsScrollBarOpt_Change(); };

  PrefsLocalizationCredit = Add<StaticText>("PrefsLocalizationCredit", box);
  PrefsLocalizationCredit->SetText(L::kLocaleCredit());
  PrefsLocalizationCredit->SetTextSize(10);
  PlacePref(*PrefsLocalizationCredit, 28, 449, 264, 15, true, true, 15);
  PrefsLocalizationCredit->SetAlignment(1);
  PrefsLocalizationCredit->SetMultiline(true);
  PrefsLocalizationCredit->SetTextColor(Color::Black());
  PrefsLocalizationCredit->SetTransparent(false);
  PrefsLocalizationCredit->SetAutoDeactivate(false);
  PrefsLocalizationCredit->events.Open = [this] { PrefsLocalizationCredit_Open(); };

  PrefsModifyBackups = Add<SlideSwitch>("PrefsModifyBackups", box);
  DesignSwitch(*PrefsModifyBackups, L::kPrefsAlwaysProtect(), 3);
  PlacePref(*PrefsModifyBackups, 28, 168, 264, 36, true, true, 16, false);
  // Flipping the switch is the user's choice for every later quit: it is kept at once.
  PrefsModifyBackups->onChange = [this] {
    if (bplist* prefs = TheApp().prefs()) {
      prefs->SetKey("/Options/AnCS", Variant(PrefsModifyBackups->value()));
    }
  };

  PrefsArchiveEnabled = Add<SlideSwitch>("PrefsArchiveEnabled", box);
  DesignSwitch(*PrefsArchiveEnabled, L::kEnableArchive(), 0);
  PlacePref(*PrefsArchiveEnabled, 28, 211, 264, 36, false, false, 18, false);
  PrefsArchiveEnabled->onChange = [this] { PrefsArchiveEnabled_Change(); };
}

void Main::PhoneFmtField_Open() { PhoneFmtField->SetTextFont(TheApp().UI_preferredFont()); }

void Main::PhoneFmtField_TextChange() {
  if (PhoneFmtField->Text().empty()) {
    PhoneFmtField->SetText(L::kDefaultPhoneFormat());
  }
}

void Main::PrefsPhoneFormatLabel_Open() {
  PrefsPhoneFormatLabel->SetTextFont(TheApp().UI_preferredFont());
  // A label in a right-to-left language reads from the right edge.
  if (Graphics::IsRightToLeft(PrefsPhoneFormatLabel->Text())) PrefsPhoneFormatLabel->SetAlignment(2);
}

void Main::PrefsLocalizationCredit_Open() {
  PrefsLocalizationCredit->SetTextFont(TheApp().UI_preferredFont());
}

void Main::ApplyBtn_Open() {
  App& app = TheApp();
  ApplyBtn->Alignment = 4;
  ApplyBtn->UpSrcImage = app.NavButtonUp();
  ApplyBtn->DownSrcImage = app.NavButtonDown();
  ApplyBtn->UpIcon = app.StoreExport();
  ApplyBtn->SetLabel(L::kPrefsApplyButton());
}

void Main::ApplyBtn_Action() { UI_PrefsApply(); }

void Main::PrefsListsScrollBarOpt_Change() {
  if (bplist* prefs = TheApp().prefs()) {
    prefs->SetKey("/Options/scrl", Variant(PrefsListsScrollBarOpt->value()));
  }
}

void Main::PrefsArchiveEnabled_Change() {
  if (bplist* prefs = TheApp().prefs()) {
    prefs->SetKey("/Options/ddat", Variant(PrefsArchiveEnabled->value()));
  }
}

void Main::Util_Prefs_Load2() {
  App& app = TheApp();
  try {
    bplist* prefs = app.prefs();
    if (!prefs || !prefs->xmlplist) {
      throw NilObjectException("the preference list has no document");
    }
    app.Phonefmt = prefs->KeyValue("/Options/pFmt").StringValue();
    if (app.Phonefmt == "Not Found") {
      prefs->SetKey("/Options/pFmt", Variant(L::kDefaultPhoneFormat()));
      app.Phonefmt = prefs->KeyValue("/Options/pFmt").StringValue();
    }
    Databox->SetScrollBarVertical(Flag(*prefs, "/Options/scrl"));
    (void)Flag(*prefs, "/Options/nSho");
    PrefsModifyBackups->setValue(Flag(*prefs, "/Options/AnCS") && app.onBoot);
    Util_Prefs_WebKit();
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Util_Prefs_Load2", e);
    UI_Alert(std::vector<std::string>{
        "Main.Util_Prefs_Load2 An error occurred loading the application preferences. Resetting."});
  }
}

void Main::Util_Prefs_WebKit() {
  if (bplist* prefs = TheApp().prefs()) useWebKit = Flag(*prefs, "/Options/wKit");
}

void Main::UI_PrefsShow() {
  // A second request while the screen shows would stack a second "Prefs" element.
  if (currentNavNode && screens::IsScreen(currentNavNode->Name(), screens::kPrefs)) {
    return;
  }
  Logging::WriteLog("Main.Display_ShowPrefs", Logging::kLevelAlways);
  App& app = TheApp();
  bplist* prefs = app.prefs();
  PrefsListsScrollBarOpt->SetVisible(true);
  PrefsModifyBackups->SetVisible(true);
  PrefsArchiveEnabled->SetVisible(true);
  PrefBox->SetVisible(true);
  PrefsModifyBackups->SetEnabled(app.onBoot);
  if (prefs) {
    PhoneFmtField->SetText(prefs->KeyValue("/Options/pFmt").StringValue());
    PrefsListsScrollBarOpt->setValue(Flag(*prefs, "/Options/scrl"));
    PrefsArchiveEnabled->setValue(Flag(*prefs, "/Options/ddat") && app.onBoot);
  }
  PrefsArchiveEnabled->SetEnabled(app.onBoot);
  // Applying shows the screen below as it is now: its title (which a screen gets on its element
  // only when a row of it is picked) and its action button, shown or not.
  if (currentNavNode) currentNavNode->SetAttribute("tit", NavTitle->Label());
  const bool actionShown = ExportBtn && ExportBtn->Visible();
  NAV_PushNode(std::string(screens::kPrefs), "", NavBar::RightCaption(), false);
  currentNavNode->SetAttribute("action", actionShown ? "1" : "0");
  UI_DataboxShow(false);
  UI_HTMLShow(false);
  NavTitle->SetLabel(L::kMenuPreferences());
  PrefBox->SetEnabled(true);
  NavBar::LeftButton(false);
  NavBar::RightCaption(L::kPrefsApplyButton());
  NavBar::RightButton(true);
  RunTestHook("xTest_ShowPrefs");
}

void Main::UI_PrefsApply() {
  App& app = TheApp();
  UI_ScreenShow(Variant(true), false);
  app.Phonefmt = PhoneFmtField->Text();
  if (bplist* prefs = app.prefs()) {
    prefs->SetKey("/Options/pFmt", Variant(app.Phonefmt));
  }
  app.updateSignificantDigits();
  app.prefsApplied = true;
  app.Prefs_Save();
  NavBar::RightCaption(currentNavNode ? currentNavNode->GetAttribute("param") : std::string());
  NavBar::RightButton(!currentNavNode || currentNavNode->GetAttribute("action") != "0");
  PrefBox->SetVisible(false);
  NAV_PopNode();
  // Back only where there is a screen to go back to. On the device list it would take the list's
  // own element away, and the next device picked would find no screen to open from.
  NavBar::LeftButton(NAV_HasScreenBelow());
  const bool page = screens::IsScreen(CurrentNavName(), screens::kPage);
  NavTitle->SetLabel(currentNavNode ? currentNavNode->GetAttribute("tit") : std::string());
  UI_ScreenShow(Variant(false), false);
  UI_DataboxShow(true);
  // The page below is shown again as it was: Content already holds it whole.
  if (page) ShowPageAgain();
}

void Main::Util_InitLocale() {
  Logging::WriteLog("Main.Util_InitLocale", Logging::kLevelAlways);
  App& app = TheApp();
  try {
    const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require);
    // A file named by the path alone comes first; the backups name the phone's own file by its
    // domain, the home domain, which the file tree knows whatever the backup's form.
    FolderItemPtr file = device->getFolderItem("Library/Preferences/.GlobalPreferences.plist", "");
    // The record is kept while the file is read: the data of a record that holds it inline is a
    // temporary copy that lives as long as the record.
    std::shared_ptr<QRVmdbackup> record;
    if (!file || !file->Exists()) {
      record = device->mdbackup("/Files/HomeDomain/Library/Preferences/.GlobalPreferences.plist");
      file = record ? record->Datafile() : nullptr;
    }
    // No file, or one the backup names but that is missing on disk, changes nothing.
    if (!file || !file->Exists()) throw NilObjectException("the backup holds no .GlobalPreferences.plist");
    // The backup library hands out the backed-up file itself; a record file that wraps the list
    // in a data object (the oldest backups) is read through to the list inside.
    bplist outer(file, false);
    std::string number = outer.KeyValue("/SBFormattedPhoneNumber").StringValue();
    if (number == "Not Found") {
      if (BinaryStreamPtr inner = outer.private_mdbdata()) {
        inner->LittleEndian(false);
        bplist list(inner);
        number = list.KeyValue("/SBFormattedPhoneNumber").StringValue();
      }
    }
    PhoneFmtField->SetText(number != "Not Found" && !number.empty() ? number : L::kDefaultPhoneFormat());
  } catch (const std::exception& e) {
    // The field keeps the format it shows.
    Logging::WriteFailure("!Main.Util_InitLocale Exception", e);
    return;
  }
  app.Phonefmt = PhoneFmtField->Text();
  // Numbers are shown in the new format at once; the count of digits that decides a match
  // changes only when the preferences are applied.
  QRVAddressBook::SetPhoneFormat(
      {app.Phonefmt, app.IntPhoneFmt(), QRVAddressBook::CurrentPhoneFormat().significantdigits});
  app.Util_LocalizeStaticItems();
}

}  // namespace qrv
