#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace qrv {

class Thread;
class Timer;
enum class ThreadState : int;

namespace detail {
// The runtime's private record of one thread (its fiber, its place in the turn order); defined
// in Scheduler.cpp so that no header above the platform layer sees the fiber library.
struct ThreadCore;
}  // namespace detail

// The one event loop of the program and the turns of its cooperative threads.
//
// Everything runs on one OS thread. Code runs either on the main context (the stack main() runs
// on: event handlers, timer actions) or inside a Thread, which is a fiber on that same OS thread.
// A thread runs until it yields (YieldToNextThread, DoEvents, Thread::Sleep, suspending itself)
// or ends; nothing is ever pre-empted, so no program state needs a lock.
//
// Resuming is nested: whoever resumes a thread (the main context or another thread) gets control
// back when that thread yields. A thread is "active" from the moment it is resumed until it
// yields back; an active thread that resumed another one (from its own DoEvents) sits further up
// that nesting and is never resumed again until control has come back to it.
//
// A thread is ready when it has been started, has not ended, is not active, and is either dying
// (killed) or neither suspended nor sleeping (its wake time has come on the monotonic clock).
//
// A round gives every thread that was started before the round began one turn, in the order in
// which they were started, if it is still ready when its turn comes. Threads started during a
// round first run in the next one. Priority does not change the turns (see Thread).
//
// DoEvents(waitMs), from any context, does exactly this:
//   1. Inside a thread: a kill of that thread is delivered here (see Thread::Kill).
//   2. A suspended thread that nobody but the runtime refers to any more can never be resumed;
//      it is killed, so its stack unwinds and the object is released.
//   3. The wait is chosen: 0 when a thread is ready or (on the main context) a timer is due,
//      otherwise waitMs capped at the time until the next timer or sleeping thread is due; a
//      negative waitMs never waits (it handles what is pending and returns at once). While a
//      test clock is installed nothing ever waits for real time.
//   4. The installed event pump is called once with that wait; without a pump the runtime
//      sleeps for the wait instead.
//   5. On the main context only: every timer whose time has come fires (see Timer).
//   6. One round of the threads.
// Inside a thread, each time control comes back to it (after the pump, after each thread it
// resumed) a kill is delivered and a suspension or sleep that was asked of it meanwhile takes
// effect at once: it hands control back to its own resumer until it is ready again.
// DoEvents is re-entrant: event handlers and timer actions may call it, and so may threads.
//
// YieldToNextThread(): inside a thread, control goes back to whoever resumed it, which goes on
// with its own round; on the main context it runs one round (no pump, no timers).
//
// Exceptions that escape a thread body, a timer action or the event pump go to
// ReportUnhandledException, and the loop goes on.
class Scheduler {
public:
  static void DoEvents(int waitMs = -1);
  static void YieldToNextThread();

  // The runtime's monotonic clock, in microseconds from an arbitrary start. Timers and sleeping
  // threads run on it.
  static double Microseconds();

  // Replaces the monotonic clock (microseconds) for tests; an empty function restores the real
  // clock. While a test clock is installed, no wait ever sleeps for real.
  using Clock = std::function<double()>;
  static void SetMonotonicClockForTesting(Clock clock);

  // The hook that handles the pending window-system events once. When waitMs > 0 and nothing is
  // pending it may block up to waitMs for an event to arrive; it must return soon after it has
  // handled one. An empty function removes the pump.
  using EventPump = std::function<void(int waitMs)>;
  static void SetEventPump(EventPump pump);
  static bool HasEventPump();
  // The pump installed now (empty when there is none), for a caller that wraps it in its own.
  static EventPump CurrentEventPump();

  // Routes an exception that nobody caught: to the hook when one is set, otherwise to the
  // current Application's UnhandledException. When neither handles it (no handler, it answers
  // false, or it fails itself) the exception is written to standard error and a running
  // application is asked to quit with exit code 1, as an unhandled failure ends the program.
  using UnhandledExceptionHook = std::function<bool(const std::exception&)>;
  static void SetUnhandledExceptionHook(UnhandledExceptionHook hook);
  static void ReportUnhandledException(const std::exception& exception);

  // True when nothing could ever run again: no event pump, no timer switched on, and no thread
  // that is ready, sleeping or dying (a suspended thread can only be resumed by running code).
  static bool IsIdle();

  // The thread whose code is running now; nullptr on the main context.
  static Thread* CurrentThread();

  // One turn of a wait for work that threads do, by one rule for every such wait: inside a thread
  // control goes back to whoever resumed it; on the main context the threads get a round, and the
  // window's events (and the timers) are handled only when kEventsInterval has passed since they
  // last were here, or when no thread is ready to run (the wait is then for an event, up to
  // waitMs). A thread that yields after every item so no longer makes the window redraw for
  // every item. The first turn after a thread is started always hands the window its events.
  static constexpr double kEventsIntervalMicroseconds = 50000;
  static void WaitTurn(int waitMs = 5);

  // Kills every thread that is still alive (their stacks unwind). Main context only.
  static void KillAllThreads();

  // Back to a fresh runtime for the next test: every thread killed, no pump, no hook, the real
  // clock. Timers belong to their owners and are left alone. Main context only.
  static void ResetForTesting();

  // The loop's own helpers; complete only inside Scheduler.cpp.
  struct Internals;

private:
  friend class Thread;
  friend class Timer;
  friend class Application;

  // Used by Thread.
  static std::shared_ptr<detail::ThreadCore> NewThreadCore(Thread& thread);
  static void Start(Thread& thread);
  static void Kill(Thread& thread);
  static void Suspend(Thread& thread);
  static void Resume(Thread& thread);
  static void Sleep(Thread& thread, int ms);
  static ThreadState StateOf(const Thread& thread);
  static bool IsCurrent(const Thread& thread);

  static void RunThreadBody(Thread& thread);

  // Used by Timer.
  static std::uint64_t RegisterTimer(Timer& timer);
  static void UnregisterTimer(std::uint64_t id);

  // The timers, as the loop sees them.
  static void FireDueTimers();
  static bool AnyTimerOn();
  static double EarliestTimerDue();  // microseconds; infinity when no timer can fire
};

// The monotonic clock in microseconds, as a plain function.
inline double Microseconds() { return Scheduler::Microseconds(); }

}  // namespace qrv
