// The device database builders of the test fixtures: every later reader's test trusts that these
// files have the schema and the rows that a phone of each system version writes, so this checks
// them with SQLite alone (the readers' own statements, run on the files as they are).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/BackupFixtures.h"
#include "fixtures/DeviceDataGenerator.h"
#include "fixtures/DeviceDatabases.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// Each row comes back as one text with its columns joined by '|' and SQL NULL spelled NULL, as the
// expected rows below show. An unquoted text value "NULL" would look the same, so checks where the
// difference matters ask SQLite for quote(column).
std::vector<std::string> Rows(const fs::path& file, const std::string& sql) { return QueryRows(file, sql); }

// For statements that must give exactly one row. Any other count comes back as text such as "<0
// rows>", so a comparison fails with the count in its message instead of indexing an empty result.
std::string One(const fs::path& file, const std::string& sql) {
  const auto rows = QueryRows(file, sql);
  if (rows.size() != 1) return "<" + std::to_string(rows.size()) + " rows>";
  return rows[0];
}

// The names keep the case they were created with and the set compares by case, although SQLite
// itself finds "note" and "Note" alike.
std::set<std::string> Tables(const fs::path& file) {
  const auto rows = QueryRows(file, "SELECT name FROM sqlite_master WHERE type='table'");
  return {rows.begin(), rows.end()};
}

// Lists declared columns: SQLite's implicit rowid appears here only if the schema names it. The
// table name is pasted into a quoted SQL literal, so it must not contain an apostrophe.
std::set<std::string> Columns(const fs::path& file, const std::string& table) {
  const auto rows = QueryRows(file, "SELECT name FROM pragma_table_info('" + table + "')");
  return {rows.begin(), rows.end()};
}

// The version number of a product version text: two digits per field, padded to six digits.
int ParseVersion(const std::string& text) {
  // Collects the digits as text first: "3.1.3" becomes "030103" and so 30103, while "4.0" becomes
  // "0400", is padded to "040000" and gives 40000. An empty text ends as "000000", which is 0.
  std::string digits;
  std::size_t start = 0;
  // Reads at most three fields. After a trailing dot, start equals text.size(), where substr still
  // returns an empty part, and the loop then stops.
  for (int field = 0; field < 3 && start <= text.size(); ++field) {
    const auto dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty()) break;
    // A one-digit field gets a leading zero so that each field keeps its own place: without it
    // "3.1.3" would run together as 313.
    digits += (part.size() < 2 ? "0" : "") + part;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  while (digits.size() < 6) digits += "00";
  // std::stoi reads base 10 by default, so the leading zero of "030103" does not make it octal. A
  // field that starts with no digit can make it throw.
  return std::stoi(digits);
}

// Takes its argument by value, so the caller's rows stay as they were. Used on both sides of a
// comparison where the SQL leaves the order of equal keys open.
std::vector<std::string> Sorted(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Only composes the path and creates no file there. RefusedContentsWriteNothing depends on this
// when it checks that a failed write leaves nothing behind.
fs::path NewFile(const std::string& name) { return Sandbox::NewFolder("devdb") / name; }

// --- Bands and where a backup keeps each database ---------------------------------------------

TEST(DeviceDatabaseBands, ThresholdsOfTheVersionNumber) {
  // The numbers sit on both sides of each limit. 30000 is a band of its own, 32000 still belongs
  // to the band that starts at 30001, and the seven-digit 4030101 must land in the last band
  // rather than overflow into another.
  const std::vector<std::pair<int, VersionBand>> cases = {
      {0, VersionBand::Before20000},   {19999, VersionBand::Before20000},  {20000, VersionBand::From20000},
      {29999, VersionBand::From20000}, {30000, VersionBand::Exactly30000}, {30001, VersionBand::From30001},
      {32000, VersionBand::From30001}, {32001, VersionBand::From32001},    {39999, VersionBand::From32001},
      {40000, VersionBand::From40000}, {4030101, VersionBand::From40000},
  };
  for (const auto& [number, band] : cases) EXPECT_EQ(BandOf(number), band) << number;
  // The later tests turn a band into a number and compare it with 20000, 30000 and 40000. That
  // works only if a band's representative number falls back into the same band and agrees with its
  // product version text.
  for (const auto band : AllVersionBands()) {
    EXPECT_EQ(BandOf(VersionNumberOf(band)), band) << BandName(band);
    EXPECT_EQ(ParseVersion(ProductVersionOf(band)), VersionNumberOf(band)) << ProductVersionOf(band);
  }
}

TEST(DeviceDatabaseBands, LocationsFollowTheDatabaseMap) {
  struct Case {
    VersionBand band;
    std::string sms, calls, notes;
  };
  // Two moves are pinned here: from 20000 the files leave RootDomain for HomeDomain, and from
  // 40000 the call history goes to WirelessDomain while the notes file changes its name to
  // notes.sqlite. The From32001 row shows that nothing moves in between.
  const std::vector<Case> cases = {
      {VersionBand::Before20000, "RootDomain-Library/SMS/sms.db",
       "RootDomain-Library/CallHistory/call_history.db", "RootDomain-Library/Notes/notes.db"},
      {VersionBand::From20000, "HomeDomain-Library/SMS/sms.db",
       "HomeDomain-Library/CallHistory/call_history.db", "HomeDomain-Library/Notes/notes.db"},
      {VersionBand::From32001, "HomeDomain-Library/SMS/sms.db",
       "HomeDomain-Library/CallHistory/call_history.db", "HomeDomain-Library/Notes/notes.db"},
      {VersionBand::From40000, "HomeDomain-Library/SMS/sms.db",
       "WirelessDomain-Library/CallHistory/call_history.db", "HomeDomain-Library/Notes/notes.sqlite"},
  };
  // Joins domain and path with a dash, the form in which a backup names a file before hashing it.
  const auto joined = [](const DeviceFileLocation& l) { return l.domain + "-" + l.path; };
  for (const auto& c : cases) {
    EXPECT_EQ(joined(SmsDbLocation(c.band)), c.sms) << BandName(c.band);
    EXPECT_EQ(joined(CallHistoryDbLocation(c.band)), c.calls) << BandName(c.band);
    EXPECT_EQ(joined(NotesDbLocation(c.band)), c.notes) << BandName(c.band);
  }
  // The name that every backup form stores the 2.0+ messages database under.
  EXPECT_EQ(
      HashedName(SmsDbLocation(VersionBand::From20000).domain, SmsDbLocation(VersionBand::From20000).path),
      "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
}

// --- sms.db ------------------------------------------------------------------------------------

// The statements that the message screens, the archive copy and the counts run, by band.
TEST(DeviceSmsDb, EveryBandAnswersItsReadersStatements) {
  for (const auto band : AllVersionBands()) {
    SCOPED_TRACE(BandName(band));
    const auto file = NewFile("sms.db");
    // The fixed seed keeps a failure repeatable, and the band is passed in so that the messages
    // hold just what its schema can store.
    const auto messages = DeviceDataGenerator(11).Messages(300, band);
    WriteSmsDb(file, band, messages);

    // The checks below branch on this number: conversations exist from 20000, and parts, subjects
    // and recipients from 30000.
    const int v = VersionNumberOf(band);
    const auto tables = Tables(file);
    EXPECT_EQ(tables.count("msg_group"), v >= 20000 ? 1u : 0u);
    EXPECT_EQ(tables.count("msg_pieces"), v >= 30000 ? 1u : 0u);
    // ROWID is found in this list only because the table declares it as a column; an implicit
    // rowid would be missing.
    const auto columns = Columns(file, "message");
    for (const char* column : {"ROWID", "address", "date", "text", "flags"})
      EXPECT_EQ(columns.count(column), 1u) << column;
    EXPECT_EQ(columns.count("group_id"), v >= 20000 ? 1u : 0u);
    EXPECT_EQ(columns.count("subject"), v >= 30000 ? 1u : 0u);
    EXPECT_EQ(columns.count("recipients"), v >= 30000 ? 1u : 0u);

    // count(text) skips NULL but counts an empty text, so the expected number is that of the
    // messages whose optional text is set.
    std::size_t withText = 0;
    for (const auto& m : messages) withText += m.text ? 1 : 0;
    EXPECT_EQ(One(file, "SELECT  count(text) FROM 'message'"), std::to_string(withText));
    // Comparing with the text '0' finds the rows only if the column's affinity takes part. With a
    // numeric affinity '0' is read as 0 and positive dates match; in a column without affinity an
    // integer sorts before any text, and no row would come back.
    EXPECT_EQ(Rows(file, "SELECT * from message WHERE date>'0'").size(), messages.size());
    EXPECT_FALSE(Rows(file, "SELECT  flags,date,address,text FROM 'message' ORDER BY date").empty());
    // Without a conversation table, messages are grouped by the last seven characters of the
    // address once dashes are removed: "555-123-4567" and "+15551234567" both end in "1234567" and
    // form one group.
    if (v < 20000) {
      EXPECT_FALSE(
          Rows(file,
               "SELECT * from message group by substr(replace(address,'-',''),-7) ORDER BY message.date DESC")
              .empty());
      // The table does not exist in this band, so SQLite refuses the statement itself. An empty
      // result would not satisfy this check.
      EXPECT_THROW(
          Rows(file, "SELECT * from message, msg_group WHERE message.Rowid=msg_group.newest_message"),
          std::runtime_error);
    } else {
      // The join drops a conversation whose newest_message names no existing message. Equal counts
      // therefore show that each msg_group row points at a real one.
      const auto conversations =
          Rows(file,
               "SELECT group_id FROM message, msg_group WHERE message.Rowid=msg_group.newest_message "
               "ORDER BY message.date DESC");
      EXPECT_EQ(conversations.size(), std::stoul(One(file, "SELECT count(*) FROM msg_group")));
      EXPECT_EQ(One(file, "SELECT count(address) FROM message WHERE group_id =1"),
                One(file, "SELECT count(address) FROM message WHERE group_id=1"));
      // subject may be named only from 30000, since an unknown column makes the whole statement
      // fail. The check after it also requires that the generated messages include a conversation
      // numbered 1.
      const std::string page = v >= 30000
                                   ? "SELECT group_id,rowid,flags,date,address,text,subject FROM 'message' "
                                     "WHERE group_id=1 ORDER BY date"
                                   : "SELECT group_id,rowid,flags,date,address,text FROM 'message' "
                                     "WHERE group_id=1 ORDER BY date";
      EXPECT_FALSE(Rows(file, page).empty());
    }
    if (v >= 30000) {
      // The ASSERT after this guards mms[0], which is pasted into the next statement. It also
      // requires the generator to produce at least one message with parts among the 300.
      const auto mms = Rows(file, "SELECT DISTINCT message_id FROM msg_pieces");
      ASSERT_FALSE(mms.empty());
      EXPECT_FALSE(
          Rows(file, "SELECT * FROM msg_pieces WHERE message_id=" + mms[0] + " ORDER BY preview_part DESC")
              .empty());
    }
  }
}

TEST(DeviceSmsDb, ValuesComeBackByteForByte) {
  // A band that has the subject and recipients columns, so that one set of messages can carry
  // these values too.
  const auto band = VersionBand::From30001;
  const auto file = NewFile("sms.db");
  // At least 200000 bytes, more than SQLite's largest page of 65536, so the value has to continue
  // over several pages. The repeated line mixes joined emoji, both kinds of quote, markup and a
  // newline.
  const std::string longText = [] {
    std::string text;
    while (text.size() < 200000)
      text += "Straße 👨‍👩‍👧‍👦 O'Brien \"q\" <b>&amp; 日本語\n";
    return text;
  }();
  // Fields left unset show the defaults in the expected rows: flags comes back as 2, and an empty
  // subject or address is stored as NULL. An empty text that was set stays an empty text.
  std::vector<PhoneMessage> messages(6);
  messages[0].date = 1234567890;
  messages[0].address = "+1 (555) 123-4567";
  messages[0].text = "it's 'quoted'; DROP TABLE message; -- 😀 café";
  messages[0].flags = 3;
  messages[1].date = 1234567891;
  messages[1].address = "o'neil@example.net";
  messages[1].text = std::string();  // empty, not NULL
  messages[1].subject = "Re: \"Fotos\" 📷";
  messages[2].date.reset();  // NULL date
  messages[2].address = "555-123-4567";
  messages[2].text.reset();       // NULL text
  messages[3].date = 4102444800;  // beyond 32 bits
  messages[3].address = "12345";
  messages[3].text = longText;
  messages[4].rowId = 900;  // an own ROWID; the next one follows it
  messages[4].date = -5;
  messages[4].text = "negative date";
  messages[4].address = "911";
  messages[5].date = 1234567899;
  messages[5].text = "group";
  messages[5].recipients = {"+15551234567", "A&B <x@y.z>"};
  WriteSmsDb(file, band, messages);

  // quote() separates NULL from '' and doubles the apostrophes inside a text. Row 4 is left out
  // because of its long text and checked by itself below. Own ROWID 900 is followed by 901, as
  // SQLite continues from the highest one.
  EXPECT_EQ(Rows(file,
                 "SELECT ROWID, quote(date), quote(address), quote(text), flags, quote(subject) "
                 "FROM message WHERE ROWID<>4 ORDER BY ROWID"),
            (std::vector<std::string>{
                "1|1234567890|'+1 (555) 123-4567'|'it''s ''quoted''; DROP TABLE message; -- 😀 café'|3|NULL",
                "2|1234567891|'o''neil@example.net'|''|2|'Re: \"Fotos\" 📷'",
                "3|NULL|'555-123-4567'|NULL|2|NULL",
                "900|-5|'911'|'negative date'|2|NULL",
                "901|1234567899|NULL|'group'|2|NULL",
            }));
  EXPECT_EQ(One(file, "SELECT text FROM message WHERE ROWID=4"), longText);
  // The date of row 4, 4102444800, lies above 2147483647. It must still be stored as an integer
  // and not turn into a real or a text.
  EXPECT_EQ(One(file, "SELECT typeof(date) || typeof(flags) FROM message WHERE ROWID=4"), "integerinteger");
  // Looks for the array part of the property list only, with its tabs and line breaks, so the
  // header around it is left open. The characters &, < and > must arrive as XML entities.
  const std::string recipients = One(file, "SELECT recipients FROM message WHERE ROWID=901");
  EXPECT_NE(
      recipients.find("<array>\n\t<string>+15551234567</string>\n\t<string>A&amp;B &lt;x@y.z&gt;</string>\n"
                      "</array>"),
      std::string::npos)
      << recipients;

  // The list is a property list that a standard parser reads back (when python3 is there).
  const char* python = std::getenv("PYTHON3");
  // PYTHON3 names another interpreter; when it is set but empty it counts as unset.
  const std::string interpreter = python && *python ? python : "python3";
  // Runs an empty program as a probe. If that fails, the cross-check is skipped and the test still
  // passes on the checks above.
  if (std::system((interpreter + " -c pass >/dev/null 2>&1").c_str()) == 0) {
    const auto out = Sandbox::NewFolder("py") / "out.txt";
    // The script stands inside double quotes on the shell's command line, so its own strings use
    // single quotes. Its result goes through a file because std::system returns only a status.
    // plistlib.loads wants bytes, hence encode().
    const std::string script =
        "import sqlite3,plistlib,sys; c=sqlite3.connect(sys.argv[1]); "
        "v=c.execute('SELECT recipients FROM message WHERE ROWID=901').fetchone()[0]; "
        "open(sys.argv[2],'w').write(','.join(plistlib.loads(v.encode())))";
    // An ASSERT, because without a successful run there would be no output file to read next.
    ASSERT_EQ(
        std::system(
            (interpreter + " -c \"" + script + "\" '" + file.string() + "' '" + out.string() + "'").c_str()),
        0);
    EXPECT_EQ(ReadFile(out), "+15551234567,A&B <x@y.z>");
  }
}

TEST(DeviceSmsDb, ConversationsHoldTheirNewestMessageAndUnreadCount) {
  const auto file = NewFile("sms.db");
  std::vector<PhoneMessage> m(6);
  // Sets only what decides grouping, order and the unread count; the text is the same in each
  // message because it plays no part.
  const auto make = [](std::int64_t date, std::string address, int flags, bool read) {
    PhoneMessage message;
    message.date = date;
    message.address = std::move(address);
    message.text = "t";
    message.flags = flags;
    message.read = read;
    return message;
  };
  m[0] = make(100, "+111", 2, false);
  m[1] = make(300, "+222", 3, false);  // sent: never counted unread
  m[2] = make(200, "+111", 2, false);
  m[3] = make(200, "+111", 2, true);  // same date as m[2], higher ROWID: the newest
  m[4] = make(50, "+333", 2, true);
  m[4].groupId = 7;  // an own conversation number
  m[5] = make(400, "", 2, true);
  m[5].recipients = {"+111", "+444"};  // a group message: a conversation of its own
  WriteSmsDb(file, VersionBand::From40000, m);

  // The own number 7 stays, and the others continue after it in order of first appearance: "+111"
  // gets 8, "+222" gets 9 and the group message 10. Messages 1, 3 and 4 share conversation 8
  // because their address is the same.
  EXPECT_EQ(Rows(file, "SELECT ROWID, group_id FROM message ORDER BY ROWID"),
            (std::vector<std::string>{"1|8", "2|9", "3|8", "4|8", "5|7", "6|10"}));
  // In conversation 8, messages 3 and 4 both have date 200, so the higher ROWID 4 is the newest;
  // messages 1 and 3 are unread, which gives 2. Conversation 9 counts 0 although its message has
  // read=false, because it was sent. Type 1 marks the group conversation.
  EXPECT_EQ(Rows(file, "SELECT ROWID, type, newest_message, unread_count FROM msg_group ORDER BY ROWID"),
            (std::vector<std::string>{"7|0|5|0", "8|0|4|2", "9|0|2|0", "10|1|6|0"}));
  // One row per member: "+111" stands in conversation 8 and again in 10, since taking part in a
  // group does not merge the two.
  EXPECT_EQ(Rows(file, "SELECT group_id, address FROM group_member ORDER BY group_id, ROWID"),
            (std::vector<std::string>{"7|+333", "8|+111", "9|+222", "10|+111", "10|+444"}));
}

TEST(DeviceSmsDb, PartsAndTheirFilesInTheBackup) {
  DeviceDataGenerator generator(3);
  PhoneMessage message;
  // Row and conversation numbers are set by hand because the part paths derive from them: 300 mod
  // 256 is 44, hex 2C, and 1234 mod 16 is 2, written 02.
  message.rowId = 1234;
  message.groupId = 300;
  message.date = 1300000000;
  message.address = "+15551234567";
  message.subject = "Fotos";
  PhoneMessagePart text;
  text.partId = 1;
  text.contentType = "text/plain";
  text.flags = 4;
  // This part and the thumbnail keep their bytes in the data column, while the picture and the
  // sound keep theirs in files.
  text.data = "Hi 😀 it's me";
  PhoneMessagePart thumbnail;
  thumbnail.partId = 2;
  thumbnail.previewPart = 0;
  thumbnail.contentId = 0;
  thumbnail.contentType = "image/jpeg";
  // The explicit length is needed because of the NUL: built from the literal alone, the string
  // would end after the bytes FF D8.
  thumbnail.data = std::string("\xFF\xD8\x00\x01\xFF", 5);  // bytes with a NUL
  PhoneMessagePart picture;
  picture.partId = 3;
  picture.contentId = 3;
  picture.contentType = "image/jpeg";
  picture.contentLoc = "IMG_0042.jpg";
  picture.fileBytes = generator.JpegBytes(5000);
  // Asks for one byte less than the 32000 from which ContentsCoverTheHardCases counts a preview as
  // large.
  picture.previewBytes = generator.PngBytes(31999);
  PhoneMessagePart sound;
  sound.partId = 4;
  sound.contentId = 4;
  sound.contentType = "audio/amr";
  sound.contentLoc = "voice.amr";
  sound.fileBytes = "#!AMR\n";
  message.parts = {text, thumbnail, picture, sound};

  struct Case {
    VersionBand band;
    std::string picturePath;
  };
  // The same message is written for two bands because the picture's extension differs: .jpg at
  // 30000 and .JPG from 40000. The sound keeps .amr in both.
  for (const auto& c : std::vector<Case>{{VersionBand::Exactly30000, "Library/SMS/Parts/2C/02/1234-3.jpg"},
                                         {VersionBand::From40000, "Library/SMS/Parts/2C/02/1234-3.JPG"}}) {
    SCOPED_TRACE(BandName(c.band));
    const auto file = NewFile("sms.db");
    const auto files = WriteSmsDb(file, c.band, {message});
    // Three files for four parts: the picture, its preview and the sound. Text and thumbnail give
    // none. The ASSERT protects the indexing below, which also fixes the order: a preview follows
    // its own picture.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].domain, "MediaDomain");
    EXPECT_EQ(files[0].path, c.picturePath);
    EXPECT_EQ(files[0].bytes, picture.fileBytes);
    EXPECT_EQ(files[1].path, "Library/SMS/Parts/2C/02/1234-3-preview");
    EXPECT_EQ(files[1].bytes, picture.previewBytes);
    EXPECT_EQ(files[2].path, "Library/SMS/Parts/2C/02/1234-4.amr");

    // Descending preview_part puts the thumbnail with 0 ahead of the parts with -1, and part_id
    // orders the rest. quote() prints a blob as X'...' in upper-case hex, so the expected text is
    // raised to upper case. Parts kept in files have NULL in data.
    EXPECT_EQ(Rows(file,
                   "SELECT message_id, part_id, preview_part, content_id, quote(content_type), flags, "
                   "quote(data), quote(content_loc) FROM msg_pieces WHERE message_id=1234 "
                   "ORDER BY preview_part DESC, part_id"),
              (std::vector<std::string>{
                  "1234|2|0|0|'image/jpeg'|0|X'FFD80001FF'|NULL",
                  "1234|1|-1|1|'text/plain'|4|X'" + Uppercase(HexText("Hi 😀 it's me")) + "'|NULL",
                  "1234|3|-1|3|'image/jpeg'|0|NULL|'IMG_0042.jpg'",
                  "1234|4|-1|4|'audio/amr'|0|NULL|'voice.amr'",
              }));
  }
}

TEST(DeviceSmsDb, FolderDigitsOfThePartPath) {
  // The first folder is the conversation number mod 256 in hex without padding, the second the
  // ROWID mod 16 as two decimal digits. So 16 and 256 wrap to 00 and 0, 15 and 255 give 15 and FF,
  // and 10 gives A rather than 0A.
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> cases = {
      {16, 256, "Library/SMS/Parts/0/00/16-1.png"},
      {15, 255, "Library/SMS/Parts/FF/15/15-1.png"},
      {1, 10, "Library/SMS/Parts/A/01/1-1.png"},
  };
  for (const auto& [row, group, path] : cases) {
    PhoneMessage message;
    message.rowId = row;
    message.groupId = group;
    PhoneMessagePart part;
    // No content location is set here, yet the path must end in .png; the part id is also left at
    // its default, which gives the "-1" in the name.
    part.contentType = "image/png";
    part.fileBytes = "png";
    message.parts = {part};
    const auto files = WriteSmsDb(NewFile("sms.db"), VersionBand::From30001, {message});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, path);
  }
}

TEST(DeviceSmsDb, SchemaWithFeaturesTakenAway) {
  const auto file = NewFile("sms.db");
  SmsSchema schema = SmsSchema::ForBand(VersionBand::From30001);
  // Removes the parts table alone. The subject column must survive, as the two features are
  // switched separately.
  schema.parts = false;
  PhoneMessage message;
  message.text = "x";
  message.subject = "s";
  WriteSmsDb(file, VersionBand::From30001, {message}, schema);
  EXPECT_EQ(Tables(file).count("msg_pieces"), 0u);
  EXPECT_EQ(One(file, "SELECT subject FROM message"), "s");
  EXPECT_THROW(Rows(file, "SELECT * FROM msg_pieces WHERE message_id=1 ORDER BY preview_part DESC"),
               std::runtime_error);

  // The subject has to be cleared along with its column, since WriteSmsDb refuses a value that the
  // schema cannot hold. This second write goes to the same path and replaces the first database.
  schema.multimediaColumns = false;
  message.subject.clear();
  WriteSmsDb(file, VersionBand::From30001, {message}, schema);
  EXPECT_EQ(Columns(file, "message").count("subject"), 0u);
  EXPECT_EQ(Tables(file).count("msg_group"), 1u);
}

// A value the schema has no place for fails before anything is written, and a repeated ROWID
// leaves no file behind: never a database that silently lacks rows.
TEST(DeviceSmsDb, RefusedContentsWriteNothing) {
  // One default-made part is enough: its presence alone must be refused where there is no parts
  // table.
  const auto withPart = [] {
    PhoneMessage message;
    message.parts.resize(1);
    return message;
  }();
  const auto withSubject = [] {
    PhoneMessage message;
    message.subject = "s";
    return message;
  }();
  const auto withRecipients = [] {
    PhoneMessage message;
    message.recipients = {"+1"};
    return message;
  }();
  const auto withGroup = [] {
    PhoneMessage message;
    message.groupId = 4;
    return message;
  }();
  struct Case {
    const char* what;
    VersionBand band;
    PhoneMessage message;
  };
  // Each message carries a single value that its band cannot store, so a refusal can be traced to
  // that value.
  for (const auto& c : std::vector<Case>{{"parts in 2.x", VersionBand::From20000, withPart},
                                         {"subject in 2.x", VersionBand::From20000, withSubject},
                                         {"recipients in 1.x", VersionBand::Before20000, withRecipients},
                                         {"group in 1.x", VersionBand::Before20000, withGroup}}) {
    const auto file = NewFile("sms.db");
    // Gives the check something to lose: the old content must still be there after the refusal,
    // which shows that the values are examined before the file is touched.
    WriteFile(file, "an older file");
    EXPECT_THROW(WriteSmsDb(file, c.band, {c.message}), InvalidArgumentException) << c.what;
    EXPECT_EQ(ReadFile(file), "an older file") << c.what;
  }

  const auto file = NewFile("sms.db");
  // Both messages fit the schema, so this failure comes from the database, as the different
  // exception type shows. By then writing has begun, and the check for the missing file covers the
  // removal of what was started.
  std::vector<PhoneMessage> twice(2);
  twice[0].rowId = 5;
  twice[1].rowId = 5;
  EXPECT_THROW(WriteSmsDb(file, VersionBand::From20000, twice), DatabaseException);
  EXPECT_FALSE(fs::exists(file));
}

TEST(DeviceSmsDb, AnExistingFileIsReplaced) {
  const auto file = NewFile("sms.db");
  // Not an SQLite file, so opening it as a database would fail. The write can succeed only if the
  // builder discards the old content.
  WriteFile(file, "not a database at all");
  PhoneMessage message;
  message.text = "new";
  WriteSmsDb(file, VersionBand::From20000, {message});
  EXPECT_EQ(One(file, "SELECT text FROM message"), "new");
}

// --- call_history.db -----------------------------------------------------------------------------

TEST(DeviceCallHistoryDb, SchemaAndRowsOfEveryBand) {
  // Unset fields show their defaults in the expected rows: flags 4, id -1, duration 0, and an
  // empty address becomes NULL.
  std::vector<PhoneCall> calls(4);
  calls[0].date = 1234567890;
  calls[0].address = "+1 (555) 123-4567";
  calls[0].duration = 75;
  calls[0].flags = 5;
  calls[0].id = 12;
  calls[0].name = "Zoë O'Connor";
  calls[1].date = 1234567999;  // missed: incoming without duration
  calls[2].date.reset();
  calls[2].address = "😀'";
  calls[2].duration = -3;
  calls[3].date = 5000000000;  // beyond 32 bits
  calls[3].address = "+81-90-1234-5678";
  calls[3].duration = 4000000000;

  for (const auto band : AllVersionBands()) {
    SCOPED_TRACE(BandName(band));
    const auto file = NewFile("call_history.db");
    // The first call has a name in each band, also before 20000 where the column is missing. The
    // write must still succeed there, unlike WriteSmsDb, which refuses values without a column.
    WriteCallHistoryDb(file, band, calls);
    const int v = VersionNumberOf(band);
    const auto columns = Columns(file, "call");
    for (const char* column : {"ROWID", "address", "date", "duration", "flags", "id"}) {
      EXPECT_EQ(columns.count(column), 1u) << column;
    }
    EXPECT_EQ(columns.count("name"), v >= 20000 ? 1u : 0u);
    EXPECT_EQ(columns.count("face_time_data"), v >= 40000 ? 1u : 0u);

    EXPECT_EQ(Rows(file, "SELECT DATE,address,duration,flags,id FROM call"),
              (std::vector<std::string>{"1234567890|+1 (555) 123-4567|75|5|12", "1234567999|NULL|0|4|-1",
                                        "NULL|😀'|-3|4|-1", "5000000000|+81-90-1234-5678|4000000000|4|-1"}));
    // Row 4 holds a date and a duration above 2147483647, and both must remain integers.
    EXPECT_EQ(
        Rows(file,
             "SELECT typeof(date), typeof(duration), typeof(flags), typeof(id) FROM call WHERE ROWID=4"),
        std::vector<std::string>{"integer|integer|integer|integer"});
    // Three of four, since count(address) skips the missed call's NULL.
    EXPECT_EQ(One(file, "SELECT  count(address) FROM 'call'"), "3");
    EXPECT_EQ(Rows(file, "SELECT flags,date,address,duration from 'call'").size(), 4u);
    // The comparison is strict, so the call at 1234567890 itself is left out, and a NULL date
    // never compares as true. That leaves 1234567999 and 5000000000.
    EXPECT_EQ(Rows(file, "SELECT DATE,address,duration,flags,id FROM call WHERE DATE>1234567890").size(), 2u);
    if (v >= 20000) {
      EXPECT_EQ(One(file, "SELECT name FROM call WHERE ROWID=1"), "Zoë O'Connor");
    }
  }
}

// --- notes.db / notes.sqlite -----------------------------------------------------------------

std::vector<PhoneNote> HandNotes() {
  // Both notes formats are written from these notes, so their tests differ only in layout. The
  // first three get keys 1 to 3 by position; the last brings its own key 20.
  std::vector<PhoneNote> notes(4);
  notes[0].creationDate = 300000000;
  notes[0].title = "Shopping";
  notes[0].summary = "Milk, café";
  notes[0].bodies = {"<div>Milk, café &amp; 🍞</div>"};
  // A half is exact in binary, so the value prints as 250000000.5 without rounding in the text
  // comparisons.
  notes[1].creationDate = 250000000.5;
  notes[1].title = "O'Brien's \"list\"";
  notes[1].bodies = {"first", "second"};  // the readers take the last one read
  notes[2].creationDate = 260000000;
  notes[2].summary = "no body";
  notes[3].key = 20;
  notes[3].creationDate = 270000000;
  notes[3].title = "日本語";
  // One body that is empty, which still makes a row. The note before it has no body at all, and
  // the two must stay distinguishable.
  notes[3].bodies = {std::string()};
  return notes;
}

TEST(DeviceNotesDb, OlderNotesDatabase) {
  const auto band = VersionBand::From32001;
  const auto file = NewFile("notes.db");
  WriteNotesDb(file, band, HandNotes());
  EXPECT_EQ(Tables(file).count("Note"), 1u);
  EXPECT_EQ(Tables(file).count("note_bodies"), 1u);
  // As on the phone, the key is the table's own rowid, not a column of its own.
  EXPECT_EQ(Columns(file, "Note"),
            (std::set<std::string>{"creation_date", "title", "summary", "contains_cjk"}));

  // Two bodies of one note share its creation date, so their order is SQLite's to choose.
  EXPECT_EQ(
      Sorted(Rows(file,
                  "SELECT note.rowid,note_bodies.note_id, note.summary,note.creation_date, "
                  "note_bodies.data,note.title FROM note,note_bodies WHERE note.rowid=note_bodies.note_id "
                  "ORDER BY note.creation_date")),
      Sorted({"2|2|NULL|250000000.5|first|O'Brien's \"list\"",
              "2|2|NULL|250000000.5|second|O'Brien's \"list\"", "20|20|NULL|270000000||日本語",
              "1|1|Milk, café|300000000|<div>Milk, café &amp; 🍞</div>|Shopping"}));
  // Appending 'C' makes SQLite itself turn the date into text. A whole date must give
  // "300000000C": stored as a real it would read "300000000.0C". The half second of note 2 keeps
  // its fraction.
  EXPECT_EQ(
      Rows(file, "SELECT rowid, creation_date || 'C', quote(title), quote(summary) from Note ORDER BY rowid"),
      (std::vector<std::string>{"1|300000000C|'Shopping'|'Milk, café'",
                                "2|250000000.5C|'O''Brien''s \"list\"'|NULL", "3|260000000C|NULL|'no body'",
                                "20|270000000C|'日本語'|NULL"}));
  EXPECT_EQ(Rows(file, "SELECT data from note_bodies WHERE note_id=3").size(), 0u);
  // One body from the first note, two from the second, none from the third and the empty one of
  // the last make 4.
  EXPECT_EQ(One(file, "SELECT  count(rowid) FROM note_bodies"), "4");
}

TEST(DeviceNotesDb, NotesStoreFrom40000) {
  const auto band = VersionBand::From40000;
  const auto file = NewFile("notes.sqlite");
  WriteNotesDb(file, band, HandNotes());
  const auto tables = Tables(file);
  EXPECT_EQ(tables.count("ZNOTE"), 1u);
  EXPECT_EQ(tables.count("ZNOTEBODY"), 1u);
  EXPECT_EQ(tables.count("Note"), 0u);

  // The list statement pairs a note with the body that shares its key.
  EXPECT_EQ(Rows(file,
                 "SELECT znote.ROWID,znotebody.Z_PK,znote.ZSUMMARY,znote.ZCREATIONDATE,znotebody.ZCONTENT,"
                 "znote.ZTITLE FROM ZNOTE,ZNOTEBODY WHERE znote.ROWID=znotebody.Z_PK ORDER BY "
                 "znote.ZCREATIONDATE"),
            (std::vector<std::string>{"2|2|NULL|250000000.5|first|O'Brien's \"list\"",
                                      "20|20|NULL|270000000||日本語",
                                      "1|1|Milk, café|300000000|<div>Milk, café &amp; 🍞</div>|Shopping"}));
  // The archive copy reads every body of a note by its owner.
  EXPECT_EQ(Rows(file, "SELECT Z_PK, ZCREATIONDATE || 'C', ZTITLE, ZSUMMARY, ZBODY from ZNOTE ORDER BY Z_PK"),
            (std::vector<std::string>{"1|300000000C|Shopping|Milk, café|1",
                                      "2|250000000.5C|O'Brien's \"list\"|NULL|2",
                                      "3|260000000C|NULL|no body|NULL", "20|270000000C|日本語|NULL|20"}));
  // Both bodies are found through ZOWNER, although the list statement above shows only the first,
  // whose key equals the note's.
  EXPECT_EQ(Rows(file, "SELECT ZCONTENT from ZNOTEBODY WHERE ZOWNER=2 ORDER BY Z_PK"),
            (std::vector<std::string>{"first", "second"}));
  // The additional body takes the number after the highest note key, 20. With key 3 the list
  // statement would pair it with note 3, which has no body.
  EXPECT_EQ(One(file, "SELECT Z_PK FROM ZNOTEBODY WHERE ZCONTENT='second'"), "21");
  EXPECT_EQ(Rows(file, "SELECT ZCONTENT from ZNOTEBODY WHERE ZOWNER=3").size(), 0u);
  EXPECT_EQ(One(file, "SELECT  count(rowid) FROM ZNOTEBODY"), "4");
  // Z_MAX holds the highest key in use per entity. The additional body puts NoteBody at 21 while
  // Note stays at 20.
  EXPECT_EQ(
      Rows(file, "SELECT Z_NAME, Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME IN ('Note','NoteBody') ORDER BY Z_ENT"),
      (std::vector<std::string>{"Note|20", "NoteBody|21"}));
}

// --- Calendar.sqlitedb ------------------------------------------------------------------------

TEST(DeviceCalendarDb, CalendarsEventsAndTheScreensStatements) {
  // The first calendar gets ROWID 1 by position and the second brings its own 9; calendar_id in
  // the events must follow these numbers.
  std::vector<PhoneCalendar> calendars(2);
  calendars[0].title = "Work";
  calendars[0].events.resize(3);
  calendars[0].events[0].summary = "Lunch, team";
  calendars[0].events[0].location = "Room 4";
  // Dates are in seconds: 290340000 to 290343600 is one hour, and the all-day event from 290304000
  // to 290390400 covers 86400 seconds, one day.
  calendars[0].events[0].startDate = 290340000;
  calendars[0].events[0].endDate = 290343600;
  calendars[0].events[1].summary = "All day 🎉";
  calendars[0].events[1].allDay = true;
  calendars[0].events[1].startDate = 290304000;
  calendars[0].events[1].endDate = 290390400;
  calendars[0].events[1].description = "line one\nO'Neil's line two";
  calendars[0].events[2].startDate = 290340000.75;  // NULL summary, no end
  calendars[1].rowId = 9;
  calendars[1].title = "Família";
  calendars[1].events.resize(1);
  calendars[1].events[0].summary = std::string();  // empty, counted
  const auto file = NewFile("Calendar.sqlitedb");
  WriteCalendarDb(file, VersionBand::From30001, calendars);

  EXPECT_EQ(Rows(file, "select title,ROWID from Calendar"),
            (std::vector<std::string>{"Work|1", "Família|9"}));
  // Calendar 1 has three events, but count(summary) leaves out the one whose summary is NULL. In
  // calendar 9 the empty summary is a value and counts as 1.
  EXPECT_EQ(One(file, "Select count(summary) from event where calendar_id=1"), "2");
  EXPECT_EQ(One(file, "Select count(summary) from event where calendar_id=9"), "1");
  // The fraction .75 of the third start date must survive, and so must the line break within the
  // second description.
  EXPECT_EQ(Rows(file,
                 "SELECT ROWID, quote(summary), quote(location), quote(description), start_date, "
                 "quote(end_date), all_day FROM Event where calendar_id=1 ORDER BY ROWID"),
            (std::vector<std::string>{
                "1|'Lunch, team'|'Room 4'|NULL|290340000|290343600|0",
                "2|'All day 🎉'|NULL|'line one\nO''Neil''s line two'|290304000|290390400|1",
                "3|NULL|NULL|NULL|290340000.75|NULL|0",
            }));
  EXPECT_EQ(Rows(file, "Select * from Event where calendar_id=9").size(), 1u);
  EXPECT_EQ(CalendarDbLocation(VersionBand::Before20000).domain, "RootDomain");
  EXPECT_EQ(CalendarDbLocation(VersionBand::From40000).domain + "-" +
                CalendarDbLocation(VersionBand::From40000).path,
            "HomeDomain-Library/Calendar/Calendar.sqlitedb");
}

// --- Generated contents ----------------------------------------------------------------------

TEST(DeviceDataGenerator, SameSeedSameContents) {
  const auto a = DeviceDataGenerator(42).Messages(400, VersionBand::From40000);
  const auto b = DeviceDataGenerator(42).Messages(400, VersionBand::From40000);
  const auto c = DeviceDataGenerator(43).Messages(400, VersionBand::From40000);
  // Flattens the contents for comparison, with a marker that separates a NULL text from an empty
  // one. Fields such as flags and recipients are left out; the comparison of the written files
  // below reaches further.
  const auto key = [](const std::vector<PhoneMessage>& messages) {
    std::string all;
    for (const auto& m : messages) {
      all += std::to_string(m.date.value_or(0)) + m.address + m.text.value_or("<null>") + m.subject;
      for (const auto& p : m.parts) all += p.contentType + p.data + p.fileBytes + p.previewBytes;
    }
    return all;
  };
  EXPECT_EQ(key(a), key(b));
  EXPECT_NE(key(a), key(c));
  // Two files written from the same contents are the same bytes.
  const auto one = NewFile("sms.db");
  const auto two = NewFile("sms.db");
  WriteSmsDb(one, VersionBand::From40000, a);
  WriteSmsDb(two, VersionBand::From40000, b);
  // Holds only if the writer puts nothing into the file that changes between runs, such as the
  // time of writing.
  EXPECT_EQ(ReadFile(one), ReadFile(two));
}

TEST(DeviceDataGenerator, ContentsCoverTheHardCases) {
  // One generator with a fixed seed serves the messages, calls, notes and calendars below.
  // Changing the order or the sizes of these requests can change what the later ones contain.
  DeviceDataGenerator generator(5);
  const auto messages = generator.Messages(3000, VersionBand::From30001);
  // Counts how often each kind occurs. The amounts requested are large so that rare kinds turn up
  // as well.
  std::map<std::string, int> seen;
  std::int64_t lastDate = 0;
  for (const auto& m : messages) {
    // Stops the test here because the next line dereferences the date.
    ASSERT_TRUE(m.date.has_value());
    // Strictly increasing, so no two messages share a date and ORDER BY date has a single possible
    // result.
    EXPECT_GT(*m.date, lastDate);
    lastDate = *m.date;
    const std::string text = m.text.value_or("");
    if (!m.text) ++seen["null text"];
    if (m.text && m.text->empty()) ++seen["empty text"];
    if (text.size() > 10000) ++seen["long text"];
    if (text.find('\'') != std::string::npos) ++seen["apostrophe"];
    // F0 9F are the first two UTF-8 bytes of U+1F000 to U+1FFFF, the range that holds most emoji.
    if (text.find("\xF0\x9F") != std::string::npos) ++seen["emoji"];
    if (text.find("日本語") != std::string::npos || text.find("Привет") != std::string::npos)
      ++seen["script"];
    if (m.address.empty() && m.recipients.size() >= 2) ++seen["group"];
    if (!m.subject.empty()) ++seen["subject"];
    for (const auto& p : m.parts) {
      ++seen["part " + p.contentType];
      // The same shape as the thumbnail in PartsAndTheirFilesInTheBackup: content id 0, preview
      // part 0 and the bytes in the row.
      if (p.contentId == 0 && p.previewPart == 0 && !p.data.empty()) ++seen["thumbnail row"];
      if (p.previewBytes.size() >= 32000) ++seen["large preview"];
    }
  }
  for (const char* kind : {"null text", "empty text", "long text", "apostrophe", "emoji", "script", "group",
                           "subject", "part image/jpeg", "part text/plain", "part video/3gpp",
                           "part text/x-vcard", "thumbnail row", "large preview"}) {
    // A kind that never occurred is created with 0 by operator[], so it fails by name instead of
    // being passed over.
    EXPECT_GT(seen[kind], 0) << kind;
  }
  // No multimedia before 3.0.
  for (const auto& m : DeviceDataGenerator(5).Messages(500, VersionBand::From20000)) {
    // WriteSmsDb refuses parts and subjects in this band, so generated messages that carried them
    // could not be written.
    EXPECT_TRUE(m.parts.empty() && m.subject.empty() && m.recipients.empty());
  }

  const auto calls = generator.Calls(500);
  int missed = 0, outgoing = 0, withheld = 0;
  for (const auto& c : calls) {
    // The comparison adds 0 or 1. Flags 5 marks an outgoing call, so one of those without duration
    // is not counted as missed.
    missed += c.duration == 0 && c.flags != 5;
    outgoing += c.flags == 5;
    withheld += c.address.empty();
  }
  EXPECT_GT(missed, 0);
  EXPECT_GT(outgoing, 0);
  EXPECT_GT(withheld, 0);

  const auto notes = generator.Notes(500);
  int noBody = 0, emptyBody = 0, longBody = 0, untitled = 0;
  for (const auto& n : notes) {
    noBody += n.bodies.empty();
    // Exactly one body that is empty, kept apart from a note without bodies. The size is tested
    // first because bodies[0] must not be read from an empty list.
    emptyBody += n.bodies.size() == 1 && n.bodies[0].empty();
    longBody += !n.bodies.empty() && n.bodies[0].size() > 20000;
    untitled += n.title.empty();
  }
  EXPECT_GT(noBody, 0);
  EXPECT_GT(emptyBody, 0);
  EXPECT_GT(longBody, 0);
  EXPECT_GT(untitled, 0);

  const auto calendars = generator.Calendars(3, 300);
  ASSERT_EQ(calendars.size(), 3u);
  int allDay = 0, fractional = 0, undated = 0, noSummary = 0, multiLine = 0;
  for (const auto& calendar : calendars) {
    EXPECT_FALSE(calendar.events.empty());
    for (const auto& e : calendar.events) {
      allDay += e.allDay;
      // The cast to an integer cuts off the fraction, so the values differ only when there is one:
      // 290340000.75 against 290340000. A missing start date is ruled out before it is
      // dereferenced.
      fractional +=
          e.startDate && *e.startDate != static_cast<double>(static_cast<std::int64_t>(*e.startDate));
      undated += !e.startDate;
      noSummary += !e.summary;
      multiLine += e.description.find('\n') != std::string::npos;
    }
  }
  EXPECT_GT(allDay, 0);
  EXPECT_GT(fractional, 0);
  EXPECT_GT(undated, 0);
  EXPECT_GT(noSummary, 0);
  EXPECT_GT(multiLine, 0);
}

// --- Into a backup folder --------------------------------------------------------------------

TEST(DeviceDatabasesInABackup, DatabaseAndPartFilesUnderTheirHashedNames) {
  const auto band = VersionBand::From40000;
  const auto file = NewFile("sms.db");
  const auto media = WriteSmsDb(file, band, DeviceDataGenerator(9).Messages(120, band));
  // Without media files the loops below would check nothing and the test would pass without
  // testing the parts.
  ASSERT_FALSE(media.empty());

  const auto folder = Sandbox::NewFolder("backup") / "device";
  BackupBuilder backup(folder, BackupForm::Mbdb);
  const auto where = SmsDbLocation(band);
  // The database is added as raw bytes, which works because WriteSmsDb has finished with the file
  // by the time it is read.
  backup.Add(where.domain, where.path, ReadFile(file));
  for (const auto& part : media) backup.Add(part.domain, part.path, part.bytes);
  // Comes after the last Add, so that the folder receives the database together with its part
  // files.
  backup.Write();

  // The name is computed from domain and path, as a reader would look it up, and not taken from
  // the builder.
  const auto stored = folder / HashedName(where.domain, where.path);
  // SQLite opens the stored copy directly under its hashed name; 120 is the number of messages
  // requested above.
  EXPECT_EQ(One(stored, "SELECT count(*) FROM message"), "120");
  for (const auto& part : media) {
    EXPECT_EQ(ReadFile(folder / HashedName(part.domain, part.path)), part.bytes) << part.path;
  }
}

}  // namespace
}  // namespace qrv::test
