#include "diagnostics/REALunit.h"

#include "common/REALunitAssertion.h"
#include "log/Logging.h"

namespace qrv {

void REALunit::AssertTrue(bool value, const std::string& message) {
  if (value) {
    return;
  }
  const std::string text =
      "Assertion failed: " +
      (message.empty() ? std::string("value was expected to be true but was false") : message);
  if (testInProgress_) {
    // A running test records the failure and goes on to its next assertion.
    Logging::WriteLog(text, Logging::kLevelAlways);
    return;
  }
  throw REALunitAssertion(text);
}

}  // namespace qrv
