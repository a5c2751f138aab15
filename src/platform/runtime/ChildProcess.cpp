/*
 * Turns the options into one posix_spawn call: file actions for the descriptors, attributes for
 * signals and session, then a null-terminated argv. Start keeps nothing between calls and destroys
 * both spawn objects whether or not the spawn succeeded.
 */
#include "platform/runtime/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace qrv {

int ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const Options& options, pid_t& child) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The child runs file actions in the order added, so output is copied onto 1 and 2 before
  // closefrom shuts 3 and up, an output of 5 included.
  if (options.output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, options.output, STDERR_FILENO);
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  if (options.closeOtherFiles) posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t noSignals;
  sigemptyset(&noSignals);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  // An ignored signal stays ignored across exec, so defaults are set explicitly.
  sigset_t allSignals;
  sigfillset(&allSignals);
  posix_spawnattr_setsigdefault(&attributes, &allSignals);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<std::string> argvText;
  argvText.reserve(arguments.size() + 1);
  argvText.push_back(program);
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  // These pointers lead into argvText's strings, which must stay unchanged until the spawn
  // returns.
  std::vector<char*> argv;
  argv.reserve(argvText.size() + 1);
  for (std::string& text : argvText) argv.push_back(text.data());
  argv.push_back(nullptr);

  const int error = options.searchPath
                        ? ::posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ)
                        : ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

}  // namespace qrv
