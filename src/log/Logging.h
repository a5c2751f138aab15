#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace qrv::Logging {

// The program's only log. A message whose level reaches the build's stage code goes to the console
// (standard error, one line per message, repeats included) and into the log history, where an
// immediate repeat folds into one line with a count: "msg [x 3]". Never raises.
void WriteLog(std::string_view message, int level);

// The last lines recorded, oldest first; never more than HistoryLimit.
const std::deque<std::string>& LogHistory();
inline constexpr std::size_t HistoryLimit = 100;

// Where console lines go; standard error unless replaced (tests capture it). An empty function
// restores standard error.
using ConsoleSink = std::function<void(const std::string&)>;
void SetConsoleSink(ConsoleSink sink);

// Empties the history; for tests, which each need a known starting point.
void ClearHistoryForTesting();

}  // namespace qrv::Logging
