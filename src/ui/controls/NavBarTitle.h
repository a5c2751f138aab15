#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/StaticText.h"

namespace qrv {

// The screen title of the navigation bar. Label holds the full title; Update places the label
// between the visible bar buttons (centred on the bar when it fits) and shows the title shortened
// with a trailing "…" when it does not, so that it is never cut at either end; assigning the
// label shows it so at once. TextWidth is measured with StringTools::getTextWidth in the label's
// font and size, and a title fits when it is at most the label's width less a margin; it must
// also fit the label as drawn (the window's title is bold, wider than that measure), by the width
// function (by default the font's own metrics with the label's weight).
class NavBarTitle : public StaticText {
public:
  NavBarTitle();
  ~NavBarTitle() override;

  // How wide a text is drawn in a font, size and weight.
  using WidthFunction =
      std::function<double(std::string_view text, const std::string& font, double size, bool bold)>;
  // Replaces the width function for every title (tests); an empty function restores the default.
  static void SetWidthFunction(WidthFunction width);
  // The default: the width as a 320 by 60 pixel, 32-bit scratch picture draws the text.
  static double DefaultWidth(std::string_view text, const std::string& font, double size, bool bold);

  // The full title last assigned.
  std::string mText;
  // The width of the text last measured: the full title, or what Display showed. A title longer
  // than TextBound::kLine characters is never measured whole: wider than any bar, it counts as the
  // largest int until Display has shortened it.
  int TextWidth = 0;

  const std::string& Label() const { return mText; }
  // Stores and measures the title and runs Update, which shows it (shortened when it must be).
  void SetLabel(std::string text);

  // Lays the title out between the window's bar buttons and shows it.
  virtual void Update();
  // Measures mText on a scratch picture into TextWidth.
  virtual void DEPgetTextWidth();
  // Shows the title shortened to the label's width: as many leading characters as fit, then "…".
  // It is cut where a grapheme ends, and only a bounded first part of a long title (one from a
  // backup may be a million characters) is read or measured: the search starts from as many
  // characters as were kept last time and measures a few texts about as long as what shows.
  virtual void Display();

private:
  int Measure(const std::string& text) const;
  int DrawnWidth(const std::string& text) const;
  // The measure of the whole title; the largest int for a title longer than a line's bound.
  int MeasureTitle() const;
  // Whether the text fits the label by its measure (left in `measured`) and as drawn.
  bool Fits(const std::string& text, int& measured) const;
  // The title shortened to the label (Display's search), its measure left in TextWidth; `bounded`
  // says the title has at most a line's bound of characters.
  std::string Shortened(bool bounded);

  // How many graphemes the title last shown shortened kept: where the next search starts (at
  // first 16, a bar showing tens of them).
  std::size_t lastKept_ = 16;
};

using NavBarTitlePtr = std::shared_ptr<NavBarTitle>;

}  // namespace qrv
