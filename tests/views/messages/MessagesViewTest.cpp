#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/iPhoneDate.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Strings.h"
#include "ui/navigation/PageCut.h"
#include "views/messages/MessagesView.h"

namespace qrv::test {
namespace {

const std::string kEmojiE415 = "\xEE\x90\x95";  // U+E415
const std::string kFFFD = "\xEF\xBF\xBD";

// The bubble template of the program's support files.
const BubbleTemplate& Bubbles() {
  static const BubbleTemplate kBubbles = BubbleTemplate::Load(BubbleTemplateFile());
  return kBubbles;
}

std::string MessageOf(const std::string& bubble) {
  const std::size_t start = bubble.find("<div class=\"msg\">");
  const std::size_t end = bubble.find("<div class=\"msgMiddle\">");
  if (start == std::string::npos || end == std::string::npos) return bubble;
  std::string inner = bubble.substr(start + 17, end - start - 17);
  // The template's own layout around the placeholder.
  while (!inner.empty() && (inner.front() == '\n' || inner.front() == '\r' || inner.front() == '\t'))
    inner.erase(0, 1);
  while (!inner.empty() && (inner.back() == '\n' || inner.back() == '\r' || inner.back() == '\t'))
    inner.pop_back();
  return inner;
}

// The template holds both bubbles; none of its elements is written self-closing, which HTML
// would read as an opening tag that swallows every later bubble.
TEST(MessagesViewTest, TheTemplateGivesBothBubblesWithEveryElementClosed) {
  const BubbleTemplate& bubbles = Bubbles();
  EXPECT_NE(bubbles.received.find("class=\"msgIn\""), std::string::npos);
  EXPECT_NE(bubbles.received.find("msgBottomLeftSpeaking"), std::string::npos);
  EXPECT_NE(bubbles.sent.find("class=\"msgOut\""), std::string::npos);
  EXPECT_NE(bubbles.sent.find("msgBottomRightSpeaking"), std::string::npos);
  for (const std::string* form : {&bubbles.received, &bubbles.sent}) {
    EXPECT_EQ(form->find("<div class=\"msgTop\"/>"), std::string::npos);
    EXPECT_EQ(form->find("\"/>", form->find("<span id=\"insert\"")), std::string::npos) << *form;
    EXPECT_NE(form->find("%message%"), std::string::npos);
    EXPECT_NE(form->find("%time%"), std::string::npos);
  }
  // Empty elements come out closed even where the file has them self-closing.
  const BubbleTemplate parsed = BubbleTemplate::Parse(
      "<snippets><message id=\"smsIn\"><span class=\"msgIn\"><div class=\"msgTop\"/>%message%<div "
      "class=\"time\">%time%</div></span><br clear=\"all\"/></message><message id=\"smsOut\"><span "
      "class=\"msgOut\">%message%%time%</span></message></snippets>");
  EXPECT_NE(parsed.received.find("<div class=\"msgTop\"></div>"), std::string::npos) << parsed.received;
  EXPECT_NE(parsed.received.find("<br clear=\"all\"/>"), std::string::npos);
  EXPECT_THROW(BubbleTemplate::Parse("<snippets/>"), IOException);
  EXPECT_THROW(BubbleTemplate::Parse("not xml"), IOException);
}

TEST(MessagesViewTest, ABubbleIsInOrOutByTheSentFlag) {
  const std::string in = MessagesView::Bubble(Bubbles(), "Hello", false, "14:05", {}, false);
  const std::string out = MessagesView::Bubble(Bubbles(), "Hello", true, "14:05", {}, false);
  EXPECT_NE(in.find("msgIn"), std::string::npos);
  EXPECT_EQ(in.find("msgOut"), std::string::npos);
  EXPECT_NE(out.find("msgOut"), std::string::npos);
  EXPECT_NE(in.find("<div class=\"time\">14:05</div>"), std::string::npos);
  EXPECT_EQ(MessageOf(in), "Hello");
  EXPECT_EQ(MessagesView::Bubble(Bubbles(), "", false, "14:05", {}, false), "");
}

// The form takes the time at its first "%time%" and the text at its first "%message%", in
// either order, whatever the time and the text hold.
TEST(MessagesViewTest, TheFormTakesTheTimeAndTheTextAtTheirPlaces) {
  BubbleTemplate form;
  form.received = "<p>%time%|%message%|%time%</p>";
  form.sent = "<p>%message%|%time%</p>";
  struct Case {
    bool sent;
    const char* text;
    const char* time;
    const char* bubble;
  };
  const Case cases[] = {
      {false, "Hi", "14:05", "<p>14:05|Hi|%time%</p>"},
      {true, "Hi", "14:05", "<p>Hi|14:05</p>"},
      {false, "%message% %time%", "9:41", "<p>9:41|%message% %time%|%time%</p>"},
      {true, "%time%", "noon", "<p>%time%|noon</p>"},
      {false, "Hi", "", "<p>|Hi|%time%</p>"},
      {true, "Hi", "%message%", "<p>Hi|%message%</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + c.time);
    EXPECT_EQ(MessagesView::Bubble(form, c.text, c.sent, c.time, {}, false), c.bubble);
  }
  // Placeholders that touch: once the time is in, the first "%message%" is the one after it.
  BubbleTemplate touching;
  touching.received = "<p>%time%message%|%message%</p>";
  EXPECT_EQ(MessagesView::Bubble(touching, "Hi", false, "14:05", {}, false), "<p>14:05message%|Hi</p>");
}

// Only our own picture element becomes markup: every other bracket of a message is text,
// escaped or not, and bytes that are no text become U+FFFD.
TEST(MessagesViewTest, EveryOtherBracketIsText) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
      {"Line one\r\nLine two\rthree\nfour", "Line one<br/>Line two<br/>three<br/>four"},
      {"\\<b\\>bold\\</b\\>", "\\&lt;b\\&gt;bold\\&lt;/b\\&gt;"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"<style>body{}</style></div>", "&lt;style&gt;body{}&lt;/style&gt;&lt;/div&gt;"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {std::string("\\<scr\0ipt\\>", 11), "\\&lt;scr" + kFFFD + "ipt\\&gt;"},
      {"\x01<script>\x01", "\x01&lt;script&gt;\x01"},
      {"bad \xC3 byte", "bad " + kFFFD + " byte"},
      {"lone \xEE", "lone " + kFFFD},
      {"%time% and %message%", "%time% and %message%"},
      {"\xE2\x80\xAE reversed", "\xE2\x80\xAE reversed"},
      // Our picture element with a broken part is no picture: it stays text.
      {"\\<img src=\"data:image/png;base64,not base64!\" ALT=\"a\" TITLE=\"a\"/\\>",
       "\\&lt;img src=\"data:image/png;base64,not base64!\" ALT=\"a\" TITLE=\"a\"/\\&gt;"},
      {"\\<img onerror=\"alert(1)\" src=\"data:image/png;base64,AAAA\" ALT=\"a\" TITLE=\"a\"/\\>",
       "\\&lt;img onerror=\"alert(1)\" src=\"data:image/png;base64,AAAA\" ALT=\"a\" TITLE=\"a\"/\\&gt;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string bubble = MessagesView::Bubble(Bubbles(), c.text, false, "10:00", {}, false);
    EXPECT_EQ(MessageOf(bubble), c.shown);
    EXPECT_EQ(bubble.find("<script"), std::string::npos);
    EXPECT_EQ(bubble.find("<img"), std::string::npos);
  }
}

TEST(MessagesViewTest, ThePictureElementStandsAloneOrIsLeftOutInSafeMode) {
  const std::string data =
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";
  const std::string mirror =
      "style=\"-moz-transform: scaleX(-1); -webkit-transform: scaleX(-1); transform: scaleX(-1); filter: "
      "fliph;\" ";
  const std::string name = "/Media&#39;s/a&quot;b&lt;c&#92;.jpg";
  const std::string element = "\\<img " + mirror + "src=\"data:image/png;base64," + data + "\" ALT=\"" +
                              name + "\" TITLE=\"" + name + "\"/\\>";
  const std::string text = "MMS[image/jpeg] /Media's/a\"b<c\\.jpg" + element;

  // A received message's picture, marked with the mirroring style as archives hold it, shows as it
  // was taken: the bubble is the received one, the picture is not mirrored.
  const std::string picture = MessagesView::Bubble(Bubbles(), text, false, "09:30", {}, false);
  EXPECT_EQ(
      picture,
      "<br clear=\"all\" /><span class=\"msgIn\"><div class=\"msg\"><img "
      "src=\"data:image/png;base64," +
          data +
          "\" ALT=\"/Media&#39;s/a&quot;b&lt;c&#92;.jpg\" TITLE=\"/Media&#39;s/a&quot;b&lt;c&#92;.jpg\"/>"
          "<div class=\"time\">09:30</div></div></span><br clear=\"all\" />");
  // Nor is a sent one's.
  const std::string sent = "\\<img src=\"data:image/png;base64," + data + "\" ALT=\"n\" TITLE=\"n\"/\\>";
  const std::string out =
      MessagesView::Bubble(Bubbles(), "MMS[image/png] n" + sent, true, "09:30", {}, false);
  EXPECT_NE(out.find("<span class=\"msgOut\"><div class=\"msg\"><img src=\"data:image/png;base64,"),
            std::string::npos);
  EXPECT_EQ(out.find("scaleX"), std::string::npos);

  const std::string safe = MessagesView::Bubble(Bubbles(), text, false, "09:30", {}, true);
  EXPECT_EQ(MessageOf(safe), "MMS[image/jpeg] /Media's/a\"b&lt;c\\.jpg");
  EXPECT_EQ(safe.find("<img"), std::string::npos);
}

// With the device's identifier, a media part's label, or its picture where the picture stands
// alone, links to the part's file in the device's tree, in a new window: the path escaped for the
// attribute, the label as text. A text that only looks like a label, and a label naming no file of
// the tree, link nowhere.
TEST(MessagesViewTest, AMediaPartLinksToItsFile) {
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  const std::string href = "<a href=\"qrv://backups/" + id + "/files";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"MMS[audio/amr] /MediaDomain/Library/SMS/Parts/1/06/6-3.amr",
       href + "/MediaDomain/Library/SMS/Parts/1/06/6-3.amr\" target=\"_blank\">"
              "MMS[audio/amr] /MediaDomain/Library/SMS/Parts/1/06/6-3.amr</a>"},
      {"MMS[video/3gpp] /Media&Co/a\"b<c'd.3gp",
       href + "/Media&amp;Co/a&quot;b&lt;c&#39;d.3gp\" target=\"_blank\">"
              "MMS[video/3gpp] /Media&amp;Co/a\"b&lt;c'd.3gp</a>"},
      {"MMS[image/jpeg] Not Found 6", "MMS[image/jpeg] Not Found 6"},
      {"See MMS[x] /etc/passwd", "See MMS[x] /etc/passwd"},
      {"MMS[x] /a\r\nsecond line", "MMS[x] /a<br/>second line"},
      {"MMS[x] /", "MMS[x] /"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf(MessagesView::Bubble(Bubbles(), c.text, false, "10:00", {}, false, id)), c.message)
        << c.text;
  }
  // Without the identifier the label is text.
  EXPECT_EQ(MessageOf(MessagesView::Bubble(Bubbles(), cases[0].text, false, "10:00", {}, false)),
            cases[0].text);

  const std::string data =
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";
  const std::string path = "/MediaDomain/Library/SMS/Parts/1/06/6-1.JPG";
  const std::string element =
      "\\<img src=\"data:image/png;base64," + data + "\" ALT=\"" + path + "\" TITLE=\"" + path + "\"/\\>";
  EXPECT_EQ(
      MessagesView::Bubble(Bubbles(), "MMS[image/jpeg] " + path + element, true, "09:30", {}, false, id),
      "<br clear=\"all\" /><span class=\"msgOut\"><div class=\"msg\">" + href + path +
          "\" target=\"_blank\"><img src=\"data:image/png;base64," + data + "\" ALT=\"" + path +
          "\" TITLE=\"" + path + "\"/></a><div class=\"time\">09:30</div></div></span><br clear=\"all\" />");
  // In safe mode the picture is left out and the label links.
  EXPECT_EQ(MessageOf(MessagesView::Bubble(Bubbles(), "MMS[image/jpeg] " + path + element, true, "09:30", {},
                                           true, id)),
            href + path + "\" target=\"_blank\">MMS[image/jpeg] " + path + "</a>");
  // The page links the same way a text it holds as a part's label; the same text as a message's own
  // is text.
  for (const bool label : {true, false}) {
    const std::vector<ConversationMessage> messages{
        {6, false, "1262304000", {"Hello", cases[0].text}, {false, label}}};
    EXPECT_EQ(MessagesView::Page(messages, Bubbles(), {}, false, id).find(href) != std::string::npos, label);
  }
}

TEST(MessagesViewTest, ASubjectBecomesAHeading) {
  const std::string bubble =
      MessagesView::Bubble(Bubbles(), "[\"Trip <1>\"] \r\nSee you", false, "10:00", {}, false);
  EXPECT_EQ(MessageOf(bubble),
            "<div style=\"padding-bottom: 3px; margin-bottom: 3px; border-bottom: 1px solid #888;\">Trip "
            "&lt;1&gt;</div> <br/>See you");
}

TEST(MessagesViewTest, EmojiBecomePicturesOrTheReplacementCharacter) {
  const EmojiSettings pictures{true, {}};
  const EmojiSettings link{false, "https://example.org/emoji.html"};
  const EmojiSettings none{false, {}};
  const std::string picture =
      "<IMG class='emoji' SRC='Xtras/Emoji/emoji-E415.png' HEIGHT=20 WIDTH=20 BORDER=0 ALT='emoji-E415.png'>";
  EXPECT_EQ(MessagesView::ConvertEmoji("plain text", true, pictures), "plain text");
  EXPECT_EQ(MessagesView::ConvertEmoji("Hi" + kEmojiE415, true, pictures), "Hi" + picture);
  EXPECT_EQ(MessagesView::ConvertEmoji("Hi" + kEmojiE415, false, pictures), "Hi" + kFFFD);
  EXPECT_EQ(MessagesView::ConvertEmoji(kEmojiE415, true, link),
            "<A HREF=\"https://example.org/emoji.html\" TITLE='emoji-E415.png'>&#xFFFD;</A>");
  // Without a help address the character is still a link, its tooltip the picture's name; an
  // address is an attribute's text, whatever it holds.
  EXPECT_EQ(MessagesView::ConvertEmoji(kEmojiE415, true, none),
            "<A HREF=\"\" TITLE='emoji-E415.png'>&#xFFFD;</A>");
  EXPECT_EQ(MessagesView::ConvertEmoji(kEmojiE415, true, {false, "https://x.org/a\"b'<c>"}),
            "<A HREF=\"https://x.org/a&quot;b&#39;&lt;c&gt;\" TITLE='emoji-E415.png'>&#xFFFD;</A>");
  // Both ends of the range, in text order; the characters beside the range stay.
  EXPECT_EQ(MessagesView::ConvertEmoji("\xEE\x80\x80-\xEE\xBF\xBF-\xEE\x80\x80", false, none),
            kFFFD + "-" + kFFFD + "-" + kFFFD);
  const std::string beside = "\xEF\x80\x80\xED\x9F\xBF";  // U+F000, U+D7FF
  EXPECT_EQ(MessagesView::ConvertEmoji(beside, true, pictures), beside);
  const std::string order =
      MessagesView::ConvertEmoji("\xEE\x80\x81\xEE\x84\x81\xEE\x80\x81", true, pictures);
  EXPECT_LT(order.find("emoji-E001"), order.find("emoji-E101"));
  EXPECT_NE(order.find("emoji-E001", order.find("emoji-E101")), std::string::npos);
  // A cut-off character ends the conversion with U+FFFD, never a stray byte.
  EXPECT_EQ(MessagesView::ConvertEmoji("a\xEE\x90", false, none), "a" + kFFFD + "\x90");
  EXPECT_EQ(MessagesView::ConvertEmoji("a\xEE", true, pictures), "a" + kFFFD);

  // 300,000 emoji in one text: one whole bubble, converted in one pass.
  std::string many;
  for (int i = 0; i < 300000; ++i) many += kEmojiE415;
  const std::string bubble = MessagesView::Bubble(Bubbles(), many, true, "10:00", pictures, false);
  std::size_t count = 0;
  for (std::size_t at = bubble.find("<IMG "); at != std::string::npos; at = bubble.find("<IMG ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 300000u);
}

TEST(MessagesViewTest, AListRowShowsTheFirstPartyAndAOneLinePreview) {
  const PicturePtr unread = std::make_shared<Picture>(2, 2);
  const PicturePtr blank = std::make_shared<Picture>(2, 2);
  struct Case {
    std::string text;
    bool hasParts;
    std::string preview;
  };
  const std::vector<Case> cases = {
      {"mms photo", false, "Attachment"},
      {"MMS[image/jpeg] x", false, "Attachment"},
      {"Photo MMS", false, "Photo MMS"},
      {"Hi\r\nthere\rand\nso", false, "Hi**there**and**so"},
      {"", true, "Attachment"},
      {"", false, ""},
      {"Hi" + kEmojiE415, false, "Hi" + kFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConversationSummary summary{"a,b,c", "12", c.text, c.hasParts, "0", 1000, 3, ""};
    const ListRow row = MessagesView::ConversationRow(summary, unread, blank);
    ASSERT_EQ(row.lines.size(), 3u);
    EXPECT_EQ(row.lines[0],
              "\xC2\xA7"
              "a");
    EXPECT_EQ(row.lines[1], c.preview);
    EXPECT_EQ(row.mark, RowMark::Opens);
    EXPECT_EQ(row.key, "12");
    EXPECT_EQ(row.picture, unread);
  }
  // The builders keyed by address break the preview at carriage returns only.
  ConversationSummary lines{"a", "12", "Hi\r\nthere\rand\nso", false, "0", 1, 0, ""};
  EXPECT_EQ(
      MessagesView::ConversationRow(lines, unread, blank, MessagesView::PreviewLineEnds::CarriageReturns)
          .lines[1],
      "Hi**\nthere**and\nso");
  ConversationSummary summary{"x", "k", "t", false, "0", 1001, 0, "7"};
  EXPECT_EQ(MessagesView::ConversationRow(summary, unread, blank).mark, RowMark::Verbs);
  EXPECT_EQ(MessagesView::ConversationRow(summary, unread, blank).sortKey, "7");
  EXPECT_EQ(MessagesView::ConversationRow(summary, unread, blank).picture, blank);
  summary.unread.reset();
  EXPECT_EQ(MessagesView::ConversationRow(summary, unread, blank).picture, nullptr);
}

// A date line stands before the first message of every local calendar day, midnight itself
// included, in each time zone; a message without bubbles opens no day.
TEST(MessagesViewTest, ADateLinePerLocalDay) {
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    ScopedTimeZone tz(zone);
    // 23:59:59 local on some day, then 00:00:00 and 00:00:01 of the next.
    iPhoneDate evening("1794268799");
    evening.Hour(23);
    evening.Minute(59);
    evening.Second(59);
    const auto unix = [](const Date& d) { return std::to_string(static_cast<long long>(d.UnixSeconds())); };
    iPhoneDate midnight(evening);
    midnight.Second(60);
    iPhoneDate after(midnight);
    after.Second(1);
    const std::vector<ConversationMessage> messages = {
        {1, false, unix(evening), {"alpha"}},
        {2, false, unix(midnight), {"bravo"}},
        {3, true, unix(after), {"charlie"}},
        {4, true, unix(after), {}},
    };
    const std::string page = MessagesView::Page(messages, Bubbles(), {}, false);
    const std::string line = "<div style=\"text-align: center; font-weight: bold; color: #808080;\">";
    ASSERT_EQ(page.find(line), 0u);
    const std::size_t second = page.find(line, 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(page.find(line, second + 1), std::string::npos);
    EXPECT_NE(page.find(iPhoneDate(unix(evening)).LongDate()), std::string::npos);
    EXPECT_NE(page.find(iPhoneDate(unix(midnight)).LongDate(), second), std::string::npos);
    EXPECT_LT(page.find("alpha"), second);
    EXPECT_GT(page.find("bravo"), second);
    EXPECT_GT(page.find("charlie"), page.find("bravo"));
  }
  // Texts that make no bubble (empty ones, a picture alone in safe mode) open no day: the day's
  // line stands before the first message that shows.
  const std::string picture =
      "\\<img src=\"data:image/png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg=="
      "\" ALT=\"n\" TITLE=\"n\"/\\>";
  const std::string line = "<div style=\"text-align: center; font-weight: bold; color: #808080;\">";
  const std::vector<std::vector<std::string>> silent = {{""}, {"", ""}, {picture}};
  for (const std::vector<std::string>& texts : silent) {
    SCOPED_TRACE(texts.front());
    const std::vector<ConversationMessage> messages = {{1, false, "1794268799", texts},
                                                       {2, false, "1794441600", texts},
                                                       {3, false, "1794441660", {"delta"}}};
    const std::string page = MessagesView::Page(messages, Bubbles(), {}, true);
    EXPECT_EQ(page.find(line), 0u) << page;
    EXPECT_EQ(page.find(line, 1), std::string::npos);
    EXPECT_NE(page.find(iPhoneDate("1794441660").LongDate()), std::string::npos);
    EXPECT_EQ(page.find(iPhoneDate("1794268799").LongDate()), std::string::npos);
    EXPECT_GT(page.find("delta"), page.find("</div>"));
  }
  // A message without a date counts as the epoch: no date line of its own.
  EXPECT_EQ(MessagesView::Page({{1, false, "", {"x"}}}, Bubbles(), {}, false).find("text-align: center"),
            std::string::npos);
  EXPECT_EQ(MessagesView::Page({{1, false, "", {}}}, Bubbles(), {}, false), "");
}

// One conversation across both of Berlin's daylight-saving changes of 2009: each message shows
// its own instant's hour (the skipped hour never, the repeated one twice), and each day has one
// line, though the page reads the zone and writes each day's text once.
TEST(MessagesViewTest, APageAcrossDaylightSavingChangesShowsEachHour) {
  ScopedTimeZone tz("Europe/Berlin");
  struct Row {
    const char* date;
    const char* word;
    const char* time;
  };
  const std::vector<Row> rows{
      {"1238288340", "springBefore", "01:59"}, {"1238288400", "springAfter", "03:00"},
      {"1256430600", "autumnSummer", "02:30"}, {"1256434200", "autumnWinter", "02:30"},
      {"1256437800", "autumnLater", "03:30"},
  };
  std::vector<ConversationMessage> messages;
  for (const Row& row : rows) messages.push_back({1, false, row.date, {row.word}});
  const std::string page = MessagesView::Page(messages, Bubbles(), {}, false);
  const std::string timeOpening = "<div class=\"time\">";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    const std::size_t word = page.find(row.word);
    ASSERT_NE(word, std::string::npos);
    const std::size_t time = page.find(timeOpening, word);
    ASSERT_NE(time, std::string::npos);
    EXPECT_EQ(page.substr(time + timeOpening.size(), 6), std::string(row.time) + "<");
  }
  const std::string line = "<div style=\"text-align: center; font-weight: bold; color: #808080;\">";
  EXPECT_EQ(page.find(line + "Sunday, March 29, 2009</div>"), 0u);
  const std::size_t autumn = page.find(line + "Sunday, October 25, 2009</div>");
  ASSERT_NE(autumn, std::string::npos);
  EXPECT_GT(autumn, page.find("springAfter"));
  EXPECT_LT(autumn, page.find("autumnSummer"));
  EXPECT_EQ(page.find(line, autumn + 1), std::string::npos);
}

// Dates that are no phone date still give a day and a time; a text of a megabyte is one bubble.
TEST(MessagesViewTest, BadDatesAndLongTextsStillMakeAPage) {
  std::vector<ConversationMessage> messages;
  for (const char* date : {"", "x", "-1", "99999999999", "1794312000"})
    messages.push_back({1, false, date, {"t"}});
  const std::string page = MessagesView::Page(messages, Bubbles(), {}, false);
  std::size_t bubbles = 0;
  for (std::size_t at = page.find("msgContainer"); at != std::string::npos;
       at = page.find("msgContainer", at + 1)) {
    ++bubbles;
  }
  EXPECT_EQ(bubbles, 5u);

  const std::string megabyte(1 << 20, 'm');
  const std::string bubble = MessagesView::Bubble(Bubbles(), megabyte + "<", false, "10:00", {}, false);
  EXPECT_NE(bubble.find(megabyte + "&lt;"), std::string::npos);
  EXPECT_EQ(bubble.find("msgContainer"), bubble.rfind("msgContainer"));
}

// A text as a page shows it, within a bound counted after every expansion: cut where a character
// starts, and never inside an escape, a break or an emoji's element.
TEST(MessagesViewTest, ATextPartIsCutAfterEveryExpansion) {
  const std::string text = "a<b\r\nc\xC3\xA9" + kEmojiE415 + "z";
  const std::string link = "<A HREF=\"\" TITLE='emoji-E415.png'>&#xFFFD;</A>";
  const std::string whole = "a&lt;b<br/>c\xC3\xA9" + link + "z";
  struct Case {
    std::size_t limit;
    std::string html;
  };
  const Case cases[] = {
      {kNoLimit, whole},
      {whole.size(), whole},
      {whole.size() - 1, "a&lt;b<br/>c\xC3\xA9" + link},
      {whole.size() - 2, "a&lt;b<br/>c\xC3\xA9"},
      {14, "a&lt;b<br/>c\xC3\xA9"},
      {13, "a&lt;b<br/>c"},
      {11, "a&lt;b<br/>"},
      {10, "a&lt;b"},
      {5, "a&lt;"},
      {4, "a"},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const HtmlPart part = MessagesView::TextPart(text, {}, c.limit);
    EXPECT_EQ(part.html, c.html);
    EXPECT_EQ(part.leftOut, c.html == whole ? 0 : 1);
  }
  // Only the part written is read, however long the text.
  const HtmlPart part = MessagesView::TextPart(std::string(10 << 20, 'x'), {}, 16);
  EXPECT_EQ(part.html, std::string(16, 'x'));
}

// The pages of the two cut tests below: a form whose bubbles are their message elements, the lines
// a cut page ends with, and messages without a date (no day lines), every second one sent.
const BubbleTemplate& CutForm() {
  static const BubbleTemplate form = BubbleTemplate::Parse(
      "<snippets><message id=\"smsIn\"><p>%message%</p></message>"
      "<message id=\"smsOut\"><q>%message%</q></message></snippets>");
  return form;
}
const std::string kRestLine =
    "<p class=\"cut\">(the rest of this message is not shown; Export saves it whole)</p>";
std::string CountLine(int n) {
  return "<p class=\"cut\">(" + std::to_string(n) + (n == 1 ? " message" : " messages") +
         " not shown; Export saves them all)</p>";
}
std::string In(const std::string& html) { return "<message id=\"smsIn\"><p>" + html + "</p></message>"; }
std::string Out(const std::string& html) { return "<message id=\"smsOut\"><q>" + html + "</q></message>"; }
// A hundred short lines: "ab\n" each.
std::string HundredLines() {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "ab\n";
  return lines;
}
std::vector<ConversationMessage> Undated(const std::vector<std::string>& texts) {
  std::vector<ConversationMessage> list;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    list.push_back({static_cast<std::int64_t>(i + 1), i % 2 == 1, "", {texts[i]}});
  }
  return list;
}

// Within a bound a page (its lines included) is cut on a message: the messages that fit whole, then
// a line counting the rest. The message that does not fit shows in part only when it would not fit
// on a page of its own (or is the page's first), its bubble ending with the line that says the rest
// is in the export; inside a subject heading, the heading's element is closed first. The last
// message may take the room kept for the count, as nothing follows it.
TEST(MessagesViewTest, ABoundedPageIsCutOnAMessage) {
  const BubbleTemplate& form = CutForm();
  const std::string& rest = kRestLine;
  const auto count = CountLine;
  const std::string lines = HundredLines();
  const std::string heading =
      "<div style=\"padding-bottom: 3px; margin-bottom: 3px; border-bottom: 1px solid #888;\">";
  const auto messages = Undated;
  const auto in = In;
  const auto out = Out;
  const std::vector<ConversationMessage> four = messages({"one", "two", lines, "four"});
  const std::size_t two = (in("one") + out("two")).size();
  // The room kept for the count: its line for every message of the page.
  const std::size_t room = count(4).size();
  struct Case {
    const char* what;
    std::vector<ConversationMessage> messages;
    std::size_t limit;
    std::string page;
  };
  const Case cases[] = {
      {"whole", four, kNoLimit, in("one") + out("two") + in(ReplaceAll(lines, "\n", "<br/>")) + out("four")},
      {"a long message in part", four, two + in("").size() + rest.size() + room + 7 * 5 + 4,
       in("one") + out("two") + in("ab<br/>ab<br/>ab<br/>ab<br/>ab<br/>ab" + rest) + count(1)},
      {"a message that fits a page of its own", messages({"one", "two", "three", "four"}), two + room + 10,
       in("one") + out("two") + count(2)},
      {"the first message in part", messages({lines, "two"}), in("").size() + rest.size() + room + 7,
       in("ab<br/>" + rest) + count(1)},
      {"the last message takes the count's room", messages({"one", "two"}), in("one").size() + room,
       in("one") + out("two")},
      {"in a heading", messages({"[\"" + std::string(100, 's') + "\"]body", "two"}),
       in("").size() + heading.size() + 6 + rest.size() + room + 10,
       in(heading + std::string(10, 's') + "</div>" + rest) + count(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = MessagesView::Page(c.messages, form, {}, false, {}, c.limit);
    EXPECT_EQ(page, c.page);
    if (c.limit != kNoLimit) {
      EXPECT_LE(page.size(), c.limit);
    }
  }
}

// One message shows at most its own bound, its bubble ending with the line, and the next message
// follows it; so does a text the message holds only the first part of, however much of it fits.
// The page's bound still cuts the page on a message: a message cut by its own bound that does not
// fit in the room left is counted, and one the page's bound cuts (less than its own) ends the page.
TEST(MessagesViewTest, AMessageShowsAtMostItsOwnBoundAndTheNextFollows) {
  const BubbleTemplate& form = CutForm();
  const std::string& rest = kRestLine;
  const auto count = CountLine;
  const std::string lines = HundredLines();
  const auto in = In;
  const auto out = Out;
  const auto messages = Undated;
  std::vector<ConversationMessage> heldInPart = messages({"one", "abc", "three"});
  heldInPart[1].wholeBytes = {40000};
  // A first message longer than a day's line, which a page of its own would hold.
  const std::string first(200, 'o');
  // Forty of the long message's lines fit its own bound, with the line.
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "ab<br/>";
  const std::size_t ownBound = out("").size() + rest.size() + forty.size();
  const std::size_t room = count(3).size();
  struct Case {
    const char* what;
    std::vector<ConversationMessage> messages;
    std::size_t limit;
    std::size_t messageLimit;
    std::string page;
  };
  const Case cases[] = {
      {"cut by its own bound", messages({first, lines, "three"}), kNoLimit, ownBound,
       in(first) + out(forty + rest) + in("three")},
      {"within both bounds", messages({"one", lines, "three"}), kNoLimit, 10000,
       in("one") + out(ReplaceAll(lines, "\n", "<br/>")) + in("three")},
      {"held in part", heldInPart, kNoLimit, kNoLimit, in("one") + out("abc" + rest) + in("three")},
      {"held in part, within a page", heldInPart, (in("one") + out("abc" + rest) + in("three")).size() + room,
       1000, in("one") + out("abc" + rest) + in("three")},
      {"cut by its own bound, past the room left", messages({first, lines, "three"}),
       in(first).size() + room + ownBound - 1, ownBound, in(first) + count(2)},
      {"the page's bound less than its own", messages({"one", lines, "three"}),
       in("one").size() + out("").size() + rest.size() + room + 7, 100000,
       in("one") + out("ab<br/>" + rest) + count(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = MessagesView::Page(c.messages, form, {}, false, {}, c.limit, c.messageLimit);
    EXPECT_EQ(page, c.page);
    EXPECT_LE(page.size(), c.limit);
  }
}

// A message's later part (its picture) that does not fit in the room the message's text leaves is
// not dropped unsaid: the message's shown part ends with the line that says the rest is in the
// export, on its own after the bubbles where it fits, else in the last bubble, cut to make room.
TEST(MessagesViewTest, APartLeftOutOfAMessageIsSaid) {
  const BubbleTemplate& form = CutForm();
  const std::string& rest = kRestLine;
  const auto in = In;
  const auto out = Out;
  const std::string picture =
      "\\<img src=\"data:image/png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg=="
      "\" ALT=\"p\" TITLE=\"p\"/\\>";
  const std::string text(200, 't');
  std::vector<ConversationMessage> messages = Undated({"one", text, "three"});
  messages[1].texts.push_back(picture);
  // The picture's bubble, as the page shows it where it fits.
  const std::string whole = MessagesView::Page(messages, form, {}, false, {});
  const std::string shownWhole = in("one") + out(text);
  ASSERT_TRUE(whole.starts_with(shownWhole)) << whole;
  const std::size_t pictureBubble = whole.size() - shownWhole.size() - in("three").size();
  ASSERT_GT(pictureBubble, rest.size());
  const std::size_t textBubble = out(text).size();
  struct Case {
    const char* what;
    std::size_t messageLimit;
    std::string page;
  };
  // Within its own bound the text leaves less room than the picture needs.
  const Case cases[] = {
      {"room for the line after the text", textBubble + rest.size() + 10,
       in("one") + out(text) + rest + in("three")},
      {"the text cut for the line", textBubble + 10,
       in("one") + out(std::string(textBubble + 10 - out("").size() - rest.size(), 't') + rest) +
           in("three")},
      {"room for both", textBubble + pictureBubble, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = MessagesView::Page(messages, form, {}, false, {}, kNoLimit, c.messageLimit);
    EXPECT_EQ(page, c.page);
  }
  // A second picture past the room the first left, and no room for the line after the first: the
  // first, which has no text to cut, is left out with the second.
  messages[1].texts.push_back(picture);
  EXPECT_EQ(MessagesView::Page(messages, form, {}, false, {}, kNoLimit, textBubble + pictureBubble + 10),
            in("one") + out(text) + rest + in("three"));
  // Cut by the page's bound, the message ends the page with the line, before the count of the rest.
  messages[1].texts.pop_back();
  const std::size_t room = in("one").size() + textBubble + rest.size() + 5;
  EXPECT_EQ(MessagesView::Page(messages, form, {}, false, {}, room + CountLine(3).size()),
            in("one") + out(text) + rest + CountLine(1));
}

// A range of a long conversation shows whole on the conversation page: 999 messages of 200
// characters, each on a day of its own, in the program's bubbles, fit its bound with room to spare.
TEST(MessagesViewTest, ARangeOf999MessagesOf200CharactersFitsTheConversationPage) {
  std::vector<ConversationMessage> messages;
  for (int i = 0; i < 999; ++i) {
    std::string text = "message " + std::to_string(i + 1) + ":";
    while (text.size() < 200) text += " see you at the station at six & I will bring the tickets";
    text.resize(200);
    messages.push_back({i + 1, i % 2 == 1, std::to_string(kMessagesNow - 86400LL * (999 - i)), {text}});
  }
  const std::string page =
      MessagesView::Page(messages, Bubbles(), {}, false, {}, PageCut::kRangeBytes, PageCut::kPageBytes);
  std::size_t bubbles = 0;
  for (std::size_t at = page.find("<div class=\"time\">"); at != std::string::npos;
       at = page.find("<div class=\"time\">", at + 1)) {
    ++bubbles;
  }
  EXPECT_EQ(bubbles, 999u);
  EXPECT_NE(page.find("message 999:"), std::string::npos);
  EXPECT_EQ(page.find("class=\"cut\""), std::string::npos);
  std::size_t days = 0;
  for (std::size_t at = page.find("text-align: center"); at != std::string::npos;
       at = page.find("text-align: center", at + 1)) {
    ++days;
  }
  EXPECT_EQ(days, 999u);
  EXPECT_LT(page.size(), PageCut::kRangeBytes * 9 / 10);
}

TEST(MessagesViewTest, RangeItems) {
  EXPECT_EQ(MessagesView::RangeItemText({1001, 1500, {1000, 500}}, "12"), "1001~1500\t12\\r LIMIT 1000,500");
}

}  // namespace
}  // namespace qrv::test
