#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/RepeatedText.h"
#include "fixtures/ShownLinesCheck.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/Picture.h"
#include "platform/gui/ShownText.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/Window.h"
#include "platform/text/Graphemes.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"

namespace qrv {
namespace {

using test::Repeated;

class ShownTextTest : public test::GuiTest {};

const std::string kEllipsis = "\xE2\x80\xA6";
const std::string kFlagJapan = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";  // two regional indicators
const std::string kAccentedE = "e\xCC\x81";                         // e and a combining acute
const std::string kFamily =  // man, joiner, woman, joiner, girl: one picture of five characters
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

// The first part is cut after the limit's characters, or before the grapheme the limit falls in;
// a text within the limit is kept whole, without "…".
TEST_F(ShownTextTest, TheHeadEndsWhereAGraphemeEndsWithinTheLimit) {
  struct Case {
    std::string what;
    std::string text;
    std::int64_t limit;
    std::string head;
  };
  const std::vector<Case> cases = {
      {"within", "abc", 3, "abc"},
      {"empty", "", 1, ""},
      {"longer", "abcd", 3, "abc" + kEllipsis},
      {"a limit below 1 counts as 1", "abcd", 0, "a" + kEllipsis},
      {"multi-byte", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 2, "\xE6\x97\xA5\xE6\x9C\xAC" + kEllipsis},
      // An emoji is one character (a surrogate pair in the toolkit's text): never halved.
      {"emoji", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81x", 1, "\xF0\x9F\x98\x80" + kEllipsis},
      // The limit falls between a flag's two characters: the flag is left out whole.
      {"flag", "a" + kFlagJapan + "b", 2, "a" + kEllipsis},
      {"flags", Repeated(kFlagJapan, 3), 5, Repeated(kFlagJapan, 2) + kEllipsis},
      // Between a letter and its accent: the letter goes with it.
      {"accent", "x" + kAccentedE + "y", 2, "x" + kEllipsis},
      {"accent kept", "x" + kAccentedE + "y", 3, "x" + kAccentedE + kEllipsis},
      {"joined emoji", "a" + kFamily + "b", 4, "a" + kEllipsis},
      {"joined emoji kept", "a" + kFamily + "b", 6, "a" + kFamily + kEllipsis},
      // One grapheme longer than the limit has no end to cut at: cut after the limit.
      {"one long grapheme", "e" + Repeated("\xCC\x81", 9), 4, "e" + Repeated("\xCC\x81", 3) + kEllipsis},
      // A byte that starts no character is a character of its own, kept as it is.
      {"broken UTF-8",
       "a\xFF\xFE"
       "bc",
       3, "a\xFF\xFE" + kEllipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShownText::Head(c.text, c.limit), c.head);
  }
}

// A long word gets a place to break after each grapheme from the limit's on, never inside one;
// a text is fitted to a room (here: so many bytes) at a grapheme end, with "…".
TEST_F(ShownTextTest, BreaksAndFitsFallWhereGraphemesEnd) {
  const std::string zw = "\xE2\x80\x8B";
  struct Break {
    std::string what, text, breakable;
  };
  const std::vector<Break> breaks = {
      {"short words", "ab cd", "ab cd"},
      {"letters", "abcde fg", "abc" + zw + "d" + zw + "e fg"},
      {"accents", kAccentedE + kAccentedE + kAccentedE + kAccentedE,
       kAccentedE + kAccentedE + kAccentedE + zw + kAccentedE},
      {"flags", Repeated(kFlagJapan, 4), Repeated(kFlagJapan, 3) + zw + kFlagJapan},
      {"families", Repeated(kFamily, 4), Repeated(kFamily, 3) + zw + kFamily},
  };
  for (const Break& b : breaks) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(ShownText::Breakable(b.text, 3), b.breakable);
  }
  const auto within = [](std::size_t bytes) {
    return [bytes](std::string_view shown) { return shown.size() <= bytes; };
  };
  EXPECT_EQ(ShownText::Fitted("abc", 10, within(3)), "abc");
  EXPECT_EQ(ShownText::Fitted("abcdef", 10, within(5)), "ab" + kEllipsis);
  EXPECT_EQ(ShownText::Fitted("abcdef", 4, within(100)), "abcd" + kEllipsis) << "the limit's characters";
  // "xe…" and half a flag and "…" would fit the bytes.
  EXPECT_EQ(ShownText::Fitted("x" + kAccentedE + "yz", 10, within(5)), "x" + kEllipsis);
  EXPECT_EQ(ShownText::Fitted(Repeated(kFlagJapan, 3), 10, within(15)), kFlagJapan + kEllipsis);
  EXPECT_EQ(ShownText::Fitted("abc", 10, within(0)), kEllipsis) << "nothing fits";
  EXPECT_EQ(ShownText::Fitted("ab cdef", 10, within(6)), "ab" + kEllipsis) << "no blank before the ellipsis";
  // A room of thousands of characters in a text of a million: the search goes as far as it fits.
  const std::string huge = Repeated("w", 1'000'000);
  EXPECT_EQ(ShownText::Fitted(huge, TextBound::kBlock, within(5000)), Repeated("w", 4997) + kEllipsis);
  EXPECT_EQ(ShownText::Fitted(huge, TextBound::kBlock, within(1'000'000)),
            ShownText::Head(huge, TextBound::kBlock));
}

// The head of a text of any length costs what the limit's characters cost: a million characters
// give the same head as the limit and one more.
TEST_F(ShownTextTest, OnlyTheFirstPartOfAHugeTextIsRead) {
  const std::string huge = Repeated("\xF0\x9F\x98\x80", 1'000'000);
  const std::string head = ShownText::Head(huge, TextBound::kLine);
  EXPECT_EQ(Len(head), TextBound::kLine + 1);
  EXPECT_EQ(head, ShownText::Head(huge.substr(0, 4 * (TextBound::kLine + 1)), TextBound::kLine));
}

// A label given a word of a million characters (the cover's status line naming a backup) lays
// out only what it shows: wrapping, the start that fits its two lines, ended by "…", each
// character after the sixteenth of the word a place to break but the last; on one line, a line's
// first part. The text reads back whole.
TEST_F(ShownTextTest, ALabelLaysOutOnlyWhatItShowsOfAHugeWord) {
  auto window = std::make_shared<Window>();
  window->SetBounds(0, 0, 285, 60);
  auto label = window->Add<StaticText>("Status");
  label->SetBounds(0, 0, 285, 32);
  label->SetMultiline(true);
  const std::string word = Repeated("w", 1'000'000);
  const std::string status = "Loading '" + word + "'";
  label->SetText(status);
  EXPECT_EQ(label->Text(), status);
  window->Show();
  Settle();
  QLabel* shown = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* l = qobject_cast<QLabel*>(widget); l && l->window()->isVisible() && l->wordWrap()) shown = l;
  }
  ASSERT_NE(shown, nullptr);
  QString laidOut = shown->text();
  const qsizetype breaks = laidOut.count(QChar(0x200B));
  laidOut.remove(QChar(0x200B));
  ASSERT_TRUE(laidOut.endsWith(QChar(0x2026)));
  const std::string start = laidOut.chopped(1).toStdString();
  EXPECT_TRUE(status.starts_with(start));
  EXPECT_GT(start.size(), 40u) << "two lines of w's";
  EXPECT_LT(start.size(), 200u) << "no more than two lines hold";
  // The word shown is the quote, the w's and the "…", after "Loading ".
  const qsizetype shownWord = laidOut.size() - 8;
  EXPECT_EQ(breaks, shownWord - 15 - 1);

  // One line: a line's first part.
  label->SetMultiline(false);
  EXPECT_EQ(shown->text().toStdString(), ShownText::Head(status, TextBound::kLine));
  window->Close();
}

// The texts a wrapping label is given from a backup: long words of letters under accents, of
// flags, of emoji joined into one picture, of a million emoji, and of plain letters.
struct LabelText {
  const char* what;
  std::string text;
};

std::vector<LabelText> LabelTexts() {
  return {
      {"short", "Export 'sms.db'"},
      {"words", "Export '" + Repeated("lorem ipsum ", 400) + "'"},
      {"accents", "Export '" + Repeated(kAccentedE, 3000) + "'"},
      {"accents on every letter", "Export '" + Repeated("a\xCC\x81\xCC\xA3", 3000) + "'"},
      {"flags", "Export '" + Repeated(kFlagJapan, 3000) + "'"},
      {"families", "Export '" + Repeated(kFamily, 2000) + "'"},
      {"a million emoji", "Export '" + Repeated("\xF0\x9F\x98\x80", 1'000'000) + "'"},
      {"a million letters", "Export '" + Repeated("w", 1'000'000) + "'"},
  };
}

// A wrapping label (the cover's status line, an alert's message) breaks a long word only where
// a character the reader sees ends, and a text longer than the label holds shows the lines that
// fit, the last ending with "…": never a line cut through at the label's foot.
TEST_F(ShownTextTest, AWrappingLabelBreaksBetweenGraphemesAndEndsWhatItLeavesOutWithAnEllipsis) {
  auto window = std::make_shared<Window>();
  window->SetBounds(0, 0, 320, 200);
  struct Shape {
    const char* what;
    int width, height;
    double size;
  };
  for (const Shape& shape : {Shape{"status line", 285, 32, 14}, Shape{"alert", 221, 109, 12}}) {
    auto label = window->Add<StaticText>(shape.what);
    label->SetBounds(10, 10, shape.width, shape.height);
    label->SetTextFont("Arial");
    label->SetTextSize(shape.size);
    label->SetBold(true);
    label->SetAlignment(1);
    label->SetMultiline(true);
    window->Show();
    for (const LabelText& t : LabelTexts()) {
      SCOPED_TRACE(std::string(shape.what) + ", " + t.what);
      label->SetText(t.text);
      EXPECT_EQ(label->Text(), t.text);
      const std::vector<std::string> lines = label->ShownLines();
      ASSERT_FALSE(lines.empty());
      bool shortened = false;
      for (const std::string& fault : test::ShownLinesFaults(lines, t.text, shortened))
        ADD_FAILURE() << fault;
      EXPECT_EQ(shortened, std::string(t.what) != "short");
    }
    label->SetVisible(false);
  }
  window->Close();
}

// The room of a wrapping label, measured as the label measures a text it fits: laid out with places
// to break in its long words, at the label's width, its last line's baseline within the room.
class LabelRoom {
public:
  LabelRoom(const QFont& font, int width) : metrics_(font), width_(width) {}

  int Height(std::string_view text) const {
    const QString laidOut = QString::fromStdString(ShownText::Breakable(text, TextBound::kLongWord));
    const QRect unbounded(0, 0, width_, std::numeric_limits<int>::max() / 2);
    return metrics_.boundingRect(unbounded, Qt::AlignLeft | Qt::TextWordWrap, laidOut).height() -
           metrics_.descent();
  }
  std::function<bool(std::string_view)> Holding(int height) const {
    return [this, height](std::string_view shown) { return Height(shown) <= height; };
  }

private:
  QFontMetrics metrics_;
  int width_;
};

// What is wrong with `shown` as what a room shows of `text`: it must be the text whole or a start
// of it that ends a grapheme, and no blank, followed by "…"; it must fit, and the next longer
// start that Fitted may show (one grapheme more, and any blanks before it) must not.
std::optional<std::string> FittedFault(const std::string& text, const std::string& shown,
                                       const std::function<bool(std::string_view)>& fits) {
  if (!fits(shown)) return "what is shown does not fit";
  if (shown == text) return std::nullopt;
  if (!shown.ends_with(kEllipsis)) return "shortened without \"…\"";
  const std::size_t kept = shown.size() - kEllipsis.size();
  if (text.compare(0, kept, shown, 0, kept) != 0) return "not a start of the text";
  const std::vector<std::size_t> ends = Graphemes::Ends(text, Len(text));
  std::size_t start = 0;
  bool atKept = kept == 0;
  for (const std::size_t end : ends) {
    const std::string_view grapheme = std::string_view(text).substr(start, end - start);
    start = end;
    if (end <= kept) {
      atKept = atKept || end == kept;
      if (end == kept && (grapheme == " " || grapheme == "\n" || grapheme == "\r\n"))
        return "a blank before \"…\"";
      continue;
    }
    if (!atKept) return "cut inside a grapheme";
    if (grapheme == " " || grapheme == "\n" || grapheme == "\r\n") continue;
    const std::string longer = end == text.size() ? text : text.substr(0, end) + kEllipsis;
    if (fits(longer)) {
      return "shows " + std::to_string(Len(shown)) + " characters where " + std::to_string(Len(longer)) +
             " fit";
    }
    return std::nullopt;
  }
  return "the whole text was shortened";
}

// A text shortened to a label's room shows the longest start that fits, whatever character stands
// where the search reaches further (after 256, 2,048 and 16,384 characters): a text of short words
// with a blank, a line end, a mark or an emoji put at each place about each reach, in a room that
// holds a quarter more than the reach. A blank as the reach's last character stopped the search
// there, and a room of 500 characters showed 255 and "…".
TEST_F(ShownTextTest, AShortenedTextShowsAllItsRoomHolds) {
  QFont font("Arial");
  font.setPointSize(12);
  font.setBold(true);
  const LabelRoom label(font, 600);
  const struct {
    const char* what;
    std::string text;
  } kinds[] = {
      {"a blank", " "},       {"a line end", "\n"},         {"a CR LF", "\r\n"},
      {"a mark", "\xCC\x81"}, {"an emoji family", kFamily}, {"a flag", kFlagJapan},
  };
  for (const std::int64_t reach : {256, 2048, 16384}) {
    const std::string words = Repeated("word ", static_cast<std::size_t>(reach * 3 / 2 / 5 + 20));
    for (std::int64_t at = reach - 3; at <= reach + 1; ++at) {
      for (const auto& kind : kinds) {
        SCOPED_TRACE(std::string(kind.what) + " as character " + std::to_string(at + 1));
        const std::string text = words.substr(0, static_cast<std::size_t>(at)) + kind.text +
                                 words.substr(static_cast<std::size_t>(at));
        // As the label fits what it lays out: the first part of a block and "…".
        const std::string head = ShownText::Head(text, TextBound::kBlock);
        const auto fits = label.Holding(label.Height(Left(text, reach + reach / 4)));
        const std::string shown = ShownText::Fitted(head, TextBound::kBlock + 1, fits);
        if (const std::optional<std::string> fault = FittedFault(head, shown, fits)) ADD_FAILURE() << *fault;
      }
    }
  }
}

// The window's alert as its message shows, in a window of its own: a bold label of the alert's
// width and `height`, its lines centred.
std::shared_ptr<StaticText> AlertLabel(Window& window, int height) {
  auto label = window.Add<StaticText>("Alert");
  label->SetBounds(47, 10, 221, height);
  label->SetTextFont("Arial");
  label->SetTextSize(12);
  label->SetBold(true);
  label->SetAlignment(1);
  label->SetMultiline(true);
  return label;
}

// What the label shows, its lines joined without the places to break.
std::string ShownJoined(const StaticText& label) {
  std::string lines;
  for (const std::string& line : label.ShownLines()) lines += ReplaceAll(line, "\xE2\x80\x8B", "");
  return lines;
}

// What the user sees: an alert of a file's SHA1 names the file (255 bytes, its line end the 256th
// character) and then both hashes; a label and a message box with the room for all of it show all
// of it, not the name and "…".
TEST_F(ShownTextTest, AnAlertWithALineEndAfterItsFirst255CharactersShowsWhatFollows) {
  const std::string name = Repeated("IMG 0001 ", 28) + "jpg";  // 255 bytes
  ASSERT_EQ(name.size(), 255u);
  const std::string manifest = Repeated("a94a8fe5cc", 4);
  const std::string onDisk = Repeated("0bee89b07a", 4);
  const std::string alert = name + "\n\nSHA1 in Manifest:\n" + manifest + "\n\nSHA1 On Disk:\n" + onDisk;

  auto window = std::make_shared<Window>();
  window->SetBounds(0, 0, 320, 600);
  auto label = AlertLabel(*window, 560);
  window->Show();
  label->SetText(alert);
  EXPECT_EQ(ShownJoined(*label), ReplaceAll(alert, "\n", "")) << "all of it";
  window->Close();

  std::optional<std::string> boxText;
  {
    const test::DialogAnswerer<QMessageBox> user([&](QMessageBox& box) {
      boxText = box.text().remove(QChar(0x200B)).toStdString();
      box.accept();
    });
    MessageDialog box;
    box.message = alert;
    box.actionButton = "OK";
    box.ShowModal();
  }
  ASSERT_TRUE(boxText.has_value()) << "the box showed";
  EXPECT_EQ(*boxText, alert);
}

// A surface measures and lays out a text's first part: a million characters on one line measure
// as that first part does, far wider than any screen, and the height of a million short lines is
// that of the lines of the first part.
TEST_F(ShownTextTest, ASurfaceMeasuresTheFirstPartOfAHugeText) {
  Picture scratch(320, 60, 32);
  Graphics& g = scratch.Graphics();
  g.SetTextFont("DejaVu Sans");
  g.SetTextSize(12);
  const std::string line = Repeated("m", 1'000'000);
  EXPECT_EQ(g.StringWidth(line), g.StringWidth(ShownText::Head(line, TextBound::kBlock)));
  EXPECT_GT(g.StringWidth(line), 10'000);
  const std::string lines = Repeated("m\n", 1'000'000);
  EXPECT_EQ(g.StringHeight(lines, 200), g.StringHeight(ShownText::Head(lines, TextBound::kBlock), 200));
}

// The warning of a device of a long name, as the window words it: the name quoted, then the
// message's own words on two lines.
const std::string kSyncWords = " has not been synced in 400 days.\nResync to see the latest data.";
const std::string kOpen(QuotedText::kOpen);
const std::string kClose(QuotedText::kClose);
const std::string kArabicName =  // "هاتف أمل" (Amal's phone), two words
    "\xD9\x87\xD8\xA7\xD8\xAA\xD9\x81 \xD8\xA3\xD9\x85\xD9\x84";

// The names a backup may give a device, of any length and script.
std::vector<LabelText> LongNames() {
  return {
      {"3,000 letters", Repeated("w", 3000)},
      {"3,000 Arabic letters", Repeated(kArabicName + " ", 300)},
      {"words", Repeated("a name from a backup ", 150)},
      {"flags", Repeated(kFlagJapan, 2000)},
      {"a million emoji", Repeated("\xF0\x9F\x98\x80", 1'000'000)},
  };
}

// What is wrong with `shown` as a message that quotes `name` and ends with its own `words`: the
// words must be there whole after the quote, and the quote the name whole or its start ended by
// "…", cut where a grapheme ends (and, fitted to a room, after one that is no blank).
std::optional<std::string> QuoteFault(const std::string& shown, const std::string& name,
                                      const std::string& words, bool fitted = true) {
  if (!shown.starts_with(kOpen)) return "the quote's opening mark is gone";
  if (!shown.ends_with(kClose + words)) return "the message's own words are not there whole";
  const std::string quote =
      shown.substr(kOpen.size(), shown.size() - kOpen.size() - kClose.size() - words.size());
  if (quote == name) return std::nullopt;
  if (!quote.ends_with(kEllipsis)) return "the name is shortened without \"…\"";
  const std::string start = quote.substr(0, quote.size() - kEllipsis.size());
  if (!name.starts_with(start)) return "the quote is no start of the name";
  if (fitted && start.ends_with(" ")) return "a blank before \"…\"";
  const std::vector<std::size_t> ends = Graphemes::Ends(name, Len(start) + 1);
  if (!start.empty() && std::find(ends.begin(), ends.end(), start.size()) == ends.end())
    return "the name is cut inside a grapheme";
  return std::nullopt;
}

// A message that quotes a long name keeps its own words and shortens the name: the first part that
// is laid out, and what a room of some hundred bytes shows, end with the words. The quoted texts of
// a message share the room alike; only when the words with every quote down to "…" do not fit is
// the message cut from its end, and a message whose own words pass the limit is cut as any text.
TEST_F(ShownTextTest, AMessageShortensWhatItQuotesAndKeepsItsOwnWords) {
  const auto within = [](std::size_t bytes) {
    return [bytes](std::string_view shown) { return shown.size() <= bytes; };
  };
  for (const LabelText& name : LongNames()) {
    SCOPED_TRACE(name.what);
    const std::string message = QuotedText::Mark(name.text) + kSyncWords;
    const std::string head = ShownText::Head(message, TextBound::kLine);
    if (const std::optional<std::string> fault = QuoteFault(head, name.text, kSyncWords, false))
      ADD_FAILURE() << *fault;
    EXPECT_LE(Len(head), TextBound::kLine + 1);
    const std::string fitted = ShownText::Fitted(message, TextBound::kBlock, within(600));
    if (const std::optional<std::string> fault = QuoteFault(fitted, name.text, kSyncWords))
      ADD_FAILURE() << *fault;
    EXPECT_LE(fitted.size(), 600u);
    EXPECT_GT(fitted.size(), 600u - 30) << "the quote takes the room the words leave";
  }

  const std::string shortName = QuotedText::Mark("Léa's iPhone");
  const std::string longName = Repeated("w", 3000);
  const auto cut = [](std::size_t letters) { return kOpen + Repeated("w", letters) + kEllipsis + kClose; };
  const std::size_t marks = kOpen.size() + kEllipsis.size() + kClose.size();
  EXPECT_EQ(ShownText::Fitted(shortName + " and " + QuotedText::Mark(longName) + " differ", TextBound::kBlock,
                              within(100)),
            shortName + " and " + cut(100 - shortName.size() - 5 - marks - 7) + " differ")
      << "a short quote stays whole beside a long one";
  EXPECT_EQ(ShownText::Fitted(QuotedText::Mark(longName) + " and " + QuotedText::Mark(longName),
                              TextBound::kBlock, within(200)),
            cut((200 - 5 - 2 * marks) / 2) + " and " + cut((200 - 5 - 2 * marks) / 2))
      << "two long quotes, alike";
  // The words with the name down to "…" are more than the room: that is shortened from its end.
  EXPECT_EQ(ShownText::Fitted(QuotedText::Mark(longName) + kSyncWords, TextBound::kBlock, within(30)),
            kOpen + kEllipsis + kClose + " has not been sync" + kEllipsis);
  // Words longer than the limit: the message is cut as any text.
  EXPECT_EQ(ShownText::Head(QuotedText::Mark("name") + Repeated("w", 100), 50),
            kOpen + "name" + kClose + Repeated("w", 44) + kEllipsis);
  EXPECT_EQ(ShownText::Fitted(QuotedText::Mark("name") + Repeated("w", 100), 50, within(1000)),
            kOpen + "name" + kClose + Repeated("w", 44) + kEllipsis);
}

// The label that shows an alert's message, the tallest alert's: a device of a long name warned
// about shows as much of the name as leaves room for the warning's words, which show whole, on the
// lines below it.
TEST_F(ShownTextTest, ALabelShowsTheWordsOfAMessageThatQuotesALongName) {
  auto window = std::make_shared<Window>();
  window->SetBounds(0, 0, 320, 480);
  auto label = AlertLabel(*window, 380);
  window->Show();
  const std::string words = ReplaceAll(kSyncWords, "\n", "");
  for (const LabelText& name : LongNames()) {
    SCOPED_TRACE(name.what);
    const std::string message = QuotedText::Mark(name.text) + kSyncWords;
    label->SetText(message);
    const std::string lines = ShownJoined(*label);
    if (const std::optional<std::string> fault = QuoteFault(lines, name.text, words)) ADD_FAILURE() << *fault;
    EXPECT_NE(lines.find(kEllipsis), std::string::npos) << "shortened";
    EXPECT_GT(Len(lines), 200) << "the name fills the room the words leave";
  }
  window->Close();
}

// A right-to-left name quoted in an English message leaves the message left to right: the label
// draws it as it draws the message led by a left-to-right mark (U+200E), not as one led by a
// right-to-left mark. Unmarked, the Arabic name first made the whole message right to left
// (".Resync to see the latest data"). A name that brings isolates or an override of its own does
// not carry the words after it off.
TEST_F(ShownTextTest, AQuotedNameTakesItsOwnDirectionAndLeavesTheMessageItsOwn) {
  auto window = std::make_shared<Window>();
  window->SetBounds(0, 0, 320, 200);
  auto label = window->Add<StaticText>("Alert");
  label->SetBounds(47, 10, 221, 150);
  label->SetTextSize(12);
  label->SetAlignment(1);
  label->SetMultiline(true);
  window->Show();
  Settle();
  QLabel* shown = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* l = qobject_cast<QLabel*>(widget); l && l->window()->isVisible() && l->wordWrap()) shown = l;
  }
  ASSERT_NE(shown, nullptr);
  const auto drawn = [&](const std::string& text) {
    label->SetText(text);
    return shown->grab().toImage();
  };
  const std::string ltrMark = "\xE2\x80\x8E";
  const std::string rtlMark = "\xE2\x80\x8F";
  const std::string pdi = "\xE2\x81\xA9";
  const std::string lri = "\xE2\x81\xA6";
  const std::string rli = "\xE2\x81\xA7";
  const std::string rlo = "\xE2\x80\xAE";
  const struct {
    const char* what;
    std::string name;
  } names[] = {
      {"Arabic", kArabicName},
      {"Arabic that closes an isolate it never opened", kArabicName + pdi + "x"},
      {"Arabic in an isolate it leaves open", lri + kArabicName},
      {"Arabic in a right-to-left isolate it leaves open", rli + "x" + kArabicName},
      {"Arabic under an override", rlo + kArabicName},
  };
  // The test tells the two directions apart: the name unmarked turns the message around.
  const std::string unmarked = kArabicName + kSyncWords;
  ASSERT_TRUE(drawn(unmarked) == drawn(rtlMark + unmarked));
  ASSERT_FALSE(drawn(unmarked) == drawn(ltrMark + unmarked));
  for (const auto& name : names) {
    SCOPED_TRACE(name.what);
    const std::string message = "'" + QuotedText::Mark(name.name) + "'" + kSyncWords;
    EXPECT_FALSE(QString::fromStdString(message).isRightToLeft());
    const QImage image = drawn(message);
    EXPECT_TRUE(image == drawn(ltrMark + message)) << "laid out left to right";
    EXPECT_FALSE(image == drawn(rtlMark + message)) << "not right to left";
  }
  window->Close();
}

}  // namespace
}  // namespace qrv
