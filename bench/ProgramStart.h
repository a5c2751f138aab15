// One start of the program of this build, timed from outside until its device list is shown: for
// the benchmarks that measure the start-up as a user meets it (a fresh process, a first start).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qrv::bench {

class ProgramStart {
public:
  struct Result {
    double seconds = -1;  // negative: it ended, or took longer than the patience, before the list
    double peakMiB = 0;   // the process's peak resident size when it was stopped
  };

  // The bundle of the same build: ../Quorvane/Contents/MacOS/quorvane beside the benchmark's folder.
  static std::filesystem::path Program() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "Quorvane" /
           "Contents" / "MacOS" / "quorvane";
  }

  // Starts the program offscreen with `home` as its home, made empty first so that each start is
  // a first one (no preferences, caches or temporary files of an earlier start), and `dataHome` as
  // its data folder (the backup root under it is only read). Its standard error is read until the
  // log says the list is shown; then it is stopped and reaped.
  static Result ToDeviceList(const std::filesystem::path& home, const std::filesystem::path& dataHome,
                             double patienceSeconds = 120) {
    namespace fs = std::filesystem;
    fs::remove_all(home);
    for (const char* sub : {"config", "cache", "tmp", "Documents"}) fs::create_directories(home / sub);
    Result result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    std::vector<std::string> env = {
        "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_DATA_HOME=" + dataHome.string(),
        "XDG_DOCUMENTS_DIR=" + (home / "Documents").string(), "TMPDIR=" + (home / "tmp").string(),
        "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
        // A sanitized build's leak report at the kill is not the start's.
        "ASAN_OPTIONS=detect_leaks=0", "PATH=/usr/bin:/bin"};
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::string path = Program().string();
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      return result;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned == 0) {
      // The list line may arrive split over reads; only the tail that could hold its start is kept.
      std::string seen;
      char buffer[4096];
      while (elapsed() < patienceSeconds) {
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (::poll(&fd, 1, 200) <= 0) continue;
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(got));
        if (seen.find(kListShownLine) != std::string::npos) {
          result.seconds = elapsed();
          break;
        }
        const std::size_t keep = sizeof kListShownLine;
        if (seen.size() > keep) seen.erase(0, seen.size() - keep);
      }
      ::kill(pid, SIGKILL);
      int status = 0;
      rusage usage{};
      ::wait4(pid, &status, 0, &usage);
      result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
    ::close(pipeFds[0]);
    return result;
  }

private:
  // The last line the program logs before it shows the device list.
  static constexpr char kListShownLine[] = "Main.screenShow -";
};

}  // namespace qrv::bench
