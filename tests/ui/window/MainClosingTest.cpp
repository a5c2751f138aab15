/*
 * Checks the main window's closing, its menu items and its error-log page against a live window
 * taken from the fixture. The closing tests set the shared application object first (preferences,
 * the onBoot flag, the backup data), install a hook that answers the dialog, and only then call
 * Event_CancelClose, because the question is put during that call. Tests that loop over cases put
 * the flag back, close the window and settle before the next pass, since the application object
 * carries over from one pass to the next. The log tests write or remove state, call ShowLog and
 * then read the page from Content.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "common/MyLocalizableStrings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/StaticText.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class MainClosingTest : public WindowFixture {};

// The question needs three things together: the preference off or missing, a boot volume, and a
// close that is not part of quitting. Each row changes some of these and counts the alerts raised.
// The close itself goes ahead in every row, so Event_CancelClose returns false whatever the
// answer.
TEST_F(MainClosingTest, ProtectQuestionIsAskedOnlyWhenThePreferenceIsOffOnTheBootVolume) {
  struct Case {
    const char* ancs;  // nullptr: the key is missing
    bool quitting;
    bool onBoot;
    int answer;  // 0 No, 1 Yes
    bool asked;
    const char* ancsAfter;
  };
  // A missing key behaves as off and reads "False" afterwards. In the fifth row the preference is
  // off and the answer is Yes: the question is asked once, yet the key still reads "False", so the
  // answer does not alter the stored preference.
  const Case cases[] = {
      {nullptr, false, true, 0, true, "False"}, {nullptr, false, false, 0, false, "False"},
      {"on", false, true, 0, false, "True"},    {"on", true, true, 0, false, "True"},
      {"off", false, true, 1, true, "False"},   {"off", false, true, 0, true, "False"},
      {"off", true, true, 0, false, "False"},   {"off", false, false, 0, false, "False"},
  };
  for (const Case& c : cases) {
    App& app = TheTestApp();
    // A fresh list for each row, so that the first two really start without the key.
    app.prefs(std::make_shared<bplist>());
    if (c.ancs != nullptr) app.prefs()->SetKey("/Options/AnCS", Variant(std::string(c.ancs) == "on"));
    app.onBoot = c.onBoot;
    Main& w = Window();
    int asked = 0;
    DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      ++asked;
      // The order matters because the answer is an index into these buttons: 0 picks No and 1
      // picks Yes.
      EXPECT_EQ(r.buttons,
                (std::vector<std::string>{MyLocalizableStrings::kLexNo(), MyLocalizableStrings::kLexYes()}));
      DialogAnswer a;
      a.button = c.answer;
      return a;
    });
    EXPECT_FALSE(w.Event_CancelClose(c.quitting));
    EXPECT_EQ(asked, c.asked ? 1 : 0) << (c.ancs ? c.ancs : "missing") << c.quitting << c.onBoot;
    EXPECT_EQ(app.prefs()->KeyValue("/Options/AnCS").StringValue(), c.ancsAfter);
    // Off the boot volume no row expects a question, so closing the window here cannot add one.
    app.onBoot = false;
    w.Close();
    Settle();
  }
}

// The question's Yes protects the backups although the preference is off; its No leaves them.
TEST_F(MainClosingTest, AYesToTheProtectQuestionProtectsTheBackups) {
  for (const int answer : {0, 1}) {
    App& app = TheTestApp();
    const std::filesystem::path root = Sandbox::NewFolder("root");
    app.mobilesyncfolder(FolderItem::FromPath(root.string()));
    // The passes use different identifiers: forty times "b" for No, forty times "a" for Yes.
    const std::string id(40, answer == 1 ? 'a' : 'b');
    BackupBuilder backup(root / id, BackupForm::Mbdb);
    backup.Info("Phone", id, "4.2.1").Add("HomeDomain", "Library/Notes/notes.txt", "a note");
    backup.Write();
    auto data = std::make_shared<QRVData>(false);
    app.myQrvData(data);
    // The backup is on disk and the folder is set before this call, so the harvest has something
    // to find.
    data->Harvest();
    app.prefs(std::make_shared<bplist>());
    app.prefs()->SetKey("/Options/AnCS", Variant(false));
    app.onBoot = true;
    Main& w = Window();
    DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      DialogAnswer a;
      a.button = answer;
      return a;
    });
    EXPECT_FALSE(w.Event_CancelClose(false));
    // Protecting shows as a changed folder name. After Yes, the folder with " QRV +0" added to the
    // identifier exists and the plain one is gone; after No it is the other way round.
    EXPECT_EQ(std::filesystem::exists(root / (id + " QRV +0")), answer == 1) << answer;
    EXPECT_EQ(std::filesystem::exists(root / id), answer == 0) << answer;
    app.onBoot = false;
    app.myQrvData(nullptr);
    w.Close();
    Settle();
  }
}

// The handle w is read once more after Close, so it has to stay usable past the closing.
TEST_F(MainClosingTest, CloseWithoutADeviceStillQuits) {
  Window();
  auto w = qrv::Window::ExistingInstance<Main>();
  EXPECT_TRUE(w->Close());
  EXPECT_TRUE(TheTestApp().isQuitting);
  EXPECT_TRUE(TheTestApp().QuitRequested());
  EXPECT_EQ(w->CurrentQRVDevice(), nullptr);
}

// Startup is not called here, so the handlers must already be registered once the window is open.
// Only their presence is checked; none is run.
TEST_F(MainClosingTest, MenuHandlersAreRegisteredByName) {
  Main& w = Window();
  for (const char* name : {"PrefsMenu", "FileSave", "DebugMakeMDB", "CoreRestoreCore", "RemoveCss",
                           "DebugPrint", "EditCopy", "EditCut", "EditPaste", "EditClear", "EditSelectAll"}) {
    EXPECT_TRUE(w.MenuHandlers().Has(name)) << name;
  }
}

// Changing the button's visibility does not count until Event_EnableMenuItems has run, so each
// change is followed by that call before the item is read.
TEST_F(MainClosingTest, ExportItemFollowsTheActionButton) {
  Main& w = Window();
  w.Startup();
  MenuItemPtr save = w.MenuBar() ? w.MenuBar()->FindItem("FileSave") : nullptr;
  ASSERT_TRUE(save);
  w.ExportBtn->SetVisible(false);
  w.Event_EnableMenuItems();
  EXPECT_FALSE(save->Enabled());
  w.ExportBtn->SetVisible(true);
  w.Event_EnableMenuItems();
  EXPECT_TRUE(save->Enabled());
  // Off the file browser the core-restore items are off.
  MenuItemPtr core = w.MenuBar()->FindItem("CoreRestoreCore");
  ASSERT_TRUE(core);
  EXPECT_FALSE(core->Enabled());
  // Moving to a ListFiles node is the only change between the two readings of the core item.
  w.NAV_PushNode("ListFiles", "", "/Files", false);
  w.Event_EnableMenuItems();
  EXPECT_TRUE(core->Enabled());
}

TEST_F(MainClosingTest, ErrorLogPageEscapesWhatItQuotes) {
  Main& w = Window();
  w.Startup();
  Logging::WriteLog("a <b>bold</b> & line", Logging::kLevelAlways);
  // Gives the navigation document a node, whose escaped tag is looked for below.
  w.NAV_PushNode("ListDevices", "", "", false);
  w.ShowLog();
  EXPECT_NE(w.Content().find("a &lt;b&gt;bold&lt;/b&gt; &amp; line"), std::string::npos);
  // No device was set, so the page has no device heading.
  EXPECT_EQ(w.Content().find("<b>DEV</b>"), std::string::npos);
  EXPECT_NE(w.Content().find("&lt;ListDevices"), std::string::npos);
  EXPECT_NE(w.Content().find("<p>\n"), std::string::npos);
  // No address as shipped: no mail link.
  EXPECT_EQ(w.Content().find("mailto:"), std::string::npos);
  EXPECT_EQ(w.CurrentNavName(), "ErrorLog");
  EXPECT_EQ(w.UI_DataboxState(), "ErrorLog");
  EXPECT_EQ(w.NavTitle->Label(), "Error Log");
  EXPECT_TRUE(w.ExportBtn->Visible());
}

TEST_F(MainClosingTest, ErrorLogPageLeavesOutWhatIsMissing) {
  Main& w = Window();
  w.Startup();
  // Emptied after Startup, so ShowLog meets a null document, node and preference list at once and
  // must still write the log part.
  w.navXML.reset();
  w.currentNavNode.reset();
  TheTestApp().prefs(nullptr);
  w.ShowLog();
  EXPECT_NE(w.Content().find("<b>LOG</b>"), std::string::npos);
  EXPECT_EQ(w.UI_DataboxState(), "ErrorLog");
  TheTestApp().prefs(std::make_shared<bplist>());
}

}  // namespace
}  // namespace qrv::test
