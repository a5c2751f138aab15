/*
 * Each setter changes one control of the main window's bar and then has the title laid out again,
 * because the title's bounds are worked out from the buttons' visibility, position and width.
 */
#include "ui/controls/NavBar.h"

#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/Required.h"
#include "ui/window/Main.h"

namespace qrv::NavBar {

namespace {

// The gap between the right button and the window's right edge.
constexpr int kRightMargin = 8;

}  // namespace

void LeftButton(bool visible) {
  Main& main = MainWindow();
  Required(main.BackBtn, "BackBtn").SetVisible(visible);
  Required(main.NavTitle, "NavTitle").Update();
}

void RightButton(bool visible) {
  Main& main = MainWindow();
  Required(main.ExportBtn, "ExportBtn").SetVisible(visible);
  Required(main.NavTitle, "NavTitle").Update();
}

void Title(const std::string& text) {
  Main& main = MainWindow();
  Required(main.NavTitle, "NavTitle").SetLabel(text);
  Required(main.NavTitle, "NavTitle").Update();
}

std::string RightCaption() { return Required(MainWindow().ExportBtn, "ExportBtn").Label(); }

void RightCaption(const std::string& caption) {
  Main& main = MainWindow();
  Required(main.ExportBtn, "ExportBtn").SetLabel(caption);
  // The width is read after the new caption is set, and the button is moved before Update, which
  // takes the title's right bound from its Left. In a window 320 wide, a button 60 wide goes to
  // 320 - 8 - 60 = 252.
  Required(main.ExportBtn, "ExportBtn")
      .SetLeft(main.Width() - kRightMargin - Required(main.ExportBtn, "ExportBtn").Width());
  Required(main.NavTitle, "NavTitle").Update();
}

void LeftCaption(const std::string& caption) {
  Main& main = MainWindow();
  Required(main.BackBtn, "BackBtn").SetLabel(caption);
  Required(main.NavTitle, "NavTitle").Update();
}

}  // namespace qrv::NavBar
