#include <gtest/gtest.h>

#include "fixtures/WindowFixture.h"
#include "platform/gui/EventInjector.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class NavBarButtonsTest : public WindowFixture {};

// The title spans the bar between the buttons' edges; a click anywhere on a button's face, its
// middle included, must reach the button and not the title.
TEST_F(NavBarButtonsTest, AClickOnEitherButtonsFaceRunsItsAction) {
  Main& w = Ready();
  NavBar::LeftButton(true);
  NavBar::RightButton(true);
  NavBar::RightCaption("Export All");
  NavBar::Title("Call History");
  int exports = 0;
  int backs = 0;
  w.ExportBtn->onAction = [&] { ++exports; };
  w.BackBtn->onAction = [&] { ++backs; };

  for (ButtonCanvas* button : {w.ExportBtn.get(), w.BackBtn.get()}) {
    for (int dy : {3, button->Height() / 2, button->Height() - 4}) {
      EventInjector::Click(w, button->Left() + button->Width() / 2, button->Top() + dy);
    }
  }
  EXPECT_EQ(exports, 3);
  EXPECT_EQ(backs, 3);
}

// The picture screen is drawn on the cover, which then lies over the bar: its buttons still
// answer a click, and the rest of the picture does not press them.
TEST_F(NavBarButtonsTest, ThePictureScreensButtonsAnswerAClick) {
  Main& w = Ready();
  NavBar::LeftButton(true);
  NavBar::RightButton(true);
  NavBar::RightCaption("Export");
  int exports = 0;
  int backs = 0;
  w.ExportBtn->onAction = [&] { ++exports; };
  w.BackBtn->onAction = [&] { ++backs; };
  // As the picture screen leaves the window.
  w.ReplaceShown({.state = "ShowImage", .exportable = true});
  w.WorkingCanvas->SetTop(0);
  w.WorkingCanvas->SetVisible(true);

  EventInjector::Click(w, w.ExportBtn->Left() + w.ExportBtn->Width() / 2, w.ExportBtn->Top() + 15);
  EventInjector::Click(w, w.BackBtn->Left() + w.BackBtn->Width() / 2, w.BackBtn->Top() + 15);
  EventInjector::Click(w, 160, 24);   // the title between them
  EventInjector::Click(w, 160, 240);  // the picture
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(backs, 1);
}

}  // namespace
}  // namespace qrv::test
