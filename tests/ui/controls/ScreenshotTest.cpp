#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ControlsTestSupport.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Scheduler.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/SlideSwitch.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"

namespace qrv {
namespace {

// A rounded face of one colour on a clear ground, as the button and switch pictures are.
PicturePtr Rounded(int w, int h, Color color, double corner) {
  auto p = std::make_shared<Picture>(w, h);
  p->Graphics().SetForeColor(color);
  p->Graphics().FillRect(0, 0, w, h);
  // In a mask white is clear and black is opaque. The mask is first cleared all over, then the
  // rounded shape is made opaque, which leaves the corners clear. A corner of 0 gives a full
  // rectangle.
  auto mask = p->Mask();
  mask->Graphics().SetForeColor(Color::White());
  mask->Graphics().FillRect(0, 0, w, h);
  mask->Graphics().SetForeColor(Color::Black());
  mask->Graphics().FillRoundRect(0, 0, w, h, corner, corner);
  return p;
}

PicturePtr Chevron() {
  auto p = std::make_shared<Picture>(20, 20);
  p->Graphics().SetForeColor(Color::Black());
  // The list is x, y pairs. The sixth point, 12, 10, cuts the notch that turns the arrowhead into
  // a chevron pointing right.
  p->Graphics().FillPolygon({6, 4, 9, 4, 15, 10, 9, 16, 6, 16, 12, 10});
  return p;
}

// The knob spans 44 to 76, across the colour change at 60. A frame 77 wide therefore holds all of
// it at either end of the strip: from 0 the knob sits at the right on blue, from 120 - 77 = 43 it
// sits at the left on grey.
PicturePtr Strip() {
  auto p = std::make_shared<Picture>(120, 27);
  p->Graphics().SetForeColor(Color::RGB(40, 120, 230));
  p->Graphics().FillRect(0, 0, 60, 27);
  p->Graphics().SetForeColor(Color::RGB(230, 230, 230));
  p->Graphics().FillRect(60, 0, 60, 27);
  p->Graphics().SetForeColor(Color::White());
  p->Graphics().FillOval(44, 1, 32, 25);
  return p;
}

// Every control in its states in one window, written to the build folder for a person to look at.
class ScreenshotTest : public test::ControlsTest {};

TEST_F(ScreenshotTest, EveryControlInItsStates) {
  Scheduler::SetMonotonicClockForTesting(nullptr);
  InstallPicture("chevron_mask", *Chevron());
  InstallPicture("infochevron", *Rounded(20, 20, Color::RGB(40, 110, 220), 20));
  InstallPicture("fileicon", *Rounded(32, 32, Color::RGB(120, 160, 220), 6));
  InstallPicture("foldericon", *Rounded(32, 32, Color::RGB(230, 200, 90), 6));
  InstallPicture("cartouche", *Rounded(21, 31, Color::RGB(150, 150, 150), 12));
  InstallPicture("bartouche", *Rounded(21, 31, Color::RGB(20, 20, 20), 12));
  auto stripes = std::make_shared<Picture>(208, 64);
  stripes->Graphics().SetForeColor(Color::Black());
  // Each stripe leans 64 to the right over the height of 64, so the loop starts at -64; starting
  // at 0 would leave the upper left corner bare. Stripes 8 wide at steps of 16 leave equal gaps.
  for (int x = -64; x < 208; x += 16)
    stripes->Graphics().FillPolygon({double(x), 64, x + 8.0, 64, x + 72.0, 0, x + 64.0, 0});
  InstallPicture("squirmyfour", *stripes);
  InstallPicture("SliderFrame", *Rounded(77, 27, Color::RGB(90, 90, 90), 10));
  {
    // The frame is a ring: clear inside so that the strip shows.
    auto frame = Rounded(77, 27, Color::RGB(90, 90, 90), 10);
    frame->Mask()->Graphics().SetForeColor(Color::White());
    // 73 by 23 set in by 2 leaves an opaque rim 2 pixels wide on all four sides of the 77 by 27
    // frame.
    frame->Mask()->Graphics().FillRoundRect(2, 2, 73, 23, 8, 8);
    InstallPicture("SliderFrame", *frame);
  }
  InstallPicture("SliderInt", *Strip());
  InstallPicture("SliderIntDisabled", *Rounded(120, 27, Color::RGB(200, 200, 200), 0));

  // The bar's title as the window's navigation bar shortens it between both buttons.
  Main& main = MainWindow();
  std::string shortened;
  // Any of the three may be null. The text then stays empty, and the title made below shows a
  // placeholder.
  if (main.NavTitle && main.BackBtn && main.ExportBtn) {
    main.BackBtn->setTextFont("DejaVu Sans");
    main.ExportBtn->setTextFont("DejaVu Sans");
    main.SetWidth(320);
    NavBar::LeftButton(true);
    NavBar::RightButton(true);
    NavBar::Title("A conversation title far too long for the bar");
    // Text is what the title shows, cut to the room between the two visible buttons; the full
    // title stays in its label.
    shortened = main.NavTitle->Text();
  }

  Window& window = TestWindow(980, 520, Color::RGB(230, 232, 236));
  // Lists set up as the window sets up its main list.
  const auto makeList = [&](const std::string& name, int left, int top, int height) {
    auto l = window.Add<DataList>(name);
    l->SetBounds(left, top, 320, height);
    l->SetColumnCount(3);
    // The third column has no width: its text, such as "sms", belongs to the row but is not seen.
    l->SetColumnWidths(",30,0");
    l->SetDefaultRowHeight(48);
    l->SetHasHeading(false);
    l->SetGridLinesHorizontal(1);
    l->SetScrollBarVertical(false);
    l->SetBorder(false);
    l->SetTextFont("DejaVu Sans");
    l->SetTextSize(16);
    l->SetBold(true);
    return l;
  };
  // 432 is nine rows of 48, so all nine rows added below fit without the scroll bar, which is
  // switched off.
  auto list = makeList("Databox", 10, 60, 432);
  // The first cell packs title, subtitle and detail, separated by \r; the second holds the row's
  // mark.
  list->AddRow({"Messages\r24 conversations\r24", ">", "sms"});
  list->AddRow({"Calls\rLast call yesterday", ">", "calls"});
  list->AddRow({"Phone of Ann\rBacked up 3 days ago", "i", "device"});
  list->AddRow({"Notes\rNothing to show", "/", "beep"});
  list->AddRow({"Another inert row\rgrey title", "/", "beep"});
  list->AddRow({"Plain row, other mark\rno chevron", "", "x"});
  list->AddRow({"IMG_0001.JPG\rMedia/DCIM\r12K", "", "file"});
  list->AddRow({"Selected row with a long title that is shortened\rsubtitle\rDETAIL", ">", "k"});
  list->AddRow({"Folder\r3 items", ">", "dir"});
  // Rows count from 0: 6 is the picture file, 8 the folder, and 7, selected below, the row whose
  // title is too long.
  list->SetRowPicture(6, app_->fileicon());
  list->SetRowPicture(8, app_->foldericon());
  list->SetListIndex(7);

  // A second list for the selected inert row (a list selects one row at a time).
  auto inert = makeList("Inert", 640, 330, 96);
  inert->AddRow({"Selected inert row\rshaded light grey\r0", "/", "beep"});
  inert->AddRow({"Unselected chevron row", ">", "k"});
  inert->SetListIndex(0);

  auto title = window.Add<NavBarTitle>("Title");
  title->SetBounds(10, 20, 320, 24);
  title->SetTextFont("DejaVu Sans");
  title->SetTextSize(14);
  title->SetBold(true);
  title->SetAlignment(1);
  title->SetText(shortened.empty() ? "(no window bar)" : shortened);

  const auto button = [&](int left, int top, const std::string& caption, int alignment, int width) {
    auto b = window.Add<ButtonCanvas>("Button" + caption);
    b->SetBounds(left, top, width, 31);
    b->Alignment = alignment;
    b->setTextFont("DejaVu Sans");
    b->textcolor = Color::White();
    b->UpSrcImage = Rounded(31, 31, Color::RGB(60, 90, 150), 10);
    b->DownSrcImage = Rounded(31, 31, Color::RGB(20, 40, 90), 10);
    b->SetLabel(caption);
    return b;
  };
  button(350, 20, "Back", 0, 90);
  button(450, 20, "Export", 0, 90);
  auto pressed = button(560, 20, "Pressed", 0, 90);
  button(350, 70, "Apply the preferences", 4, 244);
  // Neither source image is set on this button, to show how it looks without a face.
  auto faceless = window.Add<ButtonCanvas>("NoPicture");
  faceless->SetBounds(610, 70, 90, 31);
  faceless->setTextFont("DejaVu Sans");
  faceless->textcolor = Color::RGB(20, 20, 20);
  faceless->SetLabel("No picture");

  // The value is only carried along in the pair here; it is assigned once the window is open. The
  // three bars show half done, busy (a negative value) and full.
  const auto bar = [&](int top, int value) {
    auto b = window.Add<iProgress>("Bar" + std::to_string(top));
    b->SetBounds(350, top, 207, 31);
    return std::pair{b, value};
  };
  auto half = bar(130, 50);
  auto busy = bar(170, -5);
  auto full = bar(210, 100);

  // Caption and state travel with the switch in the tuple and are applied after the window is
  // shown. The name is built from the position, so it differs for each switch.
  const auto slide = [&](int left, int top, const std::string& caption, int ordinal, bool on, bool enabled) {
    auto s = window.Add<SlideSwitch>("Switch" + std::to_string(left) + std::to_string(top));
    s->SetBounds(left, top, 264, 36);
    s->Ordinal = ordinal;
    s->SetEnabled(enabled);
    return std::tuple{s, caption, on};
  };
  std::vector<std::tuple<std::shared_ptr<SlideSwitch>, std::string, bool>> switches = {
      slide(350, 270, "Scroll bar in lists", 1, true, true),
      slide(350, 305, "Always protect backups\\nChanges nothing on disk", 3, false, true),
      slide(350, 355, "Archive enabled", 0, true, false),
      slide(350, 400, "Switched off", 0, false, true),
      slide(640, 270, "\xD7\x94\xD7\xA4\xD7\xA2\xD7\x9C\xD7\x94", 0, true, true),
  };
  window.Show();
  for (auto& [s, caption, on] : switches) {
    s->SetCaption(caption);
    s->setValue(on);
  }
  // The braces copy the pairs, but the copied pointers still lead to the same bars, so the values
  // reach the window.
  for (auto& [b, value] : {half, busy, full}) {
    b->value = value;
    b->Refresh(false);
  }
  Settle();
  // The button is held down until after the capture, so that the picture shows it pressed.
  EventInjector::MouseDown(window, pressed->Left() + 10, pressed->Top() + 10);
  Settle();

  const PicturePtr shot = window.Capture();
  // The link names the running executable; its folder's parent is used, so a program at
  // build/bin/tests writes to build. It relies on Linux's /proc, and read_symlink throws where the
  // link can't be read.
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
  const std::string file = (folder / "controls-screenshot.png").string();
  shot->Save(file, Picture::Format::PNG);
  EXPECT_TRUE(std::filesystem::exists(file));
  // The release at 5, 5 lies outside all the controls, so it does not land on the pressed button.
  EventInjector::MouseUp(window, 5, 5);
  // The timers of all three bars are turned off before the test ends, so that no animation keeps
  // firing after it.
  for (auto& [b, value] : {half, busy, full}) b->squirmyTimer->SetMode(TimerMode::Off);
}

}  // namespace
}  // namespace qrv
