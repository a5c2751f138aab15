#include "platform/runtime/QuitRequests.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

// Written by the signal handler, so a plain int of its own: the handler touches nothing else.
volatile int signalWriteEnd = -1;

struct Watch {
  int readEnd = -1;
  int writeEnd = -1;
  bool pending = false;
  struct sigaction previous {};
};

Watch& State() {
  static Watch watch;
  return watch;
}

// Only async-signal-safe calls: one write, errno kept for the code the signal interrupted.
extern "C" void OnTerminate(int) {
  const int saved = errno;
  const int fd = signalWriteEnd;
  if (fd >= 0) {
    const char byte = 'T';
    // A full pipe already holds a request; the lost byte changes nothing.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

void QuitRequests::Start() {
  Watch& w = State();
  if (w.readEnd >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw IOException(std::string("The pipe for quit requests cannot be made: ") + std::strerror(errno));
  }
  w.readEnd = fds[0];
  w.writeEnd = fds[1];
  signalWriteEnd = w.writeEnd;
  struct sigaction action {};
  action.sa_handler = &OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGTERM, &action, &w.previous) != 0) {
    const int error = errno;
    Stop();
    throw IOException(std::string("SIGTERM cannot be watched: ") + std::strerror(error));
  }
}

void QuitRequests::Stop() {
  Watch& w = State();
  if (w.readEnd < 0) return;
  sigaction(SIGTERM, &w.previous, nullptr);
  signalWriteEnd = -1;
  close(w.readEnd);
  close(w.writeEnd);
  w.readEnd = -1;
  w.writeEnd = -1;
  w.pending = false;
}

bool QuitRequests::Watching() { return State().readEnd >= 0; }

int QuitRequests::WakeDescriptor() { return State().readEnd; }

void QuitRequests::SessionEnding() { State().pending = true; }

void QuitRequests::Collect() {
  Watch& w = State();
  if (w.readEnd < 0) return;
  char buffer[64];
  while (read(w.readEnd, buffer, sizeof buffer) > 0) w.pending = true;
}

bool QuitRequests::DeliverPending() {
  Collect();
  Watch& w = State();
  if (!w.pending) return false;
  w.pending = false;
  Application* application = Application::Current();
  if (application == nullptr || application->QuitRequested()) return false;
  application->Quit(0);
  return true;
}

}  // namespace qrv
