#pragma once

#include "platform/text/Variant.h"

namespace qrv {

class Main;

// The window's working cover for the length of one build or export of the message screens:
// asked for when made (at once, or after a delay in milliseconds), taken down when it goes out of
// scope, on every way out (return, early stop, exception), or earlier by Lower.
class CoverGuard {
public:
  CoverGuard(Main& window, const Variant& request);
  ~CoverGuard();
  CoverGuard(const CoverGuard&) = delete;
  CoverGuard& operator=(const CoverGuard&) = delete;

  // Takes the cover down now; the end of the scope then does nothing more.
  void Lower();

private:
  Main& window_;
  bool up_ = true;
};

// Lets the window breathe during a long build: reports the progress and runs the events about
// every 20 milliseconds of work, not once per item, and tells when Esc or a quit asks to stop.
class WorkPump {
public:
  explicit WorkPump(Main& window);
  // False once Esc was pressed on the cover or a quit was asked for.
  bool Tick(long long done, long long total);

private:
  Main& window_;
  double last_ = 0;
};

}  // namespace qrv
