#pragma once

#include <memory>

#include "platform/gui/ProgressBar.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/Window.h"

namespace qrv {

// A small loading window (a progress bar and a status text), 256 by 96, a sheet frame without
// buttons. It is made hidden and nothing shows it; the status code closes it whenever it is
// visible. The accessor TheProgressWin gives the one instance, making a new one after a close.
class ProgressWin : public Window {
public:
  ProgressWin();
  ~ProgressWin() override;

  virtual void Layout();
  virtual void CreateControls();
  virtual std::shared_ptr<ProgressBar> ProgressCocoa() const { return progressCocoa_; }
  virtual std::shared_ptr<StaticText> Barstatus() const { return barstatus_; }

  // Closes the window when it is open and visible; makes it (hidden) when there is none yet.
  static void CloseIfVisible();

protected:
  void Build() override;

private:
  void _CreateControls0();

  std::shared_ptr<ProgressBar> progressCocoa_;
  std::shared_ptr<StaticText> barstatus_;
};

// The one loading window, made hidden on first use and anew after it was closed.
ProgressWin& TheProgressWin();

}  // namespace qrv
