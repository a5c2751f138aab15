/*
 * Works the results window as a person would: a short sample run fills it, then the tests read its
 * rows, colours and heading, push its buttons and compare the files it saves. The results reach
 * the window through state shared by the whole process, so SetUp and TearDown reset that state
 * around each test. Colours are read from a captured picture of the window, and a hook answers the
 * dialogs that would otherwise wait for a person.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagnostics/REALunit.h"
#include "diagnostics/REALunitLog.h"
#include "diagnostics/REALunitResults.h"
#include "fixtures/DiagnosticsFixtures.h"
#include "fixtures/PixelRgb.h"
#include "fixtures/Sandbox.h"
#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/Picture.h"

namespace qrv::test {
namespace {

constexpr std::uint32_t kGreen = 0x99FF99;
constexpr std::uint32_t kRed = 0xFF9999;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Binary mode keeps line ends as they are, so a saved log can be compared exactly. A file that
// cannot be opened reads as an empty string.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class REALunitLogTest : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ResetSelfTest();
  }
  void TearDown() override {
    // The hook goes first, because the tests' hooks refer to local variables that are gone by now.
    DialogHooks::SetHookForTesting({});
    // Only a window that already exists is closed; a test that made none must not get one here.
    if (auto log = Window::ExistingInstance<REALunitLog>()) log->Close();
    ResetSelfTest();
    WindowFixture::TearDown();
  }

  // Runs, in this order: a pass, a failure with two lines, a pass named with ":" and one with
  // "failed" in its name.
  void RunSample() {
    // Lives until the function returns, so the four tests count as one run.
    ScopedTestRun run;
    for (const char* name :
         {"testPasses", "testFailsTwice", "test: with colon", "testFailedInNameButPasses"}) {
      REALunit::RunTest(sample_.TypeInfo(), name);
    }
  }

  // The colour in the middle of a row's right half, where no text is drawn.
  static std::uint32_t RowColour(REALunitLog& log, int row) {
    Settle();
    const PicturePtr shot = log.Capture();
    const ListBox& list = *log.Results();
    // The point lies 40 in from the right edge and 15 below the top of the row, so row 2 is read
    // at Top + 2 * RowHeight + 15. This holds only while the list is not scrolled.
    return Rgb(*shot, list.Left() + list.Width() - 40, list.Top() + row * list.RowHeight() + 15);
  }

  SampleTestable sample_;
};

TEST_F(REALunitLogTest, RowsShowNamesOutcomesAndColoursByTheStoredOutcome) {
  Window();
  RunSample();
  const auto log = REALunitLog::Instance();
  EXPECT_FALSE(log->Visible()) << "made hidden; a caller shows it";
  log->Show();
  ListBox& list = *log->Results();
  ASSERT_EQ(list.ListCount(), 4);
  EXPECT_EQ(list.Cell(0, 0), "SampleTestable.testPasses: Passed");
  EXPECT_EQ(list.Cell(1, 0), "SampleTestable.testFailsTwice: Failed");
  EXPECT_EQ(list.Cell(2, 0), "SampleTestable.test: with colon: Passed");
  EXPECT_EQ(list.Cell(3, 0), "SampleTestable.testFailedInNameButPasses: Passed");
  EXPECT_EQ(log->Heading()->Text(), "3 tests passed, 1 failed");
  EXPECT_EQ(log->Heading()->Alignment(), 0) << "the heading reads from the left, over the rows";
  EXPECT_TRUE(list.CellBold(0, 0));
  EXPECT_EQ(list.CellBorderTop(0, 0), 2);
  EXPECT_EQ(RowColour(*log, 0), kGreen);
  EXPECT_EQ(RowColour(*log, 1), kRed);
  EXPECT_EQ(RowColour(*log, 3), kGreen) << "\"failed\" in a passing name is no failure";

  // Opening the failed row shows its lines, white, and changes neither log.
  const std::string text = REALunit::GetLog(false);
  const std::string xml = REALunit::GetLog(true);
  // The two lines of the failure are put in as rows 2 and 3, which makes 4 + 2 = 6 rows and moves
  // the third test down to row 4.
  list.SetExpanded(1, true);
  ASSERT_EQ(list.ListCount(), 6);
  EXPECT_EQ(list.Cell(2, 0), "Assertion failed: first");
  EXPECT_EQ(list.Cell(3, 0), "Assertion failed: object was nil");
  EXPECT_EQ(RowColour(*log, 2), kWhite);
  EXPECT_EQ(REALunit::GetLog(false), text);
  EXPECT_EQ(REALunit::GetLog(true), xml);
  Settle();
  const PicturePtr shot = log->Capture();
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->Width(), log->Width());
  // Written to the working directory under a fixed name, not into a sandbox folder.
  shot->Save((std::filesystem::current_path() / "window-selftest-results.png").string(),
             Picture::Format::PNG);
}

TEST_F(REALunitLogTest, ClosingHidesAndKeepsTheResults) {
  Window();
  RunSample();
  const auto log = REALunitLog::Instance();
  log->Show();
  log->Cancel()->Push();
  EXPECT_FALSE(log->Visible());
  EXPECT_EQ(REALunitLog::Instance(), log);
  EXPECT_EQ(log->Results()->ListCount(), 4);
  // False says the window did not go away, so Instance still returns the same object with its
  // rows.
  EXPECT_FALSE(log->Close()) << "the close box only hides it";
  EXPECT_FALSE(log->Visible());
  EXPECT_EQ(REALunitLog::Instance(), log);
  // The window itself is not called here: clearing the shared results is enough to empty its list.
  REALunitResults::Instance().Clear();
  EXPECT_EQ(log->Results()->ListCount(), 0);
  EXPECT_EQ(log->Heading()->Text(), "3 tests passed, 1 failed") << "Clear keeps the heading";
}

TEST_F(REALunitLogTest, SaveProposesItsNameAndWritesExactlyTheLogOfTheChosenForm) {
  Window();
  RunSample();
  const auto folder = Sandbox::NewFolder("results");
  const auto log = REALunitLog::Instance();
  for (const bool asXML : {false, true}) {
    SCOPED_TRACE(asXML ? "xml" : "text");
    const auto target = folder / (asXML ? "chosen.xml" : "chosen.txt");
    std::vector<DialogRequest> asked;
    // Answers the save dialog with the target path and notes each request. Exactly one request
    // also means that no alert followed the save.
    DialogHooks::SetHookForTesting([&](const DialogRequest& request) {
      asked.push_back(request);
      return std::optional<DialogAnswer>(DialogAnswer(target.string()));
    });
    // Needed in each round, since a save hides the window.
    log->Show();
    log->SaveAsXML()->SetValue(asXML);
    log->Save()->Push();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, DialogRequest::Kind::SaveFile);
    EXPECT_EQ(asked[0].suggestedName, asXML ? "RBUnit Log.xml" : "RBUnit Log.txt");
    EXPECT_EQ(FileText(target), REALunit::GetLog(asXML));
    EXPECT_FALSE(log->Visible());
  }
  // Cancelled: nothing written, the window hidden all the same.
  DialogHooks::SetHookForTesting(
      [](const DialogRequest&) { return std::optional<DialogAnswer>(DialogAnswer("")); });
  log->Show();
  log->Save()->Push();
  EXPECT_FALSE(log->Visible());
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  // The two files are chosen.txt and chosen.xml from the loop, so the cancelled save added none.
  EXPECT_EQ(files, 2u);
}

// A folder that cannot take the file: the failure is the person's to see, named in an alert and
// with its reason in the log, never an exception out of the button; what was there stays as it
// was, with nothing half-written beside it.
TEST_F(REALunitLogTest, AFailedSaveAlertsNamingTheFileAndLeavesTheFolderAsItWas) {
  namespace fs = std::filesystem;
  Window();
  RunSample();
  const fs::path folder = Sandbox::NewFolder("results");
  const fs::path readOnly = folder / "read-only";
  const fs::path blocked = folder / "blocked";
  fs::create_directories(readOnly);
  std::ofstream(readOnly / "old.txt") << "older";
  // taken.txt is itself a folder with something in it, so it can neither be opened as a file nor
  // be replaced by one.
  fs::create_directories(blocked / "taken.txt" / "inside");
  struct Case {
    const char* what;
    fs::path target;
  };
  std::vector<Case> cases = {
      {"a folder in the way", blocked / "taken.txt"},
      {"a missing folder", folder / "missing" / "log.txt"},
  };
  // Only now, after old.txt has been written, is the right to write taken away.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes into a read-only folder all the same; the other cases fail for root too.
  if (::geteuid() != 0) cases.push_back({"a read-only folder", readOnly / "old.txt"});

  const auto log = REALunitLog::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> alerts;
    // An alert is recorded and dismissed with button 0; any other request is the save dialog and
    // gets the path that will fail.
    DialogHooks::SetHookForTesting([&](const DialogRequest& request) -> std::optional<DialogAnswer> {
      if (request.kind == DialogRequest::Kind::Alert) {
        alerts.push_back(request.prompt);
        return DialogAnswer(std::string(), 0);
      }
      return DialogAnswer(c.target.string());
    });
    log->Show();
    EXPECT_NO_THROW(log->Save()->Push());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(c.target.string()), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[0].find("could not be written"), std::string::npos) << alerts[0];
    // The history may still hold lines from earlier cases, so the search is for one that names
    // this target.
    const auto& history = Logging::LogHistory();
    EXPECT_TRUE(std::any_of(history.begin(), history.end(), [&](const std::string& line) {
      return line.find("REALunitLog.Save: " + c.target.string() + " was not written: REALunit.SaveLog: ") !=
             std::string::npos;
    })) << "the reason is logged";
    EXPECT_FALSE(log->Visible());
  }
  // A save that emptied the old file before finding it could not write would fail here.
  EXPECT_EQ(FileText(readOnly / "old.txt"), "older");
  for (const fs::path& f : {readOnly, blocked, blocked / "taken.txt", folder}) {
    for (const auto& entry : fs::directory_iterator(f)) {
      EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    }
  }
  // Without the right to write, the folder's contents could not be deleted later.
  fs::permissions(readOnly, fs::perms::owner_all);
}

}  // namespace
}  // namespace qrv::test
