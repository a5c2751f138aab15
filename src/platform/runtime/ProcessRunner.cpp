/*
 * Runs a child process to its end and collects its output through a pipe. Run hands the call to
 * the test runner if one is set, otherwise to Spawn, which starts the child, reads until the pipe
 * ends, and then reaps it for its exit code.
 */
#include "platform/runtime/ProcessRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime/ChildProcess.h"

namespace qrv {

namespace {

ProcessRunner::Runner& TestRunner() {
  static ProcessRunner::Runner runner;
  return runner;
}

// Closes a descriptor on every path out of Spawn.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_;
};

ProcessRunner::Result Spawn(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessRunner::Result result;
  int fds[2];
  // Close-on-exec keeps programs started elsewhere from inheriting the write end and holding off
  // the end of the output.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.output = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  Descriptor readEnd(fds[0]);
  Descriptor writeEnd(fds[1]);

  ChildProcess::Options options;
  options.output = writeEnd.Get();
  pid_t child = 0;
  const int error = ChildProcess::Start(program, arguments, options, child);
  // The parent's own copy must go before the loop below, or read would never report the end.
  writeEnd.Reset();
  if (error != 0) {
    result.output = "cannot start " + program + ": " + std::strerror(error);
    return result;
  }
  result.started = true;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(readEnd.Get(), buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  // Waiting comes after reading: a child that fills the pipe blocks until someone empties it, so
  // waiting first could hang both.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

ProcessRunner::Result ProcessRunner::Run(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  if (const Runner& runner = TestRunner()) return runner(program, arguments);
  return Spawn(program, arguments);
}

void ProcessRunner::SetRunnerForTesting(Runner runner) { TestRunner() = std::move(runner); }

}  // namespace qrv
