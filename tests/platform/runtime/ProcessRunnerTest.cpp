/*
 * Checks that ProcessRunner passes arguments on unchanged, reports exit code and output, and tells
 * a program that never started from one that ran, and that a replacement runner serves until an
 * empty one is set.
 */
#include "platform/runtime/ProcessRunner.h"

#include <gtest/gtest.h>

namespace qrv {
namespace {

TEST(ProcessRunnerTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
  // The "sh" after the script becomes $0, so "$@" holds the four arguments behind it. The empty
  // one still prints its bar, hence "--help||", and the line sent to stderr ends up in the output
  // too.
  const auto result = ProcessRunner::Run("/bin/sh", {"-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh",
                                                     "x; rm -rf ~", "$HOME", "--help", ""});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.output, "x; rm -rf ~|$HOME|--help||err\n");
}

TEST(ProcessRunnerTest, AMissingProgramIsNotStartedAndSaysWhy) {
  const auto result = ProcessRunner::Run("/nonexistent/tool", {"--backup"});
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.output.find("/nonexistent/tool"), std::string::npos);
  // A bare name is not looked up on PATH: only the path given runs.
  EXPECT_FALSE(ProcessRunner::Run("sh", {"-c", "true"}).started);
}

TEST(ProcessRunnerTest, ATestRunnerReplacesTheRunningAndIsRemovedAgain) {
  std::vector<std::string> seen;
  ProcessRunner::SetRunnerForTesting([&](const std::string& program, const auto& arguments) {
    seen.push_back(program);
    seen.insert(seen.end(), arguments.begin(), arguments.end());
    return ProcessRunner::Result{true, 0, "recorded"};
  });
  EXPECT_EQ(ProcessRunner::Run("/bin/false", {"a"}).output, "recorded");
  ProcessRunner::SetRunnerForTesting({});
  EXPECT_EQ(seen, (std::vector<std::string>{"/bin/false", "a"}));
  // The recorded runner answered 0, so the 1 shows that the real program ran.
  EXPECT_EQ(ProcessRunner::Run("/bin/false", {}).exitCode, 1);
}

}  // namespace
}  // namespace qrv
