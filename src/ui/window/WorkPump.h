#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/Scheduler.h"

namespace qrv {

class Main;

// Keeps the window alive during long work and tells the work when to stop. Tick is called once per
// item; at most every kInterval it shows the progress (the status text when one is given, then
// done of total as a percentage on the cover's bar when total is known) and hands the window its
// pending events once. It answers the
// one stop rule on every call: false once Esc was pressed on the cover or a quit was asked for.
// Work that gets false stops at once and shows nothing of what it had built.
class WorkPump {
public:
  // The window's one interval for handing its events to long work (Scheduler::WaitTurn's too).
  static constexpr std::chrono::milliseconds kInterval{
      static_cast<long long>(Scheduler::kEventsIntervalMicroseconds / 1000)};

  explicit WorkPump(Main& window);
  bool Tick(long long done, long long total, std::string_view status = {});
  // The stop rule alone, without pumping: Esc on the cover or a quit.
  bool Stopped() const;

  // Runs before each Tick's stop check, with the Tick's arguments: a test presses Esc at a chosen
  // item this way, whatever the machine's speed. Empty: none.
  using TickHook = std::function<void(long long done, long long total)>;
  static void SetTickHookForTesting(TickHook hook);

private:
  Main& window_;
  std::chrono::steady_clock::time_point next_;
  bool barShown_ = false;
};

}  // namespace qrv
