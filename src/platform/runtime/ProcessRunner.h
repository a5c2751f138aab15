#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qrv {

// Runs a program and waits for it: started directly by its path with an argument vector, never
// through a shell, so no argument can be read as a command. Standard input is empty; standard
// output and standard error are collected together. The caller's thread waits (no events are
// handled meanwhile).
class ProcessRunner {
public:
  struct Result {
    bool started = false;  // false: the program could not be started (missing, not executable)
    int exitCode = -1;     // the program's exit status; -1 when it did not exit normally
    std::string output;    // what it wrote; when it could not start, why
  };

  // program is a path; arguments do not include the program itself.
  static Result Run(const std::string& program, const std::vector<std::string>& arguments);

  // Replaces the running of programs with a recorder for tests; an empty function restores it.
  using Runner = std::function<Result(const std::string& program, const std::vector<std::string>& arguments)>;
  static void SetRunnerForTesting(Runner runner);
};

}  // namespace qrv
