/*
 * Rations the window's upkeep during long work: each Tick runs the hook and the stop check, while
 * status, bar and events wait until the interval has passed. The first interval counts from
 * construction, so work that ends sooner shows no bar.
 */
#include "ui/window/WorkPump.h"

#include <utility>

#include "platform/runtime/Application.h"
#include "platform/text/Variant.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

WorkPump::TickHook& Hook() {
  static WorkPump::TickHook hook;
  return hook;
}

}  // namespace

void WorkPump::SetTickHookForTesting(TickHook hook) { Hook() = std::move(hook); }

WorkPump::WorkPump(Main& window) : window_(window), next_(std::chrono::steady_clock::now() + kInterval) {}

bool WorkPump::Tick(long long done, long long total, std::string_view status) {
  if (const TickHook& hook = Hook()) hook(done, total);
  const auto now = std::chrono::steady_clock::now();
  if (now >= next_) {
    // Counted from now, not from the missed due time, so a slow item is followed by one update
    // instead of a burst.
    next_ = now + kInterval;
    if (!status.empty()) window_.UI_BarStatus(Variant(std::string(status)));
    // Nothing done yet shows no bar: a status of 0 would take the bar away.
    if (total > 0 && done > 0) {
      if (!barShown_) {
        barShown_ = true;
        window_.UI_ProgressBarShow(true);
      }
      window_.UI_BarStatus(Variant(100.0 * static_cast<double>(done) / static_cast<double>(total)));
    }
    Application::DoEvents(-1);
  }
  // Asked after the events have run, so an Esc handled in this Tick already stops the work.
  return !Stopped();
}

bool WorkPump::Stopped() const { return window_.isEscPressed() || Application::Quitting(); }

}  // namespace qrv
