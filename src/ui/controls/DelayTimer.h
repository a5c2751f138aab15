#pragma once

#include <memory>

#include "platform/runtime/Timer.h"

namespace qrv {

// Puts the working cover up later rather than at once: the window holds one in Main.delayed,
// single-shot, and switches it off when the operation ends first. When it fires it puts the
// cover over the whole window and lets the window draw it.
class DelayTimer : public Timer {
public:
  DelayTimer() = default;

protected:
  void Action() override;
};

using DelayTimerPtr = std::shared_ptr<DelayTimer>;

}  // namespace qrv
