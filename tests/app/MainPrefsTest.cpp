#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AppWindowTest.h"
#include "fixtures/PixelRgb.h"
#include "platform/gui/ControlWidget.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/Picture.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"
#include "platform/runtime/ScopeExit.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/SlideSwitch.h"
#include "ui/window/Main.h"

namespace qrv {
namespace {

using MainPrefsTest = test::AppWindowTest;

std::size_t CreationIndex(const Main& w, const Control* control) {
  const auto& controls = w.Controls();
  const auto at = std::find_if(controls.begin(), controls.end(),
                               [control](const ControlPtr& c) { return c.get() == control; });
  return static_cast<std::size_t>(at - controls.begin());
}

// The panel's controls, in the order they are made (which is the order they stack in: the label
// lies over the field's top edge, not under it), each where its table puts it, none locked to an
// edge, with its place in the Tab order, and only the box and the credit keeping their look while
// the window is not the front one.
TEST_F(MainPrefsTest, ThePanelsControlsAreMadeInOrderWithTheirPlacesTabsAndLooks) {
  Main& w = Window();
  struct Row {
    const char* name;
    Control* control;
    int left, top, width, height;
    int tabIndex;
    bool tabStop;
    bool keepsActiveLook;
  };
  const Row rows[] = {
      {"PrefBox", w.PrefBox.get(), 14, 62, 292, 404, 2, true, true},
      {"PhoneFmtField", w.PhoneFmtField.get(), 28, 90, 264, 21, 5, true, false},
      {"PrefsPhoneFormatLabel", w.PrefsPhoneFormatLabel.get(), 28, 71, 264, 20, 0, true, false},
      {"ApplyBtn", w.ApplyBtn.get(), 44, 427, 244, 31, 12, true, false},
      {"PrefsListsScrollBarOpt", w.PrefsListsScrollBarOpt.get(), 28, 133, 264, 36, 17, false, false},
      {"PrefsLocalizationCredit", w.PrefsLocalizationCredit.get(), 28, 449, 264, 15, 15, true, true},
      {"PrefsModifyBackups", w.PrefsModifyBackups.get(), 28, 168, 264, 36, 16, false, false},
      {"PrefsArchiveEnabled", w.PrefsArchiveEnabled.get(), 28, 211, 264, 36, 18, false, false},
  };
  std::size_t previous = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.control, nullptr);
    EXPECT_EQ(w.ControlNamed(r.name), r.control);
    const std::size_t index = CreationIndex(w, r.control);
    if (r.control != w.PrefBox.get()) {
      EXPECT_GT(index, previous) << "made out of order";
      EXPECT_EQ(r.control->Parent(), w.PrefBox.get());
    }
    previous = index;
    EXPECT_EQ(r.control->Left(), r.left);
    EXPECT_EQ(r.control->Top(), r.top);
    EXPECT_EQ(r.control->Width(), r.width);
    EXPECT_EQ(r.control->Height(), r.height);
    EXPECT_FALSE(r.control->LockLeft() || r.control->LockTop() || r.control->LockRight() ||
                 r.control->LockBottom());
    EXPECT_EQ(r.control->TabIndex(), r.tabIndex);
    EXPECT_EQ(r.control->TabStop(), r.tabStop);
    EXPECT_EQ(r.control->AutoDeactivate(), !r.keepsActiveLook);
  }

  struct Label {
    StaticText* label;
    double size;  // 0: the interface font's own
    int alignment;
    bool multiline;
  };
  for (const Label& l : {Label{w.PrefsPhoneFormatLabel.get(), 0, 0, false},
                         Label{w.PrefsLocalizationCredit.get(), 10, 1, true}}) {
    SCOPED_TRACE(l.label->Name());
    EXPECT_FALSE(l.label->Transparent());
    EXPECT_EQ(l.label->TextColor(), Color::Black());
    EXPECT_EQ(l.label->TextSize(), l.size);
    EXPECT_EQ(l.label->Alignment(), l.alignment);
    EXPECT_EQ(l.label->Multiline(), l.multiline);
    EXPECT_FALSE(l.label->Selectable());
  }
}

// Another window of the program's, which takes the front from the main window.
class FrontWindow : public Window {
protected:
  void Build() override { SetBounds(400, 40, 120, 80); }
};

bool MainIsActive(const Main& w) {
  const QWidget* box = gui::ControlAccess::Widget(*w.PrefBox);
  return box != nullptr && box->isActiveWindow();
}

bool Greyish(std::uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16) & 0xFF;
  const int g = static_cast<int>(rgb >> 8) & 0xFF;
  const int b = static_cast<int>(rgb) & 0xFF;
  return std::abs(r - g) <= 8 && std::abs(g - b) <= 8 && std::abs(r - b) <= 8;
}

// The pixels of a rectangle of the window's picture, row by row.
std::vector<std::uint32_t> Area(const Picture& shot, int left, int top, int width, int height) {
  std::vector<std::uint32_t> pixels;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) pixels.push_back(test::Rgb(shot, x, y));
  }
  return pixels;
}

// The panel as the user sees it: the labels are filled with the window's own background (not the
// colour the window was designed with, which the list switches off when it opens: a pink block,
// and a reddish edge on the field), the field's top edge shows whole beneath its label, and the
// labels look the same whether the window is in front or behind another window.
TEST_F(MainPrefsTest, ThePanelShowsWholeInTheWindowsColoursInFrontAndBehind) {
  Main& w = Ready();
  w.UI_PrefsShow();
  Settle();
  PicturePtr front = w.Capture();
  ASSERT_TRUE(front);
  SaveScreenshot(w, "prefs");

  const std::uint32_t window = test::Rgb(*front, 5, 300);
  const std::uint32_t panel = test::Rgb(*front, 24, 300);
  EXPECT_TRUE(Greyish(window)) << std::hex << window;
  EXPECT_TRUE(Greyish(panel)) << std::hex << panel;
  // The credit's margin beside its centred text, and the label's beside its text, are filled
  // with the window's background; the text itself is drawn (dark).
  EXPECT_EQ(test::Rgb(*front, 30, 456), window);
  EXPECT_EQ(test::Rgb(*front, 290, 80), window);
  const std::vector<std::uint32_t> credit = Area(*front, 28, 449, 264, 15);
  EXPECT_TRUE(std::any_of(credit.begin(), credit.end(), [](std::uint32_t p) { return (p & 0xFF) < 0x60; }));
  // The field's edge is drawn in a grey of the window's own, and whole: also along its top, the
  // row the label overlaps.
  const std::uint32_t fieldEdge = test::Rgb(*front, 28, 100);
  EXPECT_NE(fieldEdge, panel);
  EXPECT_TRUE(Greyish(fieldEdge)) << std::hex << fieldEdge;
  EXPECT_EQ(test::Rgb(*front, 150, 90), fieldEdge) << "the label covers the field's top edge";

  ASSERT_TRUE(MainIsActive(w));
  auto other = Window::Instance<FrontWindow>();
  const ScopeExit closeOther([&other] { other->Close(); });
  ASSERT_TRUE(PumpUntil([&] { return !MainIsActive(w); }));
  Settle();
  PicturePtr behind = w.Capture();
  ASSERT_TRUE(behind);
  SaveScreenshot(w, "prefs-behind");
  EXPECT_EQ(Area(*behind, 28, 449, 264, 15), credit);
  EXPECT_EQ(Area(*behind, 28, 71, 264, 19), Area(*front, 28, 71, 264, 19));
}

}  // namespace
}  // namespace qrv
