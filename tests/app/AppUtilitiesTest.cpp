#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "AppWindowTest.h"
#include "app/App.h"
#include "app/HelpBook.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/PixelRgb.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/UnwritableFixtures.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/Picture.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/ScopeExit.h"
#include "plist/bplist.h"
#include "ui/window/Main.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// A source database with a table whose name needs quoting, and rows in it.
fs::path SourceDatabase(const fs::path& folder) {
  const fs::path file = folder / "source.db";
  Database db(file.string());
  EXPECT_TRUE(db.CreateDatabaseFile());
  db.SQLExecute("CREATE TABLE \"a\"\"b c\" (x INTEGER, y TEXT)");
  db.SQLExecute("INSERT INTO \"a\"\"b c\" VALUES (1, 'one'), (2, 'two')");
  db.SQLExecute("CREATE TABLE plain (z TEXT)");
  db.SQLExecute("INSERT INTO plain VALUES ('p')");
  db.Commit();
  db.Close();
  return file;
}

int Rows(Database& db, const std::string& table) {
  RecordSetPtr rows = db.SQLSelect("SELECT count(*) AS n FROM " + table);
  return rows && !rows->IsEOF() ? rows->Field("n").IntegerValue() : -1;
}

// A copy answers true; one into a target that cannot be written writes nothing, says so in the
// alert and answers false: its one caller drops the answer, so the alert is all the user learns.
// (What a copy takes is the database layer's CopyTables, tested there.)
TEST(AppCopyDatabaseTest, ACopyAnswersTrueAndAFailedOneAlertsAndGivesFalse) {
  test::RecordingMain window;
  ScopedMainServices installed(window);
  const fs::path folder = test::Sandbox::NewFolder("copydb-target");
  struct Case {
    const char* what;
    fs::path target;
    bool locked;
    bool copied;
  };
  const Case cases[] = {
      {"into a new file", folder / "copy.db", false, true},
      {"in a folder that does not exist", folder / "missing" / "copy.db", false, false},
      {"in a read-only folder", folder / "locked" / "copy.db", true, false},
  };
  App app;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Database source(SourceDatabase(test::Sandbox::NewFolder("copydb-source")).string());
    Database target(c.target.string());
    std::optional<test::ReadOnlyFolder> locked;
    if (c.locked) {
      locked.emplace(c.target.parent_path());
      if (!locked->Active()) {
        std::cout << "[  SKIPPED ] " << c.what << ": " << locked->Why() << "\n";
        continue;
      }
    }
    window.alerts.clear();
    if (c.copied) {
      EXPECT_TRUE(app.Util_CopyDatabase(source, target));
      EXPECT_TRUE(window.alerts.empty());
      Database reread(c.target.string());
      ASSERT_TRUE(reread.Connect());
      EXPECT_EQ(Rows(reread, "\"a\"\"b c\""), 2);
      EXPECT_EQ(Rows(reread, "plain"), 1);
      continue;
    }
    EXPECT_FALSE(app.Util_CopyDatabase(source, target));
    ASSERT_EQ(window.alerts.size(), 1u);
    EXPECT_EQ(window.alerts[0], (std::vector<std::string>{"!EXCEPTION app.Util_CopyDatabase", "OK"}));
    EXPECT_FALSE(fs::exists(c.target));
  }
}

TEST(AppClearHtmlTest, DeletesOnlyHtmlFilesOfThePreferenceFolder) {
  const fs::path folder = test::Sandbox::NewFolder("html");
  for (const char* name : {"a.html", "B.HTML", "c.htm", "html", "d.html.txt"})
    test::WriteFile(folder / name, "x");
  fs::create_directories(folder / "e.html");
  App app;
  app.preffolder = FolderItem::FromPath(folder.string());
  app.cleartemphtmldocs();
  EXPECT_FALSE(fs::exists(folder / "a.html"));
  EXPECT_FALSE(fs::exists(folder / "B.HTML"));
  EXPECT_FALSE(fs::exists(folder / "html"));  // a name without a "." is its own last field
  for (const char* kept : {"c.htm", "d.html.txt", "e.html"}) EXPECT_TRUE(fs::exists(folder / kept)) << kept;
}

TEST(AppBackupDataTest, InlineRecordsAndCompanionDataFiles) {
  App app;
  const fs::path inlineFolder =
      test::BackupBuilder(test::Sandbox::NewFolder("inline"), test::BackupForm::InlineRecord)
          .Add("HomeDomain", "Library/a.txt", "inline bytes")
          .Write();
  test::BackupBuilder info(test::Sandbox::NewFolder("info"), test::BackupForm::InfoRecord);
  info.Add("HomeDomain", "Library/b.txt", "mddata bytes");
  const fs::path infoFolder = info.Write();
  struct Case {
    fs::path file;
    std::string bytes;
  };
  const std::string inlineName = test::BackupBuilder::Stem("HomeDomain", "Library/a.txt") + ".mdbackup";
  const std::string infoName = test::BackupBuilder::Stem("HomeDomain", "Library/b.txt") + ".mdinfo";
  const Case cases[] = {{inlineFolder / inlineName, "inline bytes"}, {infoFolder / infoName, "mddata bytes"}};
  for (const Case& c : cases) {
    BinaryStreamPtr data = app.Util_GetBackupData(FolderItem::FromPath(c.file.string()));
    ASSERT_NE(data, nullptr) << c.file;
    EXPECT_EQ(data->Read(static_cast<int>(c.bytes.size()) + 10), c.bytes);
  }
  fs::remove(infoFolder / (test::BackupBuilder::Stem("HomeDomain", "Library/b.txt") + ".mddata"));
  EXPECT_EQ(app.Util_GetBackupData(FolderItem::FromPath((infoFolder / infoName).string())), nullptr);
}

using AppWindowUtilitiesTest = test::AppWindowTest;

TEST_F(AppWindowUtilitiesTest, ForceScanModes) {
  const fs::path root = test::Sandbox::NewFolder("scanroot");
  test::WriteBackupRoot(root);
  App& app = TheTestApp();
  app.mobilesyncfolder(FolderItem::FromPath(root.string()));
  app.myQrvData(std::make_shared<QRVData>());
  app.myQrvData()->Harvest();
  const auto devices = app.myQrvData()->Count();
  const auto before = test::FingerprintOf(root);
  // The preferences' label and credit, as the panel shows them (Apply saves the preferences).
  app.Prefs_Initialize();
  app.Prefs_Load();
  const auto panelTexts = [this] {
    Main& w = Window();
    w.UI_PrefsShow();
    Settle();
    const PicturePtr shot = w.Capture();
    std::vector<std::uint32_t> pixels;
    for (const int top : {71, 449}) {
      for (int y = top; y < top + 15; ++y) {
        for (int x = 28; x < 292; ++x) pixels.push_back(shot ? test::Rgb(*shot, x, y) : 0);
      }
    }
    return pixels;
  };
  Ready();
  const std::vector<std::uint32_t> textsBefore = panelTexts();
  Window().UI_PrefsApply();
  struct Case {
    int mode;
    std::string answer;  // for mode 0
    bool full;
  };
  const Case cases[] = {{1, "", false}, {2, "", true}, {0, "Fast", false}, {0, "Full", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string asked;
    DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
      asked = r.prompt;
      return r.buttons.empty() ? std::nullopt : std::optional<DialogAnswer>(DialogAnswer::Choose(c.answer));
    });
    app.SafeMode(true);
    auto firstDevice = app.myQrvData()->DeviceAt(0);
    app.ForceScan(c.mode);
    EXPECT_EQ(asked.empty(), c.mode != 0);
    EXPECT_EQ(app.myQrvData()->Count(), devices);
    // A full rescan makes the devices anew and ends safe mode; a fast one keeps both.
    EXPECT_EQ(app.myQrvData()->DeviceAt(0) != firstDevice, c.full);
    EXPECT_EQ(app.SafeMode(), !c.full);
    EXPECT_EQ(Window().currentNavNode->Name(), "ListDevices");
  }
  // A full rescan turns the bottom line's version text white; the panel's texts keep their look.
  EXPECT_EQ(panelTexts(), textsBefore);
  // The backups themselves are never touched by a rescan.
  EXPECT_TRUE(test::FingerprintDiff(before, test::FingerprintOf(root)).empty());
}

TEST_F(AppWindowUtilitiesTest, HelpAnchorsOpenOurPagesAndLinksNeedAnAddress) {
  const fs::path resources = test::Sandbox::NewFolder("resources");
  test::WriteFile(resources / "Help" / "FirstTimeUsers.html", "<p>hi</p>");
  FolderItemPtr folder = FolderItem::FromPath(resources.string());
  EXPECT_EQ(HelpBook::AHLookupAnchor("Quorvane Help", "FirstTimeUsers", folder), 0);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_.back(), (resources / "Help" / "FirstTimeUsers.html").string());
  for (const char* bad : {"ax-access", "../Help/FirstTimeUsers", ""}) {
    EXPECT_NE(HelpBook::AHLookupAnchor("Quorvane Help", bad, folder), 0) << bad;
  }
  EXPECT_EQ(opened_.size(), 1u);

  App& app = TheTestApp();
  app.info = std::make_shared<bplist>();
  EXPECT_FALSE(app._HelpContactSupport_Action());
  EXPECT_EQ(opened_.size(), 1u);  // no address: nothing opens
  app.info->SetKey("/QRVSupportURL", Variant(std::string("https://support.example.org/")));
  app._HelpContactSupport_Action();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_.back(), "https://support.example.org/support.html");
}

// Where nothing can show the help page (a desktop without a browser, whose handler finds nothing
// to open it with), an alert names the page, to be opened by hand.
TEST_F(AppWindowUtilitiesTest, HelpThatNothingCanShowIsNamedInAnAlert) {
  const fs::path resources = test::Sandbox::NewFolder("resources");
  const fs::path page = resources / "Help" / "ax-access.html";
  test::WriteFile(page, "<p>help</p>");
  SpecialFolder::SetResourcesForTesting(FolderItem::FromPath(resources.string()));
  const ScopeExit restore([] { SpecialFolder::SetResourcesForTesting(nullptr); });
  DesktopServices::SetOpenerForTesting(nullptr);
  const auto handler = test::ScopedDesktopHandler::Script("exit 3");
  Window();
  EXPECT_TRUE(TheTestApp()._HelpOpenAH_Action());
  ASSERT_TRUE(PumpUntil([&] { return !asked_.empty(); }));
  EXPECT_NE(asked_[0].find("no program could show the page"), std::string::npos) << asked_[0];
  EXPECT_NE(asked_[0].find(page.string()), std::string::npos) << asked_[0];
}

TEST_F(AppWindowUtilitiesTest, UnhandledExceptionReturnsToTheDeviceListOrEndsTheRun) {
  App& app = TheTestApp();
  std::vector<std::string> asked;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    asked.push_back(r.prompt);
    return r.buttons.empty() ? std::nullopt
                             : std::optional<DialogAnswer>(DialogAnswer::Choose(r.buttons.back()));
  });
  // Before the device set exists there is nothing to return to: the run ends with 1.
  EXPECT_TRUE(app.Event_UnhandledException(std::runtime_error("early")));
  EXPECT_TRUE(app.QuitRequested());
  EXPECT_EQ(app.ExitCode(), 1);
}

}  // namespace
}  // namespace qrv

namespace qrv {
namespace {

// Without a device, or without the phone's own preferences in its backup, the field keeps the
// format it shows, and the failure is logged.
TEST_F(AppWindowUtilitiesTest, InitLocaleWithoutTheDevicesPreferencesKeepsTheField) {
  App& app = TheTestApp();
  app.myQrvData(std::make_shared<QRVData>());
  Main& w = Window();
  app.prefs()->SetKey("/Options/pFmt", Variant(std::string("(000) 000-0000")));
  w.PhoneFmtField->SetText("(000) 000-0000");
  app.Phonefmt = "unchanged";
  Logging::ClearHistoryForTesting();
  w.Util_InitLocale();
  EXPECT_EQ(w.PhoneFmtField->Text(), "(000) 000-0000");
  EXPECT_EQ(app.Phonefmt, "unchanged");
  EXPECT_TRUE(test::LogCapture::HasPrefix("!Main.Util_InitLocale Exception"));

  test::BackupBuilder builder(test::Sandbox::NewFolder("locale"), test::BackupForm::InlineRecord);
  builder.Info("Locale Phone", std::string(40, 'c'), "3.1.2");
  builder.Add("HomeDomain", "Library/Notes/notes.db", "x");
  const fs::path folder = builder.Write();
  w.SetCurrentQRVDevice(
      std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), app.myQrvData()->Archive()));
  Logging::ClearHistoryForTesting();
  w.Util_InitLocale();
  EXPECT_EQ(w.PhoneFmtField->Text(), "(000) 000-0000");
  EXPECT_EQ(app.Phonefmt, "unchanged");
  EXPECT_TRUE(test::LogCapture::HasPrefix("!Main.Util_InitLocale Exception"));
  // The preference file is not touched: the format is stored only when the screen is applied.
  EXPECT_EQ(app.prefs()->KeyValue("/Options/pFmt").StringValue(), "(000) 000-0000");
}

}  // namespace
}  // namespace qrv
