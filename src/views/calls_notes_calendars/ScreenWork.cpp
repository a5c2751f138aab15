/*
 * Covers the main window and shows a progress bar while a screen is built, letting the window
 * handle its events between reports. Pump's constructor puts the bar up but Pump never takes it
 * down: Cover's destructor does that, so a Pump belongs inside the life of a Cover.
 */
#include "views/calls_notes_calendars/ScreenWork.h"

#include <exception>

#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/text/Variant.h"
#include "ui/window/Main.h"

namespace qrv::ScreenWork {

namespace {

constexpr auto kPumpInterval = std::chrono::milliseconds(50);

bool Quitting() {
  const Application* app = Application::Current();
  return app && app->QuitRequested();
}

}  // namespace

Cover::Cover(Main& window) : window_(window) { window_.UI_ScreenShow(Variant(true), false); }

Cover::~Cover() {
  // An exception leaving a destructor would end the program, so a failure here is only logged.
  try {
    window_.UI_ProgressBarShow(false);
    window_.UI_ScreenShow(Variant(false), false);
  } catch (const std::exception& e) {
    Logging::WriteFailure("ScreenWork: the working cover could not be taken away", e);
  }
}

Pump::Pump(Main& window) : window_(window), next_(std::chrono::steady_clock::now() + kPumpInterval) {
  window_.UI_ProgressBarShow(true);
}

bool Pump::operator()(std::size_t done, std::size_t total) {
  const auto now = std::chrono::steady_clock::now();
  // Between reports the answer is true without a look at the quit request, so a quit is noticed
  // only at the next report.
  if (now < next_) return true;
  next_ = now + kPumpInterval;
  window_.UI_BarStatus(
      Variant(total > 0 ? static_cast<double>(done) * 100.0 / static_cast<double>(total) : 0.0));
  Application::DoEvents(0);
  return !Quitting();
}

}  // namespace qrv::ScreenWork
