#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "common/StringTools.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "platform/gui/PushButton.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

std::string Chars(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// The bar of the main window in its design layout, every character measured 7 pixels wide (by the
// text measure and by the title's width function).
class NavBarTest : public test::ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    test::InstallFixedMeasure();
    // Every character 7 pixels wide, as drawn too (the window's title is bold).
    NavBarTitle::SetWidthFunction([](std::string_view text, const std::string&, double, bool) {
      return 7.0 * static_cast<double>(Len(text));
    });
    main_ = &MainWindow();
    if (!main_->BackBtn) main_->BackBtn = main_->Add<ButtonCanvas>("BackBtn");
    if (!main_->ExportBtn) main_->ExportBtn = main_->Add<ButtonCanvas>("ExportBtn");
    if (!main_->NavTitle) main_->NavTitle = main_->Add<NavBarTitle>("NavTitle");
    for (const auto& button : {main_->BackBtn, main_->ExportBtn}) {
      button->setTextFont("DejaVu Sans");
      button->UpSrcImage = test::MakeSource(31, 31);
      button->DownSrcImage = test::MakeSource(31, 31);
    }
    main_->BackBtn->Alignment = 0;
    main_->ExportBtn->Alignment = 3;
    Layout(320, false, false);
  }
  void TearDown() override {
    NavBarTitle::SetWidthFunction({});
    test::RemoveMeasure();
    ControlsTest::TearDown();
  }

  void Layout(int windowWidth, bool back, bool right, int backWidth = 90) {
    main_->SetWidth(windowWidth);
    main_->BackBtn->SetBounds(8, 9, backWidth, 31);
    main_->ExportBtn->SetBounds(222, 9, 90, 31);
    main_->NavTitle->SetBounds(8, 16, 304, 20);
    main_->BackBtn->SetVisible(back);
    main_->ExportBtn->SetVisible(right);
    if (main_->BackBtnCocoa) main_->BackBtnCocoa->SetVisible(false);
    if (main_->ExportBtnCocoa) main_->ExportBtnCocoa->SetVisible(false);
  }

  Main* main_ = nullptr;
};

TEST_F(NavBarTest, TitleIsPlacedBetweenTheButtonsAndShortened) {
  struct Case {
    std::string what;
    int windowWidth;
    bool back;
    bool right;
    std::string title;
    int left;
    int width;
    int alignment;
    std::string shown;
  };
  const std::string japanese =
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB\xE3"
      "\x81\x8C"
      "\xE3\x81\xA8\xE3\x81\xA6\xE3\x82\x82\xE9\x95\xB7\xE3\x81\x84\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE3"
      "\x81\x95"
      "\xE3\x82\x89\xE3\x81\xAB\xE9\x95\xB7\xE3\x81\x8F";  // 22 characters
  const std::vector<Case> cases = {
      {"fits, no button", 320, false, false, "Hello", 8, 304, 1, "Hello"},
      {"fits, back", 320, true, false, "Hello", 8, 304, 1, "Hello"},
      {"fits, both", 320, true, true, "Hello", 8, 304, 1, "Hello"},
      // Too wide for the centred band (100) but not for the space after Back (198 - 12).
      {"back, long", 320, true, false, Chars(20), 110, 198, 0, Chars(20)},
      {"back, longer", 320, true, false, Chars(30), 110, 198, 0, Chars(25) + kEllipsis},
      // Shortened to the space between the buttons (100 - 12), then centred on the bar.
      {"both, long", 320, true, true, Chars(40), 8, 304, 1, Chars(11) + kEllipsis},
      {"none, just fits", 320, false, false, Chars(41), 8, 304, 1, Chars(41)},
      {"none, long", 320, false, false, Chars(42), 8, 304, 1, Chars(40) + kEllipsis},
      // Wide form: shown in the 304-pixel band, so shortened to it (not to the whole window, which
      // would leave it overflowing the band and cut at both ends).
      {"wide, none", 640, false, false, Chars(100), 8, 304, 1, Chars(40) + kEllipsis},
      {"wide, back", 640, true, false, Chars(100), 110, 518, 0, Chars(71) + kEllipsis},
      {"multibyte, both", 320, true, true, japanese, 8, 304, 1, Left(japanese, 11) + kEllipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout(c.windowWidth, c.back, c.right);
    NavBar::Title(c.title);
    const NavBarTitle& title = *main_->NavTitle;
    EXPECT_EQ(title.Left(), c.left);
    EXPECT_EQ(title.Width(), c.width);
    EXPECT_EQ(title.Alignment(), c.alignment);
    EXPECT_EQ(title.Text(), c.shown);
    EXPECT_EQ(title.Label(), c.title);
    EXPECT_EQ(title.TextWidth, 7 * Len(c.shown));
  }
}

// A narrow Back beside a wide right button: a title that fits between them but, centred on the
// bar, would reach the right one is centred between the two instead.
TEST_F(NavBarTest, ATitleThatWouldReachAButtonIsCentredBetweenThem) {
  struct Case {
    std::string title;
    int left;
    int width;
  };
  // Back 60 wide: the title starts at 80; the right button at 222 leaves it 130 pixels.
  for (const Case& c : {Case{Chars(16), 80, 130}, Case{Chars(14), 8, 304}, Case{Chars(30), 80, 130}}) {
    SCOPED_TRACE(c.title);
    Layout(320, true, true, 60);
    NavBar::Title(c.title);
    const NavBarTitle& title = *main_->NavTitle;
    EXPECT_EQ(title.Left(), c.left);
    EXPECT_EQ(title.Width(), c.width);
    EXPECT_EQ(title.Alignment(), 1);
    const int centre = title.Left() + title.Width() / 2;
    EXPECT_GE(centre - title.TextWidth / 2, 80);
    EXPECT_LE(centre + (title.TextWidth + 1) / 2, 222 - 12);
  }
}

// The window's title is drawn bold, wider than its measure: besides fitting by the measure (with
// its margin), it must fit the label as drawn. Shortened by the measure alone, a long title runs
// past the label's edges and, centred, loses its first and last letters and its "…".
TEST_F(NavBarTest, ABoldTitleIsShortenedUntilItFitsAsDrawn) {
  NavBarTitle::SetWidthFunction([](std::string_view text, const std::string&, double, bool bold) {
    return (bold ? 8.0 : 7.0) * static_cast<double>(Len(text));
  });
  main_->NavTitle->SetBold(true);
  Layout(320, false, false);
  NavBar::Title(Chars(41));  // measured 287 (within 300 - 12), drawn 328
  const NavBarTitle& title = *main_->NavTitle;
  EXPECT_EQ(title.Text(), Chars(36) + kEllipsis);  // drawn 296
  EXPECT_EQ(title.TextWidth, 7 * 37);
  // A short title keeps its margin and shows whole.
  NavBar::Title(Chars(30));
  EXPECT_EQ(title.Text(), Chars(30));

  // With the real fonts: a long conversation's title, bold, keeps its start and ends in "…", and
  // what shows is no wider than the label.
  NavBarTitle::SetWidthFunction({});
  test::RemoveMeasure();
  main_->NavTitle->SetTextFont("DejaVu Sans");
  main_->NavTitle->SetTextSize(14);
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back);
    Layout(320, back, true);
    const std::string label = "SMS Messages with Maximilian Alexander Featherstonehaugh-Worthington";
    NavBar::Title(label);
    const std::string shown = title.Text();
    ASSERT_TRUE(shown.ends_with(kEllipsis)) << shown;
    EXPECT_TRUE(label.starts_with(shown.substr(0, shown.size() - kEllipsis.size()))) << shown;
    Picture scratch(320, 60, 32);
    scratch.Graphics().SetTextFont("DejaVu Sans");
    scratch.Graphics().SetTextSize(14);
    scratch.Graphics().SetBold(true);
    EXPECT_LE(scratch.Graphics().StringWidth(shown), title.Width()) << shown;
  }
}

TEST_F(NavBarTest, ALabelNarrowerThanTheEllipsisStopsAtIt) {
  Layout(320, true, false, 290);
  NavBar::Title("Anything at all");
  EXPECT_EQ(main_->NavTitle->Text(), kEllipsis);
  EXPECT_EQ(main_->NavTitle->Left(), 310);
  EXPECT_EQ(main_->NavTitle->Label(), "Anything at all");
}

// Assigned directly (as picking a row does), the title shows shortened at once: shown whole, a
// title wider than the bar would be cut at both ends until the next layout.
TEST_F(NavBarTest, AssigningTheLabelShowsItShortenedAtOnce) {
  Layout(320, true, true);
  main_->NavTitle->SetLabel(Chars(40));
  EXPECT_EQ(main_->NavTitle->Text(), Chars(11) + kEllipsis);
  EXPECT_EQ(main_->NavTitle->Label(), Chars(40));
  NavBar::LeftButton(true);
  EXPECT_EQ(main_->NavTitle->Text(), Chars(11) + kEllipsis);
  NavBar::RightButton(false);
  EXPECT_EQ(main_->NavTitle->Text(), Chars(25) + kEllipsis);
  EXPECT_FALSE(main_->ExportBtn->Visible());
}

// A title from a backup can be a million characters. It shows shortened at once, ending in "…":
// only a short first part of it is measured, found by doubling and halving, never the title a
// character at a time. The characters measured are counted (the measure gives up past a budget,
// so a search without bound fails at once): fewer than a line's bound over a title and the bar's
// three changes, and as many for a million characters as for ten thousand. Every kind of
// character is cut whole: multi-byte, an emoji (a pair in the toolkit's text), a flag (two
// characters), a letter with its accent (two characters).
TEST_F(NavBarTest, AHugeTitleIsShortenedByMeasuringAShortFirstPart) {
  std::int64_t measured = 0;
  const auto count = [&measured](std::string_view text) {
    measured += Len(text);
    if (measured > TextBound::kLine) throw std::runtime_error("measured past the budget");
    return 7.0 * static_cast<double>(Len(text));
  };
  StringTools::setTextWidthMeasure(
      [count](std::string_view text, std::string_view, std::int64_t) { return count(text); });
  NavBarTitle::SetWidthFunction(
      [count](std::string_view text, const std::string&, double, bool) { return count(text); });
  // The characters measured for a title assigned and the bar's buttons shown and hidden again.
  const auto cost = [&](const std::string& title) {
    measured = 0;
    Layout(320, true, true);
    NavBar::Title(title);
    NavBar::RightButton(false);
    NavBar::RightButton(true);
    return measured;
  };
  struct Case {
    std::string what;
    std::string unit;  // the title is this repeated; one grapheme
    int characters;    // in the unit
  };
  const std::vector<Case> cases = {
      {"ASCII", "a", 1},
      {"three bytes", "\xE6\x97\xA5", 1},
      {"emoji", "\xF0\x9F\x98\x80", 1},
      {"flag", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 2},
      {"accented", "e\xCC\x81", 2},
  };
  const NavBarTitle& title = *main_->NavTitle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto repeated = [&c](int characters) {
      std::string text;
      for (int i = 0; i < characters / c.characters; ++i) text += c.unit;
      return text;
    };
    const std::string huge = repeated(1'000'000);
    const std::string long10k = repeated(10'000);
    std::int64_t hugeCost = 0;
    // The search starts where the last one ended: each title is measured after the same one.
    ASSERT_NO_THROW(cost(long10k));
    ASSERT_NO_THROW(hugeCost = cost(huge));
    EXPECT_EQ(title.Label(), huge);
    const std::string shown = title.Text();
    ASSERT_TRUE(shown.ends_with(kEllipsis)) << shown;
    const std::string kept = shown.substr(0, shown.size() - kEllipsis.size());
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(huge.starts_with(kept));
    EXPECT_EQ(kept.size() % c.unit.size(), 0u) << "a character cut in two: " << shown;
    // As many as fit between the buttons (100 - 12 pixels, 7 a character), the "…" among them.
    EXPECT_EQ(title.TextWidth, 7 * Len(shown));
    EXPECT_LE(title.TextWidth, 100 - 12);
    EXPECT_GT(title.TextWidth, 100 - 12 - 7 * c.characters);
    EXPECT_EQ(cost(long10k), hugeCost);
    EXPECT_EQ(title.Text(), shown);
  }
}

TEST_F(NavBarTest, CaptionsResizeTheButtonsAndTheTitleFollows) {
  Layout(320, true, true);
  NavBar::Title(Chars(40));
  NavBar::RightCaption("Export all");
  ButtonCanvas& right = *main_->ExportBtn;
  EXPECT_EQ(NavBar::RightCaption(), "Export all");
  EXPECT_GT(right.Width(), 90);
  EXPECT_EQ(right.Left() + right.Width(), 312);
  EXPECT_TRUE(right.Visible());
  const int budget = right.Left() - 12 - 110 - 12;
  EXPECT_LE(main_->NavTitle->TextWidth, budget);
  EXPECT_GT(main_->NavTitle->TextWidth, budget - 7);

  // Back grows to the right and keeps its place; a left-aligned title moves with it.
  Layout(320, true, false);
  NavBar::Title(Chars(20));
  NavBar::LeftCaption("Previous screen");
  ButtonCanvas& back = *main_->BackBtn;
  EXPECT_EQ(back.Left(), 8);
  EXPECT_GT(back.Width(), 90);
  EXPECT_EQ(main_->NavTitle->Left(), 8 + back.Width() + 12);
  EXPECT_EQ(main_->NavTitle->Alignment(), 0);
}

}  // namespace
}  // namespace qrv
