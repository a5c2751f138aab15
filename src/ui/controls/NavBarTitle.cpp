#include "ui/controls/NavBarTitle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/StringTools.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "platform/gui/PushButton.h"
#include "platform/runtime/Application.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/Required.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

constexpr int kBarLeft = 8;
constexpr int kCentredWidth = 304;
constexpr int kGap = 12;
// The least first part of a long title read for its cut places, in characters.
constexpr std::int64_t kFirstRead = 64;

bool Shown(const std::shared_ptr<ButtonCanvas>& button, const std::shared_ptr<PushButton>& twin) {
  return (button && button->Visible()) || (twin && twin->Visible());
}

// Whether the text has at most a line's bound of characters (only so many are counted).
bool WithinLine(const std::string& text) { return Len(Left(text, TextBound::kLine + 1)) <= TextBound::kLine; }

NavBarTitle::WidthFunction& InstalledWidth() {
  static NavBarTitle::WidthFunction width;
  return width;
}

}  // namespace

NavBarTitle::NavBarTitle() = default;
NavBarTitle::~NavBarTitle() = default;

void NavBarTitle::SetWidthFunction(WidthFunction width) { InstalledWidth() = std::move(width); }

double NavBarTitle::DefaultWidth(std::string_view text, const std::string& font, double size, bool bold) {
  Picture scratch(320, 60, 32);
  Graphics& g = scratch.Graphics();
  g.SetTextFont(font);
  g.SetTextSize(size);
  g.SetBold(bold);
  return g.StringWidth(std::string(text));
}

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

void NavBarTitle::SetLabel(std::string text) {
  // Taken, not copied: a title can be a backup's name of megabytes.
  mText = std::move(text);
  // Measured and shown as Update lays it out, shortened: the full title, wider than the label,
  // would show centred and cut at both ends, its first and last letters gone and no "…" to say so.
  Update();
}

int NavBarTitle::MeasureTitle() const {
  // A title longer than a line's bound is wider than any bar: Display shortens it without its
  // being measured whole.
  if (!WithinLine(mText)) return std::numeric_limits<int>::max();
  return Measure(mText);
}

bool NavBarTitle::Fits(const std::string& text, int& measured) const {
  measured = Measure(text);
  // Other threads get their turn; window events are not pumped in the middle of a layout.
  Application::YieldToNextThread();
  return Width() - kGap >= measured && Width() >= DrawnWidth(text);
}

void NavBarTitle::Update() {
  Main& main = MainWindow();
  TextWidth = MeasureTitle();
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
  if (mText.empty() || mText == TextBound::kEllipsis) {
    SetText(mText);
    return;
  }
  // The whole title when it fits by its measure (TextWidth, as the caller left it) and as drawn:
  // the measure leaves a margin of kGap, and a title drawn wider than that (the window's is bold)
  // would be cut at the label's edges. A title longer than a line's bound never fits.
  const bool bounded = WithinLine(mText);
  if (bounded && Width() - kGap >= TextWidth && Width() >= DrawnWidth(mText)) {
    SetText(mText);
    return;
  }
  SetText(Shortened(bounded));
}

std::string NavBarTitle::Shortened(bool bounded) {
  // The title's first k graphemes and "…", for the most k that fits. It is cut where a grapheme
  // ends, so no character is broken. A title within the bound leaves at least its last two
  // graphemes out (one makes room for the "…"); a longer one is read only as far as the search
  // goes, its places to cut found in a first part that grows fourfold when the search needs more.
  // With none kept, the "…" alone is shown even when it does not fit.
  std::int64_t read =
      bounded ? TextBound::kLine
              : std::clamp(4 * static_cast<std::int64_t>(lastKept_), kFirstRead, TextBound::kLine);
  std::vector<std::size_t> ends = Graphemes::Ends(mText, read);
  const auto most = [&]() -> std::size_t {
    if (bounded) return ends.size() < 2 ? 0 : ends.size() - 2;
    return ends.size();
  };
  // Whether k graphemes can be kept, reading further into the title when they lie beyond.
  const auto reach = [&](std::size_t k) {
    while (!bounded && ends.size() < k && read < TextBound::kLine) {
      read = std::min(4 * read, TextBound::kLine);
      ends = Graphemes::Ends(mText, read);
    }
    return k <= most();
  };
  const auto candidate = [&](std::size_t k) {
    return (k == 0 ? std::string() : mText.substr(0, ends[k - 1])) + std::string(TextBound::kEllipsis);
  };
  // The width grows with k. The search starts from as many as were kept last time (a bar keeps
  // about as many each time, and the same again when only a button changes), steps up while they
  // fit and down while they do not, doubling its step, then halves between the most that fitted
  // and the fewest that did not: a few short texts are measured, never the title whole.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t fits = 0;
  std::size_t fails = kNone;
  int fitsWidth = -1;
  const auto tryOne = [&](std::size_t k) {
    int measured = 0;
    if (Fits(candidate(k), measured)) {
      fits = k;
      fitsWidth = measured;
      return true;
    }
    fails = k;
    return false;
  };
  std::size_t k = std::max<std::size_t>(lastKept_, 1);
  if (!reach(k)) k = most();
  if (k > 0 && tryOne(k)) {
    for (std::size_t step = 1;; step *= 2) {
      std::size_t next = fits + step;
      if (!reach(next)) next = most();
      if (next <= fits || !tryOne(next)) break;
    }
  } else if (k > 0) {
    for (std::size_t step = 1; fails > 1; step *= 2) {
      if (tryOne(fails > step ? fails - step : 1)) break;
    }
  }
  if (fails == kNone) fails = fits + 1;
  while (fails - fits > 1) tryOne(fits + (fails - fits) / 2);
  if (fits > 0) lastKept_ = fits;
  std::string shown = candidate(fits);
  TextWidth = fitsWidth >= 0 ? fitsWidth : Measure(shown);
  return shown;
}

}  // namespace qrv
