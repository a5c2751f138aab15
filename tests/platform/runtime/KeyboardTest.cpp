/*
 * Checks that Keyboard asks the installed provider anew at each call and reports no key down when
 * there is none; HeldKeys is a provider whose held keys a test changes between calls.
 */
#include "platform/runtime/Keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace qrv {
namespace {

struct HeldKeys : Keyboard::Provider {
  bool shift = false;
  bool option = false;
  std::set<int> down;
  bool ShiftDown() const override { return shift; }
  bool OptionDown() const override { return option; }
  bool KeyDown(int keyCode) const override { return down.count(keyCode) != 0; }
};

TEST(KeyboardTest, NoKeyIsDownWithoutAProvider) {
  Keyboard::SetProvider(nullptr);
  EXPECT_FALSE(Keyboard::ShiftKey());
  EXPECT_FALSE(Keyboard::OptionKey());
  EXPECT_FALSE(Keyboard::AsyncOptionKey());
  EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode));
}

TEST(KeyboardTest, TheProviderIsAskedAtTheMomentOfAsking) {
  auto keys = std::make_shared<HeldKeys>();
  Keyboard::SetProvider(keys);
  EXPECT_FALSE(Keyboard::ShiftKey());
  keys->shift = true;
  // 53 has to equal kEscapeKeyCode for the Escape check below to hold; 36 is not in the set, so
  // that key reads as up.
  keys->down.insert(53);
  EXPECT_TRUE(Keyboard::ShiftKey());
  EXPECT_TRUE(Keyboard::AsyncShiftKey());
  EXPECT_FALSE(Keyboard::OptionKey());
  EXPECT_TRUE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode));
  EXPECT_FALSE(Keyboard::AsyncKeyDown(36));
  keys->option = true;
  EXPECT_TRUE(Keyboard::AsyncOptionKey());
  // Removing the provider also keeps these held keys from reaching later tests.
  Keyboard::SetProvider(nullptr);
  EXPECT_FALSE(Keyboard::ShiftKey());
}

}  // namespace
}  // namespace qrv
