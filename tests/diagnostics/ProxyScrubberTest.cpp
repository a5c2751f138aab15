/*
 * Puts small hand-made databases, schemas, single texts, property lists and an archive through the
 * scrubber and compares the results with exact values. The database tests search the raw bytes of
 * the written file for the planted texts, then query its rows to see that numbers, links and
 * structure survived. Made-up phone numbers and mail addresses are counted per ProxyScrubber
 * object in the order they are met, so the expected values depend on the order of the rows and on
 * where a test makes a new scrubber.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "diagnostics/ProxyBackup.h"
#include "diagnostics/ProxyScrubber.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/ProxyFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"
#include "platform/files/FolderItem.h"
#include "plist/bplist.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// The phone number is listed in two spellings because the first test stores it both ways. "Deleted
// secret words" stands only in a row that is deleted again, and "Indexed surname Brackwater" is in
// an index as well as in its table.
const std::vector<std::string> kNeedles = {"Zéphyrine",
                                           "Quillfeather",
                                           "+1 (555) 013-2468",
                                           "555-013-2468",
                                           "zephyrine@quill.example",
                                           "Meet me at the lighthouse",
                                           "Lettre à Zéphyrine.pdf",
                                           "Deleted secret words",
                                           "Indexed surname Brackwater",
                                           "Orchard Lane 12"};

class ProxyScrubberTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so each test asks for a folder of its
  // own. The count of files at the end of the first test relies on that.
  fs::path folder_ = Sandbox::NewFolder("scrub");
};

TEST_F(ProxyScrubberTest, ADatabaseIsWrittenWithoutAnyOfItsTextsAndKeepsItsShape) {
  const fs::path source = folder_ / "source.db";
  // With secure_delete off, SQLite does not overwrite what it deletes, so the text of row 3 can
  // stay in the file after the DELETE. A scrub that only updated the rows it can select would
  // carry that text into the copy.
  MakeDatabase(source,
               "PRAGMA secure_delete=OFF;"
               "CREATE TABLE person(ROWID INTEGER PRIMARY KEY, first TEXT, last TEXT, note TEXT,"
               " picture BLOB);"
               "CREATE INDEX by_last ON person(last);"
               "CREATE TABLE value(ROWID INTEGER PRIMARY KEY, person INTEGER, label TEXT,"
               " value TEXT);"
               "CREATE TABLE ABMultiValueLabel(value TEXT);"
               "CREATE TABLE msg_pieces(ROWID INTEGER PRIMARY KEY, content_type TEXT);"
               "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER,"
               " text TEXT, flags REAL);"
               "CREATE TABLE part(ROWID INTEGER PRIMARY KEY, ct TEXT, name TEXT);"
               "INSERT INTO person VALUES(1,'Zéphyrine','Quillfeather','Orchard Lane 12',"
               " x'5A657068797269'),"
               " (2,'Tom','Indexed surname Brackwater',NULL,NULL),"
               " (3,'Gone','Deleted secret words','Deleted secret words',NULL);"
               "DELETE FROM person WHERE ROWID=3;"
               "INSERT INTO value VALUES(1,1,'_$!<Mobile>!$_','+1 (555) 013-2468'),"
               " (2,1,'_$!<Home>!$_','zephyrine@quill.example');"
               "INSERT INTO message VALUES(1,'555-013-2468',300000000,'Meet me at the lighthouse',2.5),"
               " (2,'ZEPHYRINE@QUILL.EXAMPLE',300000100,'Meet me at the lighthouse',0);"
               "INSERT INTO part VALUES(1,'application/pdf','Lettre à Zéphyrine.pdf');"
               "INSERT INTO ABMultiValueLabel VALUES('_$!<Mobile>!$_'), ('_$!<Quillfeather>!$_'),"
               " ('Zéphyrine''s own label');"
               "INSERT INTO msg_pieces VALUES(1,'image/jpeg'), (2,'Zéphyrine/Quillfeather');");
  ASSERT_FALSE(FoundNeedles(ReadFile(source), kNeedles).empty()) << "the fixture holds what is sought";
  const std::string before = ReadFile(source);

  ProxyScrubber scrubber;
  const fs::path target = folder_ / "proxy.db";
  ASSERT_TRUE(
      scrubber.ScrubDatabase(FolderItem::FromPath(source.string()), FolderItem::FromPath(target.string())));
  // The file's bytes are searched rather than its rows, since free space and index pages can hold
  // text that no SELECT on the table returns.
  EXPECT_EQ(FoundNeedles(ReadFile(target), kNeedles), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(source), before) << "the source is only read";

  // A replaced text is its column's name and its row id: 'Tom' in row 2 becomes "first 2". NULL
  // stays NULL, while a blob with content becomes an empty one, which is why the picture of row 1
  // has length 0 and that of row 2 is NULL.
  EXPECT_EQ(QueryRows(target, "SELECT ROWID, first, last, note, length(picture) FROM person"),
            (std::vector<std::string>{"1|first 1|last 1|note 1|0", "2|first 2|last 2|NULL|NULL"}));
  // One number written two ways, one address in two letter cases: one made-up value each, so
  // the conversation still belongs to its contact. A label's form is kept only in the column of
  // the address book's own labels, and there only for a label of its own.
  EXPECT_EQ(QueryRows(target, "SELECT label, value FROM value"),
            (std::vector<std::string>{"label 1|+9990000001", "label 2|p1@example.invalid"}));
  // The same '_$!<Mobile>!$_' that became "label 1" in the other table stays here.
  // '_$!<Quillfeather>!$_' has the right form but is no label of the address book's own, so it
  // turns into "value 2".
  EXPECT_EQ(QueryRows(target, "SELECT value FROM ABMultiValueLabel"),
            (std::vector<std::string>{"_$!<Mobile>!$_", "value 2", "value 3"}));
  // '555-013-2468' has no country code, yet gets the +9990000001 given to '+1 (555) 013-2468', so
  // the two tables still match on it. Dates and flags pass through; the inserted 0 reads as 0.0
  // because the column is REAL.
  EXPECT_EQ(QueryRows(target, "SELECT address, date, text, flags FROM message"),
            (std::vector<std::string>{"+9990000001|300000000|text 1|2.5",
                                      "p1@example.invalid|300000100|text 2|0.0"}));
  // A content type is kept only in a column known to hold one.
  EXPECT_EQ(QueryRows(target, "SELECT ct, name FROM part"), (std::vector<std::string>{"ct 1|name 1"}));
  // 'image/jpeg' stays in this column, whereas 'application/pdf' in part.ct became "ct 1". The
  // column alone is not enough either: 'Zéphyrine/Quillfeather' has the slash of a content type
  // and is still replaced.
  EXPECT_EQ(QueryRows(target, "SELECT content_type FROM msg_pieces"),
            (std::vector<std::string>{"image/jpeg", "content_type 2"}));
  // The check also compares each index with its table, so by_last must hold the new surnames and
  // not the old ones.
  EXPECT_EQ(QueryRows(target, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
  // The two entries are source.db and proxy.db.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 2u) << "no working copy or journal is left";
}

// Each source defeats the scrub in its own way, and each must give false and no target file. A
// false result with a partly scrubbed file left on disk would still expose the texts.
TEST_F(ProxyScrubberTest, WhatCannotBeScrubbedLeavesNothing) {
  const fs::path junk = folder_ / "junk.db";
  // The length 16 is passed because the header ends in a NUL, at which a string built from the
  // bare literal would stop. The temporary stream is closed at the end of the statement, so the
  // bytes are in the file before it is scrubbed.
  std::ofstream(junk, std::ios::binary)
      << std::string("SQLite format 3\0", 16) << "Zéphyrine Quillfeather and more junk bytes";
  const fs::path noRowids = folder_ / "norowid.db";
  // A WITHOUT ROWID table has no row id by which to tell its rows apart or to number their
  // replacements.
  MakeDatabase(noRowids,
               "CREATE TABLE k(name TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;"
               "INSERT INTO k VALUES('Quillfeather','Zéphyrine');");
  // A column that takes each of the row id's names: no scrub could tell its rows apart.
  const fs::path takenRowids = folder_ / "taken.db";
  MakeDatabase(takenRowids,
               "CREATE TABLE k(rowid TEXT, _rowid_ TEXT, oid TEXT);"
               "INSERT INTO k VALUES('Quillfeather','Zéphyrine','Brackwater');");
  // A default that is a quoted name or a bare word is a text SQLite keeps: no literal to empty.
  const fs::path quotedDefault = folder_ / "default.db";
  MakeDatabase(quotedDefault, "CREATE TABLE t(a DEFAULT \"Quillfeather\", b);");
  const fs::path bareDefault = folder_ / "bare.db";
  MakeDatabase(bareDefault, "CREATE TABLE t(a DEFAULT Quillfeather, b);");
  ProxyScrubber scrubber;
  for (const fs::path& source : {junk, noRowids, takenRowids, quotedDefault, bareDefault}) {
    const fs::path target = folder_ / (source.stem().string() + "-proxy.db");
    EXPECT_FALSE(
        scrubber.ScrubDatabase(FolderItem::FromPath(source.string()), FolderItem::FromPath(target.string())))
        << source;
    EXPECT_FALSE(fs::exists(target)) << source;
  }
}

// The schema keeps its shape and none of its literals or comments; names stay, quoted or not.
TEST_F(ProxyScrubberTest, TheSchemaKeepsItsShapeAndNoneOfItsLiterals) {
  // Short numbers stay, such as 7, 1.5 and varchar(255), while 5550132468 and 12345678 become 0.
  // The digits of c12345 belong to a name and are left alone. The doubled quote in 'x''y' does not
  // end the literal, so the whole of it becomes ''. A literal that is never closed is taken to the
  // end of the text and comes back closed.
  const struct {
    std::string sql;
    std::string scrubbed;
  } table[] = {
      {"CREATE TABLE t(a TEXT DEFAULT 'Zéphyrine', b DEFAULT 5550132468, c BLOB DEFAULT X'5A65', d DEFAULT "
       "7)",
       "CREATE TABLE t(a TEXT DEFAULT '', b DEFAULT 0, c BLOB DEFAULT x'', d DEFAULT 7)"},
      {"CREATE TABLE \"it's\"([a'b] varchar(255) CHECK (a <> 'x''y'), `q\"` INT) -- Quillfeather\n",
       "CREATE TABLE \"it's\"([a'b] varchar(255) CHECK (a <> ''), `q\"` INT) \n"},
      {"CREATE VIEW v AS SELECT * FROM t WHERE a = 'Brackwater' /* Zéphyrine */",
       "CREATE VIEW v AS SELECT * FROM t WHERE a = ''  "},
      {"CREATE INDEX i ON t(a) WHERE b > 12345678 AND c12345 = 1.5 AND tax'' = 0",
       "CREATE INDEX i ON t(a) WHERE b > 0 AND c12345 = 1.5 AND tax'' = 0"},
      {"CREATE TABLE u(a DEFAULT 'never closed", "CREATE TABLE u(a DEFAULT ''"},
  };
  // Quotes inside "it's", [a'b] and `q"` belong to the names and open no literal, and the x of
  // tax'' is the end of a name, not the start of a blob. A block comment leaves one space in its
  // place, so the words around it cannot run together; a line comment goes but its newline stays.
  for (const auto& row : table) {
    EXPECT_EQ(ProxyScrubber::ScrubbedSchema(row.sql), row.scrubbed) << row.sql;
  }

  // A database whose trigger would copy an old text into a table already scrubbed, whose column
  // named "rowid" would stand in for the row id, and whose untyped column keeps a phone number.
  const fs::path source = folder_ / "schema.db";
  MakeDatabase(source,
               "CREATE TABLE log(what TEXT);"
               "CREATE TABLE person(name TEXT DEFAULT 'Quillfeather', since INTEGER);"
               "CREATE TRIGGER keep AFTER UPDATE ON person BEGIN"
               " INSERT INTO log VALUES(old.name || ' of Brackwater'); END;"
               "CREATE TABLE contact(rowid TEXT, note);"
               "INSERT INTO person VALUES('Zéphyrine', 1200000000);"
               "INSERT INTO contact VALUES('Quillfeather', 5550132468), ('Orchard Lane 12', 42);");
  ProxyScrubber scrubber;
  const fs::path target = folder_ / "schema-proxy.db";
  ASSERT_TRUE(
      scrubber.ScrubDatabase(FolderItem::FromPath(source.string()), FolderItem::FromPath(target.string())));
  EXPECT_EQ(FoundNeedles(ReadFile(target), kNeedles), std::vector<std::string>{});
  // A row here would mean the trigger fired while person.name was being replaced, writing the old
  // name into log.
  EXPECT_EQ(QueryRows(target, "SELECT count(*) FROM log"), std::vector<std::string>{"0"});
  // The trigger must still be there in the copy, with only its literal emptied: ' of Brackwater'
  // becomes ''.
  EXPECT_EQ(QueryRows(target, "SELECT name, sql FROM sqlite_master WHERE type='trigger'"),
            std::vector<std::string>{"keep|CREATE TRIGGER keep AFTER UPDATE ON person BEGIN INSERT INTO log "
                                     "VALUES(old.name || ''); END"});
  // 1200000000 is as long as the phone number in contact.note, but its column is declared INTEGER,
  // so it stays. The untyped note is judged by its value: 5550132468 is replaced, without a plus
  // sign because it is stored as a number, and 42 is kept.
  EXPECT_EQ(QueryRows(target, "SELECT name, since FROM person"),
            std::vector<std::string>{"name 1|1200000000"});
  // Here "rowid" names the text column, which hides the real row id under that name. The 1 and 2
  // in the replaced texts are the real ids, which are still to be had as _rowid_ or oid.
  EXPECT_EQ(QueryRows(target, "SELECT \"rowid\", note FROM contact"),
            (std::vector<std::string>{"rowid 1|9990000001", "rowid 2|42"}));
  EXPECT_EQ(QueryRows(target, "SELECT dflt_value FROM pragma_table_info('person') WHERE name='name'"),
            std::vector<std::string>{"''"});
}

TEST_F(ProxyScrubberTest, TextsAreClassifiedBeforeTheyAreReplaced) {
  ProxyScrubber scrubber;
  // One scrubber serves all the rows, so their order matters. "+44 20 7946 0958" takes the first
  // made-up number, "020 7946 0958" ends in the same digits 2079460958 and gets it again, and
  // "12345" is new and takes the second. Five digits are enough for a phone number, four are not.
  const struct {
    std::string text;
    std::string made;
  } table[] = {
      {"+44 20 7946 0958", "+9990000001"},
      {"020 7946 0958", "+9990000001"},
      {"12345", "+9990000002"},
      // Whatever a text looks like, it is scrubbed: what is kept depends on its column alone.
      {"1234", "c 7"},
      {"4.2.1", "c 7"},
      {"1234a", "c 7"},
      {"a@b.example", "p1@example.invalid"},
      {"A@B.EXAMPLE", "p1@example.invalid"},
      {"two@at@signs.example", "c 7"},
      {"image/jpeg", "c 7"},
      {"_$!<Other>!$_", "c 7"},
      {"Some words", "c 7"},
      {"", ""},
  };
  // A text that is neither a phone number nor a mail address becomes the column name and row
  // number passed in, here "c 7". Mail addresses match whatever their letter case, two @ signs
  // make no address, and an empty text stays empty.
  for (const auto& row : table) {
    EXPECT_EQ(scrubber.Text(row.text, "c", 7), row.made) << row.text;
  }
}

}  // namespace
}  // namespace qrv::test

namespace qrv::test {
namespace {

TEST(ProxyArchiveTest, TheArchiveCopyKeepsItsDevicesLinkedAndNoneOfItsTexts) {
  const fs::path folder = Sandbox::NewFolder("archive-proxy");
  const fs::path archive = folder / "archive.db";
  // This one identifier is written into the device, the message and the note, and is what links
  // them.
  const std::string device(40, 'a');
  MakeDatabase(archive, std::string(kArchiveTables) +
                            "INSERT INTO version_info VALUES('1.7');"
                            "INSERT INTO devices(identifier, device_name) VALUES('" +
                            device +
                            "','Zéphyrine''s iPhone');"
                            "INSERT INTO message VALUES(1,'+1 (555) 013-2468','Meet me at the lighthouse','" +
                            device +
                            "');"
                            "INSERT INTO note_bodies VALUES(1,'Grocery list for Tuesday','Quillfeather',"
                            "'<div>Brackwater</div>','" +
                            device + "');");
  const std::string before = ReadFile(archive);
  const fs::path proxy = folder / "proxy";
  fs::create_directory(proxy);
  // An empty string means success; a failure returns its reason, as the last check of this test
  // shows.
  EXPECT_EQ(ProxyBackup::WriteArchive(FolderItem::FromPath(proxy.string()), archive.string()), "");
  const fs::path written = proxy / "Archive Proxy.db";
  EXPECT_EQ(FoundNeedles(ReadFile(written), kNeedles), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(archive), before);
  // The join finds its row only if both columns hold the same identifier after the scrub, whatever
  // that is.
  EXPECT_EQ(QueryRows(written,
                      "SELECT count(*) FROM message m JOIN devices d ON"
                      " m.device_id = d.identifier"),
            std::vector<std::string>{"1"});
  // The archive's columns get short labels: text gives "Msg 1" here, where the first database test
  // got "text 1". This is also the check that the summary and the HTML body were replaced, as
  // neither is among kNeedles. One message and one note make the unjoined query return a single
  // row.
  EXPECT_EQ(QueryRows(written, "SELECT m.text, n.summary, n.title, n.data FROM message m, note_bodies n"),
            std::vector<std::string>{"Msg 1|Sum 1|Tit 1|Dat 1"})
      << "the archive's texts keep the labels its readers know";
  EXPECT_EQ(QueryRows(written, "SELECT version FROM version_info"), std::vector<std::string>{"1.7"})
      << "the schema version says how the archive is built";
  // The whole folder is listed, so a working file or journal left beside the copy would fail the
  // test.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(proxy)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Archive Proxy.db"});
  EXPECT_EQ(ProxyBackup::WriteArchive(FolderItem::FromPath(proxy.string()), ""), "the archive has no file");
}

}  // namespace
}  // namespace qrv::test

namespace qrv::test {
namespace {

// A property list with a person's texts, a kept key, a date, a number and an archived list
// inside a data value.
PlistValue PersonalList(bool innerBinary) {
  // The nested list has a text and a data value that is no list itself, so the scrub has to go
  // down into "Archived" and deal with both. innerBinary picks the form in which it is nested.
  const PlistValue inner = PlistValue::Dict({{"Body", PlistValue::String("Meet me at the lighthouse")},
                                             {"Picture", PlistValue::Data("Private letter bytes")}});
  return PlistValue::Dict({
      {"Device Name", PlistValue::String("Zéphyrine's iPhone")},
      {"Phone", PlistValue::String("+1 (555) 013-2468")},
      {"Product Type", PlistValue::String("iPhone1,2")},
      {"Archived", PlistValue::Data(innerBinary ? BinaryPlistBytes(inner) : XmlPlistText(inner))},
      {"Count", PlistValue::Integer(42)},
      {"When", PlistValue::Date(300000000)},
  });
}

TEST(ProxyPlistTest, APropertyListKeepsItsFormAndKeysAndLosesItsTexts) {
  const struct {
    const char* label;
    std::string bytes;
    const char* starts;
  } table[] = {
      {"binary", BinaryPlistBytes(PersonalList(true)), "bplist00"},
      {"XML", XmlPlistText(PersonalList(false)), "<?xml"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.label);
    ASSERT_FALSE(FoundNeedles(row.bytes).empty());
    // A new scrubber for each form, so that the phone number is the first one met and becomes
    // +9990000001 both times.
    ProxyScrubber scrubber;
    const std::optional<std::string> scrubbed = scrubber.Plist(row.bytes);
    ASSERT_TRUE(scrubbed);
    EXPECT_TRUE(scrubbed->starts_with(row.starts));
    EXPECT_EQ(FoundNeedles(*scrubbed), std::vector<std::string>{});
    // Both forms are read back through the same class, so one set of expected values serves them.
    bplist list(std::make_shared<BinaryStream>(*scrubbed));
    ASSERT_TRUE(list.xmlplist);
    // A text takes its key as its label, as a database text takes its column. The phone number is
    // recognised by its form instead, and the product type is kept for its key.
    EXPECT_EQ(list.KeyValue("/Device Name").StringValue(), "Device Name 1");
    EXPECT_EQ(list.KeyValue("/Phone").StringValue(), "+9990000001");
    EXPECT_EQ(list.KeyValue("/Product Type").StringValue(), "iPhone1,2");
    EXPECT_EQ(list.KeyValue("/Count").IntegerValue(), 42);
    EXPECT_EQ(list.KeyValue("/When").Type(), Variant::TypeDate);
    // The archived list is itself scrubbed, its data emptied.
    const BinaryStreamPtr archived = list.KeyValue("/Archived").As<BinaryStream>();
    ASSERT_TRUE(archived);
    // The nested bytes are read out into a stream of their own, to be parsed as a separate list.
    bplist inner(std::make_shared<BinaryStream>(archived->Read(archived->Length())));
    ASSERT_TRUE(inner.xmlplist);
    EXPECT_EQ(inner.KeyValue("/Body").StringValue(), "Body 1");
  }
  // Bytes that cannot be read as a list give no value at all, even when they begin with the right
  // header. A caller thus never gets its input back unscrubbed.
  ProxyScrubber scrubber;
  EXPECT_FALSE(scrubber.Plist("bplist00 but nothing after it"));
  EXPECT_FALSE(scrubber.Plist("Zéphyrine Quillfeather"));
}

TEST(ProxyPlistTest, ADatabasesPropertyListsAreScrubbedAndOneThatDoesNotReadIsEmptied) {
  const fs::path folder = Sandbox::NewFolder("scrub-plists");
  const fs::path source = folder / "source.db";
  const std::string binary = BinaryPlistBytes(PersonalList(true));
  const std::string xml = XmlPlistText(PersonalList(false));
  const std::string broken = "bplist00 Zéphyrine Quillfeather";
  // The lists are bound as blob parameters, since their raw bytes could not be written into the
  // text of an SQL statement as they are.
  Database db(source.string());
  ASSERT_TRUE(db.CreateDatabaseFile());
  db.SQLExecute("CREATE TABLE t(ROWID INTEGER PRIMARY KEY, value BLOB)");
  for (const std::string& bytes : {binary, xml, broken}) {
    db.SQLExecute("INSERT INTO t(value) VALUES(?)", {Database::Value::Blob(bytes)});
  }
  ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  db.Close();
  ProxyScrubber scrubber;
  const fs::path target = folder / "proxy.db";
  ASSERT_TRUE(
      scrubber.ScrubDatabase(FolderItem::FromPath(source.string()), FolderItem::FromPath(target.string())));
  EXPECT_EQ(FoundNeedles(ReadFile(target)), std::vector<std::string>{});
  // The two constants are the first five bytes of a binary and of an XML list, so rows 1 and 2
  // show that each kept its form. Row 3 could not be read and was emptied but is still a blob:
  // SQLite's substr gives NULL for an empty blob, so both comparisons are NULL and the length test
  // is 0.
  EXPECT_EQ(QueryRows(target,
                      "SELECT rowid, typeof(value), substr(value,1,5)=x'62706c6973', "
                      "substr(value,1,5)=x'3c3f786d6c', length(value) > 0 FROM t"),
            (std::vector<std::string>{"1|blob|1|0|1", "2|blob|0|1|1", "3|blob|NULL|NULL|0"}));
}

}  // namespace
}  // namespace qrv::test
