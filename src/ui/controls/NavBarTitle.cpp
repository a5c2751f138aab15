#include "ui/controls/NavBarTitle.h"

#include <cmath>
#include <utility>

#include "common/StringTools.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "platform/gui/PushButton.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/Required.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr int kBarLeft = 8;
constexpr int kCentredWidth = 304;
constexpr int kGap = 12;

bool Shown(const std::shared_ptr<ButtonCanvas>& button, const std::shared_ptr<PushButton>& twin) {
  return (button && button->Visible()) || (twin && twin->Visible());
}

double DefaultWidth(std::string_view text, const std::string& font, double size, bool bold) {
  Picture scratch(320, 60, 32);
  Graphics& g = scratch.Graphics();
  g.SetTextFont(font);
  g.SetTextSize(size);
  g.SetBold(bold);
  return g.StringWidth(std::string(text));
}

NavBarTitle::WidthFunction& InstalledWidth() {
  static NavBarTitle::WidthFunction width;
  return width;
}

}  // namespace

NavBarTitle::NavBarTitle() = default;
NavBarTitle::~NavBarTitle() = default;

void NavBarTitle::SetWidthFunction(WidthFunction width) { InstalledWidth() = std::move(width); }

int NavBarTitle::Measure(const std::string& text) const {
  return static_cast<int>(StringTools::getTextWidth(text, TextFont(), static_cast<std::int64_t>(TextSize())));
}

int NavBarTitle::DrawnWidth(const std::string& text) const {
  const WidthFunction& width = InstalledWidth();
  const double drawn = width ? width(text, TextFont(), TextSize(), Bold())
                             : DefaultWidth(text, TextFont(), TextSize(), Bold());
  // Rounded up: a fraction of a pixel past the label's edge is a cut letter.
  return static_cast<int>(std::ceil(drawn));
}

void NavBarTitle::SetLabel(const std::string& text) {
  mText = text;
  TextWidth = Measure(mText);
  // Shown as Update lays it out, shortened: the full title, wider than the label, would show
  // centred and cut at both ends, its first and last letters gone and no "…" to say so.
  Update();
}

void NavBarTitle::Update() {
  Main& main = MainWindow();
  TextWidth = Measure(mText);
  int left = kBarLeft;
  SetAlignment(1);
  int right = main.Width();
  if (Shown(main.BackBtn, main.BackBtnCocoa)) {
    const ButtonCanvas& back = Required(main.BackBtn, "BackBtn");
    left = back.Width() + back.Left() + kGap;
  }
  const bool rightShown = Shown(main.ExportBtn, main.ExportBtnCocoa);
  if (rightShown) right = Required(main.ExportBtn, "ExportBtn").Left();
  SetBounds(left, Top(), right - kGap - left, Height());
  const int centredWidth = right - 2 * left;
  Display();
  // Centred on the bar, a title shortened to the space between two buttons of unequal widths can
  // still run into the wider one ("Export All" beside "Back").
  const int barCentre = kBarLeft + kCentredWidth / 2;
  const bool clearsButtons =
      barCentre - TextWidth / 2 >= left && barCentre + (TextWidth + 1) / 2 <= right - kGap;
  if (centredWidth < TextWidth && !rightShown) {
    // Too wide for a band centred on the bar: start after the Back button instead.
    SetAlignment(0);
  } else if (rightShown && !clearsButtons) {
    // Centred in the space between the buttons instead (the bounds set above).
  } else {
    SetBounds(kBarLeft, Top(), kCentredWidth, Height());
    // Shortened against a wider space (the wide window's), the title would overflow the band and,
    // centred, lose letters at both ends: it is shortened again to the band, its "…" at the end.
    if (Width() - kGap < TextWidth) Display();
  }
}

void NavBarTitle::DEPgetTextWidth() {
  Picture scratch(320, 60, 32);
  scratch.Graphics().SetTextFont(TextFont());
  scratch.Graphics().SetTextSize(TextSize());
  TextWidth = static_cast<int>(scratch.Graphics().StringWidth(mText));
}

void NavBarTitle::Display() {
  const std::string full = mText;
  // Each pass drops the previous ellipsis and one more character (the first pass two), counted
  // in characters so that no UTF-8 sequence is ever cut.
  // The measure leaves a margin of kGap; a title drawn wider than that (the window's is bold) is
  // shortened until it fits the label, or it would be cut at the label's edges.
  while ((Width() - kGap < TextWidth || Width() < DrawnWidth(mText)) && !mText.empty() &&
         mText != kEllipsis) {
    mText = qrv::Left(mText, Len(mText) - 2) + std::string(kEllipsis);
    TextWidth = Measure(mText);
    // Other threads get their turn; window events are not pumped in the middle of a layout.
    Application::YieldToNextThread();
  }
  SetText(mText);
  mText = full;
}

}  // namespace qrv
