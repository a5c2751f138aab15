#include "diagnostics/REALunit.h"

#include <cmath>

#include "common/REALunitAssertion.h"
#include "diagnostics/DiagnosticsSettings.h"
#include "diagnostics/REALunitResults.h"
#include "log/Logging.h"
#include "platform/gui/MessageDialog.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

std::string FailureText(const std::string& message, const char* defaultText) {
  return "Assertion failed: " + (message.empty() ? std::string(defaultText) : message);
}

}  // namespace

void REALunit::AddTest(const Testable& obj) {
  if (obj.identity == nullptr) throw NilObjectException("REALunit.AddTest: no object");
  std::vector<TestMethod>& entry = tests_[obj.identity];
  entry.clear();
  for (const TestMethod& method : obj.methods) {
    if (method.parameterCount == 0 && CIBeginsWith(method.name, "test")) {
      entry.push_back(method);
    }
    Scheduler::YieldToNextThread();
  }
}

const std::vector<TestMethod>* REALunit::RegisteredTests(const void* identity) {
  const auto found = tests_.find(identity);
  return found == tests_.end() ? nullptr : &found->second;
}

void REALunit::RunTest(const Testable& obj, const std::string& name) {
  if (obj.identity == nullptr) throw NilObjectException("REALunit.RunTest: no object");
  std::vector<const TestMethod*> matching;
  for (const TestMethod& method : obj.methods) {
    if (method.parameterCount == 0 && method.invoke && CIEquals(method.name, name)) {
      matching.push_back(&method);
    }
    Scheduler::YieldToNextThread();
  }
  if (matching.empty()) {
    if constexpr (buildSettings::Debug_ReportMissingTests()) {
      MessageDialog::MsgBox("REALunit.RunTest Error: Test '" + name + "' not found");
    }
    return;
  }
  for (const TestMethod* method : matching) {
    passed_ = true;
    logs_ = std::make_shared<std::vector<std::string>>();
    const LogList log = logs_;
    {
      running_ = true;
      // Put back on every way out, but only after the handler below has logged into the run.
      ScopeExit stopped([] { running_ = false; });
      try {
        method->invoke();
      } catch (const RuntimeException& e) {
        // An operation that broke off did not do what it tests; it is not a pass.
        LogException(e);
        passed_ = false;
      }
    }
    REALunitResults::Instance().AddTestResult(obj.className + "." + method->name, passed_, log);
    Scheduler::YieldToNextThread();
  }
}

void REALunit::AssertTrue(bool value, const std::string& message) {
  if (!value) Fail(FailureText(message, "value was expected to be true but was false"));
}

void REALunit::AssertNotNil(const void* value, const std::string& message) {
  if (value == nullptr) Fail(FailureText(message, "object was nil"));
}

void REALunit::AssertNotZero(double value, const std::string& message) {
  // -0.0 == 0.0, and NaN compares unequal to everything, so it passes.
  if (value == 0.0) Fail(FailureText(message, "value was not expected to be zero, but was"));
}

void REALunit::Fail(const std::string& message) {
  if (!testInProgress_) throw REALunitAssertion(message);
  if (!running_) {
    // The flag is on but no operation runs: there is no result to mark, so the log keeps it.
    Logging::WriteLog(message, Logging::kLevelAlways);
    return;
  }
  passed_ = false;
  logs_->push_back(message);
}

void REALunit::Log(const std::string& message) {
  if (testInProgress_ && running_) {
    logs_->push_back(message);
    return;
  }
  // The log's lower levels are dropped in released builds; a line the developer asked for is not.
  Logging::WriteLog(message, Logging::kLevelAlways);
}

void REALunit::LogException(const RuntimeException& e) {
  std::string text = std::string("Unhandled ") + e.ClassName();
  const std::string message = e.Message();
  if (!message.empty()) text += ": " + message;
  Log(text);
}

std::string REALunit::GetLog(bool asXML) {
  const REALunitResults& results = REALunitResults::Instance();
  return asXML ? results.GetXML() : results.GetText();
}

void REALunit::SaveLog(const FolderItemPtr& file, bool asXML) {
  if (!file) throw NilObjectException("REALunit.SaveLog: no file");
  const FolderItemPtr folder = file->Parent();
  const FolderItemPtr temporary = folder ? folder->Child("." + file->Name() + ".part") : nullptr;
  if (!temporary) throw IOException("REALunit.SaveLog: cannot write beside " + file->NativePath());
  const std::string text = GetLog(asXML);
  const TextOutputStreamPtr out = temporary->CreateTextFile(false);
  if (!out) throw IOException("REALunit.SaveLog: cannot create " + temporary->NativePath());
  // Nothing half-written stays beside the file, whichever step fails.
  ScopeExit removeTemporary([&] { (void)temporary->Delete(); });
  out->Write(text);
  out->Close();
  if (!temporary->RenameReplacing(file->Name())) {
    throw IOException("REALunit.SaveLog: cannot replace " + file->NativePath());
  }
  removeTemporary.Release();
}

}  // namespace qrv
