#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qrv::Logging {

// Levels of a message. A message is recorded when its level reaches the build's stage code
// (0 development ... 3 final release), so kLevelAlways lines are kept in every build and the lower
// levels only in builds of an earlier stage.
inline constexpr int kLevelTrace = 0;
inline constexpr int kLevelDetail = 2;
inline constexpr int kLevelAlways = 3;

// The program's only log. A message whose level reaches the build's stage code goes to the console
// (standard error, one line per message, repeats included) and into the log history, where an
// immediate repeat folds into one line with a count: "msg [x 3]". Control characters are written
// out ("\n", "\r", "\x1B", "\u009B"), so a message is always one line and no text it carries
// (a device or file name from a backup) can forge a line or steer a terminal. The invisible marks
// an alert sets around a text it quotes (platform/text/QuotedText.h: FSI and PDI, U+2068 and
// U+2069) are left out, as QuotedText::Unmarked leaves them: they are for the alert's drawing, and
// a line is read and searched as text. So is everything made of the log (the error-log page, its
// copy and its export). Never raises.
// A message longer than kLineBytes is written as its longest start within kLineBytes that ends
// where a character as shown ends (a flag's two letters, an emoji sequence, a letter with its marks
// stay whole; one such character longer than the bound is cut where a code point starts), then
// "… [cut: N bytes in all]".
void WriteLog(std::string_view message, int level);
inline constexpr std::size_t kLineBytes = 4096;

// Logs a caught failure: `line` exactly as the site has always written it (tests and the log page
// look for those texts), then a line "  reason: " with the exception's message, so that the log
// says why and not only that something failed. Call it inside the catch block; `failure` is what
// was caught, or, in the overload without it, the exception being handled (catch (...)).
//
// Out-of-memory (std::bad_alloc) and programming errors (std::logic_error) are not bad input: they
// are logged and then thrown on, so that a catch site meant for unreadable files does not swallow
// them. Every exception the platform raises for bad input derives from std::runtime_error.
void WriteFailure(std::string_view line, const std::exception& failure, int level = kLevelAlways);
void WriteFailure(std::string_view line, int level = kLevelAlways);

// The level from which a run records: the build's stage code, or lower when the environment
// variable QRV_LOG asks for more: "detail" records from kLevelDetail, "trace" from kLevelTrace
// (case ignored), so that a Release build shows what led up to a problem without a rebuild. Any
// other value, or none (nullptr), leaves the stage code; it never records less. WriteLog reads
// QRV_LOG once, at its first line.
int RecordedFrom(int stageCode, const char* qrvLog);

// Whether a line of that level would be recorded now (the stage code and QRV_LOG, as WriteLog
// decides): a caller that would make many lines of a low level makes none when they are not kept.
bool Recorded(int level);

// The last lines recorded, oldest first; never more than HistoryLimit.
const std::deque<std::string>& LogHistory();
inline constexpr std::size_t HistoryLimit = 100;

// Where console lines go; standard error unless replaced (tests capture it). An empty function
// restores standard error.
using ConsoleSink = std::function<void(const std::string&)>;
void SetConsoleSink(ConsoleSink sink);

// Empties the history; for tests, which each need a known starting point.
void ClearHistoryForTesting();

// For tests that read a line below the build's stage code (an entry trace): records from `level`
// whatever the stage code and QRV_LOG say, until called with std::nullopt.
void RecordFromForTesting(std::optional<int> level);

}  // namespace qrv::Logging
