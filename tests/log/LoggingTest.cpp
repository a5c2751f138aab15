#include "log/Logging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/ServiceFakes.h"
#include "log/AppServices.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"

namespace qrv {
namespace {

class LoggingTest : public ::testing::Test {
protected:
  test::LogCapture log;
  test::RecordingApp app;
};

TEST_F(LoggingTest, LevelBelowStageCodeIsNeitherShownNorKept) {
  app.stage = 3;
  ScopedAppServices installed(app);
  Logging::WriteLog("trace", 0);
  Logging::WriteLog("progress", 2);
  Logging::WriteLog("step", 3);
  EXPECT_EQ(log.Console(), std::vector<std::string>{"step"});
  EXPECT_EQ(log.History(), std::vector<std::string>{"step"});
}

// A test that reads an entry trace records from its level for as long as it asks, then the
// stage code rules again.
TEST_F(LoggingTest, ATestCanRecordBelowTheStageCodeForAWhile) {
  app.stage = 3;
  ScopedAppServices installed(app);
  {
    test::RecordingFrom detail(Logging::kLevelDetail);
    Logging::WriteLog("trace", Logging::kLevelTrace);
    Logging::WriteLog("entered", Logging::kLevelDetail);
  }
  Logging::WriteLog("entered again", Logging::kLevelDetail);
  Logging::WriteLog("step", Logging::kLevelAlways);
  EXPECT_EQ(log.History(), (std::vector<std::string>{"entered", "step"}));
}

TEST_F(LoggingTest, DevelopmentStageRecordsEveryLevel) {
  app.stage = 0;
  ScopedAppServices installed(app);
  Logging::WriteLog("a", 0);
  Logging::WriteLog("b", 2);
  Logging::WriteLog("c", 3);
  EXPECT_EQ(log.History(), (std::vector<std::string>{"a", "b", "c"}));
}

// QRV_LOG lowers the level a run records from, never raises it; only its two words count.
TEST(RecordedFromTest, TheEnvironmentAsksForMoreNeverForLess) {
  struct Case {
    int stage;
    const char* qrvLog;
    int from;
  };
  const Case cases[] = {
      {3, nullptr, 3}, {3, "detail", 2}, {3, "DETAIL", 2},  {3, "trace", 0},  {3, "Trace", 0},
      {3, "", 3},      {3, "2", 3},      {3, "details", 3}, {0, "detail", 0}, {2, "trace", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Logging::RecordedFrom(c.stage, c.qrvLog), c.from)
        << c.stage << " " << (c.qrvLog != nullptr ? c.qrvLog : "(unset)");
  }
}

struct FoldCase {
  const char* name;
  std::vector<std::string> messages;
  std::vector<std::string> history;
};

// The case's name is the test's name already; printing the messages keeps failures readable.
void PrintTo(const FoldCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.messages); }

class LoggingFoldTest : public LoggingTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(LoggingFoldTest, RepeatsFoldIntoTheLastLine) {
  app.stage = 0;
  ScopedAppServices installed(app);
  for (const auto& m : GetParam().messages) Logging::WriteLog(m, 3);
  EXPECT_EQ(log.History(), GetParam().history);
  // Folding is a matter of the history only: the console sees every message (line feeds written
  // out).
  std::vector<std::string> console;
  for (const auto& m : GetParam().messages) console.push_back(ReplaceAll(m, "\n", "\\n"));
  EXPECT_EQ(log.Console(), console);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggingFoldTest,
    ::testing::Values(
        FoldCase{"SecondOfARun", {"a", "a"}, {"a [x 2]"}},
        FoldCase{"FiveInARow", {"q", "q", "q", "q", "q"}, {"q [x 5]"}},
        FoldCase{"CaseIgnoredNewSpellingKept", {"FOO", "Foo"}, {"Foo [x 2]"}},
        FoldCase{"InterruptedRunStartsAfresh", {"a", "a", "b", "a"}, {"a [x 2]", "b", "a"}},
        // A line feed is written out, so a message stays one line and is compared whole.
        FoldCase{"LineFeedKeptInTheLine", {"A\nB", "A"}, {"A\\nB", "A"}},
        FoldCase{"LineFeedMessageFoldsWhole", {"A\nB", "A\nB"}, {"A\\nB [x 2]"}},
        FoldCase{"MarkWithoutNumberCountsAsZero", {"a [x b]", "a"}, {"a [x 2]"}},
        FoldCase{"MarkWithNumberContinues", {"z [x 7]", "z"}, {"z [x 8]"}},
        FoldCase{"MarkIsCaseInsensitive", {"m [X 4]", "M"}, {"M [x 5]"}},
        // Counts beyond any integer saturate; the largest count stays where it is.
        FoldCase{"CountBeyondAnyInteger", {"x [x 1e999]", "x"}, {"x [x 9223372036854775807]"}},
        FoldCase{"LargestCountStays", {"x [x 9223372036854775807]", "x"}, {"x [x 9223372036854775807]"}},
        FoldCase{"NegativeCountBeyondAnyInteger", {"x [x -1e999]", "x"}, {"x [x -9223372036854775807]"}},
        FoldCase{"NonAsciiBeforeTheMark",
                 {"Zoë née Ünal", "zoë née ünal", "ZOË NÉE ÜNAL"},
                 {"ZOË NÉE ÜNAL [x 3]"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Log lines carry texts from backups: a device name holding a terminal escape and a line feed
// must not forge a line or steer the terminal, on the console or on the log page.
TEST_F(LoggingTest, ControlCharactersAreWrittenOut) {
  app.stage = 0;
  ScopedAppServices installed(app);
  const struct {
    std::string message;
    std::string logged;
  } cases[] = {
      {"qrvDevice.Constructor Evil\x1B[2K\r\nqrvDevice.AnceStore forged",
       "qrvDevice.Constructor Evil\\x1B[2K\\r\\nqrvDevice.AnceStore forged"},
      {std::string("nul\0bell\a del\x7F", 14), "nul\\x00bell\\x07 del\\x7F"},
      {"c1 \xC2\x9B"
       "31m next \xC2\x85",
       "c1 \\u009B31m next \\u0085"},
      // What is no control character stays: a tab, non-ASCII letters, a no-break space, a
      // backslash, and bytes that are no UTF-8.
      {"tab\there Zo\xC3\xAB\xC2\xA0x \\n \xC2", "tab\there Zo\xC3\xAB\xC2\xA0x \\n \xC2"},
  };
  for (const auto& c : cases) {
    log.Clear();
    Logging::ClearHistoryForTesting();
    Logging::WriteLog(c.message, 3);
    EXPECT_EQ(log.Console(), std::vector<std::string>{c.logged}) << c.logged;
    EXPECT_EQ(log.History(), std::vector<std::string>{c.logged}) << c.logged;
  }
}

// A line naming a backup's text of megabytes (a device's name) is written as its first part, cut
// on a character, and how long it was; its control characters are written out within that part.
TEST_F(LoggingTest, ALongLineIsCutOnACharacter) {
  app.stage = 0;
  ScopedAppServices installed(app);
  const std::string e = "\xC3\xA9";
  const std::string cut = "\xE2\x80\xA6 [cut: ";
  const struct {
    const char* what;
    std::string message;
    std::string logged;
  } cases[] = {
      {"at the bound", std::string(Logging::kLineBytes, 'n'), std::string(Logging::kLineBytes, 'n')},
      {"one byte over", std::string(Logging::kLineBytes + 1, 'n'),
       std::string(Logging::kLineBytes, 'n') + cut + "4097 bytes in all]"},
      {"a character across the cut",
       std::string(Logging::kLineBytes - 1, 'n') + e + std::string(1 << 20, 'n'),
       std::string(Logging::kLineBytes - 1, 'n') + cut + std::to_string(Logging::kLineBytes + 1 + (1 << 20)) +
           " bytes in all]"},
      {"a line feed before the cut", "a\n" + std::string(1 << 22, 'n'),
       "a\\n" + std::string(Logging::kLineBytes - 2, 'n') + cut + std::to_string(2 + (1 << 22)) +
           " bytes in all]"},
  };
  for (const auto& c : cases) {
    log.Clear();
    Logging::ClearHistoryForTesting();
    Logging::WriteLog(c.message, 3);
    EXPECT_EQ(log.Console(), std::vector<std::string>{c.logged}) << c.what;
    EXPECT_EQ(log.History(), std::vector<std::string>{c.logged}) << c.what;
  }
}

// What shows as one character and starts just before the bound, its bytes running past it, is left
// out whole: a code point of two, three or four bytes, and a grapheme of several (a letter with its
// mark, a flag's two letters, a family held by joiners). One that starts at the bound or after it
// leaves the first part at the bound. Either way the line written is valid UTF-8.
TEST_F(LoggingTest, ALongLineIsCutBetweenCharacters) {
  app.stage = 0;
  ScopedAppServices installed(app);
  const std::string cut = "\xE2\x80\xA6 [cut: ";
  const std::size_t limit = Logging::kLineBytes;
  const struct {
    const char* what;
    std::string character;
  } characters[] = {
      {"e acute", "\xC3\xA9"},
      {"euro", "\xE2\x82\xAC"},
      {"a face", "\xF0\x9F\x98\x80"},
      {"e and its combining acute", "e\xCC\x81"},
      {"a flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
      {"a family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
  };
  for (const auto& ch : characters) {
    for (std::size_t start = limit - ch.character.size() + 1; start <= limit + 1; ++start) {
      SCOPED_TRACE(std::string(ch.what) + " from byte " + std::to_string(start));
      const std::string message = std::string(start, 'n') + ch.character + std::string(64, 'n');
      const std::string logged =
          std::string(std::min(start, limit), 'n') + cut + std::to_string(message.size()) + " bytes in all]";
      log.Clear();
      Logging::ClearHistoryForTesting();
      Logging::WriteLog(message, 3);
      EXPECT_EQ(log.Console(), std::vector<std::string>{logged});
      EXPECT_EQ(log.History(), std::vector<std::string>{logged});
    }
  }
  {
    SCOPED_TRACE("one grapheme longer than the bound");
    // A letter under 3,000 marks: no grapheme ends within the bound, so the cut falls where a
    // code point starts, the last mark that fits whole kept.
    std::string marks;
    for (int i = 0; i < 3000; ++i) marks += "\xCC\x81";
    const std::string message = "e" + marks;
    log.Clear();
    Logging::WriteLog(message, 3);
    ASSERT_EQ(log.Console().size(), 1U);
    const std::string& line = log.Console().front();
    EXPECT_EQ(line, message.substr(0, limit - 1) + cut + std::to_string(message.size()) + " bytes in all]");
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t length = Utf8SequenceLength(line, at);
      ASSERT_NE(length, 0U) << "no character starts at byte " << at;
      at += length;
    }
  }
}

// An alert's message marks the texts it quotes with invisible isolates (QuotedText), which only its
// drawing needs: the log is read as text and searched (for "Léa's iPhone 4 has"), so its lines,
// on the console and in the history, carry none, however the message reached the writer. A line cut
// at the bound counts the bytes of what it writes, marks left out.
TEST_F(LoggingTest, TheMarksOfAQuotedTextAreLeftOut) {
  app.stage = 0;
  ScopedAppServices installed(app);
  const std::string cut = "\xE2\x80\xA6 [cut: ";
  const std::string name = "L\u00E9a's iPhone 4";
  const std::string longName(Logging::kLineBytes, 'n');
  const struct {
    const char* what;
    std::string message;
    std::string logged;
  } cases[] = {
      {"an alert's line", "Main.UI_Alert '" + QuotedText::Mark(name) + " has not been synced in 400 days.'",
       "Main.UI_Alert '" + name + " has not been synced in 400 days.'"},
      {"two quoted texts, one of them Arabic",
       QuotedText::Mark("a.db") + " and " + QuotedText::Mark("\xD8\xA3\xD9\x85\xD9\x84") + " differ",
       "a.db and \xD8\xA3\xD9\x85\xD9\x84 differ"},
      {"a mark without its pair", std::string(QuotedText::kClose) + "x" + std::string(QuotedText::kOpen),
       "x"},
      {"a line feed inside the quoted text", QuotedText::Mark("a\nb") + " gone", "a\\nb gone"},
      {"a quoted text longer than the line", "Main.UI_Alert '" + QuotedText::Mark(longName) + " has'",
       "Main.UI_Alert '" + longName.substr(0, Logging::kLineBytes - 15) + cut +
           std::to_string(Logging::kLineBytes + 20) + " bytes in all]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    Logging::WriteLog(c.message, 3);
    EXPECT_EQ(log.Console(), std::vector<std::string>{c.logged});
    EXPECT_EQ(log.History(), std::vector<std::string>{c.logged});
  }
  // A line without marks that repeats one with them is the same line: it folds into it.
  log.Clear();
  Logging::WriteLog("Main.UI_Alert '" + QuotedText::Mark(name) + "'", 3);
  Logging::WriteLog("Main.UI_Alert '" + name + "'", 3);
  EXPECT_EQ(log.History(), std::vector<std::string>{"Main.UI_Alert '" + name + "' [x 2]"});
}

TEST_F(LoggingTest, HistoryKeepsTheLastHundredLines) {
  app.stage = 0;
  ScopedAppServices installed(app);
  for (int i = 1; i <= 100; ++i) Logging::WriteLog("line " + std::to_string(i), 3);
  ASSERT_EQ(Logging::LogHistory().size(), 100u);
  EXPECT_EQ(Logging::LogHistory().front(), "line 1");
  Logging::WriteLog("line 101", 3);
  ASSERT_EQ(Logging::LogHistory().size(), 100u);
  EXPECT_EQ(Logging::LogHistory().front(), "line 2");
  EXPECT_EQ(Logging::LogHistory().back(), "line 101");
}

TEST_F(LoggingTest, AFailingConsoleIsReportedInTheHistoryNotToTheCaller) {
  app.stage = 0;
  ScopedAppServices installed(app);
  Logging::SetConsoleSink([](const std::string&) { throw std::runtime_error("console gone"); });
  EXPECT_NO_THROW(Logging::WriteLog("x", 3));
  EXPECT_EQ(log.History(), std::vector<std::string>{"writelog encountered an exception."});
}

}  // namespace
}  // namespace qrv

namespace qrv {
namespace {

// A caught failure keeps its fixed line and adds why; a bug or an exhausted heap is not swallowed.
TEST(WriteFailureTest, LogsTheLineThenTheReasonAndPassesOnlyBadInputQuietly) {
  test::LogCapture log;
  test::RecordingApp app;
  try {
    throw IOException("disk on fire");
  } catch (const std::exception& e) {
    Logging::WriteFailure("bplist.save failed", e);
  }
  try {
    throw 42;
  } catch (...) {
    Logging::WriteFailure("odd thing");
  }
  EXPECT_EQ(test::LogCapture::History(),
            (std::vector<std::string>{"bplist.save failed", "  reason: disk on fire", "odd thing",
                                      "  reason: an exception of an unknown type"}));

  const auto rethrown = [](auto makeFailure) {
    try {
      try {
        makeFailure();
      } catch (...) {
        Logging::WriteFailure("site");
      }
    } catch (...) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(rethrown([] { throw std::bad_alloc(); }));
  EXPECT_TRUE(rethrown([] { throw std::out_of_range("index 7"); }));
  EXPECT_FALSE(rethrown([] { throw UnsupportedFormatException("not a list"); }));
}

}  // namespace
}  // namespace qrv
