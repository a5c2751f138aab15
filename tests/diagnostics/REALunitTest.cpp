/*
 * Drives the self-test runner through the sample object's operations and checks what lands in the
 * result list, in the program log and in a saved file. The tests contrast two modes: while a
 * ScopedTestRun is alive a failed assertion is appended to the running operation's log list and
 * the operation goes on, whereas without one it raises REALunitAssertion. The runner, its results
 * and the log history are shared by the whole process, so the fixture resets them around each
 * test. The sample's trail shows how far an operation got, independently of what the runner
 * reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "common/REALunitAssertion.h"
#include "diagnostics/REALunit.h"
#include "diagnostics/REALunitResults.h"
#include "fixtures/DiagnosticsFixtures.h"
#include "fixtures/Sandbox.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

class REALunitTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Results left by an earlier test would upset the size checks, and old log lines could satisfy
    // Logged by accident, so both are cleared first.
    test::ResetSelfTest();
    Logging::ClearHistoryForTesting();
  }
  void TearDown() override { test::ResetSelfTest(); }

  // Turns an assertion's outcome into one comparable string. Only REALunitAssertion is caught; an
  // exception of another type leaves the function and fails the calling test.
  static std::string Raised(const std::function<void()>& assertion) {
    try {
      assertion();
    } catch (const REALunitAssertion& e) {
      return e.what();
    }
    return "(nothing raised)";
  }
  // Matches a part of a kept line, so text the log puts around the message does not matter.
  static bool Logged(const std::string& line) {
    for (const std::string& kept : Logging::LogHistory()) {
      if (kept.find(line) != std::string::npos) return true;
    }
    return false;
  }
  // Returns a reference, not a snapshot: results added by a later RunTest show up through it.
  const std::vector<REALunitResults::Result>& Results() { return REALunitResults::Instance().Results(); }
};

TEST_F(REALunitTest, FailedAssertionsOutsideARunRaiseTheirTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // AssertNotZero compares exactly: -0.0 equals zero and fails, while 1e-300 passes without a
  // tolerance, and so does NaN, which is unequal to zero. A caller's text replaces the default one
  // after "Assertion failed: ", but Fail passes its text on without that prefix.
  const struct {
    std::function<void()> assertion;
    std::string text;
  } cases[] = {
      {[] { REALunit::AssertTrue(false); }, "Assertion failed: value was expected to be true but was false"},
      {[] { REALunit::AssertTrue(false, "Main.visible"); }, "Assertion failed: Main.visible"},
      {[] { REALunit::AssertNotNil(nullptr); }, "Assertion failed: object was nil"},
      {[] { REALunit::AssertNotNil(std::shared_ptr<int>(), "Prefs=nil"); }, "Assertion failed: Prefs=nil"},
      {[] { REALunit::AssertNotZero(0.0); }, "Assertion failed: value was not expected to be zero, but was"},
      {[] { REALunit::AssertNotZero(-0.0, "qrvData empty"); }, "Assertion failed: qrvData empty"},
      {[] { REALunit::Fail("plain"); }, "plain"},
      // Passing assertions raise nothing, a value that is not a number included.
      {[] { REALunit::AssertTrue(true); }, "(nothing raised)"},
      {[] { REALunit::AssertNotNil(std::make_shared<int>(1)); }, "(nothing raised)"},
      {[nan] { REALunit::AssertNotZero(nan); }, "(nothing raised)"},
      {[] { REALunit::AssertNotZero(1e-300); }, "(nothing raised)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Raised(c.assertion), c.text);
  }
}

TEST_F(REALunitTest, OutsideARunLogWritesToTheLogAndRecordsNothing) {
  REALunit::Log("outside a run");
  EXPECT_TRUE(Logged("outside a run"));
  EXPECT_TRUE(Results().empty());
}

TEST_F(REALunitTest, FlagOnBeforeAnyOperationRanGoesToTheLogInsteadOfFailing) {
  // With the flag on and no operation running there is no list to append to.
  ScopedTestRun run;
  EXPECT_NO_THROW(REALunit::Fail("stray failure"));
  EXPECT_NO_THROW(REALunit::Log("stray line"));
  EXPECT_TRUE(Logged("stray failure"));
  EXPECT_TRUE(Logged("stray line"));
  EXPECT_TRUE(Results().empty());
}

TEST_F(REALunitTest, ARunRecordsEveryFailureInOrderAndGoesOn) {
  test::SampleTestable sample;
  ScopedTestRun run;
  // Both failures of the one operation go into a single result, so the list grows by one entry and
  // not by two.
  REALunit::RunTest(sample.TypeInfo(), "testFailsTwice");
  ASSERT_EQ(Results().size(), 1u);
  EXPECT_EQ(Results()[0].name, "SampleTestable.testFailsTwice");
  EXPECT_FALSE(Results()[0].passed);
  EXPECT_EQ(*Results()[0].log,
            (std::vector<std::string>{"Assertion failed: first", "Assertion failed: object was nil"}));
  // The second entry proves that control returned to the operation after each failed assertion
  // instead of leaving it by an exception.
  EXPECT_EQ(sample.trail, (std::vector<std::string>{"after first", "after second"}));
  EXPECT_FALSE(REALunit::passed());
}

TEST_F(REALunitTest, AnOperationThatRaisesIsLoggedAndFails) {
  test::SampleTestable sample;
  ScopedTestRun run;
  REALunit::RunTest(sample.TypeInfo(), "testRaises");
  ASSERT_EQ(Results().size(), 1u);
  EXPECT_FALSE(Results()[0].passed) << "an operation that broke off is no pass";
  // The runner builds the line from the exception's type name and its message, and the exception
  // does not reach the caller of RunTest.
  EXPECT_EQ(*Results()[0].log, (std::vector<std::string>{"Unhandled NilObjectException: no archive"}));
}

TEST_F(REALunitTest, OutsideARunAFailedAssertionIsCaughtLoggedAndFails) {
  test::SampleTestable sample;
  // With no run under way the first assertion raises. RunTest catches that like another unhandled
  // exception and still records a failed result, but the text goes to the program log and the
  // result's own list stays empty.
  REALunit::RunTest(sample.TypeInfo(), "testFailsTwice");
  ASSERT_EQ(Results().size(), 1u);
  EXPECT_FALSE(Results()[0].passed);
  EXPECT_TRUE(Results()[0].log->empty()) << "outside a run Log writes to the log";
  EXPECT_TRUE(Logged("Unhandled REALunitAssertion: Assertion failed: first"));
  EXPECT_TRUE(sample.trail.empty()) << "the first failure ended the operation";
}

TEST_F(REALunitTest, NamesMatchIgnoringCaseAndReportTheDeclaredName) {
  test::SampleTestable sample;
  ScopedTestRun run;
  // The lookup ignores case, yet the result carries the spelling the object declares, so
  // "testuppercase" is reported as TESTUpperCase.
  REALunit::RunTest(sample.TypeInfo(), "TESTPASSES");
  REALunit::RunTest(sample.TypeInfo(), "testuppercase");
  ASSERT_EQ(Results().size(), 2u);
  EXPECT_EQ(Results()[0].name, "SampleTestable.testPasses");
  EXPECT_TRUE(Results()[0].passed);
  EXPECT_EQ(*Results()[0].log, (std::vector<std::string>{"a note"}));
  EXPECT_EQ(Results()[1].name, "SampleTestable.TESTUpperCase");
}

TEST_F(REALunitTest, UnknownNamesAndOperationsWithParametersRunAndReportNothing) {
  test::SampleTestable sample;
  ScopedTestRun run;
  // A name that matches nothing, an empty one included, is passed over without an exception or a
  // result. An operation that takes a parameter is treated the same way although its name exists.
  for (const char* name : {"testTakesAnArgument", "noSuchTest", ""}) {
    REALunit::RunTest(sample.TypeInfo(), name);
  }
  EXPECT_TRUE(Results().empty());
  EXPECT_TRUE(sample.trail.empty());
}

TEST_F(REALunitTest, EachOperationGetsItsOwnLogListWhichTheResultsKeep) {
  test::SampleTestable sample;
  ScopedTestRun run;
  REALunit::RunTest(sample.TypeInfo(), "testFailsTwice");
  REALunit::RunTest(sample.TypeInfo(), "testPasses");
  ASSERT_EQ(Results().size(), 2u);
  // This compares the list pointers, not their contents. Were one list cleared and used again, the
  // first result would lose its two failure lines as soon as testPasses started.
  EXPECT_NE(Results()[0].log, Results()[1].log);
  EXPECT_EQ(Results()[0].log->size(), 2u);
  EXPECT_EQ(Results()[1].log, REALunit::logs()) << "the runner hands its own list on";
}

TEST_F(REALunitTest, AddTestCollectsParameterlessTestOperationsAndReplacesOnASecondCall) {
  test::SampleTestable sample;
  REALunit::AddTest(sample.TypeInfo());
  // Counting after the first call, not assuming one entry, makes the check below hold whatever
  // else is registered.
  const std::size_t entries = REALunit::RegistryCount();
  REALunit::AddTest(sample.TypeInfo());
  EXPECT_EQ(REALunit::RegistryCount(), entries) << "one entry per object";
  // The registry is keyed by the object's address, which is why a second AddTest for the same
  // object replaces its entry.
  const auto* collected = REALunit::RegisteredTests(&sample);
  ASSERT_NE(collected, nullptr);
  std::vector<std::string> names;
  for (const TestMethod& method : *collected) names.push_back(method.name);
  // Operations are collected in a fixed order and by a "test" prefix in either case, so
  // TESTUpperCase is in and testTakesAnArgument, having a parameter, is out.
  EXPECT_EQ(names, (std::vector<std::string>{"testPasses", "testFailsTwice", "testRaises", "test: with colon",
                                             "testFailedInNameButPasses", "TESTUpperCase"}));
  EXPECT_TRUE(sample.trail.empty()) << "registering runs nothing";
  // A default-built Testable refers to no object, and both entry points refuse it with an
  // exception instead of ignoring it.
  EXPECT_THROW(REALunit::AddTest(Testable{}), NilObjectException);
  EXPECT_THROW(REALunit::RunTest(Testable{}, "x"), NilObjectException);
}

TEST_F(REALunitTest, SaveLogWritesExactlyGetLogAndReplacesTheFile) {
  test::SampleTestable sample;
  {
    // The run ends with this block, before anything is saved: results outlive the run that
    // produced them.
    ScopedTestRun run;
    REALunit::RunTest(sample.TypeInfo(), "testFailsTwice");
    REALunit::RunTest(sample.TypeInfo(), "testPasses");
  }
  const auto folder = test::Sandbox::NewFolder("savelog");
  const FolderItemPtr file = GetFolderItem((folder / "log.txt").string());
  // The unnamed stream closes at the end of this statement, so the old text is on disk before
  // SaveLog replaces it.
  std::ofstream(folder / "log.txt") << "an older and much longer log that must go entirely";
  // The second pass saves over the first one's output, so replacement is checked for both formats.
  for (const bool asXML : {false, true}) {
    REALunit::SaveLog(file, asXML);
    // Binary mode keeps line ends untranslated, which a byte-for-byte comparison with GetLog
    // needs.
    std::ifstream in(folder / "log.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), REALunit::GetLog(asXML));
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left";
  EXPECT_THROW(REALunit::SaveLog(nullptr, false), NilObjectException);
  // The parent folder "no" does not exist, and the failed write surfaces as IOException.
  EXPECT_THROW(REALunit::SaveLog(GetFolderItem((folder / "no" / "log.txt").string()), false), IOException);
}

}  // namespace
}  // namespace qrv
