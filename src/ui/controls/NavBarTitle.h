#pragma once

#include <memory>
#include <string>

#include "platform/gui/StaticText.h"

namespace qrv {

// The screen title of the navigation bar. Label holds the full title; Update places the label
// between the visible bar buttons (centred on the bar when it fits) and shows the title shortened
// with a trailing "…" when it does not. Widths are measured with StringTools::getTextWidth in the
// label's font and size (plain, although the title is drawn bold).
class NavBarTitle : public StaticText {
public:
  NavBarTitle();
  ~NavBarTitle() override;

  // The full title last assigned.
  std::string mText;
  // The width of the text last measured: the full title, or what Display showed.
  int TextWidth = 0;

  const std::string& Label() const { return mText; }
  // Stores and measures the title, runs Update, then shows the full title until the next Update.
  void SetLabel(const std::string& text);

  // Lays the title out between the window's bar buttons and shows it.
  virtual void Update();
  // Measures mText on a scratch picture into TextWidth.
  virtual void DEPgetTextWidth();
  // Shows the title shortened to the label's width.
  virtual void Display();

private:
  int Measure(const std::string& text) const;
};

using NavBarTitlePtr = std::shared_ptr<NavBarTitle>;

}  // namespace qrv
