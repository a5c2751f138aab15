#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qrv {

// Starts a program as a child process: directly, with an argument vector, never through a shell,
// so no argument can be read as a command. Its standard input is empty, its signal mask empty and
// every signal at its default action, whatever this process has set for itself. Nothing waits for
// it here: the caller reaps it.
class ChildProcess {
public:
  struct Options {
    bool searchPath = false;       // program is a name looked up on PATH, not a path
    bool newSession = false;       // a session of its own: it outlives us, our terminal's signals miss it
    bool closeOtherFiles = false;  // descriptors above standard error are closed in the child
    int output = -1;               // where its standard output and error go; -1 for ours
  };

  // arguments do not include the program itself. Returns 0 with the child's id in `child`, or the
  // error number that says why it could not be started.
  static int Start(const std::string& program, const std::vector<std::string>& arguments,
                   const Options& options, pid_t& child);
};

}  // namespace qrv
