#include "platform/runtime/Application.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/QuitRequests.h"
#include "platform/runtime/Scheduler.h"

namespace qrv {

namespace {

Application* currentApplication = nullptr;

std::vector<std::string>& StoredArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

Application::QuitHook& StoredQuitHook() {
  static Application::QuitHook hook;
  return hook;
}

Application::LoopTurnHook& StoredLoopTurnHook() {
  static Application::LoopTurnHook hook;
  return hook;
}

template <typename Event>
void RaiseEvent(Event&& event) {
  try {
    event();
  } catch (const std::exception& e) {
    Scheduler::ReportUnhandledException(e);
  } catch (...) {
    Scheduler::ReportUnhandledException(RuntimeException("an exception of unknown type"));
  }
}

void RunLoopTurnHook() {
  const Application::LoopTurnHook hook = StoredLoopTurnHook();  // the hook may replace itself
  if (hook) RaiseEvent(hook);
}

}  // namespace

Application::Application() {
  if (currentApplication != nullptr) {
    throw UnsupportedOperationException("An application object exists already");
  }
  currentApplication = this;
}

Application::~Application() {
  if (currentApplication == this) {
    currentApplication = nullptr;
  }
}

Application* Application::Current() { return currentApplication; }

bool Application::Quitting() { return currentApplication != nullptr && currentApplication->QuitRequested(); }

int Application::Run() {
  if (running_) {
    throw UnsupportedOperationException("Application::Run is running already");
  }
  if (Scheduler::CurrentThread() != nullptr) {
    throw ThreadException("Application::Run must be called on the main context");
  }
  running_ = true;
  // SIGTERM ends the program the way the Quit command does while the loop runs, and as before
  // once it has returned.
  struct WatchQuitRequests {
    WatchQuitRequests() {
      try {
        QuitRequests::Start();
      } catch (const std::exception& e) {
        // The program still runs; SIGTERM then ends it without its Close event.
        std::fprintf(stderr, "%s\n", e.what());
      }
    }
    ~WatchQuitRequests() { QuitRequests::Stop(); }
  } watchQuitRequests;
  RaiseEvent([this] { Open(); });
  // The longest the loop sleeps in one go while nothing is ready; the wait ends earlier when a
  // timer or a sleeping thread comes due, and the event pump returns as soon as it has an event.
  constexpr int kIdleWaitMs = 100;
  while (!quitRequested_ && !Scheduler::IsIdle()) {
    Scheduler::DoEvents(kIdleWaitMs);
    RunLoopTurnHook();
  }
  RaiseEvent([this] { Close(); });
  RunLoopTurnHook();
  Scheduler::KillAllThreads();
  running_ = false;
  return exitCode_;
}

void Application::Quit(int exitCode) {
  if (quitHookRunning_) {
    // A failure reported while the windows close for a quit must not turn into success.
    if (exitCode_ == 0) {
      exitCode_ = exitCode;
    }
    return;
  }
  const QuitHook hook = StoredQuitHook();  // the hook may replace itself
  if (!hook) {
    quitRequested_ = true;
    exitCode_ = exitCode;
    return;
  }
  // Put back as they were when the quit is refused, or when the hook fails.
  struct Attempt {
    Application& application;
    bool wasRequested;
    int previousCode;
    bool accepted = false;
    ~Attempt() {
      application.quitHookRunning_ = false;
      if (!accepted) {
        application.quitRequested_ = wasRequested;
        application.exitCode_ = previousCode;
      }
    }
  } attempt{*this, quitRequested_, exitCode_};
  quitRequested_ = true;
  exitCode_ = exitCode;
  quitHookRunning_ = true;
  attempt.accepted = hook();
}

void Application::DoEvents(int waitMs) { Scheduler::DoEvents(waitMs); }

void Application::YieldToNextThread() { Scheduler::YieldToNextThread(); }

void Application::SetArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    arguments.emplace_back(argv[i]);
  }
  SetArguments(std::move(arguments));
}

void Application::SetArguments(std::vector<std::string> arguments) {
  StoredArguments() = std::move(arguments);
}

const std::vector<std::string>& Application::Arguments() { return StoredArguments(); }

std::string Application::CommandLine() {
  const std::vector<std::string>& arguments = StoredArguments();
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) {
      line += ' ';
    }
    line += arguments[i];
  }
  return line;
}

std::string Application::ExecutableFile() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) {
    throw IOException("The path of the running program cannot be read: " + error.message());
  }
  return path.string();
}

void Application::SetQuitHook(QuitHook hook) { StoredQuitHook() = std::move(hook); }

void Application::SetLoopTurnHook(LoopTurnHook hook) { StoredLoopTurnHook() = std::move(hook); }

bool Application::UnhandledException(const std::exception&) { return false; }

}  // namespace qrv
