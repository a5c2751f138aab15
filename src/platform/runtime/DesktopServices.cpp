#include "platform/runtime/DesktopServices.h"

#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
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

// How often a handler is looked at while its failure would still be told of, and after that.
constexpr int kWatchPeriodMs = 50;
constexpr int kReapPeriodMs = 1000;

// Every handler we start is looked at by a timer of its own until it has ended, and reaped then:
// one that hands its target on and ends at once (the usual way) would otherwise stay a zombie for
// as long as we run. While the watch lasts, whoever asked is told of a failure; a handler still
// running when it ends has handed the target on, and is then looked at less often and reaped
// whenever it ends. Watches that are over are swept at the next one, never from inside their own timer's
// action.
struct Watch {
  pid_t child = 0;
  std::string target;
  DesktopServices::Failed failed;
  double endsAt = 0;  // microseconds of the runtime's clock
  std::shared_ptr<Timer> timer;
  bool handedOn = false;  // still running when the watch ended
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
  if (ended < 0 && errno == EINTR) return;
  if (ended == 0) {
    // Still running once the watch is over: it has handed the target on, and counts as having
    // shown it.
    if (!watch->handedOn && Scheduler::Microseconds() >= watch->endsAt) {
      watch->handedOn = true;
      watch->failed = nullptr;
      watch->timer->SetPeriod(kReapPeriodMs);
    }
    return;
  }
  watch->over = true;
  watch->timer->SetMode(TimerMode::Off);
  const std::string why = ended > 0 ? FailureOf(status) : std::string();
  // Told last: the one told may pump events, and with them this watch's timer.
  if (!why.empty() && watch->failed) std::exchange(watch->failed, nullptr)(watch->target, why);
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
  WatchHandler(child, target, failed);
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
