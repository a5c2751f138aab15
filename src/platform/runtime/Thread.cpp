/*
 * Keeps a thread's number and callable, and hands each start, stop, wait and state query to
 * Scheduler, passing the object itself.
 */
#include "platform/runtime/Thread.h"

#include <utility>

#include "platform/runtime/Scheduler.h"

namespace qrv {

namespace {

int NextThreadID() {
  // Incremented before it is returned, so numbering starts at 1; the plain int relies on threads
  // being created on one OS thread.
  static int next = 0;
  return ++next;
}

}  // namespace

Thread::Thread() : id_(NextThreadID()), core_(Scheduler::NewThreadCore(*this)) {}

Thread::Thread(std::function<void()> body) : Thread() { body_ = std::move(body); }

Thread::~Thread() = default;

void Thread::Run() { Scheduler::Start(*this); }

ThreadState Thread::State() const { return Scheduler::StateOf(*this); }

void Thread::Suspend() { Scheduler::Suspend(*this); }

void Thread::Resume() { Scheduler::Resume(*this); }

void Thread::Sleep(int ms) { Scheduler::Sleep(*this, ms); }

void Thread::Kill() { Scheduler::Kill(*this); }

bool Thread::IsCurrent() const { return Scheduler::IsCurrent(*this); }

Thread* Thread::Current() { return Scheduler::CurrentThread(); }

void Thread::Event_Run() {
  if (body_) {
    body_();
  }
}

}  // namespace qrv
