/*
 * Holds a timer's settings and due time, registered with Scheduler from construction to
 * destruction; IsDue compares that time with the clock reading it is given.
 */
#include "platform/runtime/Timer.h"

#include <algorithm>
#include <utility>

#include "platform/runtime/Scheduler.h"

namespace qrv {

Timer::Timer() : registration_(Scheduler::RegisterTimer(*this)) {}

Timer::Timer(std::function<void()> action) : Timer() { action_ = std::move(action); }

Timer::~Timer() { Scheduler::UnregisterTimer(registration_); }

void Timer::SetMode(TimerMode mode) {
  mode_ = mode;
  Restart();
}

void Timer::SetPeriod(int ms) {
  period_ = std::max(ms, 0);
  // While off, dueAt_ can stay stale: SetMode computes it afresh.
  if (mode_ != TimerMode::Off) {
    Restart();
  }
}

void Timer::Reset() { Restart(); }

void Timer::SetAction(std::function<void()> action) { action_ = std::move(action); }

void Timer::Action() {
  if (action_) {
    action_();
  }
}

// Computed in double: 3,000,000 ms gives 3e9 microseconds, more than a 32-bit int holds.
void Timer::Restart() { dueAt_ = Scheduler::Microseconds() + static_cast<double>(period_) * 1000.0; }

bool Timer::IsDue(double nowMicroseconds) const {
  return mode_ != TimerMode::Off && !firing_ && nowMicroseconds >= dueAt_;
}

}  // namespace qrv
