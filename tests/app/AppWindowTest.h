#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fixtures/WindowFixture.h"
#include "platform/gui/DialogHooks.h"
#include "platform/runtime/DesktopServices.h"

namespace qrv::test {

// A window test that records every question the window asks (answered with answer_, else the
// last button) and every address handed to the desktop, which opens nothing.
class AppWindowTest : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      asked_.push_back(r.prompt);
      if (r.buttons.empty()) return std::nullopt;
      return DialogAnswer::Choose(answer_.empty() ? r.buttons.back() : answer_);
    });
    DesktopServices::SetOpenerForTesting(
        [this](const DesktopServices::Call& c) { opened_.push_back(c.target); });
  }
  void TearDown() override {
    DesktopServices::SetOpenerForTesting(nullptr);
    WindowFixture::TearDown();
  }

  std::vector<std::string> asked_;
  std::vector<std::string> opened_;
  std::string answer_;
};

}  // namespace qrv::test
