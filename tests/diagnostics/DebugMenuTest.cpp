#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "diagnostics/AppleMobileBackup.h"
#include "diagnostics/DebugMenubar.h"
#include "diagnostics/ProxyBackup.h"
#include "diagnostics/REALunit.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/ProxyFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/MenuHandlerRegistry.h"
#include "platform/gui/MenuItem.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ProcessRunner.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class DebugMenuTest : public HomeWindowFixture {
protected:
  void TearDown() override {
    ProcessRunner::SetRunnerForTesting({});
    HomeWindowFixture::TearDown();
  }

  // Records what would run instead of running it, and the message boxes shown.
  void RecordRuns() {
    ProcessRunner::SetRunnerForTesting([this](const std::string& program, const auto& arguments) {
      std::vector<std::string> call{program};
      call.insert(call.end(), arguments.begin(), arguments.end());
      runs_.push_back(call);
      return ProcessRunner::Result{true, 0, "tool said hello"};
    });
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::Message) boxes_.push_back(r.prompt);
      if (r.kind == DialogRequest::Kind::OpenFile) return DialogAnswer(openAnswer_);
      return DialogAnswer("", 0);
    });
  }

  static bool Logged(const std::string& text) {
    for (const std::string& line : Logging::LogHistory()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::vector<std::string>> runs_;
  std::vector<std::string> boxes_;
  std::string openAnswer_;
};

TEST_F(DebugMenuTest, ANormalStartHasNoDebugMenuAndNoTestRun) {
  Main& w = Ready();
  EXPECT_EQ(w.FileMenu()->FindItem("DebugMenuItem"), nullptr);
  EXPECT_EQ(w.MenuBar()->FindItem("DebugShowLog"), nullptr);
  EXPECT_FALSE(REALunit::testInProgress());
}

TEST_F(DebugMenuTest, AddMenuEndsTheFileMenuWithTheDebugMenu) {
  Main& w = Ready();
  TheTestApp().Debug_AddMenu();
  TheTestApp().Debug_AddMenu();  // once only
  const MenuItemPtr file = w.FileMenu();
  const MenuItemPtr debug = file->Item(file->Count() - 1);
  EXPECT_EQ(debug->Name(), "DebugMenuItem");
  EXPECT_EQ(debug->Text(), "Debug");
  EXPECT_NE(file->Item(file->Count() - 2)->Name(), "DebugMenuItem");
  const std::vector<std::vector<std::string>> expected = {
      {"DebugShowLog", "ShowLog", ""},
      {"FileScanNow", "kMenuScanNow", "Ctrl+D"},
      {"UntitledSeparator", "-", ""},
      {"SpecialViewArchive", "View Data", ""},
      {"DebugLoadTree", "Load Tree...", ""},
      {"UntitledSeparator4", "-", ""},
      {"Special_OpenAltFolder", "Open Folder...", "Ctrl+O"},
      {"DebugOpenArchive", "Open Archive...", ""},
      {"Special_RenameBackup", "Rename Backup", ""},
      {"ShowTempFolder", "Temp Folder", ""},
      {"DebugMakeStubBackup", "Make Stub Backup", ""},
      {"DataToDisk", "MoveDataToDisk", ""},
      {"RemoveCSS", "RemoveCSS", ""},
      {"DebugPrint", "Print...", ""},
  };
  ASSERT_EQ(debug->Count(), 14);
  for (int i = 0; i < 14; ++i) {
    const MenuItemPtr item = debug->Item(i);
    const auto& row = expected[static_cast<std::size_t>(i)];
    EXPECT_EQ(item->Name(), row[0]);
    EXPECT_EQ(item->Text(), row[1]);
    EXPECT_EQ(MenuItem::PortableShortcut(item->KeyboardShortcut()), row[2]) << row[0];
    if (i > 0) {
      EXPECT_TRUE(item->Enabled()) << row[0];
    }
  }
}

TEST_F(DebugMenuTest, ItemsReachTheirHandlersByNameIgnoringCase) {
  Main& w = Ready();
  // What the application's opening does; the window fixture leaves it out.
  TheTestApp()._ApplicationAddMenuHandlers();
  TheTestApp().Debug_AddMenu();
  const MenuItemPtr debug = w.FileMenu()->FindItem("DebugMenuItem");
  const struct {
    const char* item;
    bool window;
    bool app;
  } table[] = {
      {"RemoveCSS", true, false},  // registered as "RemoveCss"
      {"DebugShowLog", false, true},
      {"DebugMakeStubBackup", false, false},
      {"NoSuchItem", false, false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(w.MenuHandlers().Has(row.item), row.window) << row.item;
    EXPECT_EQ(MenuHandlerRegistry::App().Has(row.item), row.app) << row.item;
  }
  // Choosing them as the user would.
  Logging::ClearHistoryForTesting();
  w.ChooseMenuItem(*debug->FindItem("DebugShowLog"));
  EXPECT_TRUE(Logged("App.debugShowLog invoked from menu"));
  const std::string shown = w.CurrentNavName();
  EXPECT_FALSE(w.ChooseMenuItem(*debug->FindItem("DebugMakeStubBackup")));
  EXPECT_EQ(w.CurrentNavName(), shown) << "Make Stub Backup does nothing";
  w.ReplaceShown({.page = "<p>page</p>"});
  EXPECT_TRUE(w.ChooseMenuItem(*debug->FindItem("RemoveCSS")));
}

TEST_F(DebugMenuTest, MDBackupRunsTheToolOnlyForADeviceIdentifier) {
  RecordRuns();
  const std::string id(40, 'a');
  const std::string upper = "0123456789ABCDEF0123456789abcdef01234567";
  const struct {
    std::string identifier;
    bool runs;
  } table[] = {
      {"", false},
      {std::string(39, 'a'), false},
      {std::string(41, 'a'), false},
      {"x; rm -rf ~", false},
      {"--help", false},
      {std::string(39, 'a') + "g", false},
      {std::string(38, 'a') + "\n", false},
      {id, true},
      {upper, true},
  };
  for (const auto& row : table) {
    runs_.clear();
    boxes_.clear();
    EXPECT_EQ(AppleMobileBackup::MDBackup(row.identifier), row.runs) << row.identifier;
    ASSERT_EQ(boxes_.size(), 1u) << "the box always says what happened";
    if (row.runs) {
      ASSERT_EQ(runs_.size(), 1u);
      EXPECT_EQ(runs_[0],
                (std::vector<std::string>{AppleMobileBackup::kToolPath, "--backup", row.identifier}));
      EXPECT_EQ(boxes_[0], "tool said hello");
    } else {
      EXPECT_TRUE(runs_.empty()) << row.identifier;
      EXPECT_NE(boxes_[0].find("no device identifier"), std::string::npos);
    }
  }
  // Without the recorder: the tool is not on this system, and the box says so.
  ProcessRunner::SetRunnerForTesting({});
  boxes_.clear();
  EXPECT_FALSE(AppleMobileBackup::MDBackup(id));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("not on this system"), std::string::npos);
}

TEST_F(DebugMenuTest, TheBackupActionTakesTheSelectedDeviceRowAndNothingWithoutOne) {
  UseRoot(HomeRoot());
  Main& w = Ready();
  w.Display_ListDevices();
  RecordRuns();
  w.Databox->SetListIndex(-1);
  EXPECT_FALSE(w._DebugAMBBAckup_Action());
  EXPECT_TRUE(runs_.empty());
  EXPECT_TRUE(boxes_.empty());
  int row = 0;
  while (row < w.Databox->ListCount() && !AppleMobileBackup::IsDeviceIdentifier(w.Databox->Cell(row, 2))) {
    ++row;
  }
  ASSERT_LT(row, w.Databox->ListCount());
  w.Databox->SetListIndex(row);
  EXPECT_TRUE(w._DebugAMBBAckup_Action());
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].back(), w.Databox->Cell(row, 2));
}

// The operations kept for a caller that nothing has change nothing of the window: not the
// navigation, the screen on show, the list, the title, nor the log.
TEST_F(DebugMenuTest, TheOperationsThatDoNothingChangeNothing) {
  UseRoot(HomeRoot());
  Main& w = Ready();
  w.Display_ListDevices();
  RecordRuns();
  Database db;
  ASSERT_TRUE(db.Connect());
  RecordSetPtr records = db.SQLSelect("SELECT 1 AS flags, 'text' AS text");
  ASSERT_NE(records, nullptr);
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"ExportRTF", [&] { w.ExportRTF(); }},
      {"updateSignificantDigitsold", [&] { w.updateSignificantDigitsold(); }},
      {"exportDMG", [&] { w.exportDMG(); }},
      {"ZUNUSEDExport_RecordsAsTextFilter", [&] { w.ZUNUSEDExport_RecordsAsTextFilter(*records, "calls"); }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    const std::string document = w.navXML->DocumentElement()->ToString();
    const unsigned shown = w.ShownGeneration();
    const int rows = w.Databox->ListCount();
    Logging::ClearHistoryForTesting();
    run();
    EXPECT_EQ(w.navXML->DocumentElement()->ToString(), document);
    EXPECT_EQ(w.ShownGeneration(), shown);
    EXPECT_EQ(w.Databox->ListCount(), rows);
    EXPECT_TRUE(Logging::LogHistory().empty());
    EXPECT_TRUE(runs_.empty());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(records->IsEOF()) << "the records are not read";
  }
}

TEST_F(DebugMenuTest, LoadTreeReplacesTheTreeOnlyWithAnXmlFile) {
  UseRoot(HomeRoot());
  Main& w = Ready();
  const std::shared_ptr<qrvDevice> device = Device(Named("info-30").identifier);
  ASSERT_TRUE(device);
  w.SetCurrentQRVDevice(device);
  RecordRuns();
  const std::shared_ptr<bplist> before = device->filetree();

  openAnswer_ = "";  // cancelled
  EXPECT_FALSE(TheTestApp()._DebugLoadTree_Action());
  EXPECT_EQ(device->filetree(), before);

  const auto folder = Sandbox::NewFolder("trees");
  openAnswer_ = (folder / "not.xml").string();
  std::ofstream(openAnswer_) << "bplist00 this is no XML <";
  EXPECT_THROW(TheTestApp()._DebugLoadTree_Action(), XmlException);
  EXPECT_EQ(device->filetree(), before) << "a file that is not XML changes nothing";

  openAnswer_ = (folder / "tree.xml").string();
  std::ofstream(openAnswer_)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>TreeFolderCount</key><string>7</string><key>TreeFileCount</key><string>42</string>"
         "<key>TreeBadCount</key><string>3</string><key>IsEncrypted</key><false/>"
         "<key>Files</key><dict><key>a.txt</key><string>x</string></dict></dict></plist>";
  EXPECT_TRUE(TheTestApp()._DebugLoadTree_Action());
  EXPECT_EQ(device->TreeFolderCount, 7);
  EXPECT_EQ(device->TreeFileCount, 42);
  EXPECT_EQ(device->TreeBadCount, 3);
  EXPECT_TRUE(device->filetree()->KeyValue("/Files/a.txt") == Variant("x"));
}

}  // namespace
}  // namespace qrv::test

namespace qrv::test {
namespace {

class ProxyActionTest : public HomeWindowFixture {
protected:
  void TearDown() override {
    DesktopServices::SetOpenerForTesting({});
    HomeWindowFixture::TearDown();
  }
};

TEST_F(ProxyActionTest, CancelWritesNothingAndOkWritesAndRevealsTheProxy) {
  const auto base = Sandbox::NewFolder("proxy-action");
  const ProxyRoot root = WriteProxyRoot(base / "Backups");
  UseRoot(root.root);
  Main& w = Ready();
  std::vector<std::string> revealed;
  DesktopServices::SetOpenerForTesting(
      [&](const DesktopServices::Call& call) { revealed.push_back(call.target); });
  std::string answer = "Cancel";
  std::vector<std::string> asked;
  // Whether the command had said it started by the time it asked.
  std::vector<bool> startLogged;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    asked.push_back(r.prompt);
    const auto& lines = Logging::LogHistory();
    startLogged.push_back(std::find(lines.begin(), lines.end(), "Debug_makeproxybackup invoked") !=
                          lines.end());
    return DialogAnswer::Choose(answer);
  });
  Logging::ClearHistoryForTesting();
  TheTestApp().Debug_makeproxybackup();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Make a backup proxy for debugging?"), std::string::npos);
  EXPECT_EQ(startLogged, std::vector<bool>{true}) << "the start is logged before the question";
  EXPECT_FALSE(std::filesystem::exists(base / ProxyBackup::kName));
  EXPECT_FALSE(w.WorkingCanvas->Visible()) << "the cover is down";
  EXPECT_TRUE(revealed.empty());

  answer = "OK";
  TheTestApp().Debug_makeproxybackup();
  EXPECT_TRUE(std::filesystem::is_directory(base / ProxyBackup::kName));
  // The folder that holds the proxy beside the backups is shown, not the proxy's own.
  EXPECT_EQ(revealed, std::vector<std::string>{base.string()});
  EXPECT_FALSE(w.WorkingCanvas->Visible());

  // A full disk: the alert says so, the cover comes down, nothing is revealed.
  asked.clear();
  revealed.clear();
  {
    ScopedFileSizeLimit full(100);
    TheTestApp().Debug_makeproxybackup();
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].find("! EXCEPTION Debug_makeProxyBackup"), std::string::npos);
  EXPECT_TRUE(revealed.empty());
  EXPECT_FALSE(w.WorkingCanvas->Visible());
  EXPECT_TRUE(std::filesystem::is_directory(base / ProxyBackup::kName)) << "the older proxy stays";
}

}  // namespace
}  // namespace qrv::test

namespace qrv::test {
namespace {

TEST_F(ProxyActionTest, TheArchiveProxyIsWrittenOnlyOnOkAndLeavesTheArchiveAsItWas) {
  const auto base = Sandbox::NewFolder("proxy-archive-action");
  const ProxyRoot root = WriteProxyRoot(base / "Backups");
  UseRoot(root.root);
  Main& w = Ready();
  // An archive kept on disk, holding a device's messages and notes.
  const auto archiveFile = base / "archive.db";
  MakeDatabase(archiveFile,
               std::string(kArchiveTables) +
                   "INSERT INTO version_info VALUES('1.7');"
                   "INSERT INTO devices(identifier, device_name) VALUES('" +
                   std::string(40, 'a') +
                   "','Zéphyrine''s iPhone');"
                   "INSERT INTO message VALUES(1,'+1 (555) 013-2468','Meet me at the lighthouse','" +
                   std::string(40, 'a') +
                   "');"
                   "INSERT INTO note_bodies VALUES(1,'Grocery list for Tuesday','Quillfeather',"
                   "'<div>Brackwater</div>','" +
                   std::string(40, 'a') + "');");
  auto archive = std::make_shared<ProtectedDB>(FolderItem::FromPath(archiveFile.string()), false);
  ASSERT_TRUE(archive->Connect());
  TheTestApp().myQrvData()->Archive(archive);
  const std::string before = ReadFile(archiveFile);
  const auto proxy = base / ProxyBackup::kName;
  std::filesystem::create_directory(proxy);
  std::string answer = "Cancel";
  std::vector<std::string> asked;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    asked.push_back(r.prompt);
    return DialogAnswer::Choose(answer);
  });
  TheTestApp().Debug_makeproxyarchive(FolderItem::FromPath(proxy.string()));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Include Modified archive file?"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(proxy / "Archive Proxy.db"));

  answer = "OK";
  TheTestApp().Debug_makeproxyarchive(FolderItem::FromPath(proxy.string()));
  EXPECT_EQ(asked.size(), 2u) << "no alert after a copy that was written";
  ASSERT_TRUE(std::filesystem::exists(proxy / "Archive Proxy.db"));
  EXPECT_EQ(QueryRows(proxy / "Archive Proxy.db", "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(QueryRows(proxy / "Archive Proxy.db", "SELECT count(*), max(length(identifier)) FROM devices"),
            std::vector<std::string>{"1|40"});
  EXPECT_EQ(QueryRows(proxy / "Archive Proxy.db", "SELECT text FROM message"),
            std::vector<std::string>{"Msg 1"});
  EXPECT_EQ(FoundNeedles(ReadFile(proxy / "Archive Proxy.db")), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(archiveFile), before) << "the archive is only read";
  EXPECT_TRUE(w.WorkingCanvas->Visible()) << "the caller takes the cover away";
  w.UI_ScreenShow(false);
}

}  // namespace
}  // namespace qrv::test
