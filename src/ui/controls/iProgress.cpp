#include "ui/controls/iProgress.h"

#include <cstdlib>

#include "platform/gui/Graphics.h"
#include "platform/runtime/Exceptions.h"
#include "ui/controls/CapStretch.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

constexpr int kSquirmyPeriodMs = 63;

// Turns a stretched picture into a white shape whose opacity follows the picture's darkness.
void MakeWhiteShape(Picture& picture) {
  picture.Mask()->Graphics().DrawPicture(picture, 0, 0);
  picture.Graphics().FillRect(0, 0, picture.Width(), picture.Height());
}

}  // namespace

iProgress::iProgress() = default;
iProgress::~iProgress() = default;

PicturePtr iProgress::stretchbutton(const PicturePtr& picture, const std::string& caption) {
  if (!picture) throw NilObjectException("iProgress.stretchbutton: no picture");
  const int w = picture->Width();
  const int h = picture->Height();
  Picture scratch(320, h, 32);
  scratch.Graphics().SetTextFont("Arial");
  scratch.Graphics().SetTextSize(12);
  capwidth = (w - 1) / 2;
  const int middle =
      caption.empty() ? Width() - w : static_cast<int>(scratch.Graphics().StringWidth(caption) * 1.2);

  auto result = std::make_shared<Picture>(std::max(1, middle + 2 * capwidth - 1), h, 32);
  qrv::Graphics& g = result->Graphics();
  g.SetForeColor(Color::White());
  g.SetTextFont("Arial");
  g.SetTextSize(0.4 * h);
  baseline = static_cast<int>(0.4 * h * 1.8) - 2;
  CopyCapsAndMiddle(*picture, *result, capwidth, middle);
  label = caption;
  return result;
}

void iProgress::Open() {
  mycartouche = stretchbutton(ShellServices::Current().Picture_("cartouche"), "");
  mybartouche = stretchbutton(ShellServices::Current().Picture_("bartouche"), "");
  MakeWhiteShape(*mycartouche);
  MakeWhiteShape(*mybartouche);
  squirmy = std::make_shared<Picture>(mybartouche->Width(), mybartouche->Height(), 32);
  // A new timer is Off: nothing steps the value before a paint with a negative value starts it,
  // so a bar at 0 never turns busy on its own before the first status report.
  squirmyTimer = std::make_shared<SquirmyTimer>();
  squirmyTimer->SetPeriod(kSquirmyPeriodMs);
  SetBackdrop(mycartouche);
}

void iProgress::Paint(qrv::Graphics& g) {
  if (!mybartouche || !squirmy || !squirmyTimer) return;  // not opened yet
  if (value >= 0) {
    if (squirmyTimer->Mode() != TimerMode::Off) squirmyTimer->SetMode(TimerMode::Off);
    const int w = static_cast<int>(Width() * (value / 100.0));
    if (w > 0) g.Clip(0, 0, w, Height())->DrawPicture(*mybartouche, 0, 0);
    return;
  }
  // Switching only when it is not running yet keeps each repaint from restarting the period.
  if (squirmyTimer->Mode() != TimerMode::Multiple) squirmyTimer->SetMode(TimerMode::Multiple);
  qrv::Graphics& mask = squirmy->Mask()->Graphics();
  mask.DrawPicture(*mybartouche->Mask(), 0, 0);
  PicturePtr stripes = ShellServices::Current().Picture_("squirmyfour");
  stripes->SetTransparent(true);
  mask.DrawPicture(*stripes, 1, 3 * std::abs(value + 1) - 32);
  g.DrawPicture(*squirmy, 0, 0);
}

}  // namespace qrv
