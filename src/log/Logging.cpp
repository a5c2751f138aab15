#include "log/Logging.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

#include "log/AppServices.h"
#include "platform/text/Graphemes.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"

namespace qrv::Logging {

namespace {

std::deque<std::string>& History() {
  static std::deque<std::string> history;
  return history;
}

// The level a test asked to record from (RecordFromForTesting); kNoOverride when none. Lines are
// written from worker threads too.
constexpr int kNoOverride = -1;
std::atomic<int>& TestLevel() {
  static std::atomic<int> level{kNoOverride};
  return level;
}

ConsoleSink& Sink() {
  static ConsoleSink sink;
  return sink;
}

void WriteConsole(const std::string& line) {
  if (Sink()) {
    Sink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void Append(std::string line) {
  auto& history = History();
  history.push_back(std::move(line));
  while (history.size() > HistoryLimit) history.pop_front();
}

constexpr std::string_view kRepeatMark = " [x ";
// What follows the first part of a line cut at kLineBytes: "… [cut: 3145728 bytes in all]".
constexpr std::string_view kCutMark = "\xE2\x80\xA6 [cut: ";
constexpr std::string_view kRepeatMarkUpper = " [X ";

// The repeat count a line's text gives, as an integer. The text is whatever was logged, so the
// number may lie beyond any integer ("[x 1e999]"): it saturates, one short of the largest value
// so that the count can still be raised.
int64_t RepeatCount(double value) {
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max() - 1;
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(value)) return 0;
  if (value >= kTwoTo63) return kLargest;
  if (value < -kTwoTo63) return std::numeric_limits<int64_t>::min();
  return std::min(static_cast<int64_t>(value), kLargest);
}

// The line to store for `message`, given the history's last line: a repeat of that line (compared
// without regard to case, on its first line and without an earlier repeat mark) takes the place of
// it with the count raised.
std::string FoldRepeat(const std::string& message) {
  auto& history = History();
  if (history.empty()) return message;

  std::string_view part = history.back();
  const auto eol = part.find(EndOfLine());
  if (eol != std::string_view::npos) part = part.substr(0, eol);

  int64_t count = 0;
  // The mark is ASCII, so only its "x" can differ in case; searching bytes keeps the offsets
  // right whatever characters stand before it.
  const auto mark = std::min(part.find(kRepeatMark), part.find(kRepeatMarkUpper));
  if (mark != std::string_view::npos) {
    count = RepeatCount(Val(part.substr(mark + kRepeatMark.size())));
    part = part.substr(0, mark);
  }
  if (!CIEquals(part, message)) return message;

  history.pop_back();
  return message + std::string(kRepeatMark) + std::to_string(count == 0 ? 2 : count + 1) + "]";
}

// The message with its control characters written out: a line feed as "\n", a carriage return
// as "\r", other C0 characters and DEL as "\xHH", C1 characters (U+0080 to U+009F) as "\uHHHH".
// Messages carry texts from backups (device names, file names): unescaped, a line feed would
// forge a log line and a terminal escape would rewrite the console. Tabs stay.
std::string EscapeControls(std::string_view message) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto isControl = [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; };
  const bool plain = std::none_of(message.begin(), message.end(), [&](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return isControl(c) || c == 0xC2;
  });
  if (plain) return std::string(message);
  std::string out;
  out.reserve(message.size() + 16);
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto c = static_cast<unsigned char>(message[i]);
    const auto next = i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (isControl(c)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += "\\u00";
      out += kHex[next >> 4];
      out += kHex[next & 0x0F];
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The bytes of the message's longest start within kLineBytes that ends where a character as shown
// ends. Cut where a code point starts, a name of emoji sequences, flags and accented letters would
// end in half a family and its joiner, a lone flag letter or a letter without its mark. One
// grapheme that runs past the bound (a letter under thousands of marks) is cut where a code point
// starts, and so is the message if the grapheme rules fail: the line is still written.
std::size_t LineCut(std::string_view message) {
  std::size_t cut = CutOnCharacter(message, kLineBytes).size();
  try {
    // A grapheme is at least one byte: no more characters than bytes are read.
    for (const std::size_t end : Graphemes::Ends(message, static_cast<std::int64_t>(kLineBytes))) {
      if (end > kLineBytes) break;
      cut = end;
    }
  } catch (const std::exception&) {
    // Logging the failure here would come back here: the code-point cut stands.
  }
  return cut;
}

// The message, or when it is longer than kLineBytes its first part, cut between characters, and
// how long it was. A line names texts from backups (a device's name, a file's), which can be
// megabytes: written whole, each would cost its length again on the console and in the history at
// every screen that names it.
std::string_view Bounded(std::string_view message, std::string& cut) {
  if (message.size() <= kLineBytes) return message;
  cut = std::string(message.substr(0, LineCut(message))).append(kCutMark) + std::to_string(message.size()) +
        " bytes in all]";
  return cut;
}

// The message as its reader searches it: without the invisible marks around the texts an alert
// quotes (QuotedText), which only the alert's drawing needs. A log line is never drawn as an
// alert is, and with the marks a search of the log for "Léa's iPhone 4 has" found no line of the
// warning that says so. `plain` holds the text when there were marks to leave out.
std::string_view Unmarked(std::string_view message, std::string& plain) {
  if (message.find(QuotedText::kOpen) == std::string_view::npos &&
      message.find(QuotedText::kClose) == std::string_view::npos)
    return message;
  plain = QuotedText::Unmarked(message);
  return plain;
}

}  // namespace

int RecordedFrom(int stageCode, const char* qrvLog) {
  if (qrvLog == nullptr) return stageCode;
  std::string asked(qrvLog);
  for (char& c : asked) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (asked == "trace") return std::min(stageCode, kLevelTrace);
  if (asked == "detail") return std::min(stageCode, kLevelDetail);
  return stageCode;
}

bool Recorded(int level) {
  if (const int forced = TestLevel().load(std::memory_order_relaxed); forced != kNoOverride)
    return level >= forced;
  // Read once: the variable is the run's, and a line is written often.
  static const std::optional<std::string> asked = [] {
    const char* value = std::getenv("QRV_LOG");
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }();
  return level >= RecordedFrom(AppServices::Current().StageCode(), asked ? asked->c_str() : nullptr);
}

void WriteLog(std::string_view message, int level) {
  try {
    if (!Recorded(level)) return;
    std::string plain;
    std::string cut;
    std::string text = EscapeControls(Bounded(Unmarked(message, plain), cut));
    WriteConsole(text);
    Append(FoldRepeat(text));
  } catch (...) {
    static const std::string failure = "writelog encountered an exception.";
    // Each step on its own: a console that failed must not keep the line from the history.
    try {
      WriteConsole(failure);
    } catch (...) {
    }
    try {
      Append(failure);
    } catch (...) {
    }
  }
}

namespace {

// Out-of-memory and programming errors go on after being logged; see WriteFailure.
bool GoesOn(const std::exception& failure) {
  return dynamic_cast<const std::bad_alloc*>(&failure) != nullptr ||
         dynamic_cast<const std::logic_error*>(&failure) != nullptr;
}

}  // namespace

void WriteFailure(std::string_view line, const std::exception& failure, int level) {
  WriteLog(line, level);
  WriteLog(std::string("  reason: ") + failure.what(), level);
  if (GoesOn(failure)) throw;
}

void WriteFailure(std::string_view line, int level) {
  try {
    throw;
  } catch (const std::exception& failure) {
    WriteFailure(line, failure, level);
  } catch (...) {
    WriteLog(line, level);
    WriteLog("  reason: an exception of an unknown type", level);
  }
}

const std::deque<std::string>& LogHistory() { return History(); }

void SetConsoleSink(ConsoleSink sink) { Sink() = std::move(sink); }

void ClearHistoryForTesting() { History().clear(); }

void RecordFromForTesting(std::optional<int> level) { TestLevel().store(level.value_or(kNoOverride)); }

}  // namespace qrv::Logging
