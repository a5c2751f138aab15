#pragma once

#include <type_traits>
#include <utility>

namespace qrv {

// Runs an action when the scope it was made in is left, however it is left (the end of the block,
// a return, an exception passing through), unless Release was called first. For the one step
// that must follow another on every path: a flag put back, a half-written file removed.
//
// The action runs from a destructor, so it must not throw; it is not copied or moved, and runs at
// most once.
template <typename Action>
class ScopeExit {
  static_assert(std::is_invocable_v<Action&>, "the action is called with no arguments");

public:
  explicit ScopeExit(Action action) noexcept(std::is_nothrow_move_constructible_v<Action>)
      : action_(std::move(action)) {}
  ~ScopeExit() {
    if (armed_) action_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ScopeExit(ScopeExit&&) = delete;
  ScopeExit& operator=(ScopeExit&&) = delete;

  // The step is no longer needed (the work it undoes has succeeded): the action will not run.
  void Release() noexcept { armed_ = false; }

private:
  Action action_;
  bool armed_ = true;
};

}  // namespace qrv
