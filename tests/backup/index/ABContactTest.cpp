/*
 * Checks how a person of an address book database becomes a display text, a vCard, an HTML card
 * and a property list. A database file is written with known rows, a book is opened on it, and
 * contacts are made by row id; the vCard text is built from queries on first use and kept, and the
 * HTML forms are derived from it. Expected texts are compared byte for byte, except where python3
 * reads the card back or a test looks only for single parts. Contacts read through the book they
 * were made from, so the tests make new contacts after the database is written again.
 */
#include "backup/index/ABContact.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/index/QRVAddressBook.h"
#include "fixtures/AddressBookFixtures.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/UnseenBackupFixtures.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"

namespace qrv {
namespace {

// Persons 1 John Smith (everything a card can hold), 2 Ann (a first name and one number), 3 with
// no fields at all, 4 only "Smith", 5 only the organization Acme. Labels 2 Work, 3 HomePage,
// 4 the typed Mobil, 5 the word "work"; John's address has the entries street, city and ZIP.
const char* const kJohnSql =
    "UPDATE ABPerson SET prefix='Dr', suffix='Jr', organization='Acme, Inc', "
    "note='Line one' || char(10) || 'at 10:30' WHERE ROWID=1;"
    "INSERT INTO ABGroup (ROWID, name) VALUES (1, 'Family'), (2, 'Work');"
    "INSERT INTO ABGroupMembers (group_id, member_id) VALUES (1, 1), (2, 1), (9, 1);"
    "INSERT INTO ABMultiValueLabel (ROWID, value) VALUES (2, '_$!<Work>!$_'), (3, '_$!<HomePage>!$_'), "
    "(4, 'Mobil'), (5, 'work');"
    "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) VALUES "
    "(10, 1, 4, 1, 2, 'john@work.example'), (11, 1, 22, 2, 3, 'https://example.com/a'), "
    "(12, 1, 13, 3, 2, 'x'), (13, 1, 5, 0, 2, NULL);"
    "INSERT INTO ABMultiValueEntry (parent_id, key, value) VALUES (13, 1, '1 Main St'), (13, 2, "
    "'Springfield'), "
    "(13, 4, '12345');";

// Gives the tests a database of the five persons above and a read-only book open on it. A test
// that needs other rows calls Write again with its own SQL instead of altering the file through
// the book.
class ContactTest : public ::testing::Test {
protected:
  // The path has to be set before Write, which both creates the database there and opens the book
  // on it.
  void SetUp() override {
    file_ = test::Sandbox::NewFolder("ab") / "AddressBook.sqlitedb";
    Write(kJohnSql);
  }
  // Makes the database anew: the persons take row ids 1 to 5 in list order, and the SQL then works
  // on those rows, as its UPDATE of ROWID 1 requires. Nothing of an earlier call survives, so a
  // test that still wants John's values must pass kJohnSql along with its own statements.
  void Write(const std::string& moreSql) {
    test::WriteAddressBookDb(file_,
                             {{"John", "", "Smith", "", {"555-123-4567"}},
                              {"Ann", "", "", "", {"987-6543"}},
                              {"", "", "", "", {}},
                              {"", "", "Smith", "", {}},
                              {"", "", "", "Acme", {}}},
                             moreSql);
    // The old book is destroyed here, after the file is written, so the new one starts with the
    // new rows. Contacts made from the old book should not be read after this.
    book_ = std::make_unique<QRVAddressBook>();
    book_->DatabaseFile(file_.string());
    book_->ReadOnly(true);
  }

  std::filesystem::path file_;
  std::unique_ptr<QRVAddressBook> book_;
};

// The card kJohnSql must give, in full. The line break in the note becomes a backslash and n and
// the comma in the organization gets a backslash, while the colon of 10:30 stays as it is. The
// values follow in the order of their UIDs, 10 to 13, after the number; property 13 has no name of
// its own and comes out as OTHER.
const std::string kJohnCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:John Smith\r\nN;CHARSET=UTF-8:Smith;John;;Dr;Jr\r\n"
    "NOTE;CHARSET=UTF-8:Line one\\nat 10:30\r\nORG;CHARSET=UTF-8:Acme\\, Inc\r\nCATEGORIES:Family,Work\r\n"
    "X-AB-GROUPS:Family,Work\r\nTEL;CELL:555-123-4567\r\nEMAIL;WORK:john@work.example\r\n"
    "URL;HOMEPAGE:https://example.com/a\r\nOTHER;WORK:x\r\nitem0.ADR;CHARSET=UTF-8:;;1 Main "
    "St;Springfield;;12345;\r\n"
    "END:VCARD\r\n";

// The display joins the names with spaces and keeps the separator when one side is empty: "Ann "
// ends with a space and " Smith" starts with one. Without names the organization stands in, and
// without that, "Not Found".
TEST_F(ContactTest, ThePersonsRowGivesTheNamesAndTheDisplay) {
  struct Case {
    std::int64_t rowid;
    std::string display;
    // Tells an empty person from a missing one, as both display "Not Found": person 3 has a row,
    // so its rowid is 3, while 99 has none and its rowid stays 0. The uid holds the id asked for
    // in either case.
    std::int64_t readRowid;
  };
  for (const Case& c : std::vector<Case>{{1, "John Smith", 1},
                                         {2, "Ann ", 2},
                                         {3, "Not Found", 3},
                                         {4, " Smith", 4},
                                         {5, "Acme", 5},
                                         {99, "Not Found", 0}}) {
    ABContactPtr contact = book_->FindAddress(c.rowid);
    EXPECT_EQ(contact->display, c.display) << c.rowid;
    EXPECT_EQ(contact->rowid, c.readRowid) << c.rowid;
    EXPECT_EQ(contact->uid, c.rowid);
  }
  // The std::int64_t selects the lookup by row id; given a text, FindAddress looks for a phone
  // number instead.
  ABContactPtr john = book_->FindAddress(std::int64_t{1});
  EXPECT_EQ(john->prefix, "Dr");
  EXPECT_EQ(john->suffix, "Jr");
  EXPECT_EQ(john->organization, "Acme, Inc");  // as stored until the vCard is made
  // The note is not filled by reading the names. It stays empty until the vCard is made, although
  // the row holds one.
  EXPECT_EQ(john->note, "");

  // A missing person still gives a well-formed card: FN carries the "Not Found" text and N its
  // four separators with nothing between them.
  ABContactPtr unknown = book_->FindAddress(std::int64_t{99});
  EXPECT_EQ(unknown->first + unknown->middle + unknown->last + unknown->organization, "");
  EXPECT_EQ(unknown->vcard(),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:Not Found\r\nN;CHARSET=UTF-8:;;;;\r\n"
            "END:VCARD\r\n");

  // A contact made from a display text has no book behind it. The forms that need a database raise
  // NilObjectException, while a label lookup just returns an empty text.
  ABContact shown("555 0100");
  EXPECT_EQ(shown.display, "555 0100");
  EXPECT_EQ(shown.uid, 0);
  EXPECT_THROW(shown.vcard(), NilObjectException);
  EXPECT_THROW(shown.asHTML(), NilObjectException);
  EXPECT_EQ(shown.ABGetLabel("label", "1"), "");
}

// Reading a person is logged at the level every build keeps, before what failed in the reading,
// unless the caller reads every person and asks for traces; a contact of a display text reads
// nobody and logs nothing.
TEST_F(ContactTest, ReadingAPersonIsLoggedInEveryBuild) {
  // Only lines of the highest level are recorded while this object lives, so the lines found below
  // are those that do not depend on a lower logging level.
  const test::RecordingFrom always(Logging::kLevelAlways);
  const test::LogCapture log;
  ABContact john(*book_, 1);
  const std::vector<std::string> started = {"ABPContact.constructor", "ABPerson.initFromPhoneUID"};
  EXPECT_EQ(log.History(), started);

  // The history is emptied before each step, so that each check sees the lines of its own contact
  // alone.
  Logging::ClearHistoryForTesting();
  const ABContact traced(*book_, 1, Logging::kLevelDetail);
  EXPECT_EQ(traced.display, john.display);
  EXPECT_TRUE(log.History().empty());

  Logging::ClearHistoryForTesting();
  // The folder exists but no database was written into it, so connecting fails. The contact is
  // still made, with the display "Not Found", and the failure is logged after the two lines every
  // read starts with.
  QRVAddressBook missing;
  missing.DatabaseFile((test::Sandbox::NewFolder("no-book") / "AddressBook.sqlitedb").string());
  missing.ReadOnly(true);
  ABContact nobody(missing, 1);
  EXPECT_EQ(nobody.display, "Not Found");
  const std::vector<std::string> lines = log.History();
  // An ASSERT, because the lines below take the first two entries and index the third; with fewer
  // entries they would read past the end.
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), started);
  EXPECT_TRUE(lines[2].starts_with("ABPerson.initFromPhoneUID: LAB.connect failed")) << lines[2];

  Logging::ClearHistoryForTesting();
  const ABContact shown("555 0100");
  EXPECT_TRUE(log.History().empty());
}

// A person of neither name nor organization is known by its first e-mail address, else its first
// number, as stored, on its card too: an import makes no contact called "Not Found".
TEST(NamelessContactTest, APersonWithoutANameIsKnownByItsFirstAddress) {
  const auto file = test::Sandbox::NewFolder("nameless") / "AddressBook.sqlitedb";
  std::vector<test::AddressBookPerson> people = test::UnseenPeople();
  people.push_back({"", "", "", "", {"+1 555 0100"}});  // 6: a number first, then an address
  test::WriteAddressBookDb(file, people,
                           test::UnseenPeopleSql() +
                               "INSERT INTO ABMultiValue (UID, record_id, property, value) VALUES "
                               "(101, 6, 4, 'later@example.org'), (102, 6, 4, 'last@example.org');");
  QRVAddressBook book;
  book.DatabaseFile(file.string());
  book.ReadOnly(true);
  struct Case {
    std::int64_t rowid;
    std::string display;
  };
  // The cards are gathered into one text so that a single Python run reads them all, which also
  // checks that one card ends cleanly before the next begins.
  std::string cards;
  for (const Case& c : std::vector<Case>{{1, "Élise Roux"},
                                         {3, test::kUnseenNamelessEmail},
                                         {4, "+44 20 7946 0958"},
                                         {5, "Not Found"},
                                         {6, "later@example.org"}}) {
    ABContactPtr contact = book.FindAddress(c.rowid);
    EXPECT_EQ(contact->display, c.display) << c.rowid;
    cards += contact->vcard();
  }
  // Each expected line is FN, a bar, then N. The substitute for a missing name goes into FN alone:
  // for the nameless persons N stays ";;;;", so an address or number is not taken for a family
  // name.
  EXPECT_EQ(test::ReadCardsWithPython(cards),
            "Élise Roux|Roux;Élise;;;\n" + std::string(test::kUnseenNamelessEmail) +
                "|;;;;\n+44 20 7946 0958|;;;;\nNot Found|;;;;\nlater@example.org|;;;;\nline ends: CRLF\n");
  // The lookup of numbers still takes a nameless person's number as nobody's.
  EXPECT_EQ(book.FindAddress("+442079460958")->rowid, 0);
}

// Labels lose their _$!< >!$_ wrapper and are put in capitals, so _$!<HomePage>!$_ gives HOMEPAGE.
// Label 1 comes from the fixture writer, as kJohnSql starts at 2.
TEST_F(ContactTest, LabelsAndAddressLines) {
  ABContact contact(*book_, 1);
  EXPECT_EQ(contact.ABGetLabel("label", "1"), "CELL");
  EXPECT_EQ(contact.ABGetLabel("label", "4"), "CELL");  // the typed Mobil too
  EXPECT_EQ(contact.ABGetLabel("label", "3"), "HOMEPAGE");
  EXPECT_EQ(contact.ABGetLabel("other", "1"), "");

  // Entries are placed by key: 1 street, 2 city, 4 ZIP. Street is the third of seven fields, so
  // the line starts with two empty ones, and the missing region leaves a gap between Springfield
  // and 12345.
  EXPECT_EQ(contact.AB_getDeepRec("13", "0", ""), "item0.ADR;CHARSET=UTF-8:;;1 Main St;Springfield;;12345;");
  // Only the leading digits of the second argument count, so "3abc" gives item3. A parent without
  // entries still gives all seven fields, empty.
  EXPECT_EQ(contact.AB_getDeepRec("77", "3abc", ""), "item3.ADR;CHARSET=UTF-8:;;;;;;");
  // kJohnSql is left out, so the ZIP entry is gone and its field is empty. Key 6 has no place in
  // the line and is dropped, and of the two values for key 5 the later one, Wonderland, is kept.
  // Line breaks and commas within a value are escaped.
  Write(
      "INSERT INTO ABMultiValueEntry (parent_id, key, value) VALUES (13, 1, 'Flat 2' || char(10) || '1 Main "
      "St'),"
      "(13, 2, 'Spring,field'), (13, 6, 'ignored'), (13, 5, 'Old'), (13, 5, 'Wonderland');");
  ABContact escaped(*book_, 1);
  EXPECT_EQ(escaped.AB_getDeepRec("13", "", ""),
            "item0.ADR;CHARSET=UTF-8:;;Flat 2\\n1 Main St;Spring\\,field;;;Wonderland");
}

// The query count shows whether a card was built or taken from the kept text, which comparing
// texts alone could not tell.
TEST_F(ContactTest, CardsInTheirOrderAndMadeOnce) {
  ABContactPtr ann = book_->FindAddress(std::int64_t{2});
  EXPECT_EQ(ann->vcard(),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:Ann \r\nN;CHARSET=UTF-8:;Ann;;;\r\n"
            "TEL;CELL:987-6543\r\nEND:VCARD\r\n");
  EXPECT_EQ(
      book_->FindAddress(std::int64_t{3})->vcard(),
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:Not Found\r\nN;CHARSET=UTF-8:;;;;\r\nEND:VCARD\r\n");

  ABContactPtr john = book_->FindAddress(std::int64_t{1});
  const std::uint64_t before = book_->QueryCount();
  EXPECT_EQ(john->vcard(), kJohnCard);  // the membership of the missing group 9 names nothing
  const std::uint64_t built = book_->QueryCount();
  EXPECT_GT(built, before);
  EXPECT_EQ(john->vcard(), kJohnCard);
  // Making the card leaves the escaped texts in these members, so code that wants the organization
  // as stored must read it before vcard() is called.
  EXPECT_EQ(john->note, "Line one\\nat 10:30");
  EXPECT_EQ(john->organization, "Acme\\, Inc");
  // The HTML card is made from the kept vCard, so neither call adds a query.
  john->asHTML();
  john->asHTML();
  EXPECT_EQ(book_->QueryCount(), built);

  // After this call the card is built again, with as many queries as the first time. The equal
  // text also shows that the escaping starts from the stored values: escaping the member "Acme\,
  // Inc" a second time would double its backslash.
  john->vcard("");
  EXPECT_EQ(john->vcard(), kJohnCard);
  EXPECT_EQ(book_->QueryCount() - built, built - before);

  const auto exported = test::Sandbox::NewFolder("export") / "John.vcf";
  john->Export_vCard(FolderItem::FromPath(exported.string()));
  EXPECT_EQ(test::ReadFile(exported), kJohnCard);
}

// The person as a property list: every column of the row, the groups as an array (a membership of
// a missing group names nothing), each value under its kind, an address as its marker.
TEST_F(ContactTest, ThePropertyListMirrorsThePerson) {
  ABContact john(*book_, 1);
  std::shared_ptr<bplist> list = john.ABpl();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(john.ABpl(), list);  // made once
  // Values are found under Item_ and their UID, with the kind as the last step. Unlike on the
  // card, the note keeps its real line break and the organization its plain comma.
  for (const auto& [path, value] : std::vector<std::pair<std::string, std::string>>{
           {"/ABPerson/ROWID", "1"},
           {"/ABPerson/first", "John"},
           {"/ABPerson/last", "Smith"},
           {"/ABPerson/organization", "Acme, Inc"},
           {"/ABPerson/note", "Line one\nat 10:30"},
           {"/ABMultivalue/Item_10/Email", "john@work.example"},
           {"/ABMultivalue/Item_11/URL", "https://example.com/a"},
           {"/ABMultivalue/Item_12/Unknown", "x"},
           {"/ABMultivalue/Item_13", "ABDeepRec"},
       }) {
    EXPECT_EQ(list->Key(path, false).StringValue(), value) << path;
  }
  // The list's XML without its indentation.
  std::string xml;
  // Spaces within values are removed too, so the searches below use only texts that have none.
  for (const char c : list->AsXML()) {
    if (c != ' ' && c != '\n' && c != '\t') xml += c;
  }
  EXPECT_NE(xml.find("<key>ABGroup</key><array><string>Family</string><string>Work</string></array>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<key>Telephone</key><string>555-123-4567</string>"), std::string::npos);

  ABContact ann(*book_, 2);
  ASSERT_NE(ann.ABpl(), nullptr);
  EXPECT_EQ(ann.ABpl()->AsXML().find("ABGroup"), std::string::npos);  // in no group: no key

  ABContact shown("555 0100");
  EXPECT_EQ(shown.ABpl(), nullptr);
  // The group names can no longer be read, and a failed read gives no list at all rather than one
  // without groups.
  Write(std::string(kJohnSql) + "DROP TABLE ABGroup;");
  ABContact unreadable(*book_, 1);
  EXPECT_EQ(unreadable.ABpl(), nullptr);
}

// The card needs the address entries, whose table is dropped. The second attempt must query again
// and fail again, which shows that a failure is not remembered as an empty card.
TEST_F(ContactTest, ACardWhoseReadFailsIsNotKept) {
  Write(std::string(kJohnSql) + "DROP TABLE ABMultiValueEntry;");
  ABContact john(*book_, 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::uint64_t before = book_->QueryCount();
    EXPECT_THROW(john.vcard(), NilObjectException) << attempt;
    EXPECT_GT(book_->QueryCount(), before) << attempt;
    EXPECT_THROW(john.asHTML(), NilObjectException) << attempt;
  }
  // The failed attempts must not leave the members half changed: the note is still empty and the
  // organization still unescaped.
  EXPECT_EQ(john.note, "");
  EXPECT_EQ(john.organization, "Acme, Inc");
}

// A JSON string literal of a text.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // control characters below. As unsigned it is 195 and is copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The size tells whether a comma is due: after the bracket it is 1, and even an empty text adds
// two quotes, so it is above 1 from the second text on.
std::string JsonList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const std::string& text : texts) out += (out.size() > 1 ? "," : "") + Json(text);
  return out + "]";
}

// Hostile texts in every field a card carries.
const char* const kHostileSql =
    "UPDATE ABPerson SET first='O''Neil, <script>alert(1)</script>', middle='a;b\\c', "
    "last='Line' || char(10) || 'Break \"q\"', prefix='😀', suffix=NULL, "
    "organization='Acme, Inc; <b>Ltd</b>', note='Line 1' || char(13, 10) || 'Line 2; a,b \\ <script>' "
    "WHERE ROWID=1;"
    "INSERT INTO ABGroup (ROWID, name) VALUES (1, 'Fam,ily;x'), (2, '<img src=x onerror=alert(1)>');"
    "INSERT INTO ABGroupMembers (group_id, member_id) VALUES (1, 1), (2, 1);"
    "INSERT INTO ABMultiValueLabel (ROWID, value) VALUES (2, 'MY OFFICE'), (3, '携帯'), (4, 'a:b;c'), "
    "(5, '_$!<Work>!$_'), (6, 'quo\"te' || char(1));"
    "DELETE FROM ABMultiValue; DELETE FROM ABPhoneLastFour;"
    "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) VALUES "
    "(1, 1, 3, 0, 2, '555 123, 4567;x'), (2, 1, 3, 1, 3, '+81 90 1234 5678'), "
    "(3, 1, 3, 2, 4, '1' || char(10) || '2'), (4, 1, 4, 3, 5, 'o''neil\"@x.com'), "
    "(5, 1, 22, 4, NULL, 'javascript:alert(1)'), (6, 1, 22, 5, 999, 'https://e.example/?a=1&b=<2>'), "
    "(7, 1, 13, 6, 6, 'x,y'), (8, 1, 5, NULL, NULL, NULL), (9, 1, 3, 7, NULL, NULL);"
    "INSERT INTO ABMultiValueEntry (parent_id, key, value) VALUES (8, 1, '1 Main St' || char(10) || 'Apt "
    "2'), "
    "(8, 2, 'Spring,field'), (8, 3, '<s>'), (8, 4, NULL), (8, 5, '日本');";

// Reads the card with python3's vobject and compares every field with the expected values.
const char* const kVobjectCheck = R"(
import json, sys, vobject
card = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())
want = json.load(open(sys.argv[2], encoding='utf-8'))
n = card.n.value
a = card.adr
got = {
  'FN': card.fn.value,
  'N': [n.family, n.given, n.additional, n.prefix, n.suffix],
  'NOTE': card.note.value,
  'ORG': card.org.value,
  'CATEGORIES': card.categories.value,
  'VALUES': [[c.name, list(c.params.get('TYPE', [])) + list(c.singletonparams), c.value]
             for c in card.getChildren() if c.name in ('TEL', 'EMAIL', 'URL', 'OTHER')],
  'ADR': [a.group, a.value.box, a.value.extended, a.value.street, a.value.city, a.value.region, a.value.code,
          a.value.country],
}
# vobject gives the values grouped by name; their order is the golden cards' business.
want['VALUES'] = sorted(want['VALUES'], key=json.dumps)
got['VALUES'] = sorted(got['VALUES'], key=json.dumps)
bad = [k for k in want if want[k] != got.get(k)]
for k in bad:
  print(k, 'want', json.dumps(want[k], ensure_ascii=False), 'got', json.dumps(got.get(k), ensure_ascii=False))
sys.exit(1 if bad else 0)
)";

TEST_F(ContactTest, AHostileCardReadsBackFieldForField) {
  Write(kHostileSql);
  ABContact contact(*book_, 1);
  const std::string card = contact.vcard();
  const auto folder = test::Sandbox::NewFolder("vobject");
  test::WriteFile(folder / "card.vcf", card);

  const std::string display = "O'Neil, <script>alert(1)</script> a;b\\c Line\nBreak \"q\"";
  EXPECT_EQ(contact.display, display);
  // The values as a vCard reader should see them, with the escaping undone. CR LF in the note
  // counts as one line break, and NULL columns read as empty texts. The label a:b;c must come back
  // as one type, A:B;C; the label with a quote and a control character loses both and gives QUOTE;
  // a NULL label or the unknown label 999 gives no type.
  const std::string want =
      "{\"FN\":" + Json(display) +
      ",\"N\":" + JsonList({"Line\nBreak \"q\"", "O'Neil, <script>alert(1)</script>", "a;b\\c", "😀", ""}) +
      ",\"NOTE\":" + Json("Line 1\nLine 2; a,b \\ <script>") +
      ",\"ORG\":" + JsonList({"Acme, Inc; <b>Ltd</b>"}) +
      ",\"CATEGORIES\":" + JsonList({"Fam,ily;x", "<img src=x onerror=alert(1)>"}) + ",\"VALUES\":[" +
      "[\"TEL\",[\"MY OFFICE\"]," + Json("555 123, 4567;x") + "]," +
      "[\"TEL\",[\"携帯\"],\"+81 90 1234 5678\"]," + "[\"TEL\",[\"A:B;C\"]," + Json("1\n2") + "]," +
      "[\"EMAIL\",[\"WORK\"]," + Json("o'neil\"@x.com") + "]," + "[\"URL\",[],\"javascript:alert(1)\"]," +
      "[\"URL\",[],\"https://e.example/?a=1&b=<2>\"]," + "[\"OTHER\",[\"QUOTE\"],\"x,y\"]," +
      "[\"TEL\",[],\"\"]]," +
      "\"ADR\":" + JsonList({"item0", "", "", "1 Main St\nApt 2", "Spring,field", "<s>", "", "日本"}) + "}";
  test::WriteFile(folder / "want.json", want);

  std::string output;
  const int code = test::RunPython(kVobjectCheck,
                                   {(folder / "card.vcf").string(), (folder / "want.json").string()}, output);
  EXPECT_EQ(code, 0) << output << "\n" << card;
}

// Bytes of the address book that are not UTF-8 (a cut character in a name, a stray byte in a
// note and a label) leave a card that is UTF-8 throughout, as it says it is.
TEST_F(ContactTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  Write(
      "UPDATE ABPerson SET first='Jo' || CAST(X'C3' AS TEXT), note='a' || CAST(X'80' AS TEXT) || 'b' "
      "WHERE ROWID=1; INSERT INTO ABMultiValueLabel (ROWID, value) VALUES (4, 'Mob' || CAST(X'FF' AS TEXT));"
      "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) VALUES "
      "(14, 1, 3, 4, 4, '555');");
  ABContact contact(*book_, 1);
  const std::string card = contact.vcard();
  EXPECT_TRUE(IsValidUTF8(card)) << card;
  EXPECT_NE(card.find("N;CHARSET=UTF-8:Smith;Jo\xEF\xBF\xBD;"), std::string::npos) << card;
  // The literal is split before the b because a hexadecimal escape takes every hex digit that
  // follows: \xBD and b in one literal would be read as a single, too large number.
  EXPECT_NE(card.find("NOTE;CHARSET=UTF-8:a\xEF\xBF\xBD"
                      "b\r\n"),
            std::string::npos)
      << card;
  EXPECT_NE(card.find("\xEF\xBF\xBD\":555\r\n"), std::string::npos) << card;
}

// The heading keeps the trailing space of "Ann " but the FN value loses it, while the leading
// space of " Smith" stays in both. CHARSET is left out of the names shown; a type such as CELL is
// kept.
TEST_F(ContactTest, TheHtmlCard) {
  EXPECT_EQ(
      book_->FindAddress(std::int64_t{2})->asHTML(),
      "<h2>Ann </h2><div class=\"box\"><br><b>FN:</b>Ann<br><b>N:</b>;Ann;;;<br><b>TEL;CELL:</b>987-6543"
      "<br><b><br><b><br><b></div>");
  EXPECT_EQ(book_->FindAddress(std::int64_t{4})->asHTML(),
            "<h2> Smith</h2><div class=\"box\"><br><b>FN:</b> "
            "Smith<br><b>N:</b>Smith;;;;<br><b><br><b><br><b></div>");

  // An e-mail value becomes a mailto link even when it is only "work". A URL is linked for http
  // and https in either case of letters, and javascript: stays text. A quote is escaped inside the
  // href, where it would end the attribute, but not in the visible text.
  Write(std::string(kJohnSql) +
        "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) VALUES "
        "(20, 1, 4, 4, 5, 'work'), (21, 1, 22, 5, NULL, 'javascript:alert(1)'), "
        "(22, 1, 4, 6, NULL, 'a\"b@x.example'), (23, 1, 22, 7, NULL, 'HTTP://Old.example');");
  const std::string html = ABContact(*book_, 1).asHTML();
  for (const std::string part :
       {"<h2>John Smith</h2><div class=\"box\"><br><b>FN:</b>John Smith<br><b>N:</b>Smith;John;;Dr;Jr<br>",
        "<br><b>NOTE:</b>Line one\\nat 10:30<br><b>ORG:</b>Acme\\, Inc<br>",
        "<br><b>EMAIL;WORK:</b><a href=\"mailto:john@work.example\">john@work.example</a><br>",
        "<br><b>URL;HOMEPAGE:</b><a href=\"https://example.com/a\">https://example.com/a</a><br>",
        "<br><b>item0.ADR:</b>;;1 Main St;Springfield;;12345;<br>",
        "<br><b>EMAIL;WORK:</b><a href=\"mailto:work\">work</a><br>",
        "<br><b>URL:</b>javascript:alert(1)<br>",
        "<br><b>EMAIL:</b><a href=\"mailto:a&quot;b@x.example\">a\"b@x.example</a><br>",
        "<br><b>URL:</b><a href=\"HTTP://Old.example\">HTTP://Old.example</a><br><b><br><b><br><b></div>"}) {
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
  }
}

// The card's first part: a line starts only while the card is shorter than the bound, a text that
// reaches it is cut there, a link that does not fit whole is shown cut without its link, the
// closing is written whatever was cut, and the lines not shown in full are counted. A card that
// fits is the whole card.
TEST_F(ContactTest, TheFirstPartOfTheHtmlCard) {
  ABContact ann = *book_->FindAddress(std::int64_t{2});
  const std::string whole = ann.asHTML();
  const std::string closing = "<br><b><br><b><br><b></div>";
  const std::string toFn = "<h2>Ann </h2><div class=\"box\"><br><b>FN:</b>Ann";
  // Ann's card has 122 characters, 27 of them the closing, which does not count against the bound:
  // 122 and 95 both give the whole card. At 47 the heading and FN fit and N and TEL are left out,
  // 2; at 46 FN is cut to "An" and counts too, 3; at 5 the heading itself is cut to "A", 4.
  struct Case {
    std::size_t limit;
    std::string html;
    std::int64_t leftOut;
  } cases[] = {
      {whole.size(), whole, 0},
      {whole.size() - closing.size(), whole, 0},
      {toFn.size(), toFn + closing, 2},
      {toFn.size() - 1, toFn.substr(0, toFn.size() - 1) + closing, 3},
      {std::string("<h2>A").size(), "<h2>A</h2><div class=\"box\">" + closing, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const HtmlPart part = ann.CardPart(c.limit);
    EXPECT_EQ(part.html, c.html);
    EXPECT_EQ(part.leftOut, c.leftOut);
  }
  // A link that does not fit whole goes as cut text without its link.
  Write(std::string(kJohnSql));
  ABContact john(*book_, 1);
  const std::string card = john.asHTML();
  const std::string mail = "<br><b>EMAIL;WORK:</b>";
  const std::size_t at = card.find(mail);
  ASSERT_NE(at, std::string::npos) << card;
  // Ten characters past the start of the value fall within the address, after "john@work.", so the
  // link cannot fit whole.
  const HtmlPart part = john.CardPart(at + mail.size() + 10);
  EXPECT_EQ(part.html.find("<a href"), std::string::npos);
  EXPECT_NE(part.html.find(mail + "john@work." + closing), std::string::npos) << part.html;
  EXPECT_GT(part.leftOut, 0);
}

// Removes our own markup from a card; what is left must hold no tag.
std::string WithoutOwnMarkup(std::string html) {
  for (const std::string tag :
       {"<h2>", "</h2>", "<div class=\"box\">", "</div>", "<br>", "<b>", "</b>", "</a>"}) {
    for (std::size_t at = html.find(tag); at != std::string::npos; at = html.find(tag))
      html.erase(at, tag.size());
  }
  // The 9 is the length of the opening up to and including the quote. A target holding a quote or
  // an angle bracket ends the loop with its tag still in place, so the caller's search for
  // brackets fails as it should.
  for (std::size_t at = html.find("<a href=\""); at != std::string::npos; at = html.find("<a href=\"")) {
    const std::size_t end = html.find("\">", at + 9);
    if (end == std::string::npos) break;
    const std::string target = html.substr(at + 9, end - at - 9);
    if (target.find_first_of("\"<>") != std::string::npos) break;
    html.erase(at, end + 2 - at);
  }
  return html;
}

TEST_F(ContactTest, HostileTextAddsNoMarkup) {
  Write(kHostileSql);
  ABContact contact(*book_, 1);
  const std::string html = contact.asHTML();
  const std::string rest = WithoutOwnMarkup(html);
  EXPECT_EQ(rest.find_first_of("<>"), std::string::npos) << html;
  // Two links: the e-mail address and the https address; javascript: stays text.
  int links = 0;
  for (std::size_t at = html.find("<a href"); at != std::string::npos; at = html.find("<a href", at + 1))
    ++links;
  EXPECT_EQ(links, 2) << html;
  EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);

  const std::string elements = contact.makehtml();
  EXPECT_EQ(elements.find("<script"), std::string::npos) << elements;
  contact.makexml();
  ASSERT_NE(contact.myxml, nullptr);
  // The fifteen are FN, N, NOTE, ORG, CATEGORIES and X-AB-GROUPS, and the nine values with UIDs 1
  // to 9, the address among them. An element added by a stored text would raise the count.
  XmlNodeListPtr divs = contact.myxml->XQL("//div[@class]");
  // The card element and one element per line between VERSION and END.
  EXPECT_EQ(divs->Length(), 1 + 15);
}

// The class keeps the type, as in TEL;CELL, and makexml also gives it as the type attribute. FN
// and N carry only a CHARSET on the card, which is not taken for a type, so theirs is empty. The
// four elements are the card itself, FN, N and TEL.
TEST_F(ContactTest, ElementFormAndItsTypes) {
  ABContact ann(*book_, 2);
  EXPECT_EQ(ann.makehtml(),
            "<div class='vCard'><div class='FN'>Ann </div>\r\n<div class='N'>;Ann;;;</div>\r\n"
            "<div class='TEL;CELL'>987-6543</div>\r\n</div>");
  ann.makexml();
  XmlNodeListPtr divs = ann.myxml->XQL("//div[@class]");
  ASSERT_EQ(divs->Length(), 4);
  EXPECT_EQ(divs->Item(0)->GetAttribute("type"), "");
  EXPECT_EQ(divs->Item(1)->GetAttribute("type"), "");
  EXPECT_EQ(divs->Item(3)->GetAttribute("type"), "CELL");

  ABContact john(*book_, 1);
  EXPECT_NE(john.makehtml().find("<div class='NOTE'>Line one\\nat 10:30</div>"), std::string::npos);
}

}  // namespace
}  // namespace qrv
