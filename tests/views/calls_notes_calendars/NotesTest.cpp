#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CncDataSupport.h"
#include "common/iPhoneDate.h"
#include "export/RecordText.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/SqliteFixture.h"
#include "platform/text/Strings.h"
#include "platform/time/Date.h"
#include "ui/navigation/PageCut.h"
#include "views/calls_notes_calendars/NotesData.h"
#include "views/calls_notes_calendars/NotesView.h"

namespace qrv::test {
namespace {

// 2010-03-11 12:00:00 UTC, which is 290001600 seconds after 2001-01-01 UTC.
constexpr double kNowUnix = 1268308800;

NoteEntry Entry(std::string body, std::string title = "", std::string summary = "", std::string date = "0C") {
  return {std::move(body), std::move(title), std::move(summary), std::move(date), "7"};
}

// Title and summary by each form's rules, the key always the note's own.
TEST(NotesViewTest, RowsOfBothForms) {
  struct Case {
    const char* what;
    NoteEntry note;
    Source source;
    std::string title;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"stored", Entry("Body<div>x</div>", "Stored", "Sum"), Source::Backup, "Stored", "Sum"},
      {"word and tag", Entry("Word<div>rest</div>"), Source::Backup, "Word", "Word\nrest"},
      {"blank title", Entry("Body text", "   "), Source::Backup, "Untitled", "Body text"},
      {"tag first", Entry("<div>x &lt;y&gt;</div>"), Source::Backup, "Untitled", "x <y>"},
      {"no tag", Entry("plain words"), Source::Backup, "plain words", "plain words"},
      {"two-line summary", Entry("b", "t", "one\r\ntwo"), Source::Backup, "t", "one**two"},
      {"several lines", Entry("first line\nsecond<div>"), Source::Backup, "first line", "first line"},
      {"archive untrimmed", Entry(" word<div>x</div>"), Source::Archive, " word", "Not Found"},
      {"archive tag first", Entry("<b>x</b>", "ignored"), Source::Archive, "Untitled Note", "Not Found"},
      {"archive summary", Entry("t", "", "a\nb"), Source::Archive, "t", "a**b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ListRow row = NotesView::Row(c.note, c.source, nullptr);
    ASSERT_EQ(row.lines.size(), 3U);
    EXPECT_EQ(row.lines[0], c.title);
    EXPECT_EQ(row.lines[1], ReplaceLineEndings(c.summary, "**"));
    EXPECT_EQ(row.key, c.note.key);
    EXPECT_EQ(row.mark, RowMark::Opens);
  }
  const ListRow longOne = NotesView::Row(Entry(std::string(300, 'a') + "\xC3\xA9"), Source::Backup, nullptr);
  EXPECT_EQ(longOne.lines[1], std::string(200, 'a'));
}

// The relative date against an injected today, in several zones: the "C" form is the phone's own
// count of seconds since 2001 in UTC, and the day edges are the local ones.
TEST(NotesViewTest, RelativeDatesAtTheDayEdges) {
  ScopedPinnedNow now(kNowUnix);
  for (const char* tz : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    ScopedTimeZone zone(tz);
    SCOPED_TRACE(tz);
    // Today's local midnight, as the phone counts it:
    const auto offset = static_cast<long long>(Date().GMTOffset() * 3600);
    const auto localNow = static_cast<long long>(kNowUnix) + offset;
    const double midnight = static_cast<double>(localNow - localNow % 86400 - offset - 978307200);
    const auto at = [&](double seconds) {
      return NotesView::Row(Entry("n", "", "", std::to_string(static_cast<long long>(seconds)) + "C"),
                            Source::Backup, nullptr)
          .lines[2];
    };
    EXPECT_EQ(at(midnight), "Today");
    EXPECT_EQ(at(midnight - 1), "Yesterday");
    EXPECT_EQ(at(midnight - 86400), "Yesterday");
    EXPECT_NE(at(midnight - 86401), "Yesterday");
  }
}

// The page shows the text, never the note's markup; entities left by the strip are decoded once
// and escaped again; the export text is the same text, each line ended as the platform ends one.
TEST(NotesViewTest, ThePageIsTextOnly) {
  const auto page = [](const std::string& body) {
    return NotesView::Page(NoteBody{body, static_cast<std::int64_t>(body.size())}, {});
  };
  const std::string body =
      "<script>alert(1)</script>Tagged &lt;b&gt; &amp;lt; &#60;i&#x3E;<br>next &bogus; &";
  EXPECT_EQ(
      page(body),
      "<div class=\"note\">alert(1)Tagged &lt;b&gt; &amp;lt; &lt;i&gt;<br/>next &amp;bogus; &amp;</div>");
  EXPECT_EQ(NotesView::Text(body), "alert(1)Tagged <b> &lt; <i>\nnext &bogus; &");
  EXPECT_EQ(page("two<br>words"), "<div class=\"note\">two<br/>words</div>");
  EXPECT_EQ(page(""), "<div class=\"note\"></div>");
  EXPECT_EQ(NotesView::Page(std::nullopt, {}), "<div class=\"note\"></div>");
}

// Within a bound the page holds the note's first part, counted after every expansion (escapes,
// breaks, the phone's emoji as pictures), cut where a character starts and never inside what
// one becomes, and ends with the line that says how long the note is, for which a cut page keeps
// room. A body read in part has the line whatever the room, and is shown without a tag or
// character reference the read cut in two.
TEST(NotesViewTest, ABoundedPageIsCutAfterEveryExpansion) {
  const EmojiSettings pictures{true, {}};
  const std::string picture =
      "<IMG class='emoji' SRC='Xtras/Emoji/emoji-E415.png' HEIGHT=20 WIDTH=20 BORDER=0 ALT='emoji-E415.png'>";
  const std::string open = "<div class=\"note\">";
  const std::string close = "</div>";
  const auto line = [](const std::string& size) {
    return "<p class=\"cut\">(first part of a note of " + size +
           "; the text export saves the whole note)</p>";
  };
  // A body of every kind of expansion, then a hundred plain letters.
  const std::string tail(100, 'q');
  const NoteBody body{"a<b<br>\xC3\xA9\xEE\x90\x95z" + tail, 113};
  const std::string whole = "a&lt;b<br/>\xC3\xA9" + picture + "z" + tail;
  const std::string cut = line("113 bytes");
  // The room a cut page leaves its text: the bound less the div and the line.
  const std::size_t frame = open.size() + close.size() + cut.size();
  struct Case {
    const char* what;
    NoteBody body;
    std::size_t limit;
    std::string page;
  };
  const Case cases[] = {
      {"whole", body, kNoLimit, open + whole + close},
      {"fits exactly", body, open.size() + close.size() + whole.size(), open + whole + close},
      {"a byte over: cut with room for the line", body, open.size() + close.size() + whole.size() - 1,
       open + whole.substr(0, whole.size() - 1 - cut.size()) + close + cut},
      {"the last letter", body, frame + 14 + picture.size(),
       open + "a&lt;b<br/>\xC3\xA9" + picture + "z" + close + cut},
      {"a picture whole or not at all", body, frame + 12 + picture.size(),
       open + "a&lt;b<br/>\xC3\xA9" + close + cut},
      {"a character whole or not at all", body, frame + 12, open + "a&lt;b<br/>" + close + cut},
      {"a break whole or not at all", body, frame + 10, open + "a&lt;b" + close + cut},
      {"an escape whole or not at all", body, frame + 4, open + "a" + close + cut},
      {"no room", body, 0, open + close + cut},
      {"read in part inside a tag", {"ab<d", 1 << 20}, kNoLimit, open + "ab" + close + line("1.0 MB")},
      {"read in part inside a reference", {"ab &am", 2048}, kNoLimit, open + "ab " + close + line("2.0 KB")},
      {"read in part after a tag", {"ab<br>c", 100}, kNoLimit, open + "ab<br/>c" + close + line("100 bytes")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string page = NotesView::Page(c.body, pictures, c.limit);
    EXPECT_EQ(page, c.page);
    if (c.limit != kNoLimit && c.limit >= frame) {
      EXPECT_LE(page.size(), c.limit);
    }
  }
  // Without the emoji folder an emoji is the replacement character linked to the help page.
  EXPECT_EQ(NotesView::Page(NoteBody{"\xEE\x90\x95", 3}, {false, "https://example.org/emoji.html"}),
            open + "<A HREF=\"https://example.org/emoji.html\" TITLE='emoji-E415.png'>&#xFFFD;</A>" + close);
}

class NotesDataTest : public CncDataTest {};

// Below 40000 notes.db, from 40000 notes.sqlite: the same notes, oldest first, only those with a
// body, the whole body, and columns named as the archive names them.
TEST_F(NotesDataTest, ReadsBothSchemasAlike) {
  for (const char* version : {"3.99.99", "4.0"}) {
    SCOPED_TRACE(version);
    CncDevice d;
    d.folder = version;
    d.version = version;
    d.notes = CncNotes();
    PhoneNote bodiless;
    bodiless.creationDate = 100;
    bodiless.title = "no body";
    d.notes.push_back(bodiless);
    qrvDevicePtr device = Write(d);
    ASSERT_EQ(device->versionInt(), std::string(version) == "4.0" ? 40000 : 39999);
    const std::optional<NotesRead> read = NotesData::Read(*device, Source::Backup);
    ASSERT_TRUE(read) << Join(log.Console(), "\n");
    ASSERT_TRUE(read->backup);
    ASSERT_EQ(read->entries.size(), CncNotes().size());
    for (std::size_t i = 0; i < read->entries.size(); ++i) {
      EXPECT_EQ(read->entries[i].body, CncNotes()[i].bodies[0]);
      EXPECT_EQ(read->entries[i].title, CncNotes()[i].title);
      EXPECT_EQ(read->entries[i].summary, CncNotes()[i].summary);
      // The key reads the note's body whole.
      const std::optional<NoteBody> body = NotesData::Body(*device, Source::Backup, read->entries[i].key);
      ASSERT_TRUE(body);
      EXPECT_EQ(body->text, CncNotes()[i].bodies[0]);
    }
    EXPECT_EQ(read->entries[0].creationDate.back(), 'C');
    EXPECT_EQ(iPhoneDate(read->entries[0].creationDate).vCalSeconds(), "290000000C");
    for (const char* column : {"note_id", "summary", "creation_date", "data", "title"}) {
      EXPECT_FALSE(read->records->Field(column).IsNil()) << column;
    }
  }
}

// The home screen counts the notes the list shows: a body whose note is gone is neither.
TEST_F(NotesDataTest, TheCountIsTheListsRows) {
  struct Case {
    const char* version;
    std::string script;
  };
  const Case cases[] = {
      {"3.99.99",
       "CREATE TABLE Note(ROWID INTEGER PRIMARY KEY, creation_date, title, summary);"
       "CREATE TABLE note_bodies(note_id, data);"
       "INSERT INTO Note VALUES(1, 100, 'kept', 'kept');"
       "INSERT INTO note_bodies VALUES(1, 'kept<div>body</div>');"
       "INSERT INTO note_bodies VALUES(2, 'orphan<div>body</div>');"},
      {"4.0",
       "CREATE TABLE ZNOTE(Z_PK INTEGER PRIMARY KEY, ZCREATIONDATE, ZTITLE, ZSUMMARY);"
       "CREATE TABLE ZNOTEBODY(Z_PK INTEGER PRIMARY KEY, ZCONTENT);"
       "INSERT INTO ZNOTE VALUES(1, 100, 'kept', 'kept');"
       "INSERT INTO ZNOTEBODY VALUES(1, 'kept<div>body</div>');"
       "INSERT INTO ZNOTEBODY VALUES(2, 'orphan<div>body</div>');"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CncDevice d;
    d.folder = c.version;
    d.version = c.version;
    d.notesScript = c.script;
    qrvDevicePtr device = Write(d);
    const std::optional<NotesRead> read = NotesData::Read(*device, Source::Backup);
    ASSERT_TRUE(read) << Join(log.Console(), "\n");
    ASSERT_EQ(read->entries.size(), 1U);
    EXPECT_EQ(device->direct_noteCount(), 1);
  }
}

// The archive's notes of the device only, oldest first.
TEST_F(NotesDataTest, ReadsOnlyTheDevicesRowsOfTheArchive) {
  CncDevice d;
  qrvDevicePtr device = Write(d);
  FillArchive(*device->Archive, d.identifier);
  const std::optional<NotesRead> read = NotesData::Read(*device, Source::Archive);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->entries.size(), 2U);
  EXPECT_EQ(read->entries[0].body, " " + d.identifier + " note 1<div>body</div>");
  EXPECT_EQ(read->entries[1].summary, "kept\nsummary");
  EXPECT_FALSE(read->records->Field("device_id").IsNil());
  const std::optional<NoteBody> body = NotesData::Body(*device, Source::Archive, read->entries[0].key);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->text, read->entries[0].body);
  // Another device's key reads nothing of this one's.
  EXPECT_FALSE(NotesData::Body(*device, Source::Archive, "999"));
}

// A note longer than its page reads, on one line: its row and the list's records hold only its
// first part, its page reads and shows only its first part and says how long the note is, and the
// list's export, reading each body by its key, writes it whole.
// An endless view, a missing table and no database give a logged nothing.
TEST_F(NotesDataTest, LargeNotesAndUnreadableDatabases) {
  ScopedQueryLimit limit(5);
  CncDevice d;
  PhoneNote large;
  large.creationDate = 1;
  // A two-byte character straddles the page's cut.
  const std::string filler =
      std::string(NotesView::kReadBytes - 9, 'x') + "\xC3\xA9" + std::string(1024, 'y');
  large.bodies = {"Big<div>" + filler + "</div>"};
  d.notes = {large};
  qrvDevicePtr device = Write(d);
  const std::optional<NotesRead> read = NotesData::Read(*device, Source::Backup);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->entries.size(), 1U);
  EXPECT_EQ(read->entries[0].body.size(), static_cast<std::size_t>(NotesData::kPreviewBytes));
  EXPECT_EQ(read->records->Field("data").StringValue(),
            large.bodies[0].substr(0, NotesData::kPreviewBytes + 1));
  const std::optional<std::string> exported = RecordText::Build(
      *read->records, "notes", [](const std::string& a) { return a; }, [](int, int) { return true; },
      [&](const std::string& key) { return NotesData::Body(*device, Source::Backup, key).value().text; });
  ASSERT_TRUE(exported);
  EXPECT_NE(exported->find("\xC3\xA9" + std::string(1024, 'y') + "\n"), std::string::npos)
      << "the export writes everything";
  const ListRow row = NotesView::Row(read->entries[0], Source::Backup, nullptr);
  EXPECT_LT(row.key.size(), 10u);
  EXPECT_EQ(row.lines[0], "Big");

  const std::optional<NoteBody> part =
      NotesData::Body(*device, Source::Backup, row.key, NotesView::kReadBytes);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->totalBytes, static_cast<std::int64_t>(large.bodies[0].size()));
  EXPECT_EQ(part->text, "Big<div>" + std::string(NotesView::kReadBytes - 9, 'x'))
      << "cut before the character";
  const std::string page = NotesView::Page(part, {}, PageCut::kPageBytes);
  EXPECT_TRUE(page.starts_with("<div class=\"note\">Big<br/>xxx"));
  EXPECT_TRUE(
      page.ends_with("xx</div><p class=\"cut\">(first part of a note of 257.0 KB; the text export saves the "
                     "whole note)</p>"))
      << page.substr(page.size() - 200);
  EXPECT_LE(page.size(), PageCut::kPageBytes);
  const std::optional<NoteBody> whole = NotesData::Body(*device, Source::Backup, row.key);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->text, large.bodies[0]);
  // A short note's page says nothing of a cut; an unreadable note is an empty page.
  EXPECT_EQ(NotesView::Page(NoteBody{"two<br>words", 12}, {}, PageCut::kPageBytes),
            "<div class=\"note\">two<br/>words</div>");
  EXPECT_EQ(NotesView::Page(std::nullopt, {}, PageCut::kPageBytes), "<div class=\"note\"></div>");

  for (const auto& [what, script] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"endless", "CREATE TABLE ZNOTEBODY(Z_PK, ZCONTENT);" +
                           EndlessViewSql("ZNOTE", {"ZSUMMARY", "ZCREATIONDATE", "ZTITLE"})},
           {"no tables", std::string("CREATE TABLE other(x);")},
           {"none", std::nullopt}}) {
    SCOPED_TRACE(what);
    CncDevice bad;
    bad.folder = what;
    bad.notesScript = script;
    bad.noNotes = !script;
    log.Clear();
    EXPECT_FALSE(NotesData::Read(*Write(bad), Source::Backup));
    EXPECT_TRUE(log.ConsoleHas("Main.ListNotes: "));
  }
}

}  // namespace
}  // namespace qrv::test
