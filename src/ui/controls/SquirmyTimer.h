#pragma once

#include <memory>

#include "platform/runtime/Timer.h"

namespace qrv {

// Steps the busy animation of the window's progress bar: each tick walks its value -1 ... -16
// and round again, then repaints it without erasing. It keeps no state: it always works on the
// main window's ProgressBar1, so there is one animation however many timers exist.
class SquirmyTimer : public Timer {
public:
  SquirmyTimer() = default;

protected:
  void Action() override;
};

using SquirmyTimerPtr = std::shared_ptr<SquirmyTimer>;

}  // namespace qrv
