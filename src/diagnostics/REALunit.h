#pragma once

#include <string>

namespace qrv {

// The self-test runner's face to the rest of the program: assertions that raise outside a test
// run, and whether a run is in progress. The developer menu that starts runs is not installed in
// a normal run, so nothing sets testInProgress here.
class REALunit {
public:
  REALunit() = delete;

  // Nothing when the value is true; otherwise, outside a running test, raises REALunitAssertion
  // "Assertion failed: " and the message (or "value was expected to be true but was false").
  static void AssertTrue(bool value, const std::string& message = std::string());

  static bool testInProgress() { return testInProgress_; }
  static void testInProgress(bool value) { testInProgress_ = value; }

private:
  static inline bool testInProgress_ = false;
};

}  // namespace qrv
