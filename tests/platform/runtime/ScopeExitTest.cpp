#include "platform/runtime/ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qrv {
namespace {

// The action runs once on every way out of the scope, and not at all once released.
TEST(ScopeExitTest, RunsOnceOnEveryWayOutUnlessReleased) {
  std::string steps;
  {
    ScopeExit undo([&] { steps += "end;"; });
  }
  auto returnsEarly = [&](bool early) {
    ScopeExit undo([&] { steps += "return;"; });
    if (early) return;
    steps += "body;";
  };
  returnsEarly(true);
  try {
    ScopeExit undo([&] { steps += "unwound;"; });
    throw std::runtime_error("broke off");
  } catch (const std::runtime_error&) {
    steps += "caught;";
  }
  {
    ScopeExit undo([&] { steps += "released;"; });
    undo.Release();
  }
  EXPECT_EQ(steps, "end;return;unwound;caught;");
}

// The action sees the state as it is when the scope is left, after what the block did last: a
// flag the block still reads while it handles a failure is put back only afterwards.
TEST(ScopeExitTest, RunsAfterTheBlocksOwnHandling) {
  bool running = false;
  bool seenWhileHandling = false;
  {
    running = true;
    ScopeExit stop([&] { running = false; });
    try {
      throw std::runtime_error("inside");
    } catch (const std::runtime_error&) {
      seenWhileHandling = running;
    }
  }
  EXPECT_TRUE(seenWhileHandling);
  EXPECT_FALSE(running);
}

}  // namespace
}  // namespace qrv
