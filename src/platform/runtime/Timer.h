#pragma once

#include <cstdint>
#include <functional>

#include "platform/runtime/Object.h"

namespace qrv {

enum class TimerMode : int {
  Off = 0,       // never fires
  Single = 1,    // fires once, then turns itself off
  Multiple = 2,  // fires every Period milliseconds
};

// A timer of the event loop. It fires only from DoEvents on the main context (never inside a
// thread), once its Period has passed on the runtime's monotonic clock since it was last
// started: setting Mode, setting Period while it is on, Reset, and each firing of a Multiple
// timer start the period again. A Single timer turns itself Off before its action runs. A timer
// fires at most once per DoEvents and never while its own action is still running (an action
// may call DoEvents). An exception escaping the action goes to the unhandled-exception handler;
// a Multiple timer stays on. A timer that has been destroyed never fires, also when that happens
// inside its own action.
class Timer : public Object {
public:
  Timer();
  explicit Timer(std::function<void()> action);
  ~Timer() override;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  TimerMode Mode() const { return mode_; }
  void SetMode(TimerMode mode);

  // Milliseconds; 1000 by default. Negative values count as 0 (fires at every DoEvents).
  int Period() const { return period_; }
  void SetPeriod(int ms);

  // Starts the period again without changing the mode.
  void Reset();

  // Replaces the callable that the default Action runs.
  void SetAction(std::function<void()> action);

protected:
  // What the timer does when it fires. The default runs the callable, if any.
  virtual void Action();

private:
  friend class Scheduler;

  void Restart();
  bool IsDue(double nowMicroseconds) const;

  std::function<void()> action_;
  TimerMode mode_ = TimerMode::Off;
  int period_ = 1000;
  double dueAt_ = 0;  // microseconds of the monotonic clock
  bool firing_ = false;
  std::uint64_t registration_ = 0;
};

using TimerPtr = std::shared_ptr<Timer>;

}  // namespace qrv
