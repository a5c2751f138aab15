#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backup/index/QRVAddressBook.h"
#include "export/RecordText.h"
#include "fixtures/AddressBookFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "fixtures/UnseenBackupFixtures.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// A tiny message and call history, and an address book that knows one number.
class RecordTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    const fs::path folder = Sandbox::NewFolder("records");
    records_ = folder / "records.sqlite";
    MakeDatabase(records_, R"SQL(
      CREATE TABLE message (flags TEXT, date TEXT, address TEXT, text TEXT);
      INSERT INTO message VALUES
        ('3', '1262304000', '+15551234567',
         'see\<img style="width:10px" src="data:image/png;base64,iVBORw0KGgo=">'),
        ('2', '300000000C', '+15559876543', 'tab' || char(9) || 'here' || char(13, 10) || 'next'),
        ('', '300000000C', '', NULL);
      CREATE TABLE call (address TEXT, date TEXT, duration INTEGER, flags TEXT);
      INSERT INTO call VALUES
        ('+15551234567', '1262304000', 0, '4'),
        ('+15559876543', '1262304000', 75, '4'),
        ('5551234567', '1262304000', 125, '5'),
        ('+33 1 23 45 67 89', '1262304000', 9, '4');
      CREATE TABLE note (note_id INTEGER, summary TEXT, creation_date TEXT, modification_date TEXT,
                         data TEXT, device_id TEXT);
      INSERT INTO note VALUES (1, 'Shopping', '300000000C', '300000060C', 'Milk<br>Bread', 'dev');
    )SQL");
    const fs::path bookFile = folder / "AddressBook.sqlitedb";
    WriteAddressBookDb(
        bookFile, {{"Anna", "", "Berg", "", {"(555) 123-4567"}}, {"", "", "", "Élise", {"+33123456789"}}});
    book_.DatabaseFile(bookFile.string());
    book_.ReadOnly(true);
    database_.DatabaseFile(records_.string());
    database_.ReadOnly(true);
    ASSERT_TRUE(database_.Connect()) << database_.ErrorMessage();
  }

  std::string Build(const std::string& sql, const std::string& kind) {
    RecordSetPtr records = database_.SQLSelect(sql);
    EXPECT_NE(records, nullptr) << database_.ErrorMessage();
    if (!records) return {};
    const auto text = RecordText::Build(
        *records, kind, [this](const std::string& address) { return book_.FindAddress(address)->display; },
        [](int, int) { return true; });
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
  }

  fs::path records_;
  Database database_;
  QRVAddressBook book_;
};

// The file read back as tab-separated text by Python's csv module, its rows joined by "|", one
// per line; every row must have as many fields as the header.
std::string ReadBackWithPython(const std::string& bytes) {
  const fs::path folder = Sandbox::NewFolder("csv");
  WriteFile(folder / "export.txt", bytes);
  WriteFile(folder / "read.py", R"PY(
import csv, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    rows = list(csv.reader(f, delimiter='\t', quoting=csv.QUOTE_NONE))
assert all(len(r) == len(rows[0]) for r in rows), rows
with open(sys.argv[2], 'w', encoding='utf-8', newline='') as out:
    for r in rows:
        out.write('|'.join(r) + '\n')
)PY");
  const char* python = std::getenv("PYTHON3");
  const std::string interpreter = (python != nullptr && *python != '\0') ? python : "python3";
  const std::string command = "'" + interpreter + "' '" + (folder / "read.py").string() + "' '" +
                              (folder / "export.txt").string() + "' '" + (folder / "rows.txt").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(folder / "rows.txt");
}

constexpr char kBom[] = "\xEF\xBB\xBF";

TEST_F(RecordTextTest, MessagesAndCallsAreTabSeparatedWithAHeaderInEveryTimeZone) {
  struct Zone {
    std::string tz;
    std::string unixDate;  // 1262304000 on the local clock
  };
  // The C form counts on the local clock, so it reads the same in every zone.
  const std::string cDate = "2010-07-05 05:20:00";
  for (const Zone& zone :
       {Zone{"UTC", "2010-01-01 00:00:00"}, Zone{"America/New_York", "2009-12-31 19:00:00"}}) {
    SCOPED_TRACE(zone.tz);
    ScopedTimeZone pinned(zone.tz);

    const std::string messages =
        Build("SELECT flags, date, address, text FROM message ORDER BY rowid", "message");
    EXPECT_EQ(messages, std::string(kBom) + "flags\tdate\taddress\tname\ttext\r\n" + "OUT\t" + zone.unixDate +
                            "\t+15551234567\tAnna Berg\tsee\r\n" + "IN\t" + cDate +
                            "\t+15559876543\t+15559876543\ttab here**next\r\n" + "IN\t" + cDate +
                            "\t\t\t\r\n");
    EXPECT_EQ(ReadBackWithPython(messages),
              "flags|date|address|name|text\n"
              "OUT|" +
                  zone.unixDate +
                  "|+15551234567|Anna Berg|see\n"
                  "IN|" +
                  cDate +
                  "|+15559876543|+15559876543|tab here**next\n"
                  "IN|" +
                  cDate + "|||\n");

    const std::string calls =
        Build("SELECT address, date, duration, flags AS FLAGS FROM call ORDER BY rowid", "Calls");
    // Numbers as stored, "+" and all: the file is read by programs that dial or match them.
    EXPECT_EQ(calls, std::string(kBom) + "address\tname\tdate\tduration\tFLAGS\r\n" +
                         "+15551234567\tAnna Berg\t" + zone.unixDate + "\t0:00\tMISSED\r\n" +
                         "+15559876543\t+15559876543\t" + zone.unixDate + "\t1:15\tIN\r\n" +
                         "5551234567\tAnna Berg\t" + zone.unixDate + "\t2:05\tOUT\r\n" +
                         "+33 1 23 45 67 89\tÉlise\t" + zone.unixDate + "\t0:09\tIN\r\n");
    EXPECT_EQ(ReadBackWithPython(calls),
              "address|name|date|duration|FLAGS\n"
              "+15551234567|Anna Berg|" +
                  zone.unixDate +
                  "|0:00|MISSED\n"
                  "+15559876543|+15559876543|" +
                  zone.unixDate +
                  "|1:15|IN\n"
                  "5551234567|Anna Berg|" +
                  zone.unixDate +
                  "|2:05|OUT\n"
                  "+33 1 23 45 67 89|Élise|" +
                  zone.unixDate + "|0:09|IN\n");
  }
}

TEST_F(RecordTextTest, AnEmptyFirstColumnShiftsNoFieldAndOtherKindsAreWrittenAsTheyAre) {
  const std::string text =
      Build("SELECT '' AS first, address, text FROM message WHERE text IS NOT NULL ORDER BY rowid", "export");
  EXPECT_EQ(
      text,
      std::string(kBom) + "first\taddress\ttext\r\n" +
          "\t+15551234567\tsee\\<img style=\"width:10px\" src=\"data:image/png;base64,iVBORw0KGgo=\">\r\n" +
          "\t+15559876543\ttab here**next\r\n");
  EXPECT_EQ(ReadBackWithPython(text),
            "first|address|text\n"
            "|+15551234567|see\\<img style=\"width:10px\" src=\"data:image/png;base64,iVBORw0KGgo=\">\n"
            "|+15559876543|tab here**next\n");
  // No records: the header alone.
  EXPECT_EQ(Build("SELECT flags, date, address, text FROM message WHERE 0", "message"),
            std::string(kBom) + "flags\tdate\taddress\tname\ttext\r\n");
}

// A note's lines end as the platform's do (the empty line after the byte-order mark too), each
// block with CR LF; the phone's creation time (seconds since 2001, UTC) on the local clock, the
// archive's own stamp as it is.
TEST_F(RecordTextTest, NotesAreBlocks) {
  ScopedTimeZone pinned("America/New_York");
  const std::string notes = Build("SELECT * FROM note", "notes");
  EXPECT_EQ(notes, std::string(kBom) + "\n" +
                       "CR 2010-07-05 01:20:00\n"
                       "MOD 2010-07-05 05:21:00\n"
                       "----------\n"
                       "Milk\nBread\n\n\n\r\n");
  EXPECT_EQ(ReadTextWithPython(notes),
            "line ends: CRLF+LF\n\nCR 2010-07-05 01:20:00\nMOD 2010-07-05 "
            "05:21:00\n----------\nMilk\nBread\n\n\n\n");
}

// A line end inside a value of a tab-separated kind, stored or looked up, becomes "**" (CR LF
// counts as one), and a Tab a blank: every record stays one line of as many fields as the header.
TEST_F(RecordTextTest, LineEndsInsideAValueBecomeTwoStars) {
  RecordSetPtr records = database_.SQLSelect(
      "SELECT 'a' || char(13) || 'b' AS cr, 'a' || char(10) || 'b' AS lf, 'a' || char(13, 10) || 'b' AS "
      "crlf, "
      "'a' || char(10, 13) || 'b' AS lfcr, char(13, 10) || 'x' || char(9) || 'y' || char(13) AS ends, "
      "'+15551234567' AS address");
  ASSERT_NE(records, nullptr);
  const auto text = RecordText::Build(
      *records, "message", [](const std::string&) { return std::string("Anna\nBerg"); },
      [](int, int) { return true; });
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, std::string(kBom) + "cr\tlf\tcrlf\tlfcr\tends\taddress\tname\r\n" +
                       "a**b\ta**b\ta**b\ta****b\t**x y**\t+15551234567\tAnna**Berg\r\n");
  EXPECT_EQ(ReadBackWithPython(*text),
            "cr|lf|crlf|lfcr|ends|address|name\na**b|a**b|a**b|a****b|**x y**|+15551234567|Anna**Berg\n");
}

// A note's text reads as its page shows it: references decoded once, markup gone, and its title
// (the column after the text) with its own line ends as the rest.
TEST_F(RecordTextTest, NotesReadAsTheirPageShowsThem) {
  struct Case {
    std::string body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"<div>5 &lt; 6 &amp;&amp; 7 &gt; 3</div>", "\n5 < 6 && 7 > 3"},  // a div opens a line
      {"Tom &amp;amp; Jerry<br>&quot;quoted&quot; &#60;tag&#x3E;", "Tom &amp; Jerry\n\"quoted\" <tag>"},
      {"caf&eacute; &nbsp;x", "caf&eacute;  x"},  // a reference the page does not know stays
      {"one\r\ntwo\rthree\nfour&#13;five", "one\ntwo\nthree\nfour\nfive"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordText::NoteText(c.body), c.text) << c.body;

  RecordSetPtr records = database_.SQLSelect(
      "SELECT 1 AS note_id, '' AS summary, '300000000C' AS creation_date, "
      "'<div>5 &lt; 6</div><div>Tom &amp;amp; Jerry</div>' AS data, 'Two' || char(10) || 'lines' AS title");
  ASSERT_NE(records, nullptr);
  ScopedTimeZone pinned("UTC");
  const auto text = RecordText::Build(
      *records, "notes", [](const std::string& a) { return a; }, [](int, int) { return true; });
  ASSERT_TRUE(text);
  EXPECT_EQ(ReadTextWithPython(*text),
            "line ends: CRLF+LF\n\nCR 2010-07-05 05:20:00\n----------\n\n5 < 6\n"
            "Tom &amp; Jerry\n\n\nTwo\nlines\n");
}

// A picture message keeps its words in its text parts: a "parts" column is written in the text
// field, not as a field of its own.
TEST_F(RecordTextTest, APictureMessagesCaptionIsWrittenInItsText) {
  RecordSetPtr records = database_.SQLSelect(
      "SELECT '3' AS flags, '1262304000' AS date, '+15551234567' AS address, '' AS text, "
      "'Voilà la tour' AS parts, 'Paris' AS subject "
      "UNION ALL SELECT '2', '1262304000', '+15551234567', 'Merci', '', '' "
      "UNION ALL SELECT '2', '1262304000', '+15551234567', 'Both', 'and more', ''");
  ASSERT_NE(records, nullptr);
  ScopedTimeZone pinned("UTC");
  const auto text = RecordText::Build(
      *records, "message", [](const std::string&) { return std::string("Anna Berg"); },
      [](int, int) { return true; });
  ASSERT_TRUE(text);
  EXPECT_EQ(ReadBackWithPython(*text),
            "flags|date|address|name|text|subject\n"
            "OUT|2010-01-01 00:00:00|+15551234567|Anna Berg|Voilà la tour|Paris\n"
            "IN|2010-01-01 00:00:00|+15551234567|Anna Berg|Merci|\n"
            "IN|2010-01-01 00:00:00|+15551234567|Anna Berg|Both and more|\n");
  // Without a text column a "parts" column is an ordinary one.
  RecordSetPtr bare = database_.SQLSelect("SELECT 'x' AS parts");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(RecordText::Build(
                *bare, "message", [](const std::string& a) { return a; }, [](int, int) { return true; }),
            std::string(kBom) + "parts\r\nx\r\n");
}

TEST_F(RecordTextTest, MessageTextStopsAtTheFirstInlinePictureAndProgressCanStop) {
  EXPECT_EQ(RecordText::MessageText("see\\<IMG src=\"data:x\">more"), "see");
  EXPECT_EQ(RecordText::MessageText("\xC4\xB0 i\\<img a"), "\xC4\xB0 i");
  EXPECT_EQ(RecordText::MessageText("a <img> b"), "a <img> b");
  EXPECT_EQ(RecordText::SecondsToMinutes(59), "0:59");
  EXPECT_EQ(RecordText::SecondsToMinutes(3600), "60:00");

  RecordSetPtr records = database_.SQLSelect("SELECT * FROM call");
  ASSERT_NE(records, nullptr);
  int calls = 0;
  const auto stopped = RecordText::Build(
      *records, "calls", [](const std::string& a) { return a; },
      [&](int done, int total) {
        ++calls;
        EXPECT_EQ(total, 4);
        return done < 1;
      });
  EXPECT_FALSE(stopped.has_value());
  EXPECT_EQ(calls, 2);
}

// A long history is written in bounded pieces whose bytes are exactly the whole text's.
TEST_F(RecordTextTest, WritingInPiecesGivesTheWholeTextsBytes) {
  const std::string sql = R"SQL(
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
      SELECT (i % 4) AS flags, '300000000C' AS date, '+15551234567' AS address,
             printf('message %d %.*c', i, 80, 'x') AS text FROM n)SQL";
  const std::string whole = Build(sql, "message");
  RecordSetPtr records = database_.SQLSelect(sql);
  ASSERT_NE(records, nullptr);
  std::vector<std::string> pieces;
  ASSERT_TRUE(RecordText::Write(
      *records, "message", [](const std::string&) { return std::string("Anna Berg"); },
      [](int, int) { return true; }, [&](std::string_view piece) { pieces.emplace_back(piece); }));
  std::string joined;
  std::size_t largest = 0;
  for (const std::string& piece : pieces) {
    joined += piece;
    largest = std::max(largest, piece.size());
  }
  EXPECT_GT(whole.size(), 400000u);
  EXPECT_EQ(joined, whole);
  EXPECT_GT(pieces.size(), 4u);
  EXPECT_LT(largest, 128u * 1024u);
}

// A backup's text that is not UTF-8 (a cut character, a stray continuation byte) leaves the
// file UTF-8 all the same, as its byte-order mark says: Python reads it back strictly.
TEST_F(RecordTextTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const std::string text = Build(
      "SELECT 'ok' AS flags, '300000000C' AS date, '' AS address, "
      "'cut ' || CAST(X'C3' AS TEXT) || ' stray ' || CAST(X'80' AS TEXT) || ' café' AS text",
      "export");
  EXPECT_EQ(text, std::string(kBom) + "flags\tdate\taddress\ttext\r\n" +
                      "ok\t300000000C\t\tcut \xEF\xBF\xBD stray \xEF\xBF\xBD caf\xC3\xA9\r\n");
  EXPECT_EQ(ReadBackWithPython(text),
            "flags|date|address|text\nok|300000000C||cut \uFFFD stray \uFFFD caf\u00E9\n");
}

}  // namespace
}  // namespace qrv::test
