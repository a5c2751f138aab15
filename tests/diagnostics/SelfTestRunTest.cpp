/*
 * Runs the program's built-in self-tests against a real window and compares the complete log with
 * the expected text. RunEverything registers the application and its collection, turns the run
 * flag on, then executes the registered operations followed by the window's hooks. One test uses a
 * root with devices and another an empty root, which changes which operations fail. The remaining
 * tests check what the window registers by itself and which screens trigger their hook while being
 * displayed. Results collect in a process-wide list in execution order, so the order of calls
 * determines the expected texts.
 */
#include <gtest/gtest.h>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "diagnostics/REALunit.h"
#include "diagnostics/REALunitLog.h"
#include "diagnostics/REALunitResults.h"
#include "diagnostics/SelfTestTypes.h"
#include "fixtures/DiagnosticsFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/db/Database.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class SelfTestRunTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    ResetSelfTest();
  }
  void TearDown() override {
    // A log window may or may not be open after a test. One that is gets closed before the results
    // are reset and before the base fixture takes down its own state.
    if (auto log = Window::ExistingInstance<REALunitLog>()) log->Close();
    ResetSelfTest();
    HomeWindowFixture::TearDown();
  }

  // What a conductor does: register the application and the collection, then, with the flag
  // on, run every registered operation and every hook of the window.
  void RunEverything(Main& w) {
    App& app = TheTestApp();
    // A new sandbox folder keeps preference files written during the run away from other tests.
    app.preffolder = FolderItem::FromPath(Sandbox::NewFolder("prefs").string());
    // The window is not added here because it registers itself when it opens; the lookup below
    // relies on that.
    REALunit::AddTest(TypeInfo(app));
    REALunit::AddTest(TypeInfo(*app.myQrvData()));
    ScopedTestRun run;
    // This order is also the order of the entries in the log: application, collection, window,
    // then the hooks.
    for (Testable object : {TypeInfo(app), TypeInfo(*app.myQrvData()), TypeInfo(w)}) {
      const auto* registered = REALunit::RegisteredTests(object.identity);
      // A failed ASSERT leaves only this helper, so the calling test still goes on to its own
      // checks.
      ASSERT_NE(registered, nullptr) << object.className;
      for (const TestMethod& method : *registered) REALunit::RunTest(object, method.name);
    }
    // Of these 13 names nine yield a result. The two device and category hooks, UI_HTMLShow2 and
    // the unknown "nothing" yield none, and "Xtest_ShowConvo" is reported as xTest_ShowConvo
    // because case is ignored.
    for (const char* hook :
         {"Xtest_ListDevices", "Xtest_ListCategories", "Xtest_ShowConvo", "xTest_ShowCalls",
          "xTest_ListNotes", "xTest_ShowNote", "xTest_ListContacts", "xTest_ListCalendars",
          "xTest_ListEvents", "xTest_ShowEvent", "xTest_ShowPrefs", "UI_HTMLShow2", "nothing"}) {
      w.RunTestHook(hook);
    }
  }
};

TEST_F(SelfTestRunTest, TheWindowRegistersOnlyItsTestScriptWhenItOpens) {
  Main& w = Window();
  const auto* registered = REALunit::RegisteredTests(&w);
  ASSERT_NE(registered, nullptr);
  // Exactly one operation is registered; the hooks are left out and have to be started by name
  // through RunTestHook.
  ASSERT_EQ(registered->size(), 1u);
  EXPECT_EQ((*registered)[0].name, "TestScript");
  // Hooks run only in a test run.
  w.RunTestHook("xTest_ShowConvo");
  EXPECT_TRUE(REALunitResults::Instance().Results().empty());
}

TEST_F(SelfTestRunTest, ARunOverTheHomeRootGivesTheseLogs) {
  UseRoot(HomeRoot());
  Main& w = Ready();
  w.Display_ListDevices();
  w.Show();
  RunEverything(w);
  // The 11 passes are test_B_Startup, TestScript and nine hooks. Each failed operation is followed
  // by its log lines, indented by two spaces.
  EXPECT_EQ(REALunit::GetLog(false),
            "11 tests passed, 2 failed\n"
            // The window fixture starts no application run, so onBoot stays false.
            "\nApp.test_A_Environment: Failed\n  Assertion failed: onBoot\n"
            "\nApp.test_B_Startup: Passed\n"
            "\nQRVData.test_startup: Failed\n  Assertion failed: Archive.DatabaseFile nil\n"
            "\nMain.TestScript: Passed\n"
            "\nMain.xTest_ShowConvo: Passed\n\nMain.xTest_ShowCalls: Passed\n"
            "\nMain.xTest_ListNotes: Passed\n\nMain.xTest_ShowNote: Passed\n"
            "\nMain.xTest_ListContacts: Passed\n\nMain.xTest_ListCalendars: Passed\n"
            "\nMain.xTest_ListEvents: Passed\n\nMain.xTest_ShowEvent: Passed\n"
            "\nMain.xTest_ShowPrefs: Passed\n");
  const std::string xml = REALunit::GetLog(true);
  // A result without log lines becomes a self-closing element, and no line break follows the
  // closing tag.
  EXPECT_TRUE(xml.ends_with("  <result name=\"Main.xTest_ShowPrefs\" passed=\"true\"/>\n</results>"));
  // The search text ends in a space, so it skips "<results passed" and stops at the first single
  // result. Adding 8, its length, keeps that text in the compared part.
  EXPECT_EQ(xml.substr(0, xml.find("<result ") + 8),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results passed=\"11\" failed=\"2\">\n"
            "  <result ");
}

// Each screen runs its hook as its last step, only during a run; the device list and the home
// screen follow their build-time switch (off), and a calendar list built again by Back runs none.
TEST_F(SelfTestRunTest, EachScreenRunsItsHookOnlyDuringARun) {
  const PageResources pages;
  UseSupportFolder(false);
  UseRoot(HomeRoot());
  Main& w = Ready();
  const auto device = Device(Named("mbdb-4").identifier);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Displayable());
  w.SetCurrentQRVDevice(device);
  // Reads the rows at the moment of the call, so each use below picks the first entry of the list
  // displayed just before. It gives an empty key when the list has no rows.
  const auto firstKey = [&] {
    const std::vector<ListRow> rows = Rows();
    return rows.empty() ? std::string() : rows.front().key;
  };
  const auto names = [] {
    std::vector<std::string> all;
    for (const auto& result : REALunitResults::Instance().Results()) all.push_back(result.name);
    return all;
  };
  w.Display_ListNotes();
  EXPECT_EQ(names(), std::vector<std::string>{}) << "no run, no hook";
  {
    ScopedTestRun run;
    // These two screens add no name to the expected list even though the run is on.
    w.Display_ListDevices();
    w.Display_ListCategories();
    // The conversation page shown again from the records it holds.
    Database held;
    ASSERT_TRUE(held.Connect());
    // The row is made of literals, so the connection needs no tables. It has to be in place before
    // the next line, which displays the records held by the window.
    w.ReplaceShown({.records = held.SQLSelect("SELECT 'hello' AS text, 2 AS flags, 300000000 AS date")});
    w.Display_ShowConvo("CurrentRecords");
    w.Display_ShowCalls();
    w.Display_ListNotes();
    w.Display_ShowNote(firstKey());
    w.Display_ListContacts();
    w.Display_ListCalendars(device->identifier());
    // The calendar list is displayed twice, but its hook appears once in the expected names: with
    // this flag set, the second display runs none.
    w.isBackBtn = true;
    w.Display_ListCalendars(device->identifier());
    w.isBackBtn = false;
    // The key comes from the calendar list still on show, and the next call takes its key from the
    // events this one displays.
    w.Display_ListEvents(firstKey());
    w.Display_ShowEvent(firstKey());
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"Main.xTest_ShowConvo", "Main.xTest_ShowCalls",
                                               "Main.xTest_ListNotes", "Main.xTest_ShowNote",
                                               "Main.xTest_ListContacts", "Main.xTest_ListCalendars",
                                               "Main.xTest_ListEvents", "Main.xTest_ShowEvent"}));
}

TEST_F(SelfTestRunTest, AnEmptyRootGivesTheKnownFailures) {
  UseRoot(Sandbox::NewFolder("empty-root"));
  Main& w = Ready();
  w.Display_ListDevices();
  RunEverything(w);
  const std::string text = REALunit::GetLog(false);
  // The text is cut where the window's part begins. The ten passes counted in its first line are
  // TestScript and nine hooks. test_A_Environment logs two failed assertions but counts as one
  // failed operation, hence 3 failed.
  EXPECT_EQ(text.substr(0, text.find("\nMain.TestScript")),
            "10 tests passed, 3 failed\n"
            "\nApp.test_A_Environment: Failed\n  Assertion failed: mobilesyncfolder.Count\n"
            "  Assertion failed: onBoot\n"
            "\nApp.test_B_Startup: Failed\n"
            "  Assertion failed: value was not expected to be zero, but was\n"
            "\nQRVData.test_startup: Failed\n  Assertion failed: Archive.DatabaseFile nil\n"
            "  Assertion failed: qrvData empty\n");
}

}  // namespace
}  // namespace qrv::test
