#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/NavigationFixture.h"
#include "fixtures/Sandbox.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/NavLog.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class BackTest : public NavigationFixture {
protected:
  void SetUp() override {
    NavigationFixture::SetUp();
    device_ = AddDevice(
        "Anna's phone", "ABC123", "4.0",
        {{"AppDomain-com.example", "Documents/a"}, {"HomeDomain", "Library/b"}, {"MediaDomain", "c"}});
    Window().SetCurrentQRVDevice(device_);
  }

  // The list as the parent screen left it: three rows, the second picked.
  void FillList() {
    Main& w = Window();
    w.Databox->DeleteAllRows();
    for (const char* key : {"a", "b", "c"}) AddRow(key, ">", key);
  }

  // The stack, with the parent of the current element holding a title and a row.
  void Walk(const std::vector<Element>& stack, const std::string& idx = "1") {
    SetStack(stack);
    XmlNodePtr parent = Window().currentNavNode->Parent();
    parent->SetAttribute("tit", "Parent");
    parent->SetAttribute("idx", idx);
    FillList();
  }

  qrvDevicePtr device_;
};

TEST_F(BackTest, ShowsTheScreenBelowByWhatWasPopped) {
  struct Case {
    std::vector<Element> stack;
    std::string after;
    bool exportable;
  };
  const std::vector<Element> home{{"ListDevices"}, {"ListCategories", "", "ABC123"}};
  auto with = [&](std::vector<Element> more) {
    std::vector<Element> stack = home;
    stack.insert(stack.end(), more.begin(), more.end());
    return stack;
  };
  const Case cases[] = {
      {{{"ListDevices"}}, "Main", false},
      // Down to the root, the first screen stands again.
      {{{"ListFiles", "", "/Files"}}, "Main>ListDevices", false},
      {home, "Main>ListDevices", false},
      {with({{"ListCalendars", "", "ABC123"}, {"ListEvents", "", "3"}}),
       "Main>ListDevices>ListCategories(ABC123)>ListCalendars(ABC123)", false},
      {with({{"ListFiles", "", "/Files"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListFiles", "", "/Files"}, {"ListFiles", "", "/Files/HomeDomain"}}),
       "Main>ListDevices>ListCategories(ABC123)>ListFiles(/Files)", true},
      {with({{"ListConvos"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListNotes"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListContacts"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListCalendars", "", "ABC123"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      // The preferences and the error log show the current device's home screen, where the walk
      // left it, whatever lies between.
      {with({{"Prefs", "", "Export"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ErrorLog"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListConvos"}, {"ErrorLog"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListFiles", "", "/Files"}, {"ErrorLog", "", "/Files/HomeDomain"}}),
       "Main>ListDevices>ListCategories(ABC123)", false},
      {{{"ListDevices"}, {"Prefs", "", "Export"}}, "Main>ListDevices>ListCategories(ABC123)", false},
      {{{"ErrorLog"}}, "Main>ListCategories(ABC123)", false},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    Walk(c.stack);
    // A selection on the device list makes that row's device current; the rows here are none.
    w.SetCurrentQRVDevice(device_);
    w.ReplaceShown({.exportable = true});
    w.isBackBtn = false;
    w.UI_BtnBack();
    EXPECT_EQ(Stack(), c.after) << c.stack.back().name;
    EXPECT_EQ(w.exportable(), c.exportable) << c.stack.back().name;
    if (c.after != "Main") {
      EXPECT_EQ(w.ExportBtn->Visible(), c.exportable) << c.stack.back().name;
      EXPECT_FALSE(w.isBackBtn) << c.stack.back().name;
    }
  }
}

// The list below a page comes back whole: its rows, its selection and its own action button, with
// the caption it was shown with.
TEST_F(BackTest, FromAPageUncoversTheListWithoutReadingItAgain) {
  struct Case {
    Element list;
    std::string page;
    bool exportable;
    std::string caption;
  };
  const Case cases[] = {
      {{"ListConvos"}, "ShowConvo", true, "Export All"},
      {{"ListNotes"}, "ShowNote", true, "Export All"},
      {{"ListContacts"}, "ShowContact", true, "Export All"},
      {{"ListEvents", "", "3"}, "ShowEvent", true, "Export All"},
      // The file list's caption follows its selection: the row opened exports itself.
      {{"ListFiles", "", "/Files"}, "ShowFile", true, "Export"},
      {{"ListCategories", "", "ABC123"}, "ShowCalls", false, "Export"},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<Element> stack{{"ListDevices"}, {"ListCategories", "", "ABC123"}};
    if (c.list.name != "ListCategories") stack.push_back(c.list);
    stack.push_back({"UI_DisplayContent", c.page, "b"});
    Walk(stack);
    const Screen* list = screens::Find(c.list.name);
    w.ReplaceShown({.screen = list, .exportable = list->exportable});
    w.ReplaceShown({.screen = screens::Find(c.page), .exportable = true});
    w.Databox->SetListIndex(1);
    w.Databox->SetCell(1, 0, "kept");
    w.ExportBtn->SetLabel("Page");
    w.UI_BtnBack();
    EXPECT_EQ(w.Shown().screen, list);
    // The rows are those the page was opened from, with the one opened selected.
    ASSERT_EQ(w.Databox->ListCount(), 3);
    EXPECT_EQ(w.Databox->Cell(1, 0), "kept");
    EXPECT_EQ(w.Databox->ListIndex(), 1);
    EXPECT_EQ(w.ExportBtn->Label(), c.caption);
    EXPECT_EQ(w.ExportBtn->Visible(), c.exportable);
    EXPECT_EQ(w.exportable(), c.exportable);
    EXPECT_EQ(w.NavTitle->Label(), "Parent");
  }
}

// The error log takes the place of the screen it is shown on: on the device list, where a failure
// returns first, nothing lies below it. Back takes the page away and shows the current device's
// home screen, or the device list when no device is current; Back and Esc go on from there.
TEST_F(BackTest, FromTheErrorLogShowsTheHomeScreenOrTheDeviceList) {
  Main& w = Window();
  for (const bool deviceCurrent : {true, false}) {
    SCOPED_TRACE(deviceCurrent ? "a device current" : "no device current");
    w.init_NavXML();
    w.Display_ListDevices();
    w.SetCurrentQRVDevice(deviceCurrent ? device_ : nullptr);
    w.ShowLog();
    ASSERT_EQ(w.CurrentNavName(), "ErrorLog");
    ASSERT_EQ(w.currentNavNode->Parent()->Name(), "Main");
    ASSERT_TRUE(w.is_HTML_visible());
    ASSERT_TRUE(w.BackBtn->Visible());
    w.BackBtn_Action();
    EXPECT_FALSE(w.is_HTML_visible());
    EXPECT_TRUE(w.Databox->Visible());
    if (!deviceCurrent) {
      EXPECT_EQ(Stack(), "Main>ListDevices");
      EXPECT_EQ(w.UI_DataboxState(), "devices");
      EXPECT_FALSE(w.BackBtn->Visible());
      continue;
    }
    EXPECT_EQ(Stack(), "Main>ListCategories(ABC123)");
    EXPECT_EQ(w.UI_DataboxState(), "databases");
    EXPECT_EQ(w.NavTitle->Label(), "Anna's phone");
    EXPECT_FALSE(w.ExportBtn->Visible());
    SaveScreenshot(w, "back-from-error-log");
    ASSERT_TRUE(w.BackBtn->Visible());
    EXPECT_TRUE(w.Event_KeyDown("\x1b"));
    EXPECT_EQ(Stack(), "Main>ListDevices");
  }
  EXPECT_TRUE(unhandled_.empty());
}

// The device list is the first screen and offers no Back. A device's Info page over it offers
// Back; leaving the page, by the Back button or by Esc wherever the focus is, shows the device
// list as it stands at start, without Back. In the wide form the page stands beside the device
// list and offers none.
TEST_F(BackTest, TheDeviceListUnderADevicesInfoPageOffersNoBack) {
  const auto esc = [](Main& w, Control& focus) {
    focus.SetFocus();
    Settle();
    EventInjector::Key(w, "\x1b");
    Settle();
  };
  struct Case {
    const char* what;
    bool wide;
    std::function<void(Main&)> back;  // null: nothing to go back from
    const char* shot = nullptr;       // the screenshot of the device list afterwards
  };
  const Case cases[] = {
      {"the Back button", false, [](Main& w) { w.BackBtn_Action(); }},
      {"Esc in the page", false, [&](Main& w) { esc(w, *w.MainViewer); }, "device-list-after-info-esc"},
      {"Esc on the list", false, [&](Main& w) { esc(w, *w.Databox); }},
      {"wide", true, nullptr},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Set_is_Wide(c.wide);
    w.SetBounds(w.Left(), w.Top(), c.wide ? 640 : 320, 500);
    w.init_NavXML();
    w.Display_ListDevices();
    ASSERT_FALSE(w.BackBtn->Visible());
    Answer({DialogAnswer::Choose("Info")});
    w.UI_DisclosureClicked(0);
    ASSERT_NE(w.Content().find("ABC123"), std::string::npos);
    if (!c.back) {
      EXPECT_EQ(Stack(), "Main>ListDevices");
      EXPECT_FALSE(w.BackBtn->Visible());
      continue;
    }
    ASSERT_EQ(Stack(), "Main>ListDevices>UI_DisplayContent[ShowFile](Info.plist)");
    ASSERT_TRUE(w.BackBtn->Visible());
    c.back(w);
    EXPECT_EQ(Stack(), "Main>ListDevices");
    EXPECT_FALSE(w.BackBtn->Visible());
    EXPECT_FALSE(w.is_HTML_visible());
    EXPECT_EQ(w.Databox->ListCount(), 1);
    EXPECT_EQ(w.UI_DataboxState(), "devices");
    if (c.shot) SaveScreenshot(w, c.shot);
  }
  w.Set_is_Wide(false);
  w.SetBounds(w.Left(), w.Top(), 320, 500);
  EXPECT_TRUE(unhandled_.empty());
}

// Back shows the screen below again by building it anew. A home screen whose build ends on the
// device list instead (Esc while its counts are read, its archive out of reach) leaves the device
// list as it comes: the row noted on the home screen is no row of it, so none is selected, and
// the device in force is still the one the user opened.
TEST_F(BackTest, AHomeScreenBuiltAgainThatEndsOnTheDeviceListSelectsNoDevice) {
  const qrvDevicePtr ben = AddDevice("Ben's phone", "DEF456", "4.0");
  std::shared_ptr<QRVData> data = TheTestApp().myQrvData();
  const ProtectedDBPtr archive = data->Archive();
  struct Case {
    const char* what;
    bool esc;  // Esc on the cover while the counts are read; else the archive is out of reach
  };
  Main& w = Window();
  for (const Case& c : {Case{"Esc on the counts", true}, Case{"the archive out of reach", false}}) {
    SCOPED_TRACE(c.what);
    w.init_NavXML();
    w.Display_ListDevices();
    ASSERT_EQ(w.Databox->ListCount(), 2);
    const int anna = RowOfKey(*w.Databox, "ABC123");
    w.UI_DataboxPick(RowOfKey(*w.Databox, "DEF456"));
    ASSERT_EQ(Current(), "ListCategories(DEF456)");
    // The row picked on the home screen, whose number is that of Anna's row on the device list,
    // and the screen it opened.
    w.currentNavNode->SetAttribute("idx", std::to_string(anna));
    w.NAV_PushNode("ListNotes", "", "", false);
    std::vector<std::string> alerts;
    DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      alerts.push_back(r.prompt);
      // The user presses Esc on the cover as the home screen goes on to read its counts.
      if (c.esc) w.SetisEscPressed(true);
      return DialogAnswer::Choose("OK");
    });
    // The home screen built again says first that it cannot be shown whole: then come the counts.
    ben->IsEncrypted = c.esc;
    if (!c.esc) {
      const std::string missing = (Sandbox::Root() / "no-such-folder" / "archive.db").string();
      data->Archive(std::make_shared<ProtectedDB>(FolderItem::FromPath(missing), false));
    }
    w.UI_BtnBack();
    DialogHooks::SetHookForTesting(nullptr);
    ben->IsEncrypted = false;
    data->Archive(archive);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(Stack(), "Main>ListDevices");
    EXPECT_TRUE(w.CurrentDevice() == ben);
    EXPECT_EQ(w.Databox->ListCount(), 2);
    EXPECT_EQ(w.Databox->ListIndex(), -1);
    EXPECT_FALSE(w.BackBtn->Visible());
    EXPECT_FALSE(w.isEscPressed());
  }
  EXPECT_TRUE(unhandled_.empty());
}

// The error log on the device list, where a failure of the current device's home screen returns
// first: Back shows that home screen again, and when it fails again, the device list as it stands
// at start, not the device list's rows under the device's name.
TEST_F(BackTest, FromTheErrorLogAHomeScreenThatFailsAgainLeavesTheDeviceList) {
  // A folder that holds no backup: its device has no information list, and its home screen fails.
  std::shared_ptr<QRVData> data = TheTestApp().myQrvData();
  auto broken = std::make_shared<qrvDevice>(FolderItem::FromPath(Sandbox::NewFolder("no-backup").string()),
                                            data->Archive());
  Main& w = Window();
  w.init_NavXML();
  w.Display_ListDevices();
  ASSERT_EQ(w.Databox->ListCount(), 1);
  w.SetCurrentQRVDevice(broken);
  w.ShowLog();
  ASSERT_EQ(w.CurrentNavName(), "ErrorLog");
  ASSERT_EQ(w.currentNavNode->Parent()->Name(), "Main");
  w.BackBtn_Action();
  EXPECT_EQ(Stack(), "Main>ListDevices");
  EXPECT_EQ(w.UI_DataboxState(), "devices");
  EXPECT_EQ(w.NavTitle->Label(), "Backups");
  EXPECT_EQ(w.Databox->ListCount(), 1);
  EXPECT_FALSE(w.is_HTML_visible());
  EXPECT_FALSE(w.BackBtn->Visible());
  // The device list's rows open their devices again.
  w.UI_DataboxPick(0);
  EXPECT_EQ(Current(), "ListCategories(ABC123)");
  EXPECT_TRUE(unhandled_.empty());
}

// The preferences screen is left only by Apply: Esc there does nothing, wherever the keyboard
// focus is (the list it was opened from, the panel's field being edited, no control, the page it
// was opened over), nor with a device row selected on the device list, whose device it must not
// open. Apply then keeps the field's text and shows the screen below; Back goes on from there.
TEST_F(BackTest, EscOnThePreferencesDoesNothingWhateverHasTheFocus) {
  struct Case {
    const char* what;
    bool home;  // opened over the device's home screen, else over the device list with its row selected
    bool overPage;
    // Where the focus is put before the preferences are opened, and then on them (null: left).
    std::function<void(Main&)> before;
    std::function<void(Main&)> after;
    std::string below;  // the stack after Apply
  };
  // Apply saves the preference file: the sandbox's own.
  TheTestApp().Prefs_Initialize();
  TheTestApp().Prefs_Load();
  const std::string home = "Main>ListDevices>ListCategories(ABC123)";
  const Case cases[] = {
      {"from the list", true, false, [](Main& m) { m.Databox->SetFocus(); }, nullptr, home},
      {"the panel's field", true, false, nullptr, [](Main& m) { m.PhoneFmtField->SetFocus(); }, home},
      {"no control", true, false, nullptr, [](Main& m) { m.SetFocus(nullptr); }, home},
      {"the page below", true, true, nullptr, nullptr, home + ">UI_DisplayContent[ShowNote](7)"},
      {"a device row selected", false, false, [](Main& m) { m.Databox->SetFocus(); },
       [](Main& m) { m.PhoneFmtField->SetFocus(); }, "Main>ListDevices"},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.init_NavXML();
    w.SetCurrentQRVDevice(nullptr);
    w.Display_ListDevices();
    ASSERT_EQ(w.Databox->ListCount(), 1);
    if (c.home) {
      w.UI_DataboxPick(0);
      ASSERT_EQ(Current(), "ListCategories(ABC123)");
    } else {
      // Selected, not opened: the selection makes the row's device current.
      w.Databox->SetListIndex(0);
      ASSERT_EQ(Current(), "ListDevices");
    }
    if (c.overPage) {
      // The title a pick keeps on the screen it leaves for the page.
      w.currentNavNode->SetAttribute("tit", w.NavTitle->Label());
      w.ShowPage(*screens::Find("ShowNote"), "<p>A note</p>", {}, "7");
    }
    const std::string title = w.NavTitle->Label();
    if (c.before) c.before(w);
    w.UI_PrefsShow();
    ASSERT_EQ(w.CurrentNavName(), "Prefs");
    w.PhoneFmtField->SetText("(000) 000-0000");
    if (c.after) c.after(w);
    Settle();
    EventInjector::Key(w, "\x1b");
    Settle();
    // Nor does the window take Esc for itself there: it goes on to the control that has the focus.
    EXPECT_FALSE(w.Event_KeyDown("\x1b"));
    EXPECT_EQ(w.CurrentNavName(), "Prefs");
    EXPECT_TRUE(w.PrefBox->Visible());
    EXPECT_EQ(w.PhoneFmtField->Text(), "(000) 000-0000");
    EXPECT_EQ(w.NavTitle->Label(), "Preferences");
    EXPECT_FALSE(w.BackBtn->Visible());

    w.ExportBtn_Action();
    EXPECT_EQ(Stack(), c.below);
    EXPECT_EQ(TheTestApp().Phonefmt, "(000) 000-0000");
    EXPECT_FALSE(w.PrefBox->Visible());
    EXPECT_EQ(w.NavTitle->Label(), title);
    EXPECT_EQ(w.is_HTML_visible(), c.overPage);
    // Back is offered where there is a screen to go back to, and goes there.
    ASSERT_EQ(w.BackBtn->Visible(), c.home);
    if (!c.home) continue;
    w.BackBtn_Action();
    EXPECT_EQ(Stack(), c.overPage ? home : "Main>ListDevices");
  }
  EXPECT_TRUE(unhandled_.empty());
}

// In the wide form the page view stands beside the list and stays there: Back from the error log,
// or from the preferences opened over a page, still takes that page away, as in the narrow form.
// The screen shown then (the home screen, or the device list) has no page, and the view beside it
// is blank.
TEST_F(BackTest, InTheWideFormBackFromTheLogOrThePreferencesLeavesNoPageBeside) {
  struct Case {
    const char* what;
    bool deviceCurrent;
    bool prefs;  // the preferences over a page beside the home screen, else the log
    std::string after;
  };
  const Case cases[] = {
      {"the log on the device list", false, false, "Main>ListDevices"},
      {"the log on the home screen", true, false, "Main>ListDevices>ListCategories(ABC123)"},
      {"the preferences over a page", true, true, "Main>ListDevices>ListCategories(ABC123)"},
  };
  Main& w = Window();
  w.Set_is_Wide(true);
  w.SetBounds(w.Left(), w.Top(), 640, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.init_NavXML();
    w.Display_ListDevices();
    w.SetCurrentQRVDevice(nullptr);
    if (c.deviceCurrent) {
      // Picked without selecting it first: in the wide form a selected device row offers its verbs.
      ASSERT_EQ(w.Databox->ListCount(), 1);
      w.UI_DataboxPick(0);
      ASSERT_EQ(w.CurrentDevice(), device_);
    }
    std::string marker = "QRV ERROR LOG";
    if (c.prefs) {
      marker = "A note beside the list";
      w.ShowPage(*screens::Find("ShowNote"), "<p>" + marker + "</p>", {}, "7");
      w.UI_PrefsShow();
      ASSERT_EQ(w.CurrentNavName(), "Prefs");
    } else {
      w.ShowLog();
      ASSERT_EQ(w.CurrentNavName(), "ErrorLog");
    }
    ASSERT_TRUE(PumpUntil([&] { return w.MainViewer->PlainText().find(marker) != std::string::npos; }));
    w.UI_BtnBack();
    EXPECT_EQ(Stack(), c.after);
    EXPECT_TRUE(w.Databox->Visible());
    EXPECT_FALSE(w.PrefBox->Visible());
    EXPECT_TRUE(w.Content().empty());
    EXPECT_TRUE(PumpUntil([&] { return w.MainViewer->PlainText().find(marker) == std::string::npos; }))
        << w.MainViewer->PlainText();
    if (c.prefs) SaveScreenshot(w, "wide-back-from-preferences");
  }
  w.Set_is_Wide(false);
  EXPECT_TRUE(unhandled_.empty());
}

TEST_F(BackTest, BacksOutOfTwoFoldersToTheHomeScreen) {
  Main& w = Window();
  SetStack({{"ListDevices"},
            {"ListCategories", "", "ABC123"},
            {"ListFiles", "", "/Files"},
            {"ListFiles", "", "/Files/HomeDomain"}});
  w.currentNavNode->Parent()->SetAttribute("idx", "2");
  w.currentNavNode->Parent()->SetAttribute("tit", "Files");
  w.currentNavNode->Parent()->Parent()->SetAttribute("tit", "Anna's phone");
  FillList();
  w.UI_BtnBack();
  EXPECT_EQ(Current(), "ListFiles(/Files)");
  EXPECT_EQ(w.Databox->ListIndex(), 2);
  EXPECT_EQ(w.NavTitle->Label(), "Files");
  EXPECT_TRUE(w.ExportBtn->Visible());
  w.UI_BtnBack();
  EXPECT_EQ(Stack(), "Main>ListDevices>ListCategories(ABC123)");
  EXPECT_EQ(w.NavTitle->Label(), "Anna's phone");
  EXPECT_FALSE(w.ExportBtn->Visible());
}

// Each list a pick leaves keeps the row picked on it: Back, down to the device list, selects that
// row again and scrolls it into view, though each next screen emptied the list for its own rows.
TEST_F(BackTest, SelectsThePickedRowAgainAtEveryDepth) {
  // Thirty folders, more than the list shows at once: the one picked lies below the first page.
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 30; ++i) {
    files.emplace_back("HomeDomain",
                       "Library/dir" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "/f");
  }
  AddDevice("Ben's phone", "DEF456", "4.0", files);
  Main& w = Window();
  w.init_NavXML();
  w.Display_ListDevices();
  const std::vector<Picked> picks =
      PickDown({"DEF456", "files", "/Files/HomeDomain", "/Files/HomeDomain/Library",
                "/Files/HomeDomain/Library/dir25"});
  ASSERT_EQ(picks.size(), 5u);
  ASSERT_EQ(Current(), "ListFiles(/Files/HomeDomain/Library/dir25)");
  ASSERT_GE(picks.back().row, w.Databox->Height() / w.Databox->RowHeight());
  for (std::size_t depth = picks.size(); depth-- > 0;) {
    ASSERT_NO_FATAL_FAILURE(BackTo(picks[depth]));
    if (depth == 4) SaveScreenshot(w, "back-to-the-folder-picked");
  }
}

TEST_F(BackTest, SelectsTheRowKeptOrNone) {
  Main& w = Window();
  for (const auto& [idx, selected] :
       std::vector<std::pair<std::string, int>>{{"-1", -1}, {"", 0}, {"2", 2}, {"7", -1}}) {
    Walk({{"ListDevices"},
          {"ListCategories", "", "ABC123"},
          {"ListNotes"},
          {"UI_DisplayContent", "ShowNote", "b"}},
         idx);
    w.UI_BtnBack();
    EXPECT_EQ(w.Databox->ListIndex(), selected) << idx;
  }
}

TEST_F(BackTest, AFailureIsLoggedAndGoesNoFurther) {
  Main& w = Window();
  w.currentNavNode.reset();
  w.UI_BtnBack();
  const auto& log = Logging::LogHistory();
  EXPECT_NE(std::find(log.begin(), log.end(), "UI_BtnBack encountered an exception"), log.end());
  // The step is over, failed or not: the next screen opened is no Back step.
  EXPECT_FALSE(w.isBackBtn);
  w.init_NavXML();
}

TEST_F(BackTest, WithOptionHeldGoesStraightToTheDeviceList) {
  Main& w = Window();
  Walk({{"ListDevices"},
        {"ListCategories", "", "ABC123"},
        {"ListFiles", "", "/Files"},
        {"ListFiles", "", "/Files/HomeDomain"},
        {"UI_DisplayContent", "ShowFile", "/Files/HomeDomain/a.plist"}});
  HoldOption(true);
  w.UI_BtnBack();
  HoldOption(false);
  EXPECT_EQ(Stack(), "Main>ListDevices");
  EXPECT_FALSE(w.exportable());
  EXPECT_FALSE(w.ExportBtn->Visible());
}

// On the device list, which has no screen below it, Option with Back, or with Esc (which acts as
// Back), asks how to read the backups again and shows the device list anew: a full rescan finds a
// backup added to the root meanwhile. Without Option, Esc there does nothing.
TEST_F(BackTest, OptionBackOnTheDeviceListRescans) {
  namespace fs = std::filesystem;
  const fs::path root = Sandbox::NewFolder("rescan-root");
  WriteBackupRoot(root);
  App& app = TheTestApp();
  app.mobilesyncfolder(FolderItem::FromPath(root.string()));
  app.myQrvData()->Harvest();
  const std::string added = "ADD0ADD0ADD0ADD0ADD0ADD0ADD0ADD0ADD0ADD0";
  struct Case {
    const char* how;
    bool option;
    const char* answer;  // nullptr: nothing is asked
    bool addBackup;
    bool found;  // the added backup is a device afterwards
    // Esc is held until its release is awaited, and Option let go with it, as a person lets go
    // of both: Option counts as it was with the key.
    bool letGo = false;
  };
  const Case cases[] = {
      {"Back", true, "Fast", false, false},
      {"Esc", true, "Fast", true, false},
      {"Esc", true, "Full", false, true},
      {"Esc", false, nullptr, false, true},
      {"Esc let go", true, "Fast", false, true, true},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + (c.option ? " with Option" : ""));
    w.init_NavXML();
    w.Display_ListDevices();
    ASSERT_EQ(Stack(), "Main>ListDevices");
    if (c.addBackup) {
      BackupBuilder b(root / added, BackupForm::Mbdb);
      b.Info("Added meanwhile", added, "4.2.1");
      b.Add("HomeDomain", "Library/SMS/sms.db", "sms bytes");
      b.Manifest(ManifestOptions{});
      b.Write();
    }
    if (c.answer) Answer({DialogAnswer::Choose(c.answer)});
    Logging::ClearHistoryForTesting();
    asked_.clear();
    HoldOption(c.option);
    std::shared_ptr<Timer> letGo;
    if (c.letGo) {
      HoldEsc(true);
      letGo = std::make_shared<Timer>([this] {
        HoldOption(false);
        HoldEsc(false);
      });
      letGo->SetPeriod(0);
      letGo->SetMode(TimerMode::Single);
    }
    if (std::string(c.how) == "Back") {
      w.UI_BtnBack();
    } else {
      w.Event_KeyDown("\x1b");
    }
    HoldOption(false);
    HoldEsc(false);
    ASSERT_EQ(asked_.size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(asked_[0].buttons, (std::vector<std::string>{"Fast", "Full"}));
      const auto& log = Logging::LogHistory();
      EXPECT_NE(std::find(log.begin(), log.end(), std::string(NavLog::kRescan)), log.end());
    }
    EXPECT_EQ(Stack(), "Main>ListDevices");
    EXPECT_FALSE(w.is_HTML_visible());
    EXPECT_EQ(app.myQrvData()->Device(added) != nullptr, c.found);
  }
}

}  // namespace
}  // namespace qrv::test
