#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/GuiEnvironment.h"
#include "fixtures/PixelRgb.h"
#include "platform/gui/Color.h"
#include "platform/gui/Picture.h"

namespace qrv::test {

// Every window test: the toolkit running offscreen under the runtime's loop, exceptions that
// reach the unhandled route recorded, the dialog and pop-up hooks cleared afterwards.
class GuiTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Handles events until the condition holds or timeoutMs passes; answers the condition.
  static bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kEventWaitMs);
  // Handles what is pending now (several rounds, so that posted work settles).
  static void Settle();

  std::vector<std::string> unhandled_;
};

}  // namespace qrv::test
