#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/Testable.h"
#include "platform/files/FolderItem.h"

namespace qrv {

class RuntimeException;

// The program's assertions and its small self-test runner. Two modes, chosen by testInProgress:
// - Outside a test run (the flag false, as in every normal run) a failed assertion raises
//   REALunitAssertion "Assertion failed: " and its message, and Log writes to the program's log.
// - During a run a failed assertion raises nothing: it marks the operation being run as failed and
//   appends its text to that operation's log list, and the operation goes on.
// No menu, event or start-up step sets the flag: whoever conducts a run sets it (tests use
// ScopedTestRun), shows screens, and reads the results with GetLog. Everything runs on the
// interface thread.
class REALunit {
public:
  REALunit() = delete;

  using LogList = std::shared_ptr<std::vector<std::string>>;

  static bool testInProgress() { return testInProgress_; }
  static void testInProgress(bool value) { testInProgress_ = value; }

  // Registers the object's test operations: its parameterless operations whose names begin with
  // "test" in any letter case, in declaration order. A second call for the same object replaces
  // its entry with a fresh list. Nothing runs.
  static void AddTest(const Testable& obj);
  // The registered operations of an object, or nullptr when it was never registered.
  static const std::vector<TestMethod>* RegisteredTests(const void* identity);
  static std::size_t RegistryCount() { return tests_.size(); }

  // Runs every parameterless operation of obj whose name equals `name` ignoring letter case, in
  // declaration order, each with outcome "passed" and a new log list, and adds one result each
  // to the results ("<class>.<declared name>"). An operation that raises a RuntimeException is
  // logged ("Unhandled <class>: <message>") and counts as failed; any other exception passes to
  // the caller and the remaining operations do not run. A name that matches nothing runs and
  // reports nothing.
  static void RunTest(const Testable& obj, const std::string& name);

  // Each fails, through Fail, with "Assertion failed: " and the message, or the default text when
  // the message is empty.
  static void AssertTrue(bool value, const std::string& message = std::string());
  // `value` is the object's address; nullptr fails.
  static void AssertNotNil(const void* value, const std::string& message = std::string());
  template <class T>
  static void AssertNotNil(const std::shared_ptr<T>& value, const std::string& message = {}) {
    AssertNotNil(static_cast<const void*>(value.get()), message);
  }
  // Fails on 0.0 and -0.0; a value that is not a number passes.
  static void AssertNotZero(double value, const std::string& message = std::string());

  // During a run inside an operation: marks it failed and appends the message. Outside a run:
  // raises REALunitAssertion with the message. With the flag set but no operation running there
  // is no list to append to: the message goes to the log instead.
  static void Fail(const std::string& message);
  // During a run inside an operation: appends the message to its list; otherwise writes it to the
  // program's log.
  static void Log(const std::string& message);
  // Logs "Unhandled " and the exception's class, then ": " and its message when it has one.
  static void LogException(const RuntimeException& e);

  // The outcome and log list of the operation being run, or of the last one run.
  static bool passed() { return passed_; }
  static const LogList& logs() { return logs_; }

  // The whole results log so far, as XML or as text (formats in REALunitResults).
  static std::string GetLog(bool asXML);
  // Writes exactly GetLog(asXML) as UTF-8 into file, replacing it: into a temporary file beside
  // it, then renamed over it, so that a failed write never leaves half a log. Raises
  // NilObjectException without a file, IOException when it cannot be written.
  static void SaveLog(const FolderItemPtr& file, bool asXML);

private:
  static inline bool testInProgress_ = false;
  static inline bool passed_ = false;
  static inline LogList logs_;
  // True while RunTest is inside an operation: only then is there a result to mark.
  static inline bool running_ = false;
  static inline std::map<const void*, std::vector<TestMethod>> tests_;
};

// Sets the test-run flag for its lifetime and restores what it was, also when a test fails.
class ScopedTestRun {
public:
  explicit ScopedTestRun(bool on = true) : before_(REALunit::testInProgress()) {
    REALunit::testInProgress(on);
  }
  ~ScopedTestRun() { REALunit::testInProgress(before_); }
  ScopedTestRun(const ScopedTestRun&) = delete;
  ScopedTestRun& operator=(const ScopedTestRun&) = delete;

private:
  bool before_;
};

}  // namespace qrv
