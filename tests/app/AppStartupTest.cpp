#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppWindowTest.h"
#include "app/App.h"
#include "app/AppMenuBar.h"
#include "archive/QRVDataArchive.h"
#include "backup/library/QRVData.h"
#include "common/MyLocalizableStrings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/UnwritableFixtures.h"
#include "log/Logging.h"
#include "platform/files/RunFolder.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/MenuHandlerRegistry.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/SlideSwitch.h"
#include "ui/window/Main.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

fs::path DataHome() { return test::Sandbox::Home() / ".local" / "share"; }
fs::path ConfigHome() { return test::Sandbox::Home() / ".config"; }
fs::path BackupRoot() { return DataHome() / "MobileSync" / "Backup"; }
fs::path PrefFile() { return ConfigHome() / "Quorvane" / "com.tovramesh-kl.wQAR.plist"; }

bool Logged(const std::string& line) {
  for (const std::string& entry : Logging::LogHistory()) {
    if (entry.find(line) != std::string::npos) return true;
  }
  return false;
}

// Start-up runs against the sandbox HOME: each test starts from no backups and no preferences,
// and records every question the window asks.
class AppStartupTest : public test::AppWindowTest {
protected:
  void SetUp() override {
    fs::remove_all(DataHome() / "MobileSync");
    fs::remove_all(ConfigHome() / "Quorvane");
    AppWindowTest::SetUp();
    Logging::ClearHistoryForTesting();
  }
};

TEST_F(AppStartupTest, NoBackupsOnBootMakesTheRootThenSaysSoAndQuits) {
  App& app = TheTestApp();
  app.Open_Startup();
  EXPECT_TRUE(app.onBoot);
  EXPECT_TRUE(fs::is_directory(BackupRoot()));
  ASSERT_FALSE(asked_.empty());
  EXPECT_NE(asked_.back().find("Backup folder is empty"), std::string::npos);
  EXPECT_TRUE(app.QuitRequested());
  // The support files and the default preference file are in place for the next start.
  EXPECT_TRUE(fs::exists(PrefFile()));
  EXPECT_TRUE(fs::exists(ConfigHome() / "Quorvane" / "Images" / "TopLeft.png"));
}

// A new account without ~/.local/share: the start makes it with the root, then says the root
// is empty, rather than failing to make the root.
TEST_F(AppStartupTest, NoDataFolderAtAllIsMadeWithTheRoot) {
  fs::remove_all(DataHome());
  App& app = TheTestApp();
  app.Open_Startup();
  EXPECT_TRUE(fs::is_directory(BackupRoot()));
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.front().find("payload.putnode"), std::string::npos) << asked_.front();
  EXPECT_NE(asked_.back().find("Backup folder is empty"), std::string::npos);
}

TEST_F(AppStartupTest, TwoDevicesFillTheDeviceList) {
  test::WriteBackupRoot(BackupRoot());
  App& app = TheTestApp();
  app.Open_Startup();
  EXPECT_FALSE(app.QuitRequested());
  ASSERT_NE(app.myQrvData(), nullptr);
  EXPECT_GE(app.myQrvData()->Count(), 2);
  EXPECT_EQ(Window().currentNavNode->Name(), "ListDevices");
  EXPECT_EQ(app.icons->Count(), 6);
  EXPECT_TRUE(app.TempFolder()->Exists());
  EXPECT_EQ(app.significantdigits, 10);
  EXPECT_TRUE(Logged("App.Open_Startup Populating Devices"));
  // The build settings are checked once, after the preferences are in.
  int verified = 0;
  for (const std::string& entry : Logging::LogHistory()) {
    if (entry.find("App.Open_Startup Verifying Build Settings") != std::string::npos) ++verified;
  }
  EXPECT_EQ(verified, 1);
}

// A Release build records from the level that every build keeps: each step of the start, the
// preferences read and the support files laid out, and the first screen are there, so that the
// log page of a user's report shows how far the program came.
TEST_F(AppStartupTest, AReleaseBuildRecordsEachStepOfTheStart) {
  const test::RecordingFrom release(Logging::kLevelAlways);
  test::WriteBackupRoot(BackupRoot());
  App& app = TheTestApp();
  app.Open_Startup();
  ASSERT_FALSE(app.QuitRequested());
  for (const char* line :
       {"App.Open_Startup Checking OnBoot", "App.Open_Startup Initializing Prefs", "App.Prefs_Initialize",
        "Payload.Deploy+", "Payload.Putnode+", "App.Open_Startup Setting Temporary Location",
        "App.Open_Startup Loading Prefs", "App.Prefs_Load", "App.Open_Startup Initializing QRVData",
        "App.Open_Startup Prepping for main.Show", "Main.Startup", "Main.initDateData",
        "App.Open_Startup Checking Version", "App.Open_Startup Checking Backup", "App.Harvest",
        "Main.ListDevices"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
}

TEST_F(AppStartupTest, AFailingStepIsLoggedOnceAndPassedOn) {
  // A file where the preference folder must go makes the folder step fail.
  fs::create_directories(ConfigHome());
  test::WriteFile(ConfigHome() / "Quorvane", "in the way");
  App& app = TheTestApp();
  EXPECT_ANY_THROW(app.Open_Startup());
  int lines = 0;
  for (const std::string& entry : Logging::LogHistory()) {
    if (entry.rfind("Exception App.Open_Startup", 0) == 0) ++lines;
  }
  EXPECT_EQ(lines, 1);
  fs::remove(ConfigHome() / "Quorvane");
}

TEST_F(AppStartupTest, SafeModeKeepsAFullTempFolderAndTheFileIsNotWritten) {
  test::WriteBackupRoot(BackupRoot());
  App& app = TheTestApp();
  const fs::path shared = app.TempFolder()->NativePath();
  test::WriteFile(shared / "left.txt", "from before");
  test::WriteFile(shared / "run-ended" / "QRVtemp001-sms.db", "from before");
  app.SafeMode(true);
  app.Open_Startup();
  EXPECT_EQ(test::ReadFile(shared / "left.txt"), "from before");
  EXPECT_EQ(test::ReadFile(shared / "run-ended" / "QRVtemp001-sms.db"), "from before");
  EXPECT_EQ(fs::path(app.TempFolder()->NativePath()).parent_path(), shared);
  // The preference file deployed is the default; safe mode never writes its defaults over it.
  const std::string before = test::ReadFile(PrefFile());
  app.Prefs_Save();
  EXPECT_EQ(test::ReadFile(PrefFile()), before);
  fs::remove(shared / "left.txt");
  fs::remove_all(shared / "run-ended");
}

TEST_F(AppStartupTest, PreferenceFilesLoadOrResetAsTheyAre) {
  struct Case {
    const char* name;
    std::string bytes;  // "" with absent = true: no file
    bool absent;
    std::string phone;  // Phonefmt after the window applied the list
    bool movedAside;
  };
  const Case cases[] = {
      {"custom",
       "<plist version=\"1.0\"><dict><key>Options</key><dict><key>pFmt</key>"
       "<string>(000) 000-0000</string></dict></dict></plist>",
       false, "(000) 000-0000", false},
      {"default", "", true, "0000000000", false},
      {"unparsable", "<plist><dict><key>Options", false, "0000000000", true},
      {"empty", "", false, "0000000000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ConfigHome() / "Quorvane");
    App& app = TheTestApp();
    app.Prefs_Initialize();
    fs::remove(PrefFile());
    if (!c.absent) test::WriteFile(PrefFile(), c.bytes);
    app.Prefs_Load();
    Window().Util_Prefs_Load2();
    EXPECT_EQ(app.Phonefmt, c.phone);
    EXPECT_EQ(fs::exists(fs::path(PrefFile().string() + ".bad")), c.movedAside);
    // Whatever was on disk, the list in use saves and reads back.
    app.prefs()->SetKey("/Options/scrl", Variant(true));
    app.Prefs_Save();
    bplist reread(FolderItem::FromPath(PrefFile().string()), false);
    EXPECT_TRUE(reread.KeyValue("/Options/scrl").BooleanValue());
  }
}

// The preference file is written for any reader of property lists: a text holding an apostrophe,
// quotes, brackets, an "&" and an escape typed as text reads back as it was set, in python3's
// plistlib and in the program.
TEST_F(AppStartupTest, ThePreferenceFileHoldsEachTextAsItWasSet) {
  App& app = TheTestApp();
  app.Prefs_Initialize();
  app.Prefs_Load();
  const std::string format = "+1 (000) 000-0000 'home' <ext> \"0\" & R&amp;D";
  app.prefs()->SetKey("/Options/pFmt", Variant(format));
  app.Prefs_Save();
  bplist reread(FolderItem::FromPath(PrefFile().string()), false);
  EXPECT_EQ(reread.KeyValue("/Options/pFmt").StringValue(), format);
  if (!test::HavePython()) GTEST_SKIP() << "python3 with plistlib is not available";
  std::string output;
  ASSERT_EQ(test::RunPython(
                "import plistlib, sys\n"
                "print(plistlib.load(open(sys.argv[1], 'rb'))['Options']['pFmt'].encode('utf-8').hex())\n",
                {PrefFile().string()}, output),
            0)
      << output;
  EXPECT_EQ(Trim(output), test::HexText(format)) << test::ReadFile(PrefFile());
}

// The page view is made after the preferences are read, and every setting of "/Options/wKit"
// (also none, and the safe mode's in-memory defaults) shows pages through the web engine.
TEST_F(AppStartupTest, EverySettingOfTheWebKitPreferenceGetsTheWebEngine) {
  struct Case {
    const char* name;
    const char* options;  // the file's Options entries; nullptr: safe mode, nothing is loaded
    bool useWebKit;
  };
  const Case cases[] = {
      {"true", "<key>wKit</key><true/>", true},
      {"false", "<key>wKit</key><false/>", false},
      {"absent", "<key>scrl</key><true/>", false},
      {"safe mode", nullptr, true},
  };
  HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (auto open = qrv::Window::ExistingInstance<Main>()) open->Close();
    qrv::Window::ReleaseClosedWindows();
    fs::remove_all(ConfigHome() / "Quorvane");
    App& app = TheTestApp();
    app.Prefs_Initialize();
    if (c.options != nullptr) {
      test::WriteFile(PrefFile(), std::string("<plist version=\"1.0\"><dict><key>Options</key><dict>") +
                                      c.options + "</dict></dict></plist>");
      app.Prefs_Load();
    }
    Main& w = Window();
    EXPECT_EQ(w.useWebKit, c.useWebKit);
    EXPECT_EQ(w.MainViewer->UsedEngine(), HTMLViewer::Engine::Web);
  }
}

TEST_F(AppStartupTest, ReadOnlyPreferenceFileAlertsAndKeepsItsContents) {
  App& app = TheTestApp();
  app.Prefs_Initialize();
  app.Prefs_Load();
  const std::string before = test::ReadFile(PrefFile());
  {
    test::ReadOnlyFolder locked(ConfigHome() / "Quorvane");
    if (!locked.Active()) GTEST_SKIP() << "no way to make the preference folder read-only: " << locked.Why();
    app.prefs()->SetKey("/Options/scrl", Variant(true));
    app.Prefs_Save();
  }
  EXPECT_EQ(test::ReadFile(PrefFile()), before);
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.back(), "An error occured when saving preferences.");
}

TEST_F(AppStartupTest, MenuBarStructureAndDispatchByName) {
  auto bar = Menubar1();
  struct Item {
    const char* name;
    const char* parent;
    const char* shortcut;
  };
  const Item items[] = {
      {"FileSave", "FileMenu", "Cmd+S"},
      {"RevealFolderBackup", "FileShowBackupFolder", ""},
      {"CoreRestoreCreate", "FileCoreRestore", ""},
      {"FileQuit", "FileMenu", "Cmd+Q"},
      {"EditCopy", "EditMenu", "Cmd+C"},
      {"PrefsMenu", "EditMenu", "Cmd+,"},
      {"AboutBox", "HelpMenu", ""},
      {"HelpOpenAH", "HelpMenu", ""},
  };
  for (const Item& i : items) {
    MenuItemPtr item = bar->FindItem(i.name);
    ASSERT_NE(item, nullptr) << i.name;
    EXPECT_EQ(item->Parent()->Name(), i.parent) << i.name;
    EXPECT_EQ(item->KeyboardShortcut(), i.shortcut) << i.name;
  }
  EXPECT_EQ(bar->Count(), 3);
  EXPECT_EQ(FileMenu()->Count(), 6);

  App& app = TheTestApp();
  app._ApplicationAddMenuHandlers();
  EXPECT_TRUE(MenuHandlerRegistry::App().Has("HelpOpenAH"));
  EXPECT_FALSE(MenuHandlerRegistry::App().Has("FileQuit"));

  // The About alert: the name on one line, the version on the next, one OK.
  Main& w = Window();
  EXPECT_TRUE(w._AboutBox_Action());
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.back(), "Quorvane\n" + app.VersionInfo());
}

TEST_F(AppStartupTest, PreferencesScreenAppliesAndReentryDoesNothing) {
  App& app = TheTestApp();
  app.Prefs_Initialize();
  app.Prefs_Load();
  app.onBoot = true;
  Main& w = Window();
  w.init_NavXML();
  w.UI_PrefsShow();
  ASSERT_EQ(w.currentNavNode->Name(), "Prefs");
  auto prefsNode = w.currentNavNode;
  w.UI_PrefsShow();
  EXPECT_EQ(w.currentNavNode, prefsNode);
  w.PhoneFmtField->SetText("");
  EXPECT_EQ(w.PhoneFmtField->Text(), "0000000000");
  // The user flips "Always protect backups": the choice is in the list at once.
  w.PrefsModifyBackups->setValue(true);
  w.PrefsModifyBackups->onChange();
  EXPECT_TRUE(app.prefs()->KeyValue("/Options/AnCS").BooleanValue());
  w.PhoneFmtField->SetText("(000) 000-0000");
  w.UI_PrefsApply();
  EXPECT_NE(w.currentNavNode->Name(), "Prefs");
  EXPECT_EQ(app.significantdigits, 10);
  bplist reread(FolderItem::FromPath(PrefFile().string()), false);
  EXPECT_EQ(reread.KeyValue("/Options/pFmt").StringValue(), "(000) 000-0000");
}

// Over a page, applying the preferences shows that page again as it was: wrapped in the page
// template once, not a second time around the finished page.
TEST_F(AppStartupTest, ApplyingPreferencesOverAPageShowsItOnce) {
  App& app = TheTestApp();
  app.Prefs_Initialize();
  app.Prefs_Load();
  Main& w = Window();
  w.init_NavXML();
  w.ShowPage("<p id=\"note\">A note</p>");
  w.NAV_PushNode("UI_DisplayContent", "ShowNote", "7", false);
  const std::string page = w.Content();
  const auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  ASSERT_EQ(count(page, "<html"), 1u);
  ASSERT_EQ(count(page, "A note"), 1u);
  w.UI_PrefsShow();
  w.UI_PrefsApply();
  EXPECT_EQ(w.CurrentNavName(), "UI_DisplayContent");
  EXPECT_EQ(w.Content(), page);
  EXPECT_TRUE(w.is_HTML_visible());
}

// Applying the preferences shows the screen below as it was, and offers Back only where there is
// a screen to go back to. Over the device list, a Back there (by click or Esc) took the list's
// own element away, and the next device picked raised "Navigation Error" instead of opening; the
// list also lost its title and showed an action button that did nothing.
TEST_F(AppStartupTest, ApplyingPreferencesShowsTheScreenBelowAsItWas) {
  test::WriteBackupRoot(BackupRoot());
  App& app = TheTestApp();
  app.Open_Startup();
  Main& w = Window();
  ASSERT_EQ(w.CurrentNavName(), "ListDevices");
  ASSERT_GE(w.Databox->ListCount(), 1);
  const std::string listTitle = w.NavTitle->Label();
  ASSERT_FALSE(listTitle.empty());
  ASSERT_FALSE(w.ExportBtn->Visible());

  // The list comes back as it was: its title, and no Back or action button that leads nowhere.
  w.UI_PrefsShow();
  w.UI_PrefsApply();
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");
  EXPECT_EQ(w.NavTitle->Label(), listTitle);
  EXPECT_FALSE(w.BackBtn->Visible());
  EXPECT_FALSE(w.ExportBtn->Visible());
  w.Event_KeyDown("\x1b");
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");

  asked_.clear();
  w.UI_DataboxPick(0);
  EXPECT_EQ(w.CurrentNavName(), "ListCategories");
  for (const std::string& question : asked_) EXPECT_EQ(question.find("Navigation Error"), std::string::npos);

  // Over a home screen, Back is offered and leads to the device list.
  const std::string homeTitle = w.NavTitle->Label();
  w.UI_PrefsShow();
  w.UI_PrefsApply();
  EXPECT_EQ(w.CurrentNavName(), "ListCategories");
  EXPECT_EQ(w.NavTitle->Label(), homeTitle);
  EXPECT_TRUE(w.BackBtn->Visible());
  w.UI_BtnBack();
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");
}

}  // namespace
}  // namespace qrv

namespace qrv {
namespace {

// One start over two devices with the version warning already raised.
void StartWithVersionWarning(App& app) {
  test::WriteBackupRoot(BackupRoot());
  app.info = std::make_shared<bplist>();
  app.info->SetKey("/QRVHomePageURL", Variant(std::string("https://www.example.org")));
  app.versionWarning(true);
  app.Open_Startup();
}

TEST_F(AppStartupTest, VersionQuestionAnsweredYesOpensTheSite) {
  answer_ = "Yes";
  StartWithVersionWarning(TheTestApp());
  EXPECT_EQ(asked_.back(), "Your version of QRV may require an update.");
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_.back(), "https://www.example.org/");
  EXPECT_TRUE(Window().Databox->Enabled());
}

// With no home page to visit, the warning is a notice with one button, and nothing is opened.
TEST_F(AppStartupTest, WithoutAHomePageTheVersionWarningIsANotice) {
  std::vector<std::vector<std::string>> buttons;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    asked_.push_back(r.prompt);
    buttons.push_back(r.buttons);
    return r.buttons.empty() ? std::nullopt
                             : std::optional<DialogAnswer>(DialogAnswer::Choose(r.buttons.back()));
  });
  App& app = TheTestApp();
  test::WriteBackupRoot(BackupRoot());
  app.info = std::make_shared<bplist>();
  app.versionWarning(true);
  app.Open_Startup();
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.back(), "Your version of QRV may require an update.");
  EXPECT_EQ(buttons.back(), std::vector<std::string>{"OK"});
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(Window().Databox->Enabled());
}

TEST_F(AppStartupTest, VersionQuestionAnsweredNoOnlyEnablesTheList) {
  answer_ = "No";
  StartWithVersionWarning(TheTestApp());
  EXPECT_EQ(asked_.back(), "Your version of QRV may require an update.");
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(Window().Databox->Enabled());
}

// The archive is kept in a file that cannot be opened (a folder has its name).
void BreakTheArchiveFile() {
  test::WriteFile(PrefFile(),
                  "<plist version=\"1.0\"><dict><key>Options</key><dict><key>ddat</key><true/>"
                  "</dict></dict></plist>");
  fs::create_directories(test::Sandbox::Home() / "Documents" / "Quorvane.data");
}

constexpr const char* kArchiveAlert =
    "QRVData.InitializeArchive\nAn error occured when accessing the master Archive file.";

// The archive is opened before the window exists; what it says waits for the window.
TEST_F(AppStartupTest, AnArchiveThatCannotBeOpenedIsToldOnceTheWindowIsOpen) {
  test::WriteBackupRoot(BackupRoot());
  fs::create_directories(PrefFile().parent_path());
  BreakTheArchiveFile();
  App& app = TheTestApp();
  app.Open_Startup();
  fs::remove_all(test::Sandbox::Home() / "Documents" / "Quorvane.data");
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.front(), kArchiveAlert);
  EXPECT_EQ(std::count(asked_.begin(), asked_.end(), std::string(kArchiveAlert)), 1);
  EXPECT_EQ(Window().currentNavNode->Name(), "ListDevices");
}

// A support file that cannot be written is told too, before the archive's alert, as it was
// raised first.
TEST_F(AppStartupTest, HeldAlertsAreShownInTheOrderTheyWereRaised) {
  test::WriteBackupRoot(BackupRoot());
  App& app = TheTestApp();
  app.Prefs_Initialize();
  ASSERT_TRUE(fs::is_directory(ConfigHome() / "Quorvane" / "Images"));
  BreakTheArchiveFile();
  {
    test::ReadOnlyFolder locked(ConfigHome() / "Quorvane" / "Images");
    if (!locked.Active()) GTEST_SKIP() << "no way to make a support folder read-only: " << locked.Why();
    app.Open_Startup();
  }
  fs::remove_all(test::Sandbox::Home() / "Documents" / "Quorvane.data");
  ASSERT_GE(asked_.size(), 2u);
  EXPECT_EQ(asked_[0], "payload.putnode\nFile Error\ncould not read the file\nImages");
  EXPECT_EQ(asked_[1], kArchiveAlert);
  EXPECT_EQ(Window().currentNavNode->Name(), "ListDevices");
}

TEST_F(AppStartupTest, UnhandledExceptionShowsTheLogOverTheDeviceList) {
  App& app = TheTestApp();
  app.myQrvData(std::make_shared<QRVData>());
  EXPECT_TRUE(app.Event_UnhandledException(std::runtime_error("something broke")));
  EXPECT_FALSE(app.QuitRequested());
  EXPECT_TRUE(Logged("!APP.UNHANDLEDEXCEPTIONApp.UnhandledException"));
  EXPECT_FALSE(Logged("something broke"));
  ASSERT_FALSE(asked_.empty());
  EXPECT_EQ(asked_.front().rfind("ERROR\nQRV will attempt to display a log", 0), 0u);
}

TEST_F(AppStartupTest, CloseRemovesTheTempFolderOnlyWithAWritablePreferenceFolder) {
  App& app = TheTestApp();
  app.Prefs_Initialize();
  app.SetUpTempFolder();
  FolderItemPtr temp = app.TempFolder();
  FolderItemPtr shared = temp->Parent();
  test::WriteFile(fs::path(temp->NativePath()) / "x.txt", "x");
  // After an early failure there is no device set: closing asks for no archive.
  app.Event_Close();
  EXPECT_EQ(app.myQrvData(), nullptr);
  EXPECT_FALSE(temp->Exists());
  EXPECT_FALSE(shared->Exists()) << "the last run leaves no shared temporary folder";

  app.SetUpTempFolder();
  FolderItemPtr again = app.TempFolder();
  test::ReadOnlyFolder locked(ConfigHome() / "Quorvane");
  if (!locked.Active()) GTEST_SKIP() << "no way to make the preference folder read-only: " << locked.Why();
  EXPECT_FALSE(app.preffolder->IsWriteable()) << locked.How();
  app.Event_Close();
  EXPECT_TRUE(again->Exists());
}

// Every running copy of the program keeps its temporary copies in a folder of its own inside the
// shared temporary folder. A start deletes what no running copy holds (the folder of a run that
// has ended, crash or not, and what older versions left loose), never following a link, and
// leaves a running copy's folder with its copies; the quit deletes only its own folder, and the
// shared one with the last run.
TEST_F(AppStartupTest, AStartRemovesOnlyTheTemporaryFilesNoRunningCopyHolds) {
  App& app = TheTestApp();
  const fs::path shared = app.TempFolder()->NativePath();
  const fs::path elsewhere = test::Sandbox::NewFolder("elsewhere");
  test::WriteFile(elsewhere / "keep.txt", "keep");
  std::unique_ptr<RunFolder> running = RunFolder::Claim(FolderItem::FromPath(shared.string()), "run-");
  ASSERT_TRUE(running);
  const fs::path other = running->Folder()->NativePath();
  test::WriteFile(other / "QRVtemp001-sms.db", "in use");
  std::unique_ptr<RunFolder> ended = RunFolder::Claim(FolderItem::FromPath(shared.string()), "run-");
  ASSERT_TRUE(ended);
  const fs::path endedPath = ended->Folder()->NativePath();
  test::WriteFile(endedPath / "QRVtemp001-sms.db", "left");
  ended.reset();
  test::WriteFile(shared / "QRVtemp002-AddressBook.sqlitedb", "left loose");
  fs::create_directories(shared / "ufed_0" / "Library");
  fs::create_directory_symlink(elsewhere, shared / "run-link");
  fs::create_directory_symlink(elsewhere, shared / "ufed_1");

  app.Prefs_Initialize();
  app.SetUpTempFolder();
  const fs::path own = app.TempFolder()->NativePath();
  EXPECT_EQ(own.parent_path(), shared);
  EXPECT_TRUE(app.TempFolder()->IsPrivateFolder());
  EXPECT_EQ(test::ReadFile(other / "QRVtemp001-sms.db"), "in use");
  std::vector<std::string> runs = {other.filename().string(), own.filename().string()};
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(test::EntryNames(shared), runs) << "only the running copies' folders are left";
  EXPECT_EQ(test::EntryNames(elsewhere), std::vector<std::string>{"keep.txt"});

  app.Event_Close();
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(test::ReadFile(other / "QRVtemp001-sms.db"), "in use");
  ASSERT_TRUE(running->Remove([](const FolderItemPtr& entry) { fs::remove_all(entry->NativePath()); }));
  running.reset();
  ASSERT_TRUE(fs::is_empty(shared));

  // Safe mode keeps what it finds, held or not.
  test::WriteFile(shared / "QRVtemp003-sms.db", "left loose");
  app.SafeMode(true);
  app.SetUpTempFolder();
  EXPECT_EQ(test::ReadFile(shared / "QRVtemp003-sms.db"), "left loose");
  app.Event_Close();
  EXPECT_TRUE(fs::exists(shared)) << "a shared folder that still holds something was deleted";
  fs::remove(shared / "QRVtemp003-sms.db");
}

// Quitting closes the archive that is open, and opens none where there is none.
TEST_F(AppStartupTest, CloseClosesOnlyAnArchiveThatIsOpen) {
  App& app = TheTestApp();
  app.Prefs_Initialize();
  app.myQrvData(std::make_shared<QRVData>());
  const ProtectedDBPtr open = app.myQrvData()->Archive();
  ASSERT_NE(open->SQLSelect("SELECT 1"), nullptr) << open->ErrorMessage();
  app.Event_Close();
  EXPECT_EQ(open->SQLSelect("SELECT 1"), nullptr) << "the archive is closed";

  app.myQrvData()->Archive(nullptr);
  app.Event_Close();
  EXPECT_EQ(app.myQrvData()->OpenArchive(), nullptr) << "closing made an archive";
}

}  // namespace
}  // namespace qrv

namespace qrv {
namespace {

// Where the backups are says nothing of where the program runs from: with the backup root on a
// file system of its own (a memory file system here), the program, which runs from the system's
// volume as in every test here, is still on boot and makes the root it misses.
TEST_F(AppStartupTest, TheBackupRootsFileSystemDoesNotDecideOnBoot) {
  const fs::path other = fs::path("/dev/shm") / ("quorvane-test-" + std::to_string(::getpid()));
  if (!fs::exists("/dev/shm")) GTEST_SKIP() << "no second file system to try";
  fs::create_directories(other);
  const char* given = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> previous = given ? std::optional<std::string>(given) : std::nullopt;
  const ScopeExit restore([&] {
    if (previous) {
      setenv("XDG_DATA_HOME", previous->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(other);
  });
  setenv("XDG_DATA_HOME", other.c_str(), 1);
  App& app = TheTestApp();
  app.Open_Startup();
  EXPECT_TRUE(app.onBoot);
  EXPECT_TRUE(fs::is_directory(other / "MobileSync" / "Backup"));
  ASSERT_FALSE(asked_.empty());
  EXPECT_NE(asked_.back().find("Backup folder is empty"), std::string::npos);
  EXPECT_TRUE(app.QuitRequested());
}

// The help item's text is a localizable text of its own key: the Help menu and the button of the
// "no backups" alert both say it in the user's language.
TEST_F(AppStartupTest, TheHelpItemsTextIsLocalizable) {
  const ScopeExit english([] { MyLocalizableStrings::SetTranslation(nullptr); });
  EXPECT_EQ(AppMenuBar().FindItem("HelpOpenAH")->Text(), "QRV Help");
  MyLocalizableStrings::SetTranslation([](std::string_view key) -> std::optional<std::string> {
    if (key == "vAppleHelp.kAHMenuText") return "Aide de QRV";
    return std::nullopt;
  });
  EXPECT_EQ(AppMenuBar().FindItem("HelpOpenAH")->Text(), "Aide de QRV");
  std::vector<std::vector<std::string>> buttons;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    buttons.push_back(r.buttons);
    if (r.buttons.empty()) return std::nullopt;
    return DialogAnswer::Choose(r.buttons.back());
  });
  TheTestApp().Open_Startup();
  ASSERT_FALSE(buttons.empty());
  EXPECT_EQ(buttons.back(), std::vector<std::string>{"Aide de QRV"});
}

// A run over every device (the batch mode's) leaves the program's version in the status line,
// as the window shows it once long work is over.
TEST_F(AppStartupTest, TheRunOverEveryDeviceEndsWithTheVersionInTheStatusLine) {
  ScopedArchiveHooks hooks;
  App& app = TheTestApp();
  app.myQrvData(std::make_shared<QRVData>());
  Main& w = Window();
  w.UI_BarStatus(Variant(std::string("Processing")));
  app.myQrvData()->MakeArchive();
  EXPECT_EQ(w.BarStatus->Text(), app.VersionInfo());
  EXPECT_EQ(w.StatusText2->Text(), app.VersionInfo());
}

}  // namespace
}  // namespace qrv
