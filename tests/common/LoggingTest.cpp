/*
 * Checks which messages Logging passes to the console and which it keeps in its history, and how
 * repeats fold there. A FakeApp installed through ScopedAppServices supplies the stage code that a
 * message's level is measured against. The fixture's sink collects console lines in a vector, so a
 * test can compare both outputs of one WriteLog call. History and sink are static state shared by
 * the tests, so the fixture resets both around each one.
 */
#include "common/Logging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AppServices.h"

namespace qrv {
namespace {

class FakeApp : public AppServices {
public:
  explicit FakeApp(int stage) : stage_(stage) {}
  int StageCode() const override { return stage_; }

private:
  int stage_;
};

class LoggingTest : public ::testing::Test {
protected:
  void SetUp() override {
    Logging::ClearHistoryForTesting();
    Logging::SetConsoleSink([this](const std::string& line) { console.push_back(line); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be gone before the fixture is destroyed; a later
    // WriteLog would otherwise write into a dead vector.
    Logging::SetConsoleSink(nullptr);
    Logging::ClearHistoryForTesting();
  }
  // Copies the lines into a vector so that they compare directly with a literal list.
  std::vector<std::string> History() const {
    return {Logging::LogHistory().begin(), Logging::LogHistory().end()};
  }

  std::vector<std::string> console;
};

TEST_F(LoggingTest, LevelBelowStageCodeIsNeitherShownNorKept) {
  // Declared before the scope that installs it, so it outlives the installation. With stage 3,
  // levels 0 and 2 are dropped and level 3, equal to the stage, passes.
  FakeApp final(3);
  ScopedAppServices installed(final);
  Logging::WriteLog("trace", 0);
  Logging::WriteLog("progress", 2);
  Logging::WriteLog("step", 3);
  EXPECT_EQ(console, std::vector<std::string>{"step"});
  EXPECT_EQ(History(), std::vector<std::string>{"step"});
}

TEST_F(LoggingTest, DevelopmentStageRecordsEveryLevel) {
  FakeApp development(0);
  ScopedAppServices installed(development);
  Logging::WriteLog("a", 0);
  Logging::WriteLog("b", 2);
  Logging::WriteLog("c", 3);
  EXPECT_EQ(History(), (std::vector<std::string>{"a", "b", "c"}));
}

struct FoldCase {
  const char* name;
  std::vector<std::string> messages;
  std::vector<std::string> history;
};

// The case's name is the test's name already; printing the messages keeps failures readable.
void PrintTo(const FoldCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.messages);
}

class LoggingFoldTest : public LoggingTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(LoggingFoldTest, RepeatsFoldIntoTheLastLine) {
  FakeApp development(0);
  ScopedAppServices installed(development);
  for (const auto& m : GetParam().messages) Logging::WriteLog(m, 3);
  EXPECT_EQ(History(), GetParam().history);
  // Folding is a matter of the history only: the console sees every message.
  EXPECT_EQ(console, GetParam().messages);
}

// Each case gives the messages in order, then the history expected. For example, "z [x 7]"
// followed by "z" reads the 7 and leaves "z [x 8]", while "A\nB" twice stays as two lines, because
// the whole new message is compared with just "A".
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggingFoldTest,
    ::testing::Values(
        FoldCase{"SecondOfARun", {"a", "a"}, {"a [x 2]"}},
        FoldCase{"FiveInARow", {"q", "q", "q", "q", "q"}, {"q [x 5]"}},
        FoldCase{"CaseIgnoredNewSpellingKept", {"FOO", "Foo"}, {"Foo [x 2]"}},
        FoldCase{"InterruptedRunStartsAfresh", {"a", "a", "b", "a"}, {"a [x 2]", "b", "a"}},
        FoldCase{"MultiLinePreviousComparedOnItsFirstLine", {"A\nB", "A"}, {"A [x 2]"}},
        FoldCase{"MultiLineMessageNeverMatchesWhole", {"A\nB", "A\nB"}, {"A\nB", "A\nB"}},
        FoldCase{"MarkWithoutNumberCountsAsZero", {"a [x b]", "a"}, {"a [x 2]"}},
        FoldCase{"MarkWithNumberContinues", {"z [x 7]", "z"}, {"z [x 8]"}},
        FoldCase{"MarkIsCaseInsensitive", {"m [X 4]", "M"}, {"M [x 5]"}},
        FoldCase{"NonAsciiBeforeTheMark", {"Zoë née Ünal", "zoë née ünal", "ZOË NÉE ÜNAL"},
                 {"ZOË NÉE ÜNAL [x 3]"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggingTest, HistoryKeepsTheLastHundredLines) {
  FakeApp development(0);
  ScopedAppServices installed(development);
  for (int i = 1; i <= 100; ++i) Logging::WriteLog("line " + std::to_string(i), 3);
  ASSERT_EQ(Logging::LogHistory().size(), 100u);
  EXPECT_EQ(Logging::LogHistory().front(), "line 1");
  Logging::WriteLog("line 101", 3);
  ASSERT_EQ(Logging::LogHistory().size(), 100u);
  EXPECT_EQ(Logging::LogHistory().front(), "line 2");
  EXPECT_EQ(Logging::LogHistory().back(), "line 101");
}

TEST_F(LoggingTest, AFailingConsoleIsReportedInTheHistoryNotToTheCaller) {
  FakeApp development(0);
  ScopedAppServices installed(development);
  // Replaces the fixture's sink. The history then holds the report alone, without "x".
  Logging::SetConsoleSink([](const std::string&) { throw std::runtime_error("console gone"); });
  EXPECT_NO_THROW(Logging::WriteLog("x", 3));
  EXPECT_EQ(History(), std::vector<std::string>{"writelog encountered an exception."});
}

}  // namespace
}  // namespace qrv
