#include "ui/controls/ButtonCanvas.h"

#include <algorithm>

#include "log/Logging.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Group2D.h"
#include "platform/gui/TextShape.h"
#include "ui/controls/CapStretch.h"
#include "ui/controls/CaptionMetrics.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

// The size a missing source stands in for: the standard 31 by 31 button picture.
constexpr int kMissingCapWidth = 15;
constexpr int kMissingHeight = 31;
constexpr Color kShadowColor = Color::RGB(204, 204, 204);

}  // namespace

ButtonCanvas::ButtonCanvas() = default;
ButtonCanvas::~ButtonCanvas() = default;

std::string ButtonCanvas::Label() const { return iconlabel ? "@" : mLabel_; }

void ButtonCanvas::SetLabel(const std::string& text) {
  if (iconlabel) {
    textw_ = iconlabel->Image() ? static_cast<int>(iconlabel->Image()->Width() * iconlabel->Scale()) : 0;
    return;
  }
  mLabel_ = text;
  const CaptionMetrics m = CaptionMetrics::Measure(mLabel_, textFont(), textsize, true, Height());
  textw_ = m.width;
  texth_ = m.height;
  baseline = m.baseline;
  Redraw();
}

const std::string& ButtonCanvas::textFont() {
  if (mtextFont_.empty()) mtextFont_ = ShellServices::Current().UI_preferredFont();
  return mtextFont_;
}

PicturePtr ButtonCanvas::Stretchbutton(const PicturePtr& source, const std::string& /*caption*/) {
  // The face about to be rebuilt is wiped from the screen; the repaint that ends Redraw covers it.
  if (OwnerWindow() != nullptr) Graphics().FillRect(0, 0, Width(), Height());

  capwidth = source ? (source->Width() - 1) / 2 : kMissingCapWidth;
  const int h = source ? source->Height() : kMissingHeight;
  const int middle = Alignment == 4 ? Width() - 2 * capwidth : std::max(30, static_cast<int>(textw_ * 1.2));
  // One pixel narrower than the three pieces: the right cap's last column is cut off.
  auto face = std::make_shared<Picture>(std::max(1, 2 * capwidth + middle - 1), h, 32);
  if (!source) {
    qrv::Graphics& m = face->Mask()->Graphics();
    m.SetForeColor(Color::White());
    m.FillRect(0, 0, face->Width(), h);
    return face;
  }
  CopyCapsAndMiddle(*source, *face, capwidth, middle);
  return face;
}

void ButtonCanvas::Redraw() {
  up_ = Stretchbutton(UpSrcImage, mLabel_);
  down_ = Stretchbutton(DownSrcImage, mLabel_);
  SetWidth(up_->Width() + 1);

  auto shapes = up_->Objects();
  while (shapes->Count() > 0) shapes->Remove(0);
  const double centre = Width() / 2.0;
  auto icon = std::make_shared<PixmapShape>(UpIcon);
  icon->SetX(centre);
  icon->SetY(Height() / 2.0);
  shapes->Append(icon);
  const auto caption = [&](Color color, int y) {
    auto text = std::make_shared<TextShape>();
    text->text = mLabel_;
    text->textFont = textFont();
    text->textSize = textsize;
    text->fillColor = color;
    text->SetX(centre);
    text->SetY(y);
    return text;
  };
  // The shadow is decoration: a failure to build it leaves the caption itself standing.
  try {
    shapes->Append(caption(kShadowColor, baseline + 1));
  } catch (const std::exception& e) {
    Logging::WriteFailure("ButtonCanvas.Redraw shadow", e);
  }
  shapes->Append(caption(textcolor, baseline));

  if (MaskSrc) mask = Stretchbutton(MaskSrc, mLabel_);

  if (Alignment == 3) SetLeft(308 - Width());
  if (Alignment == 1) SetLeft(12);
  Refresh(true);
}

int ButtonCanvas::offset() const {
  const int faceWidth = up_ ? up_->Width() : 0;
  if (Alignment == 0) return static_cast<int>((Width() - faceWidth) / 2.0);
  if (Alignment == 1) return Width() - faceWidth;
  return 0;
}

void ButtonCanvas::DrawFace(const PicturePtr& face) {
  qrv::Graphics& g = Graphics();
  g.SetTextFont(textFont());
  g.SetBold(true);
  if (face) g.DrawPicture(*face, offset(), 0);
  g.SetForeColor(textcolor);
}

void ButtonCanvas::DrawUp() { DrawFace(up_); }
void ButtonCanvas::DrawDown() { DrawFace(down_); }

PicturePtr ButtonCanvas::SetColor(const PicturePtr& source, const PicturePtr& overlay, Color color,
                                  int opacity) {
  if (!overlay || !source) return nullptr;
  auto result = std::make_shared<Picture>(source->Width(), source->Height(), 32);
  qrv::Graphics& pixels = result->Graphics();
  pixels.SetForeColor(color);
  pixels.FillRect(0, 0, Width(), Height());
  const int grey = std::clamp(static_cast<int>(255 * (100 - opacity) / 100.0), 0, 255);
  qrv::Graphics& overlayMask = overlay->Mask()->Graphics();
  overlayMask.SetForeColor(Color::RGB(grey, grey, grey));
  overlayMask.FillRect(0, 0, overlay->Width(), overlay->Height());
  qrv::Graphics& mask = result->Mask()->Graphics();
  mask.SetForeColor(Color::White());
  mask.FillRect(0, 0, Width(), Height());
  mask.DrawPicture(*source->Mask(), 0, 0);
  mask.DrawPicture(*overlay, 1, 0);
  pixels.DrawPicture(*source, 0, 0);
  return result;
}

bool ButtonCanvas::MouseDown(int /*x*/, int /*y*/) {
  DrawDown();
  return true;
}

void ButtonCanvas::MouseUp(int x, int y) {
  const bool inside = x > 0 && x < Width() && y > 0 && y < Height();
  if (inside) {
    if (onAction) onAction();
    // Nothing else repaints a button whose action leaves its caption as it was (Back to a screen
    // that has a Back button too): the pressed face would stay and look like a disabled button.
    Refresh(true);
    return;
  }
  DrawUp();
  Refresh(true);
}

void ButtonCanvas::Paint(qrv::Graphics& g) {
  textoffset_ = Alignment == 4 ? static_cast<int>((Width() - textw_) / 2.0) : offset() + capwidth;
  if (up_) g.DrawPicture(*up_, offset(), 0);
}

}  // namespace qrv
