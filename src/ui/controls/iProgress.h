#pragma once

#include <memory>
#include <string>

#include "platform/gui/Canvas.h"
#include "platform/gui/Picture.h"
#include "ui/controls/SquirmyTimer.h"

namespace qrv {

// The phone-style progress bar of the working cover: a white track with a white fill clipped to
// value percent (0 or more, not clamped), or, while value is negative, a striped busy bar whose
// stripes move down 3 pixels per step as SquirmyTimer walks value from -1 to -16.
//
// Painting with a negative value starts the timer, painting with 0 or more stops it. The timer
// is made Off when the bar opens, so nothing moves before the first status report.
class iProgress : public Canvas {
public:
  iProgress();
  ~iProgress() override;

  PicturePtr mycartouche;
  int value = 0;
  PicturePtr mybartouche;
  int capwidth = 0;
  int baseline = 0;
  std::string label;
  PicturePtr squirmy;
  SquirmyTimerPtr squirmyTimer;

  // The picture stretched by its middle column to the control's width (label empty) or to 1.2
  // times the label's 12-point width, with its mask. NilObjectException without a picture.
  virtual PicturePtr stretchbutton(const PicturePtr& picture, const std::string& caption);

protected:
  void Paint(qrv::Graphics& g) override;
  void Open() override;
};

using iProgressPtr = std::shared_ptr<iProgress>;

}  // namespace qrv
