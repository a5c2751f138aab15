#pragma once

#include <functional>
#include <memory>

#include "platform/runtime/Object.h"

namespace qrv {

namespace detail {
struct ThreadCore;
}  // namespace detail

// What a thread is doing, with the framework's numbering. Running covers both the thread whose
// code runs now and a thread that waits for its next turn. Waiting is never produced: there are
// no semaphores to wait on.
enum class ThreadState : int {
  Running = 0,
  Waiting = 1,
  Suspended = 2,
  Sleeping = 3,
  NotRunning = 4,
};

// A cooperative thread: a fiber on the OS thread that runs the event loop (see Scheduler for the
// turns). Give it a body either by subclassing and overriding Event_Run, or by handing a
// callable to the constructor. A Thread must be held by std::shared_ptr; while it runs the
// runtime holds a reference of its own, so a started thread may be dropped by its creator and
// still runs to its end.
//
// Naming: the caller starts a thread with Run() (Start() is the same call); the body the thread
// runs is the virtual Event_Run(). A thread runs only after its creator yields. It may be run
// again after it has ended; running it while it is alive raises ThreadException.
//
// Kill is delivered at the thread's yield point by unwinding its stack with an internal
// exception that is not a std::exception (so handlers of RuntimeException or std::exception do
// not stop it), and every destructor on the thread's stack runs. A thread that swallows it
// (catch (...)) gets it again at its next yield, unless an exception is already unwinding.
//
// A suspended thread that nobody but the runtime refers to any more can never be resumed; the
// next DoEvents kills it and releases it. (A body that holds a reference to its own Thread keeps
// itself alive, as any reference cycle does.)
class Thread : public Object {
public:
  Thread();
  explicit Thread(std::function<void()> body);
  ~Thread() override;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread. ThreadException when it is alive already or not held by a shared_ptr.
  void Run();
  void Start() { Run(); }

  // 5 by default. Kept and reported only: every ready thread gets one turn per round whatever
  // its priority, which keeps the order of turns predictable.
  int Priority() const { return priority_; }
  void SetPriority(int priority) { priority_ = priority; }

  ThreadState State() const;

  // A number unique among the threads of this run, from 1; fit for a dictionary key.
  int ThreadID() const { return id_; }

  // Suspending the current thread parks it at once until Resume; suspending another thread
  // keeps it from its turns. No effect on a thread that is not alive.
  void Suspend();
  // Ends a suspension and wakes a sleeping thread early; the thread runs at its next turn.
  void Resume();
  // Sleeping the current thread parks it for ms milliseconds of the monotonic clock; on another
  // live thread it keeps that thread from its turns for that long. ms <= 0 is a plain yield.
  void Sleep(int ms);
  // Ends the thread: the current thread unwinds at once; a thread that waits at a yield point is
  // resumed now to unwind, so its destructors have run when Kill returns; a thread that is
  // further up the nesting of resumes unwinds as soon as control comes back to it. A thread that
  // was never started or has ended is left alone; a started thread that never ran just ends.
  void Kill();

  bool IsCurrent() const;
  // The thread whose code runs now; nullptr on the main context.
  static Thread* Current();

protected:
  // The thread's body. The default runs the callable given to the constructor, if any.
  virtual void Event_Run();

private:
  friend class Scheduler;

  std::function<void()> body_;
  int id_;
  int priority_ = 5;
  std::shared_ptr<detail::ThreadCore> core_;
};

using ThreadPtr = std::shared_ptr<Thread>;

}  // namespace qrv
