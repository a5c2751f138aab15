#include "GuiTestSupport.h"

#include <cstdlib>

#include "fixtures/GuiEnvironment.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/MenuItem.h"
#include "platform/gui/System.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"

namespace qrv::test {

namespace {

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment());

}  // namespace

void GuiTest::SetUp() {
  Scheduler::ResetForTesting();
  GuiApplication::Install();
  Scheduler::SetUnhandledExceptionHook([this](const std::exception& e) {
    unhandled_.push_back(e.what());
    return true;
  });
}

void GuiTest::TearDown() {
  DialogHooks::SetHookForTesting(nullptr);
  MenuItem::SetPopUpHookForTesting(nullptr);
  Window::SetModalHookForTesting(nullptr);
  System::SetBeepHookForTesting(nullptr);
  GuiApplication::SetEnableMenuItems(nullptr);
  Settle();
  Scheduler::ResetForTesting();
}

bool GuiTest::PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
  return PumpEventsUntil(condition, timeoutMs);
}

void GuiTest::Settle() { SettleEvents(); }

ViewerWindow::ViewerWindow(HTMLViewer::Engine engine) : window_(std::make_shared<Window>()) {
  window_->SetBounds(0, 0, 300, 200);
  viewer_ = window_->Add<HTMLViewer>("Viewer", nullptr, engine);
  viewer_->SetBounds(0, 0, 300, 200);
  window_->Show();
}

ViewerWindow::~ViewerWindow() {
  window_->Close();
  viewer_.reset();
  window_.reset();
}

}  // namespace qrv::test

// The web engine's own code (a system library, not built with the sanitizers) frees some of its
// objects through a base class of another size; AddressSanitizer reports that as a mismatch
// when a web page goes. It is not ours to mend, so this test program leaves that one check off.
// The system libraries have no frame pointers, so allocations are traced with the slow unwinder:
// the suppressions below can then see which library frame asked for the memory.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}
