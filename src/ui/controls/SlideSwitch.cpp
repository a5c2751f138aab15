#include "ui/controls/SlideSwitch.h"

#include "platform/gui/Graphics.h"
#include "platform/gui/Group2D.h"
#include "platform/gui/PixmapShape.h"
#include "ui/controls/CaptionMetrics.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

constexpr Color kGreyText = Color::RGB(128, 128, 128);
constexpr Color kRowLine = Color::RGB(192, 192, 192);
// How far the knob strip slides left to show the off position.
constexpr int kOffShift = -43;
// The two-character line-break marker of captions (a backslash and the letter n).
constexpr std::string_view kMarker = "\\n";

}  // namespace

SlideSwitch::SlideSwitch() = default;
SlideSwitch::~SlideSwitch() = default;

void SlideSwitch::setValue(bool on) {
  mvalue_ = on;
  Refresh(true);
}

void SlideSwitch::SetCaption(const std::string& caption) {
  mLabel_ = caption;
  const CaptionMetrics m = CaptionMetrics::Measure(mLabel_, textFont(), textsize, false, Height());
  textw_ = m.width;
  texth_ = m.height;
  baseline = m.baseline;
}

const std::string& SlideSwitch::textFont() {
  if (mtextFont_.empty()) mtextFont_ = ShellServices::Current().UI_preferredFont();
  return mtextFont_;
}

void SlideSwitch::Open() {
  // The switch takes its opening over; the instance's own Open handler is not run.
  textcolor = Color::Black();
  textsize = 14;
  const double w = Width();
  const double h = Height();
  background_ = std::make_shared<RoundRectShape>();
  background_->fillColor = Color::White();
  background_->borderColor = Color::Black();
  background_->borderOpacity = 25;
  background_->borderWidth = 1;
  background_->cornerWidth = 6;
  background_->cornerHeight = 6;
  background_->width = w - 2;
  background_->SetX(w / 2);
  // Stacked switches look like one rounded group: a neighbour's side of the corners reaches
  // outside the control, where the neighbour covers it.
  switch (Ordinal) {
    case 1:
      background_->height = h + 6;
      background_->SetY(h / 2 + 3);
      break;
    case 2:
      background_->cornerWidth = 0;
      background_->cornerHeight = 0;
      background_->height = h;
      background_->SetY(h / 2);
      break;
    case 3:
      background_->height = h + 4;
      background_->SetY(h / 2 - 3);
      break;
    default:
      background_->height = h - 2;
      background_->SetY(h / 2);
      break;
  }
}

bool SlideSwitch::MouseDown(int /*x*/, int /*y*/) {
  if (!IsEnabled()) return false;
  setValue(!value());
  Refresh(true);
  if (onChange) onChange();
  return false;
}

void SlideSwitch::Paint(qrv::Graphics& g) {
  ShellServices& shell = ShellServices::Current();
  PicturePtr strip = shell.Picture_("SliderInt");
  g.SetForeColor(Color::Black());
  if (background_) background_->borderColor = Color::Black();
  g.SetTextFont(textFont());
  g.SetBold(true);
  if (!IsEnabled()) {
    strip = shell.Picture_("SliderIntDisabled");
    g.SetForeColor(kGreyText);
  }
  // The application gives a transparent stand-in for a picture it cannot read, so a missing
  // frame draws an empty switch rather than failing the paint.
  PicturePtr frame = shell.Picture_("SliderFrame");
  auto switchPicture = std::make_shared<Picture>(frame->Width(), frame->Height(), 32);
  if (strip) switchPicture->Graphics().DrawPicture(*strip, mvalue_ ? 0 : kOffShift, 0);
  switchPicture->Graphics().DrawPicture(*frame, 0, 0);

  const double w = Width();
  const double h = Height();
  auto switchShape = std::make_shared<PixmapShape>(switchPicture);
  switchShape->SetY(h / 2);
  Group2D drawing;
  if (background_) drawing.Append(background_);
  drawing.Append(switchShape);

  const int switchWidth = switchPicture->Width();
  int captionX = 8;
  if (qrv::Graphics::IsRightToLeft(mLabel_)) {
    switchShape->SetX(switchWidth / 2.0 + 6);
    captionX = static_cast<int>(g.Width() - g.StringWidth(mLabel_) - 8);
  } else {
    switchShape->SetX(w - switchWidth / 2.0 - 6);
  }
  g.DrawObject(drawing, 0, 0);

  const int wrap = static_cast<int>(w - switchWidth - 12);
  const auto first = mLabel_.find(kMarker);
  if (first != std::string::npos) {
    const auto secondStart = first + kMarker.size();
    const auto second = mLabel_.find(kMarker, secondStart);
    const std::string subtitle =
        mLabel_.substr(secondStart, second == std::string::npos ? std::string::npos : second - secondStart);
    // The first line is the caption without its first marker and the second line; a third part
    // stays on the first line behind its marker.
    std::string title = mLabel_;
    title.erase(first, kMarker.size() + subtitle.size());
    g.DrawString(title, captionX, 16, wrap, true);
    g.SetForeColor(kGreyText);
    g.SetTextSize(10);
    g.DrawString(subtitle, captionX, 28, wrap, true);
  } else {
    g.DrawString(mLabel_, captionX, 22, wrap, true);
  }

  if (Ordinal == 2 || Ordinal == 3) {
    g.SetForeColor(kRowLine);
    g.SetPenWidth(1);
    g.SetPenHeight(1);
    g.DrawLine(1, 0, g.Width(), 0);
  }
}

}  // namespace qrv
