#include <gtest/gtest.h>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "diagnostics/REALunit.h"
#include "diagnostics/REALunitLog.h"
#include "diagnostics/REALunitResults.h"
#include "diagnostics/SelfTestTypes.h"
#include "fixtures/DiagnosticsFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/Sandbox.h"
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
    if (auto log = Window::ExistingInstance<REALunitLog>()) log->Close();
    ResetSelfTest();
    HomeWindowFixture::TearDown();
  }

  // What a conductor does: register the application and the collection, then, with the flag
  // on, run every registered operation and every hook of the window.
  void RunEverything(Main& w) {
    App& app = TheTestApp();
    app.preffolder = FolderItem::FromPath(Sandbox::NewFolder("prefs").string());
    REALunit::AddTest(TypeInfo(app));
    REALunit::AddTest(TypeInfo(*app.myQrvData()));
    ScopedTestRun run;
    for (Testable object : {TypeInfo(app), TypeInfo(*app.myQrvData()), TypeInfo(w)}) {
      const auto* registered = REALunit::RegisteredTests(object.identity);
      ASSERT_NE(registered, nullptr) << object.className;
      for (const TestMethod& method : *registered) REALunit::RunTest(object, method.name);
    }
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
  EXPECT_TRUE(xml.ends_with("  <result name=\"Main.xTest_ShowPrefs\" passed=\"true\"/>\n</results>"));
  EXPECT_EQ(xml.substr(0, xml.find("<result ") + 8),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results passed=\"11\" failed=\"2\">\n"
            "  <result ");
}

TEST_F(SelfTestRunTest, AnEmptyRootGivesTheKnownFailures) {
  UseRoot(Sandbox::NewFolder("empty-root"));
  Main& w = Ready();
  w.Display_ListDevices();
  RunEverything(w);
  const std::string text = REALunit::GetLog(false);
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
