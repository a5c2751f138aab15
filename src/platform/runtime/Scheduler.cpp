#include "platform/runtime/Scheduler.h"

#include <cxxabi.h>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/QuitRequests.h"
#include "platform/runtime/Thread.h"
#include "platform/runtime/Timer.h"

// Switching stacks behind AddressSanitizer's back makes it report errors that are not there
// (above all when an exception unwinds on a fiber's stack), so every switch is announced to it.
#if defined(__SANITIZE_ADDRESS__)
#define QRV_ANNOTATE_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRV_ANNOTATE_FIBERS 1
#endif
#endif

#if defined(QRV_ANNOTATE_FIBERS)
#include <pthread.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__ARM_EABI_UNWINDER__)
#error "The per-fiber exception state below assumes the Itanium C++ ABI's layout"
#endif

namespace qrv {

namespace detail {

// Thrown at a killed thread's yield point to unwind its stack. Deliberately not a
// std::exception, so that handlers of RuntimeException or std::exception let it pass.
struct ThreadKill {};

// The C++ runtime keeps the exceptions being handled (a stack threaded through the exception
// objects) and the count of exceptions in flight per OS thread. Fibers share the OS thread, so
// a fiber that yields inside a catch block would otherwise leave its exception on top of that
// stack for another fiber's catch block to pop. Each context keeps its own copy, swapped in and
// out at every switch.
struct EhState {
  void* caughtExceptions = nullptr;
  unsigned int uncaughtExceptions = 0;
};

struct ThreadCore {
  Thread* thread = nullptr;  // the owner, which holds this record

  bool started = false;  // Run was called and the thread has not ended since
  bool entered = false;  // its fiber exists (it has had its first turn)
  bool active = false;   // resumed and not yet yielded back
  bool suspended = false;
  bool killPending = false;  // killed; it unwinds at its next yield point
  double wakeAt = 0;         // sleeping until this time of the monotonic clock
  std::uint64_t startSerial = 0;

  boost::context::fiber fiber;        // the parked thread, while it waits for a turn
  boost::context::fiber resumer;      // where control goes when it yields, while it is active
  ThreadCore* resumerCore = nullptr;  // who resumed it; nullptr is the main context
  EhState eh;

  // The stacks, for AddressSanitizer.
  const void* stackBottom = nullptr;
  std::size_t stackSize = 0;
  const void* resumerBottom = nullptr;
  std::size_t resumerSize = 0;
  void* fakeStack = nullptr;

  ThreadCore() = default;
  ThreadCore(const ThreadCore&) = delete;
  ThreadCore& operator=(const ThreadCore&) = delete;
  ~ThreadCore();
};

}  // namespace detail

struct Scheduler::Internals {
  static boost::context::fiber FiberMain(detail::ThreadCore& core, boost::context::fiber&& caller);
  static int ChooseWait(int waitMs, bool onMain);
};

namespace {

using detail::EhState;
using detail::ThreadCore;
using detail::ThreadKill;

// Big enough for deep event handlers (painting, parsing) running inside a thread; the guard
// page below it turns an overflow into a fault instead of silent corruption.
constexpr std::size_t kStackSize = 1024 * 1024;

// How often KillAllThreads goes round before it gives up on threads that refuse to end.
constexpr int kKillPasses = 100;

struct Entry {
  std::shared_ptr<Thread> keep;  // the runtime's own reference while the thread is alive
  ThreadCore* core;
};

struct Runtime {
  std::vector<Entry> threads;  // alive, in the order they were started
  ThreadCore* current = nullptr;
  EhState mainEh;
  std::uint64_t startSerial = 0;

  std::map<std::uint64_t, Timer*> timers;  // by registration, which is creation order
  std::uint64_t nextTimer = 0;

  Scheduler::Clock testClock;
  Scheduler::EventPump pump;
  Scheduler::UnhandledExceptionHook hook;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<std::thread::id> owner;  // the OS thread that first ran the loop
  // When a wait next hands the window its events; a started thread brings it forward to now.
  std::chrono::steady_clock::time_point nextEvents;
};

// Never destroyed: threads may still be alive when the program exits, and their stacks must not
// be unwound while other static objects are being torn down.
Runtime& R() {
  static Runtime* runtime = new Runtime;
  return *runtime;
}

// Fibers that could not be unwound (a thread that swallowed every kill); kept, never resumed.
std::vector<boost::context::fiber>& Graveyard() {
  static auto* graveyard = new std::vector<boost::context::fiber>;
  return *graveyard;
}

void CheckOwner() {
  Runtime& r = R();
  if (!r.owner) {
    r.owner = std::this_thread::get_id();
  } else if (*r.owner != std::this_thread::get_id()) {
    throw ThreadException("The cooperative runtime was used from a second OS thread");
  }
}

// --- exception state per context ------------------------------------------------------------

struct CxaEhGlobals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

EhState& EhOf(ThreadCore* context) { return context != nullptr ? context->eh : R().mainEh; }

void SwapEh(EhState& leaving, const EhState& entering) {
  auto* live = reinterpret_cast<CxaEhGlobals*>(abi::__cxa_get_globals());
  leaving.caughtExceptions = live->caughtExceptions;
  leaving.uncaughtExceptions = live->uncaughtExceptions;
  live->caughtExceptions = entering.caughtExceptions;
  live->uncaughtExceptions = entering.uncaughtExceptions;
}

// --- AddressSanitizer announcements ------------------------------------------------------------

void AsanStartSwitch([[maybe_unused]] void** fakeStackSave, [[maybe_unused]] const void* bottom,
                     [[maybe_unused]] std::size_t size) {
#if defined(QRV_ANNOTATE_FIBERS)
  __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#endif
}

void AsanFinishSwitch([[maybe_unused]] void* fakeStack, [[maybe_unused]] const void** bottomOld,
                      [[maybe_unused]] std::size_t* sizeOld) {
#if defined(QRV_ANNOTATE_FIBERS)
  __sanitizer_finish_switch_fiber(fakeStack, bottomOld, sizeOld);
#endif
}

struct StackBounds {
  const void* bottom = nullptr;
  std::size_t size = 0;
};

// The stack that `context` runs on (nullptr: the main context's).
StackBounds CurrentStackBounds([[maybe_unused]] ThreadCore* context) {
  StackBounds bounds;
#if defined(QRV_ANNOTATE_FIBERS)
  if (context != nullptr) {
    bounds.bottom = context->stackBottom;
    bounds.size = context->stackSize;
    return bounds;
  }
  static const StackBounds mainStack = [] {
    StackBounds found;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* bottom = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attributes, &bottom, &size) == 0) {
        found.bottom = bottom;
        found.size = size;
      }
      pthread_attr_destroy(&attributes);
    }
    return found;
  }();
  bounds = mainStack;
#endif
  return bounds;
}

// A guarded fixed-size stack that tells the thread record where it lies.
class RecordingStack {
public:
  explicit RecordingStack(ThreadCore* core) : inner_(kStackSize), core_(core) {}

  boost::context::stack_context allocate() {
    boost::context::stack_context stack = inner_.allocate();
    core_->stackBottom = static_cast<char*>(stack.sp) - stack.size;
    core_->stackSize = stack.size;
    return stack;
  }

  void deallocate(boost::context::stack_context& stack) noexcept {
#if defined(QRV_ANNOTATE_FIBERS)
    // Frames left poisoned on the dead stack must not haunt whatever reuses the memory.
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(stack.sp) - stack.size, stack.size);
#endif
    inner_.deallocate(stack);
  }

private:
  boost::context::protected_fixedsize_stack inner_;
  ThreadCore* core_;
};

// --- states ------------------------------------------------------------------------------------

double Now() { return Scheduler::Microseconds(); }

bool IsSleeping(const ThreadCore& core, double now) { return core.wakeAt > now; }

bool IsReady(const ThreadCore& core, double now) {
  return core.started && !core.active && (core.killPending || (!core.suspended && !IsSleeping(core, now)));
}

void ForgetRun(ThreadCore& core) {
  core.started = false;
  core.entered = false;
  core.suspended = false;
  core.killPending = false;
  core.wakeAt = 0;
}

// Drops the runtime's reference; this may destroy the thread and its record, so it is the last
// thing done with them.
void RemoveFromRuntime(ThreadCore& core) {
  auto& threads = R().threads;
  auto it = std::find_if(threads.begin(), threads.end(),
                         [&core](const Entry& entry) { return entry.core == &core; });
  if (it != threads.end()) {
    std::shared_ptr<Thread> last = std::move(it->keep);
    threads.erase(it);
  }
}

// --- switching ---------------------------------------------------------------------------------

void Settle(ThreadCore& self);

// From the running context into `core` until it yields back or ends.
void SwitchInto(ThreadCore& core) {
  Runtime& r = R();
  ThreadCore* from = r.current;
  core.resumerCore = from;
  core.active = true;
  r.current = &core;
  if (!core.entered) {
    core.entered = true;
    // Making the fiber runs its first frame on the new stack for a moment and comes back. That
    // round trip is announced as a switch that stays on the current stack, so the frame is kept
    // on the real stack rather than on a fake stack that belongs to this one.
    const StackBounds here = CurrentStackBounds(from);
    void* hereFakeStack = nullptr;
    AsanStartSwitch(&hereFakeStack, here.bottom, here.size);
    core.fiber = boost::context::fiber(std::allocator_arg, RecordingStack(&core),
                                       [target = &core](boost::context::fiber&& caller) {
                                         return Scheduler::Internals::FiberMain(*target, std::move(caller));
                                       });
    AsanFinishSwitch(hereFakeStack, nullptr, nullptr);
  }
  SwapEh(EhOf(from), core.eh);
  void* fakeStack = nullptr;
  AsanStartSwitch(&fakeStack, core.stackBottom, core.stackSize);
  core.fiber = std::move(core.fiber).resume();
  AsanFinishSwitch(fakeStack, nullptr, nullptr);
  r.current = from;
  core.active = false;
  if (!core.fiber) {  // its body has ended
    ForgetRun(core);
    RemoveFromRuntime(core);
  }
}

// From the thread `self` back to whoever resumed it; returns when it is resumed again.
void SwitchOut(ThreadCore& self) {
  SwapEh(self.eh, EhOf(self.resumerCore));
  AsanStartSwitch(&self.fakeStack, self.resumerBottom, self.resumerSize);
  self.resumer = std::move(self.resumer).resume();
  AsanFinishSwitch(self.fakeStack, &self.resumerBottom, &self.resumerSize);
}

// Called in `self` whenever control has come back to it: delivers a kill, and parks while it is
// suspended or sleeping. A dying thread is never parked; it runs on until it has unwound.
void Settle(ThreadCore& self) {
  for (;;) {
    if (self.killPending) {
      if (std::uncaught_exceptions() == 0) {
        throw ThreadKill{};
      }
      return;
    }
    if (!self.suspended && !IsSleeping(self, Now())) {
      return;
    }
    SwitchOut(self);
  }
}

void YieldFromThread(ThreadCore& self) {
  if (self.killPending && std::uncaught_exceptions() == 0) {
    throw ThreadKill{};
  }
  SwitchOut(self);
  Settle(self);
}

void ReportFromThread(const std::exception& exception) {
  try {
    Scheduler::ReportUnhandledException(exception);
  } catch (const ThreadKill&) {
    // Killed while its handler ran: the thread ends anyway.
  }
}

}  // namespace

boost::context::fiber Scheduler::Internals::FiberMain(ThreadCore& core, boost::context::fiber&& caller) {
  AsanFinishSwitch(nullptr, &core.resumerBottom, &core.resumerSize);
  core.resumer = std::move(caller);
  try {
    Settle(core);
    Scheduler::RunThreadBody(*core.thread);
  } catch (const ThreadKill&) {
  } catch (const boost::context::detail::forced_unwind&) {
    throw;
  } catch (const std::exception& e) {
    ReportFromThread(e);
  } catch (...) {
    ReportFromThread(RuntimeException("An exception of unknown type left a thread"));
  }
  SwapEh(core.eh, EhOf(core.resumerCore));
  // This stack is done: its fake stack goes with it. Only frames called from here kept anything
  // on it; this frame and the fiber library's frames below it were entered while the switch
  // in was still under way, so they live on the real stack.
  AsanStartSwitch(nullptr, core.resumerBottom, core.resumerSize);
  return std::move(core.resumer);
}

namespace {

// Kills the thread of `core`; the caller keeps the thread object alive across the call.
void KillCore(ThreadCore& core) {
  Runtime& r = R();
  if (!core.started) {
    return;
  }
  core.killPending = true;
  if (r.current == &core) {
    if (std::uncaught_exceptions() == 0) {
      throw ThreadKill{};
    }
    return;
  }
  if (core.active) {
    return;  // further up the nesting: it unwinds when control comes back to it
  }
  if (!core.entered) {  // never had a turn: nothing to unwind
    ForgetRun(core);
    RemoveFromRuntime(core);
    return;
  }
  SwitchInto(core);
  if (r.current != nullptr) {
    Settle(*r.current);
  }
}

struct Turn {
  std::weak_ptr<Thread> thread;
  ThreadCore* core;
  std::uint64_t startSerial;
};

std::vector<Turn> TurnOrder() {
  std::vector<Turn> order;
  for (const Entry& entry : R().threads) {
    order.push_back({entry.keep, entry.core, entry.core->startSerial});
  }
  return order;
}

void RunRound() {
  Runtime& r = R();
  for (const Turn& turn : TurnOrder()) {
    const std::shared_ptr<Thread> keep = turn.thread.lock();
    if (!keep || turn.core->startSerial != turn.startSerial || !IsReady(*turn.core, Now())) {
      continue;
    }
    SwitchInto(*turn.core);
    if (r.current != nullptr) {
      Settle(*r.current);
    }
  }
}

// A suspended thread that only the runtime still refers to can never be resumed.
void ReapOrphans() {
  std::vector<Turn> orphans;
  for (const Entry& entry : R().threads) {
    const ThreadCore& core = *entry.core;
    if (entry.keep.use_count() == 1 && core.suspended && !core.active && !core.killPending) {
      orphans.push_back({entry.keep, entry.core, core.startSerial});
    }
  }
  for (const Turn& orphan : orphans) {
    const std::shared_ptr<Thread> keep = orphan.thread.lock();
    if (keep && orphan.core->startSerial == orphan.startSerial) {
      KillCore(*orphan.core);
    }
  }
}

bool AnyThreadReady(double now) {
  return std::any_of(R().threads.begin(), R().threads.end(),
                     [now](const Entry& entry) { return IsReady(*entry.core, now); });
}

// A SIGTERM or the session's end, turned into the application's quit; the quit runs the windows'
// closing, whose failures are reported like any other.
void DeliverQuitRequests() {
  try {
    QuitRequests::DeliverPending();
  } catch (const std::exception& e) {
    Scheduler::ReportUnhandledException(e);
  } catch (...) {
    Scheduler::ReportUnhandledException(RuntimeException("An exception of unknown type left a quit request"));
  }
}

double EarliestWake(double now) {
  double earliest = std::numeric_limits<double>::infinity();
  for (const Entry& entry : R().threads) {
    const ThreadCore& core = *entry.core;
    if (core.started && !core.active && !core.suspended && IsSleeping(core, now)) {
      earliest = std::min(earliest, core.wakeAt);
    }
  }
  return earliest;
}

}  // namespace

int Scheduler::Internals::ChooseWait(int waitMs, bool onMain) {
  Runtime& r = R();
  if (waitMs <= 0 || r.testClock) {
    return 0;
  }
  const double now = Now();
  if (AnyThreadReady(now)) {
    return 0;
  }
  double next = EarliestWake(now);
  if (onMain) {
    next = std::min(next, Scheduler::EarliestTimerDue());
  }
  if (next <= now) {
    return 0;
  }
  if (std::isinf(next)) {
    return waitMs;
  }
  const double untilNext = std::ceil((next - now) / 1000.0);
  return untilNext < waitMs ? static_cast<int>(untilNext) : waitMs;
}

namespace {

std::string ClassNameOf(const std::exception& exception) {
  if (const auto* ours = dynamic_cast<const RuntimeException*>(&exception)) {
    return ours->ClassName();
  }
  const char* mangled = typeid(exception).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

detail::ThreadCore::~ThreadCore() {
  // A record only dies with a live fiber when it was abandoned; never unwind it from here.
  if (fiber) {
    Graveyard().push_back(std::move(fiber));
  }
  if (resumer) {
    Graveyard().push_back(std::move(resumer));
  }
}

// --- the loop ----------------------------------------------------------------------------------

void Scheduler::DoEvents(int waitMs) {
  CheckOwner();
  Runtime& r = R();
  ThreadCore* self = r.current;
  if (self != nullptr && self->killPending && std::uncaught_exceptions() == 0) {
    throw ThreadKill{};
  }
  ReapOrphans();
  const int wait = Internals::ChooseWait(waitMs, self == nullptr);
  if (r.pump) {
    const EventPump pump = r.pump;  // the pump may replace itself
    try {
      pump(wait);
    } catch (const ThreadKill&) {
      throw;
    } catch (const std::exception& e) {
      ReportUnhandledException(e);
    } catch (...) {
      ReportUnhandledException(RuntimeException("An exception of unknown type left the event pump"));
    }
  } else if (wait > 0 && !r.testClock) {
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  }
  if (self != nullptr) {
    Settle(*self);
  } else {
    FireDueTimers();
    DeliverQuitRequests();
  }
  RunRound();
}

void Scheduler::YieldToNextThread() {
  CheckOwner();
  Runtime& r = R();
  if (r.current != nullptr) {
    YieldFromThread(*r.current);
  } else {
    RunRound();
  }
}

double Scheduler::Microseconds() {
  Runtime& r = R();
  if (r.testClock) {
    return r.testClock();
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - r.start).count();
}

void Scheduler::SetMonotonicClockForTesting(Clock clock) { R().testClock = std::move(clock); }

void Scheduler::SetEventPump(EventPump pump) { R().pump = std::move(pump); }

bool Scheduler::HasEventPump() { return static_cast<bool>(R().pump); }

Scheduler::EventPump Scheduler::CurrentEventPump() { return R().pump; }

void Scheduler::SetUnhandledExceptionHook(UnhandledExceptionHook hook) { R().hook = std::move(hook); }

void Scheduler::ReportUnhandledException(const std::exception& exception) {
  Runtime& r = R();
  Application* application = Application::Current();
  bool handled = false;
  try {
    if (r.hook) {
      const UnhandledExceptionHook hook = r.hook;
      handled = hook(exception);
    } else if (application != nullptr) {
      handled = application->UnhandledException(exception);
    }
  } catch (const ThreadKill&) {
    throw;
  } catch (const std::exception& failure) {
    std::cerr << "The unhandled-exception handler failed: " << ClassNameOf(failure) << ": " << failure.what()
              << '\n';
  } catch (...) {
    std::cerr << "The unhandled-exception handler failed\n";
  }
  if (!handled) {
    std::cerr << "Unhandled exception " << ClassNameOf(exception) << ": " << exception.what() << '\n';
    application = Application::Current();  // the handler may have ended it
    if (application != nullptr) {
      application->Quit(1);
    }
  }
}

bool Scheduler::IsIdle() {
  Runtime& r = R();
  if (r.pump || AnyTimerOn()) {
    return false;
  }
  return std::none_of(r.threads.begin(), r.threads.end(),
                      [](const Entry& entry) { return entry.core->killPending || !entry.core->suspended; });
}

void Scheduler::WaitTurn(int waitMs) {
  if (CurrentThread() != nullptr) {
    YieldToNextThread();
    return;
  }
  // The real clock: a test clock that stands still must not keep the window's events out.
  Runtime& r = R();
  const auto now = std::chrono::steady_clock::now();
  if (now < r.nextEvents && AnyThreadReady(Now())) {
    YieldToNextThread();
    return;
  }
  r.nextEvents = now + std::chrono::microseconds(static_cast<long long>(kEventsIntervalMicroseconds));
  DoEvents(waitMs);
}

Thread* Scheduler::CurrentThread() {
  ThreadCore* current = R().current;
  return current != nullptr ? current->thread : nullptr;
}

void Scheduler::KillAllThreads() {
  CheckOwner();
  Runtime& r = R();
  if (r.current != nullptr) {
    throw ThreadException("KillAllThreads must be called on the main context");
  }
  for (int pass = 0; pass < kKillPasses && !r.threads.empty(); ++pass) {
    for (const Turn& turn : TurnOrder()) {
      const std::shared_ptr<Thread> keep = turn.thread.lock();
      if (keep && turn.core->startSerial == turn.startSerial) {
        KillCore(*turn.core);
      }
    }
  }
  if (!r.threads.empty()) {
    std::cerr << r.threads.size() << " thread(s) ignored every kill and were abandoned\n";
    std::vector<Entry> abandoned = std::move(r.threads);
    r.threads.clear();
    for (Entry& entry : abandoned) {
      if (entry.core->fiber) {
        Graveyard().push_back(std::move(entry.core->fiber));
      }
      ForgetRun(*entry.core);
    }
  }
}

void Scheduler::ResetForTesting() {
  KillAllThreads();
  Runtime& r = R();
  r.pump = nullptr;
  r.hook = nullptr;
  r.testClock = nullptr;
  r.nextEvents = {};
}

// --- threads -----------------------------------------------------------------------------------

std::shared_ptr<detail::ThreadCore> Scheduler::NewThreadCore(Thread& thread) {
  auto core = std::make_shared<ThreadCore>();
  core->thread = &thread;
  return core;
}

void Scheduler::Start(Thread& thread) {
  CheckOwner();
  ThreadCore& core = *thread.core_;
  if (core.started) {
    throw ThreadException("The thread is running already");
  }
  std::shared_ptr<Thread> keep;
  try {
    keep = std::static_pointer_cast<Thread>(thread.shared_from_this());
  } catch (const std::bad_weak_ptr&) {
    throw ThreadException("A thread must be held by a shared_ptr to run");
  }
  Runtime& r = R();
  ForgetRun(core);
  core.started = true;
  core.startSerial = ++r.startSerial;
  r.threads.push_back({std::move(keep), &core});
  // New work: the wait for it hands the window its events at its first turn, so an event queued
  // before a short piece of work still runs while it is waited for, not after.
  r.nextEvents = {};
}

void Scheduler::Kill(Thread& thread) {
  const std::shared_ptr<Object> keep = thread.weak_from_this().lock();
  KillCore(*thread.core_);
}

void Scheduler::Suspend(Thread& thread) {
  ThreadCore& core = *thread.core_;
  if (!core.started) {
    return;
  }
  core.suspended = true;
  if (R().current == &core) {
    Settle(core);
  }
}

void Scheduler::Resume(Thread& thread) {
  ThreadCore& core = *thread.core_;
  core.suspended = false;
  core.wakeAt = 0;
}

void Scheduler::Sleep(Thread& thread, int ms) {
  ThreadCore& core = *thread.core_;
  if (!core.started) {
    return;
  }
  if (ms > 0) {
    core.wakeAt = Now() + static_cast<double>(ms) * 1000.0;
  }
  if (R().current == &core) {
    YieldFromThread(core);
  }
}

ThreadState Scheduler::StateOf(const Thread& thread) {
  const ThreadCore& core = *thread.core_;
  if (!core.started) {
    return ThreadState::NotRunning;
  }
  if (core.killPending) {
    return ThreadState::Running;
  }
  if (core.suspended) {
    return ThreadState::Suspended;
  }
  if (IsSleeping(core, Now())) {
    return ThreadState::Sleeping;
  }
  return ThreadState::Running;
}

bool Scheduler::IsCurrent(const Thread& thread) { return R().current == thread.core_.get(); }

void Scheduler::RunThreadBody(Thread& thread) { thread.Event_Run(); }

// --- timers ------------------------------------------------------------------------------------

std::uint64_t Scheduler::RegisterTimer(Timer& timer) {
  Runtime& r = R();
  const std::uint64_t id = ++r.nextTimer;
  r.timers.emplace(id, &timer);
  return id;
}

void Scheduler::UnregisterTimer(std::uint64_t id) { R().timers.erase(id); }

void Scheduler::FireDueTimers() {
  Runtime& r = R();
  std::vector<std::uint64_t> ids;
  ids.reserve(r.timers.size());
  for (const auto& [id, timer] : r.timers) {
    ids.push_back(id);
  }
  for (const std::uint64_t id : ids) {
    auto it = r.timers.find(id);
    if (it == r.timers.end()) {
      continue;  // destroyed by an earlier action
    }
    Timer& timer = *it->second;
    const double now = Now();
    if (!timer.IsDue(now)) {
      continue;
    }
    // Held for the action when the timer is shared, so the action may drop the last reference.
    const std::shared_ptr<Object> keep = timer.weak_from_this().lock();
    if (timer.mode_ == TimerMode::Single) {
      timer.mode_ = TimerMode::Off;
    } else {
      timer.dueAt_ = now + static_cast<double>(timer.period_) * 1000.0;
    }
    timer.firing_ = true;
    try {
      timer.Action();
    } catch (const std::exception& e) {
      ReportUnhandledException(e);
    } catch (...) {
      ReportUnhandledException(RuntimeException("An exception of unknown type left a timer"));
    }
    it = r.timers.find(id);  // the action may have destroyed a timer that nobody shared
    if (it != r.timers.end()) {
      it->second->firing_ = false;
    }
  }
}

bool Scheduler::AnyTimerOn() {
  const auto& timers = R().timers;
  return std::any_of(timers.begin(), timers.end(),
                     [](const auto& item) { return item.second->mode_ != TimerMode::Off; });
}

double Scheduler::EarliestTimerDue() {
  double earliest = std::numeric_limits<double>::infinity();
  for (const auto& [id, timer] : R().timers) {
    if (timer->mode_ != TimerMode::Off && !timer->firing_) {
      earliest = std::min(earliest, timer->dueAt_);
    }
  }
  return earliest;
}

}  // namespace qrv
