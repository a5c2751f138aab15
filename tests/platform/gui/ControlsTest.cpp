/*
 * Checks the behaviour of the smaller controls, from values kept in range to text as it is held
 * and as it is drawn. Some tests build a control alone and read its properties back; others place
 * it in a shown window, let events run, and then read pixels, inject clicks and keys, or look at
 * the toolkit's widget underneath. Changes that reach the screen or the focus through events need
 * Settle() or PumpUntil() before they are checked. The last part covers what System tells about
 * memory and screens.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/RepeatedText.h"
#include "platform/gui/CheckBox.h"
#include "platform/gui/ControlWidget.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/MoviePlayer.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/System.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {
namespace {

using test::Repeated;

// Adds nothing of its own; the name groups the tests over the shared GUI fixture.
class ControlsTest : public test::GuiTest {};

TEST_F(ControlsTest, ProgressStaysWithinItsRange) {
  ProgressBar bar;
  bar.SetValue(150);
  // A new bar runs to 100, so 150 is cut to that and -3 is raised to 0.
  EXPECT_EQ(bar.Value(), 100);
  bar.SetValue(-3);
  EXPECT_EQ(bar.Value(), 0);
  bar.SetValue(80);
  bar.SetMaximum(50);
  EXPECT_EQ(bar.Value(), 50) << "a lower maximum takes the value with it";
  bar.SetMaximum(0);
  EXPECT_EQ(bar.Value(), 0) << "the busy bar";
}

// A wrapping label shows all of a word too long for its width, on as many lines as it needs.
TEST_F(ControlsTest, AWrappingLabelBreaksAWordTooLongForALine) {
  // Forty characters without a space, so a wrap at word ends alone would leave it on one line.
  const std::string hash = "c10b0e9bf54439457b000e6ace15d1a92f212be7";
  // Shows the hash in a fresh window and returns how many pixel rows hold some dark ink. That
  // measures the height of the text without knowing the font.
  const auto inkedRows = [&](bool multiline) {
    auto window = std::make_shared<Window>();
    window->SetBounds(0, 0, 120, 120);
    auto label = window->Add<StaticText>("Label");
    label->SetBounds(0, 0, 120, 120);
    label->SetAlignment(1);
    label->SetTextColor(Color::RGB(0, 0, 0));
    label->SetMultiline(multiline);
    label->SetText(hash);
    // Breaks made for display must not get into the text the label returns.
    EXPECT_EQ(label->Text(), hash);
    window->Show();
    Settle();
    const auto shot = window->Capture();
    int rows = 0;
    for (int y = 0; y < shot->Height(); ++y) {
      bool inked = false;
      // Reads the blue channel only, and counts a pixel as ink below 0x60, so the pale edges of
      // smoothed letters are left out. The scan of a row stops at the first dark pixel.
      for (int x = 0; x < shot->Width() && !inked; ++x) inked = (test::Rgb(*shot, x, y) & 0xFF) < 0x60;
      rows += inked ? 1 : 0;
    }
    window->Close();
    return rows;
  };
  const int oneLine = inkedRows(false);
  // Without this, a label that drew nothing would pass the next check, as 0 is at least three
  // times 0.
  ASSERT_GT(oneLine, 0);
  EXPECT_GE(inkedRows(true), 3 * oneLine) << "the hash needs at least three lines at this width";
}

// An opaque label is filled with the window's background as it is in effect: the window's own
// colour while it is used, the desktop's once it is switched off (the colour is kept, unused). A
// label that keeps its active look keeps that fill, as its window changes colour, in front of
// another window and behind it.
TEST_F(ControlsTest, AnOpaqueLabelShowsTheWindowsBackgroundInFrontAndBehind) {
  constexpr Color kDesign = Color::RGB(255, 153, 153);
  // The mask drops the alpha byte, so the value can be compared with what Rgb returns.
  const std::uint32_t standard =
      QApplication::palette().color(QPalette::Active, QPalette::Window).rgb() & 0xFFFFFF;
  // If the desktop's colour were the design colour, the checks below could not tell one fill from
  // the other.
  ASSERT_NE(standard, 0xFF9999u);
  auto w = std::make_shared<Window>();
  w->SetBounds(20, 20, 200, 100);
  w->SetBackColor(kDesign, true);
  auto kept = w->Add<StaticText>("Kept");
  auto plain = w->Add<StaticText>("Plain");
  for (const auto& [label, top] : {std::pair{kept, 10}, std::pair{plain, 50}}) {
    label->SetBounds(10, top, 180, 30);
    label->SetTransparent(false);
    label->SetAlignment(2);
    label->SetText("x");
  }
  // Only this label keeps its active look; the other stays at the default.
  kept->SetAutoDeactivate(false);
  w->Show();
  Settle();
  const auto fills = [&] {
    const auto shot = w->Capture();
    // One point in each label, 5 pixels in from its left edge and 15 of its 30 rows down, clear of
    // the single letter.
    return std::pair{test::Rgb(*shot, 15, 25), test::Rgb(*shot, 15, 65)};
  };
  EXPECT_EQ(fills(), std::pair(0xFF9999u, 0xFF9999u));
  // The same colour is passed again, but the flag turns its use off, so both labels have to follow
  // to the desktop's colour.
  w->SetBackColor(kDesign, false);
  Settle();
  EXPECT_EQ(fills(), std::pair(standard, standard));

  auto front = std::make_shared<Window>();
  front->SetBounds(300, 20, 100, 100);
  const QWidget* widget = gui::ControlAccess::Widget(*kept);
  // Has to hold before the second window opens, or the wait below would end at once without any
  // change of focus.
  ASSERT_TRUE(widget->isActiveWindow());
  front->Show();
  ASSERT_TRUE(PumpUntil([&] { return !widget->isActiveWindow(); }));
  // Only the first label is compared here; how the other looks behind a window is left open.
  EXPECT_EQ(fills().first, standard) << "the label that keeps its active look";
  front->Close();
  w->Close();
}

// An opaque label hides what lies beneath its text, and leaves in view what lies beneath its
// margin under the text: the edge of a field it overlaps by a row.
TEST_F(ControlsTest, AnOpaqueLabelHidesWhatLiesBeneathItsTextOnly) {
  const std::uint32_t standard =
      QApplication::palette().color(QPalette::Active, QPalette::Window).rgb() & 0xFFFFFF;
  auto w = std::make_shared<Window>();
  w->SetBounds(20, 20, 200, 100);
  auto field = w->Add<TextField>("Beneath");
  field->SetBounds(0, 0, 200, 100);
  // Without a border the red reaches the field's edges, so any point the label leaves uncovered
  // reads as red.
  field->SetBorder(false);
  field->SetBackColor(Color::RGB(255, 0, 0));
  auto label = w->Add<StaticText>("Label");
  label->SetBounds(10, 20, 180, 30);
  label->SetTransparent(false);
  label->SetText("Telephone Format:");
  w->Show();
  Settle();
  const auto shot = w->Capture();
  // The label covers columns 10 to 189 and rows 20 to 49, so column 185 is inside it and right of
  // the text. Row 35 is on the text's line and row 49 is the label's last.
  EXPECT_EQ(test::Rgb(*shot, 185, 35), standard) << "beside the text, on its line";
  EXPECT_EQ(test::Rgb(*shot, 185, 49), 0xFF0000u) << "the label's last row, below its text";
  w->Close();
}

TEST_F(ControlsTest, TextFieldsKeepTextInCharactersAndShowBadBytes) {
  TextField field;
  // Five bytes but four characters, so position 4 is the end of the text.
  field.SetText("caf\xC3\xA9");
  field.SetSelStart(4);
  EXPECT_EQ(field.SelStart(), 4) << "positions count characters";
  field.SetSelStart(1);
  field.SetSelLength(2);
  EXPECT_EQ(field.SelLength(), 2);
  field.SetLimitText(3);
  field.SetText("abcdef");
  EXPECT_EQ(field.Text(), "abc") << "cut to the limit, with no mark in the text";
  field.SetText("raw \xFF bytes");
  // The cut to three characters falls before the space and the bad byte.
  EXPECT_EQ(field.Text(), "raw") << "limited still";
  field.SetLimitText(4);
  // An emoji takes two UTF-16 units, so "ab" and one emoji fill the limit of 4 and the second
  // emoji is dropped whole.
  field.SetText("ab" + std::string("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"));
  EXPECT_EQ(field.Text(), "ab\xF0\x9F\x98\x80") << "cut after a whole character";
  // A limit of 0 means none.
  field.SetLimitText(0);
  field.SetText("raw \xFF bytes");
  EXPECT_EQ(field.Text(), "raw \xEF\xBF\xBD bytes") << "shown with a replacement character";

  TextField area(true);
  area.SetText("one\ntwo");
  EXPECT_EQ(area.Text(), "one\ntwo");
}

// A one-line field of the toolkit holds 32,767 UTF-16 units; ours holds a longer text (a backup's
// name of a million emoji, of letters under accents) whole and gives it back whole. It shows a
// part of it around the insertion point, which goes to the text's end, that starts and ends on
// whole characters, never half an emoji or a mark without its letter.
TEST_F(ControlsTest, AFieldHoldsALongTextWholeAndShowsAPartOfItOnWholeCharacters) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 100);
  auto field = w->Add<TextField>("Alertfield");
  field->SetBounds(10, 10, 219, 22);
  w->Show();
  // The cast holds because a one-line field is a QLineEdit underneath. Its text is the part shown,
  // while field->Text() is the whole.
  const auto& line = *static_cast<const QLineEdit*>(gui::ControlAccess::Widget(*field));
  struct Case {
    const char* what;
    std::string text;
  };
  // 16383 emoji make 32,766 units and just fit the toolkit's limit; a million make 2,000,000. The
  // accents are 20,000 pairs of letter and combining mark, 40,000 units, where a cut could part
  // the two.
  const std::vector<Case> cases = {
      {"short", "Anna's phone"},
      {"emoji the toolkit holds", Repeated("\xF0\x9F\x98\x80", 16383)},
      {"a million emoji", Repeated("\xF0\x9F\x98\x80", 1'000'000)},
      {"accents", Repeated("e\xCC\x81", 20000)},
      {"letters", Repeated("w", 40000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field->SetText(c.text);
    const std::string held = field->Text();
    // Compared as a plain condition so that a failure prints the size and the last six bytes, not
    // megabytes of text.
    EXPECT_TRUE(held == c.text) << held.size() << " bytes, ending in "
                                << held.substr(held.size() - std::min<std::size_t>(held.size(), 6));
    EXPECT_EQ(field->SelStart(), Len(c.text)) << "the insertion point at the text's end";
    const QString shown = line.text();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LE(shown.size(), 32767);
    // A low surrogate in front would be the second half of an emoji, and a combining mark there
    // would have lost its letter; a high surrogate at the back is the first half of one.
    EXPECT_FALSE(shown.front().isLowSurrogate() || shown.front().category() == QChar::Mark_NonSpacing);
    EXPECT_FALSE(shown.back().isHighSurrogate());
    // No ellipsis may stand in for the part left out.
    EXPECT_EQ(shown.indexOf(QChar(0x2026)), -1);
  }
  w->Close();
}

TEST_F(ControlsTest, AMovieControlWithoutAMovieIsQuiet) {
  auto w = std::make_shared<Window>();
  auto movie = w->Add<MoviePlayer>("Movie");
  movie->SetBounds(0, 0, 160, 120);
  w->Show();
  movie->Play();
  // Play with no movie loaded neither throws nor reports that it is playing.
  EXPECT_FALSE(movie->IsPlaying());
  movie->SetLooping(true);
  movie->SetMovie("");
  EXPECT_EQ(movie->Movie(), "");
  w->Close();
}

TEST_F(ControlsTest, ACheckBoxTogglesAndRunsActionOnEveryChange) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  auto box = w->Add<CheckBox>("SaveAsXML");
  box->SetBounds(10, 10, 120, 20);
  box->SetCaption("Save as XML");
  std::vector<bool> seen;
  // Records the value as the handler sees it, which shows that the box has already changed when
  // the action runs.
  box->onAction = [&] { seen.push_back(box->Value()); };
  w->Show();
  EXPECT_FALSE(box->Value()) << "off when created";
  EventInjector::Click(*w, 20, 20);
  EXPECT_TRUE(box->Value());
  EventInjector::Click(*w, 20, 20);
  EXPECT_FALSE(box->Value());
  box->SetValue(true);
  box->SetValue(true);
  // The two clicks give true and false and the first SetValue the last true; the second SetValue
  // changes nothing and runs no action.
  EXPECT_EQ((std::vector<bool>{true, false, true}), seen) << "code changes count, repeats do not";
  box->SetEnabled(false);
  EventInjector::Click(*w, 20, 20);
  EXPECT_TRUE(box->Value()) << "a disabled box stays as it is";
  w->Close();
}

TEST_F(ControlsTest, AFieldSeesReturnAsTheLineEndingAndKeepsTheKeysItHandles) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 200);
  auto field = w->Add<TextField>("EditField1", nullptr, true);
  field->SetBounds(0, 0, 300, 100);
  auto next = w->Add<TextField>("Next");
  next->SetBounds(0, 120, 300, 20);
  std::vector<std::string> keys;
  bool consume = true;
  field->events.KeyDown = [&](const std::string& key) {
    keys.push_back(key);
    // Returning true keeps the key from the field. That happens only for the line ending and only
    // while consume is set, so "a" is still typed.
    return consume && key == EndOfLine();
  };
  w->Show();
  field->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return field->HasFocus(); }));
  EventInjector::Key(*w, "a");
  EventInjector::Key(*w, "\r");
  // The key went in as CR and reached the handler as the program's own line ending, which is what
  // handlers have to compare with.
  EXPECT_EQ((std::vector<std::string>{"a", EndOfLine()}), keys);
  EXPECT_EQ(field->Text(), "a") << "the handled Return typed no line break";
  consume = false;
  EventInjector::Key(*w, "\r");
  // The handler lets Tab through, and a field that does not accept tabs passes the focus on
  // instead of typing it.
  EventInjector::Key(*w, "\t");
  EXPECT_EQ(field->Text(), "a\n") << "Tab moved the focus on";
  EXPECT_TRUE(next->HasFocus());
  field->SetAcceptTabs(true);
  field->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return field->HasFocus(); }));
  EventInjector::Key(*w, "\t");
  EXPECT_EQ(field->Text(), "a\n\t") << "with AcceptTabs, Tab is typed";
  w->Close();
}

TEST_F(ControlsTest, TextSizeCountsInItsUnit) {
  // The row height stands in for the font's size, since it follows the text size set on the list.
  auto rowHeight = [](double size, Control::FontUnit unit) {
    ListBox list;
    list.SetTextUnit(unit);
    list.SetTextSize(size);
    return list.RowHeight();
  };
  EXPECT_EQ(rowHeight(36, Control::FontUnit::Point), rowHeight(36, Control::FontUnit::Pixel));
  // At 72 to the inch, half an inch is 36 pixels, and so are 12.7 millimetres, which is 25.4 / 2.
  EXPECT_EQ(rowHeight(0.5, Control::FontUnit::Inch), rowHeight(36, Control::FontUnit::Pixel));
  EXPECT_EQ(rowHeight(25.4 / 2, Control::FontUnit::Millimeter), rowHeight(36, Control::FontUnit::Pixel));
  // Guards the equalities above, which a row height that ignored the text size would pass too.
  EXPECT_GT(rowHeight(36, Control::FontUnit::Pixel), rowHeight(12, Control::FontUnit::Pixel));
  EXPECT_EQ(rowHeight(0, Control::FontUnit::Inch), rowHeight(0, Control::FontUnit::Default))
      << "0 is the interface size in any unit";
}

TEST_F(ControlsTest, MemoryUsedFollowsWhatTheProgramHolds) {
  const std::int64_t before = System::MemoryUsed();
  EXPECT_GT(before, 1 << 20);
  constexpr std::size_t kSize = 64u << 20;
  std::vector<char> block(kSize);
  std::memset(block.data(), 1, kSize);  // resident only once written
  const std::int64_t after = System::MemoryUsed();
  // Only half of the 64 MiB is asked for, as other memory of the process may be given back in the
  // meantime.
  EXPECT_GE(after - before, static_cast<std::int64_t>(kSize / 2));
  // The two readings are taken at different moments, so they may differ by up to 4096 KB.
  EXPECT_NEAR(static_cast<double>(System::MemoryUsedKB()), static_cast<double>(after) / 1024, 4096.0);
  // Reading the block after the measurements keeps it in use until they are done.
  EXPECT_EQ(block[kSize - 1], 1);
}

TEST_F(ControlsTest, AFieldHoldsPlainTextWithoutAMaskAndItsScrollBarFollowsTheSetting) {
  TextField field;
  field.SetStyled(true);
  field.SetText("<b>plain</b>");
  EXPECT_EQ(field.Text(), "<b>plain</b>") << "styled or not, the text is taken as it stands";
  EXPECT_NO_THROW(field.SetMask(""));
  // A mask with a pattern is refused by an exception, and the refused one must not be kept.
  EXPECT_THROW(field.SetMask("(###) ###-####"), UnsupportedOperationException);
  EXPECT_EQ(field.Mask(), "");

  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  auto area = w->Add<TextField>("EditField1", nullptr, true);
  area->SetBounds(0, 0, 200, 60);
  std::string lines;
  // Forty lines cannot fit in a field 60 pixels high, so a scroll bar is needed.
  for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\n";
  area->SetText(lines);
  w->Show();
  QPlainTextEdit* edit = nullptr;
  // Searches the widgets of the whole application; asking for a visible window finds the area
  // shown here and passes over any multi-line field that is not shown.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* e = qobject_cast<QPlainTextEdit*>(widget); e && e->window()->isVisible()) edit = e;
  }
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(area->ScrollbarVertical());
  Settle();
  EXPECT_TRUE(edit->verticalScrollBar()->isVisible()) << "long text shows the bar";
  // With the setting off the bar stays hidden, although the text is still too long.
  area->SetScrollbarVertical(false);
  Settle();
  EXPECT_FALSE(edit->verticalScrollBar()->isVisible());
  w->Close();
}

TEST_F(ControlsTest, TheScreensAreListedPrimaryFirst) {
  ASSERT_GE(System::ScreenCount(), 1);
  const System::ScreenArea primary = System::ScreenBounds(0);
  // The expected values come straight from the toolkit: the primary screen's area without the
  // space taken by panels and the like.
  const QRect expected = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(primary.left, expected.x());
  EXPECT_EQ(primary.top, expected.y());
  EXPECT_EQ(primary.width, expected.width());
  EXPECT_EQ(primary.height, expected.height());
  EXPECT_GT(primary.width, 0);
  // Valid numbers run from 0 to the count less one, so the count itself is already out of bounds.
  EXPECT_THROW(System::ScreenBounds(-1), OutOfBoundsException);
  EXPECT_THROW(System::ScreenBounds(System::ScreenCount()), OutOfBoundsException);
}

}  // namespace
}  // namespace qrv
