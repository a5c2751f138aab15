#include "platform/runtime/DesktopServices.h"

#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/runtime/ChildProcess.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/Timer.h"

namespace qrv {

namespace {

constexpr const char* kHandler = "xdg-open";

DesktopServices::Opener& TestOpener() {
  static DesktopServices::Opener opener;
  return opener;
}

// Handlers we started and have not reaped yet. They are collected without waiting, the next
// time a handler is started, so none stays a zombie for long.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}

void ReapFinishedChildren() {
  auto& children = Children();
  children.erase(std::remove_if(children.begin(), children.end(),
                                [](pid_t child) {
                                  int status = 0;
                                  return ::waitpid(child, &status, WNOHANG) != 0;
                                }),
                 children.end());
}

// How often a watched handler is looked at while it runs.
constexpr int kWatchPeriodMs = 50;

// Handlers whose failure someone is to be told of, each looked at by a timer of its own until it
// ends or its watch runs out. Watches that are over are swept at the next one, never from inside
// their own timer's action.
struct Watch {
  pid_t child = 0;
  std::string target;
  DesktopServices::Failed failed;
  double endsAt = 0;  // microseconds of the runtime's clock
  std::shared_ptr<Timer> timer;
  bool over = false;
};

std::vector<std::shared_ptr<Watch>>& Watches() {
  static std::vector<std::shared_ptr<Watch>> watches;
  return watches;
}

// Why a handler that ended failed; "" when it ended well.
std::string FailureOf(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    return code == 0 ? std::string() : std::string(kHandler) + " ended with status " + std::to_string(code);
  }
  if (WIFSIGNALED(status))
    return std::string(kHandler) + " was ended by signal " + std::to_string(WTERMSIG(status));
  return std::string(kHandler) + " ended abnormally";
}

void LookAt(const std::shared_ptr<Watch>& watch) {
  if (watch->over) return;
  int status = 0;
  const pid_t ended = ::waitpid(watch->child, &status, WNOHANG);
  if (ended == 0 && Scheduler::Microseconds() < watch->endsAt) return;
  watch->over = true;
  watch->timer->SetMode(TimerMode::Off);
  // Still running: it has handed the target on, and is reaped with the unwatched ones later.
  if (ended == 0) {
    Children().push_back(watch->child);
    return;
  }
  const std::string why = ended > 0 ? FailureOf(status) : std::string();
  // Told last: the one told may pump events, and with them this watch's timer.
  if (!why.empty()) std::exchange(watch->failed, nullptr)(watch->target, why);
}

void WatchHandler(pid_t child, const std::string& target, DesktopServices::Failed failed) {
  auto& watches = Watches();
  watches.erase(std::remove_if(watches.begin(), watches.end(), [](const auto& watch) { return watch->over; }),
                watches.end());
  auto watch = std::make_shared<Watch>();
  watch->child = child;
  watch->target = target;
  watch->failed = std::move(failed);
  watch->endsAt = Scheduler::Microseconds() + DesktopServices::kWatchSeconds * 1e6;
  watch->timer = std::make_shared<Timer>([weak = std::weak_ptr<Watch>(watch)] {
    if (const std::shared_ptr<Watch> watched = weak.lock()) LookAt(watched);
  });
  watch->timer->SetPeriod(kWatchPeriodMs);
  watch->timer->SetMode(TimerMode::Multiple);
  watches.push_back(std::move(watch));
}

bool SpawnHandler(const std::string& target, const DesktopServices::Failed& failed) {
  ReapFinishedChildren();
  ChildProcess::Options options;
  options.searchPath = true;
  // A session of its own, so it outlives us and our terminal's signals do not reach it.
  options.newSession = true;
  // Our open files (databases, backups) are none of the handler's business.
  options.closeOtherFiles = true;
  pid_t child = 0;
  const int error = ChildProcess::Start(kHandler, {target}, options, child);
  if (error != 0) {
    std::cerr << "Cannot start " << kHandler << ": " << std::strerror(error) << '\n';
    if (failed) failed(target, std::string(kHandler) + " could not be started: " + std::strerror(error));
    return false;
  }
  // A watched handler is reaped by its watch, which needs its status.
  if (failed) {
    WatchHandler(child, target, failed);
  } else {
    Children().push_back(child);
  }
  return true;
}

bool Hand(DesktopServices::Request request, const std::string& target,
          const DesktopServices::Failed& failed = {}) {
  if (const DesktopServices::Opener opener = TestOpener()) {
    opener({request, target});
    return true;
  }
  return SpawnHandler(target, failed);
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

}  // namespace

bool DesktopServices::ShowURL(const std::string& url, Failed failed) {
  if (url.empty() || url.front() == '-') {
    return false;
  }
  return Hand(Request::ShowURL, url, failed);
}

bool DesktopServices::OpenWithDefaultHandler(const std::string& path, Failed failed) {
  if (path.empty()) {
    return false;
  }
  return Hand(Request::Open, AbsolutePath(path), failed);
}

bool DesktopServices::Reveal(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  std::filesystem::path folder = AbsolutePath(path);
  std::error_code error;
  if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
    folder = folder.parent_path();
  }
  return Hand(Request::Reveal, folder.string());
}

void DesktopServices::SetOpenerForTesting(Opener opener) { TestOpener() = std::move(opener); }

}  // namespace qrv
