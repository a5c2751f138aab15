#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qrv {

// The results of every test run since the program started (or the last Clear): one entry per
// operation run, with its name, its outcome and its log list. The list is the runner's own object,
// held, never copied: lines added to it later show in the logs and in the window.
//
// The outcome is stored, never read back from a row's text, so that a name holding ":" or
// "failed" keeps its outcome. There is one instance (Instance()); the results window shows it.
class REALunitResults {
public:
  using LogList = std::shared_ptr<std::vector<std::string>>;
  struct Result {
    std::string name;
    bool passed = false;
    LogList log;
  };

  static REALunitResults& Instance();

  // Appends one result, counts it and rewrites the heading ("2 tests passed, 1 failed"); a null
  // log counts as an empty one.
  void AddTestResult(const std::string& name, bool passed, LogList log);
  // Forgets every result and both counts; the heading keeps its last text.
  void Clear();

  const std::vector<Result>& Results() const { return results_; }
  int PassedCount() const { return passed_; }
  int FailedCount() const { return failed_; }
  const std::string& Heading() const { return heading_; }
  // "<name>: Passed" or "<name>: Failed", as a result row shows it.
  static std::string RowText(const Result& result);

  // The text log: the heading, then per result an empty line, its row text and its log lines
  // indented by two spaces; every line ends in LF.
  std::string GetText() const;
  // The XML log: declaration, <results passed= failed=>, one <result name= passed=> per result
  // with a <log> per line, </results> without a line end after it. Markup characters become
  // entity references and characters XML cannot carry (control characters, bytes that are not
  // UTF-8) become U+FFFD, so the log always parses.
  std::string GetXML() const;

  // Told after every change; the window refreshes its rows. One listener; empty to stop.
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

private:
  void Changed() const;

  std::vector<Result> results_;
  int passed_ = 0;
  int failed_ = 0;
  std::string heading_;
  std::function<void()> listener_;
};

}  // namespace qrv
