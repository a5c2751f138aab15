/*
 * Checks the main window as it is first made: one instance, its start size and the controls parked
 * outside its view, and then that the cover's children sit at their places once it is moved.
 */
#include <gtest/gtest.h>

#include "fixtures/WindowFixture.h"
#include "platform/gui/Control.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/PushButton.h"
#include "platform/gui/TextField.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class MainTest : public WindowFixture {};

TEST_F(MainTest, AccessorMakesOneWindowAndFindsItWhileOpening) {
  Main& first = Window();
  EXPECT_EQ(&first, &Window());
  // The services in use must be this very window, seen through its MainServices base, and not a
  // second object.
  EXPECT_EQ(&MainServices::Current(), static_cast<MainServices*>(&first));
  EXPECT_EQ(first.UI_AlertResult(), "");
  EXPECT_EQ(first.CurrentQRVDevice(), nullptr);
  ASSERT_TRUE(first.currentNavNode);
  EXPECT_EQ(first.CurrentNavName(), "Main");
}

TEST_F(MainTest, StartsAt320By500WithOnlyTheBarsInView) {
  Main& w = Window();
  EXPECT_EQ(w.Width(), 320);
  EXPECT_EQ(w.Height(), 500);
  EXPECT_EQ(w.Controls().size(), 30u);
  // In a window 320 wide, a left edge at 320 is just past the right side, and one at -320 is a
  // whole width to the left.
  EXPECT_EQ(w.Databox->Left(), -320);
  EXPECT_EQ(w.MainViewer->Left(), 320);
  EXPECT_EQ(w.BackBtnCocoa->Top(), -56);
  EXPECT_FALSE(w.BackBtn->Visible());
  EXPECT_FALSE(w.ExportBtn->Visible());
  // Each accessor's control carries the accessor's name.
  const std::pair<const char*, Control*> named[] = {{"Databox", w.Databox.get()},
                                                    {"PopDown", w.PopDown.get()},
                                                    {"DialogBtnL", w.DialogBtnL.get()},
                                                    {"DialogBtnR", w.DialogBtnR.get()},
                                                    {"ExportBtnCocoa", w.ExportBtnCocoa.get()}};
  for (const auto& [name, control] : named) EXPECT_EQ(w.ControlNamed(name), control) << name;
  EXPECT_EQ(w.PopDown->ListCount(), 2);
}

TEST_F(MainTest, CoverCarriesItsChildrenAtFixedOffsets) {
  Main& w = Window();
  // The tops below hold with the cover at 0: the button then sits 260 - 168 = 92 below the
  // dialog's top.
  w.WorkingCanvas->SetTop(0);
  EXPECT_EQ(w.DialogBG->Left(), 28);
  EXPECT_EQ(w.DialogBG->Top(), 168);
  EXPECT_EQ(w.DialogBtnL->Top(), 260);
  EXPECT_EQ(w.Alertfield->Top(), 203);
}

}  // namespace
}  // namespace qrv::test
