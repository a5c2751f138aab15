/*
 * Builds one window with many kinds of control, captures it as a picture and checks colours, hit
 * testing and resizing against the numbers used in the layout. The window's Build method creates
 * the controls under names, and the test finds them again by those names. The capture must wait
 * until the page has loaded and the window has settled, or the picture could miss content. After
 * the picture is saved and read back, the window is widened and narrowed to see the locked
 * controls follow.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "GuiTestSupport.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/CheckBox.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/MenuBar.h"
#include "platform/gui/MenuItem.h"
#include "platform/gui/MoviePlayer.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/PushButton.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Application.h"

namespace qrv {
namespace {

using test::Rgb;

// A window holding one of every control, as a picture for people to look at: the test writes it
// beside the test program, in the build folder, as sample-window.png (or to $QRV_GUI_SCREENSHOT
// when that is set).
class SampleWindow : public Window {
protected:
  // The test samples fixed points of this layout, so moving a control or changing the window's 640
  // by 420 means changing the expected values there too.
  void Build() override {
    SetTitle("Sample");
    SetBounds(20, 40, 640, 420);
    auto bar = std::make_shared<qrv::MenuBar>();
    auto file = std::make_shared<MenuItem>("FileMenu", "&File");
    file->Append(std::make_shared<MenuItem>("FileSave", "&Save"));
    bar->Append(file);
    bar->Append(std::make_shared<MenuItem>("EditMenu", "&Edit"));
    SetMenuBar(bar);

    auto header = Add<Canvas>("Header");
    header->SetBounds(0, 0, 640, 44);
    // These locks tie the canvas to the window's width: at 800 wide the test expects it to be 800
    // wide as well.
    header->SetLocks(true, true, true, false);
    header->onPaint = [](Graphics& g) {
      g.SetForeColor(Color::RGB(0x2F, 0x5F, 0x9F));
      // Filled by the surface's own size rather than 640, so the colour still reaches the right
      // edge after the window widens.
      g.FillRect(0, 0, g.Width(), g.Height());
      g.SetForeColor(Color::White());
      g.SetPenWidth(2);
      g.SetPenHeight(2);
      // The left edge of this outline, two pixels thick from x 8, is what the test samples at (9,
      // 22); the canvas sits at 0, 0, so its coordinates are also the window's.
      g.DrawRoundRect(8, 8, 70, 28, 10, 10);
      g.SetTextSize(14);
      g.SetBold(true);
      g.DrawString("Back", 24, 27);
      // An arrowhead pointing right, centred on y 22 like the outline at the left. Its x is fixed,
      // so it does not move when the header widens.
      g.FillPolygon({610, 14, 626, 22, 610, 30});
    };
    auto title = Add<StaticText>("Title");
    // 200 plus half of 240 is 320, the middle of the 640 wide header; the white text needs the
    // header's blue behind it.
    title->SetBounds(200, 12, 240, 20);
    title->SetText("Quorvane sample window");
    title->SetAlignment(1);
    title->SetTextColor(Color::White());
    title->SetBold(true);

    auto list = Add<ListBox>("List");
    list->SetBounds(10, 54, 300, 250);
    list->SetColumnCount(3);
    list->SetColumnWidths(",60,0");
    list->SetHasHeading(true);
    list->SetHeading(0, "Name");
    list->SetHeading(1, "Size");
    list->SetGridLinesHorizontal(3);
    // Drawn once and shared by all five rows.
    auto icon = std::make_shared<Picture>(16, 16);
    icon->Graphics().SetForeColor(Color::RGB(0xE0, 0x90, 0x20));
    icon->Graphics().FillRoundRect(0, 0, 16, 16, 6, 6);
    for (const char* name : {"Messages", "Contacts", "Call history", "Notes", "Calendar"}) {
      list->AddRow(name);
      // LastIndex is the row just added, so the cell and the picture must be set before the next
      // AddRow. The third column gets neither a heading nor a cell.
      list->SetCell(list->LastIndex(), 1, "12 KB");
      list->SetRowPicture(list->LastIndex(), icon);
    }
    list->SetListIndex(1);

    auto html = Add<HTMLViewer>("Viewer", nullptr, HTMLViewer::Engine::Plain);
    html->SetBounds(320, 54, 310, 150);
    // Locked on all sides, the viewer keeps its margins: 10 pixels remain at the right (640 - 320
    // - 310), so at a width of 800 it grows to 470.
    html->SetLocks(true, true, true, true);
    html->LoadPage(
        "<h3>Conversation</h3><p>Hello <b>there</b>, this is the page view.</p><a href=\"x\">a link</a>", "");

    auto group = Add<GroupBox>("Prefs");
    group->SetBounds(320, 210, 310, 94);
    group->SetCaption("Preferences");
    // Controls inside the group name it as their parent but are still placed in window
    // coordinates: the label's 332, 236 lies within the group's 320 to 630 by 210 to 304.
    auto label = Add<StaticText>("PhoneLabel", group.get());
    label->SetBounds(332, 236, 90, 22);
    label->SetText("Phone format");
    auto field = Add<TextField>("PhoneField", group.get());
    field->SetBounds(426, 234, 190, 24);
    field->SetText("(###) ###-####");
    auto protect = Add<CheckBox>("Protect", group.get());
    protect->SetBounds(332, 270, 170, 22);
    protect->SetCaption("Always protect backups");
    protect->SetValue(true);
    auto button = Add<PushButton>("Export", group.get());
    button->SetBounds(510, 266, 110, 28);
    button->SetCaption("Export…");

    auto progress = Add<ProgressBar>("Progress");
    progress->SetBounds(10, 316, 300, 18);
    progress->SetValue(60);
    auto movie = Add<MoviePlayer>("Movie");
    // The lowest edge of the layout: 316 + 94 = 410, inside the window's height of 420.
    movie->SetBounds(320, 316, 310, 94);
    auto status = Add<StaticText>("Status");
    status->SetBounds(10, 344, 300, 20);
    status->SetText("5 databases");
    auto done = Add<PushButton>("Done");
    done->SetBounds(10, 372, 90, 30);
    done->SetCaption("Done");
    done->SetDefault(true);
  }
};

class SampleWindowTest : public test::GuiTest {};

TEST_F(SampleWindowTest, EveryControlShowsInOneWindow) {
  auto w = Window::Instance<SampleWindow>();
  // The cast is unchecked and holds only because Build adds "Viewer" as an HTMLViewer. The
  // assertion ends the test here if the page never finishes loading.
  ASSERT_TRUE(PumpUntil([&] { return !static_cast<HTMLViewer*>(w->ControlNamed("Viewer"))->IsLoading(); }));
  Settle();
  EXPECT_EQ(w->Left(), 20);
  EXPECT_EQ(w->Top(), 40) << "the content area stays where asked, below the menu bar";
  auto shot = w->Capture();
  // The size is asserted, not just expected, since the points sampled below mean nothing in a
  // picture of another size.
  ASSERT_EQ(shot->Width(), 640);
  ASSERT_EQ(shot->Height(), 420);
  // This point is clear of the button outline, which ends near x 78, and of the title, which
  // starts at x 200, so it shows plain background.
  EXPECT_EQ(Rgb(*shot, 100, 4), 0x2F5F9Fu) << "the header canvas";
  EXPECT_EQ(Rgb(*shot, 9, 22), 0xFFFFFFu) << "the back button's outline";
  EXPECT_EQ(w->ControlAt(20, 120), w->ControlNamed("List"));
  // The point lies in both the group's rectangle and the field's; the inner control has to win.
  EXPECT_EQ(w->ControlAt(430, 240), w->ControlNamed("PhoneField")) << "above its group";
  EXPECT_EQ(w->ControlAt(340, 280), w->ControlNamed("Protect"));
  // Kept in the build folder, where the sandbox's removal does not take it.
  const char* path = std::getenv("QRV_GUI_SCREENSHOT");
  // A variable that is set but empty counts as unset, and the null test must come first because
  // getenv returns null for a missing one.
  const std::string file =
      path && *path
          ? path
          : (std::filesystem::path(Application::ExecutableFile()).parent_path() / "sample-window.png")
                .string();
  shot->Save(file, Picture::Format::PNG);
  // Read back from disk to show that the file was really written; PNG is lossless, so the colour
  // can be compared exactly.
  auto back = Picture::Open(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(Rgb(*back, 100, 4), 0x2F5F9Fu);

  // Wider and back: the locked controls follow.
  w->SetWidth(800);
  EXPECT_EQ(w->ControlNamed("Viewer")->Width(), 470);
  EXPECT_EQ(w->ControlNamed("Header")->Width(), 800);
  w->SetWidth(640);
  // Back at the first width the viewer has its first width again, 470 - 160 = 310, so resizing
  // leaves no drift.
  EXPECT_EQ(w->ControlNamed("Viewer")->Width(), 310);
  w->Close();
}

}  // namespace
}  // namespace qrv
