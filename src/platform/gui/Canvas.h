#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Control.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"

namespace qrv {

// A control that draws itself: on each paint its Backdrop (when set) and then the Paint event.
// Graphics() draws on the control at once, outside the paint cycle; such drawing stays until the
// next Refresh (or a size change) paints the control again.
class Canvas : public Control {
public:
  Canvas();
  ~Canvas() override;

  const PicturePtr& Backdrop() const { return backdrop_; }
  void SetBackdrop(PicturePtr picture);

  qrv::Graphics& Graphics();
  // Lets go of the surface Graphics() gave; the next call makes a new one.
  void DropGraphics();

  bool AcceptFocus() const { return acceptFocus_; }
  void SetAcceptFocus(bool accept);
  // With AcceptTabs, Tab reaches KeyDown instead of moving the focus.
  bool AcceptTabs() const { return acceptTabs_; }
  void SetAcceptTabs(bool accept) { acceptTabs_ = accept; }
  bool UseFocusRing() const { return useFocusRing_; }
  void SetUseFocusRing(bool use) { useFocusRing_ = use; }
  bool EraseBackground() const { return eraseBackground_; }
  void SetEraseBackground(bool erase) { eraseBackground_ = erase; }
  bool DoubleBuffer() const { return doubleBuffer_; }
  void SetDoubleBuffer(bool doubleBuffer) { doubleBuffer_ = doubleBuffer; }

  void Refresh(bool eraseBackground = true) override;

  std::function<void(qrv::Graphics& g)> onPaint;

  struct Surface;

protected:
  // The default runs onPaint.
  virtual void Paint(qrv::Graphics& g);

private:
  friend struct Surface;
  PicturePtr backdrop_;
  std::unique_ptr<Surface> surface_;
  bool acceptFocus_ = false;
  bool acceptTabs_ = false;
  bool useFocusRing_ = true;
  bool eraseBackground_ = true;
  bool doubleBuffer_ = false;
};

using CanvasPtr = std::shared_ptr<Canvas>;

}  // namespace qrv
