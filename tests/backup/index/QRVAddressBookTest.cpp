#include "backup/index/QRVAddressBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IndexTestSupport.h"
#include "fixtures/AddressBookFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"
#include "platform/runtime/ScopeExit.h"

namespace qrv {
namespace {

// The default phone format, restored after each test that changes it.
struct DefaultPhoneFormat {
  DefaultPhoneFormat() { QRVAddressBook::SetPhoneFormat({}); }
  ~DefaultPhoneFormat() { QRVAddressBook::SetPhoneFormat({}); }
};

std::filesystem::path Book(const std::vector<test::AddressBookPerson>& people,
                           const std::string& moreSql = "") {
  const auto file = test::Sandbox::NewFolder("ab") / "AddressBook.sqlitedb";
  test::WriteAddressBookDb(file, people, moreSql);
  return file;
}

void Open(QRVAddressBook& book, const std::filesystem::path& file) {
  book.DatabaseFile(file.string());
  book.ReadOnly(true);
}

TEST(AddressBookLookup, NumbersFindTheirPersonAndEMailAddressesNobody) {
  DefaultPhoneFormat format;
  // UIDs follow the numbers in order: 1 John, 2 Ann, 3 Four, 4 Carl, 5 Dora, 6 nameless, 7 Acme,
  // 8 Quote, 9 Élise, 10 Ivan, 11 Ana, 12 Paolo; then the e-mail rows.
  const auto file =
      Book({{"John", "", "Smith", "", {"555-123-4567"}},
            {"Ann", "", "", "", {"987-6543"}},
            {"", "", "Four", "", {"2222"}},
            {"Carl", "", "", "", {"555-000-1111"}},
            {"Dora", "", "", "", {"666-000-1111"}},
            {"", "", "", "", {"777-888-9999"}},
            {"", "", "", "Acme", {"(212) 555-0199"}},
            {"Quote", "", "", "", {"12'4"}},
            // Numbers whose last four characters are not their last four digits: the device's
            // index keeps "7 89", "1-23" and "07)" for them.
            {"Élise", "", "", "", {"+33 1 23 45 67 89"}},
            {"Ivan", "", "", "", {"+7 916 555-01-23"}},
            {"Ana", "", "", "", {"+34612345607"}},
            {"Paolo", "", "", "", {"+39 (06) 555 3307)"}}},
           "INSERT INTO ABMultiValue (UID, record_id, property, value) VALUES "
           "(20, 1, 4, 'John.Smith@Example.com'), (21, 6, 4, 'nobody@example.com'),"
           "(22, 2, 4, 'john.smith@example.com');"
           // an index row whose value row is gone, and one of a missing person
           "INSERT INTO ABPhoneLastFour (multivalue_id, value) VALUES (99, '4567');"
           "INSERT INTO ABMultiValue (UID, record_id, property, value) VALUES (30, 77, 3, '333-3333');"
           "INSERT INTO ABPhoneLastFour (multivalue_id, value) VALUES (30, '3333');");
  QRVAddressBook book;
  Open(book, file);
  struct Case {
    std::string address;
    std::string display;
    std::int64_t rowid;
  };
  const std::vector<Case> cases = {
      {"+1 (555) 123-4567", "John Smith", 1},
      {"555.123.4567", "John Smith", 1},
      {"+1 444 987 6543", "Ann ", 2},     // a stored number shorter than 10 digits: on its own length
      {"+1 999 555 2222", " Four", 3},    // four stored digits match every number ending in them
      {"666 000 1111", "Dora ", 5},       // same last four: the trailing digits decide
      {"1111", "Carl ", 4},               // both match on four: the first candidate wins
      {"777-888-9999", "7778889999", 0},  // a person without a name shows the formatted number
      {"212 555 0199", "Acme", 7},        // no names: the organization
      {"+1 (555) 123-4568", "+1 (555) 123-4568", 0},  // no match: the number as shown ("+" kept)
      {"5551234567 ", "John Smith", 1},               // a trailing blank is no digit
      {"+33123456789", "Élise ", 9},                  // the call's number, the card's punctuation
      {"0033 1 23 45 67 89", "Élise ", 9},
      {"+79165550123", "Ivan ", 10},
      {"8 (916) 555-01-23", "Ivan ", 10},
      {"+34 612 34 56 07", "Ana ", 11},  // punctuation on the asking side only
      {"0039-06-5553307", "Paolo ", 12},
      {"333-3333", "3333333", 0},  // a candidate whose person row is missing
      {"", "", 0},
      {"   ", "   ", 0},
      {"12'4", "Quote ", 8},  // a quote is data, not SQL
      // An e-mail address finds nobody, even one the book holds, and shows as it stands: not
      // through the phone format, and not by the digits in it (those of John's number here).
      {"JOHN.SMITH@example.COM", "JOHN.SMITH@example.COM", 0},
      {"john.smith@example.com", "john.smith@example.com", 0},
      {"nobody@example.com", "nobody@example.com", 0},
      {"stranger2@example.com", "stranger2@example.com", 0},
      {"5551234567@example.com", "5551234567@example.com", 0},
  };
  for (const Case& c : cases) {
    ABContactPtr contact = book.FindAddress(c.address);
    ASSERT_NE(contact, nullptr) << c.address;
    EXPECT_EQ(contact->display, c.display) << c.address;
    EXPECT_EQ(contact->rowid, c.rowid) << c.address;
  }
}

TEST(AddressBookLookup, AGeneratedBookIsAnsweredAsQueryByQueryAndInThreeQueries) {
  DefaultPhoneFormat format;
  const auto file = test::Sandbox::NewFolder("gen") / "AddressBook.sqlitedb";
  const std::vector<std::string> addresses = test::WriteGeneratedAddressBookDb(file, 2000, 10000, 7);
  QRVAddressBook book;
  Open(book, file);

  const std::uint64_t before = book.QueryCount();
  book.Names();
  EXPECT_EQ(book.QueryCount() - before, 3u);
  int found = 0;
  for (const std::string& address : addresses) {
    const test::ReferenceAnswer expected = test::ReferenceFindAddress(file, address, 10);
    ABContactPtr contact = book.FindAddress(address);
    if (expected.found) {
      ++found;
      EXPECT_EQ(contact->display, expected.display) << address;
      EXPECT_EQ(contact->rowid, expected.rowid) << address;
    } else {
      const std::string shown =
          address.find('@') != std::string::npos ? address : QRVAddressBook::Util_FormatPhone(address);
      EXPECT_EQ(contact->display, shown) << address;
      EXPECT_EQ(contact->rowid, 0) << address;
    }
  }
  EXPECT_EQ(book.QueryCount() - before, 3u);
  // The addresses are about half known, so both ways are well exercised.
  EXPECT_GT(found, 3000);
  EXPECT_LT(found, 7000);
}

TEST(AddressBookLookup, ANewDigitCountReadsTheBookAgain) {
  DefaultPhoneFormat format;
  const auto file = Book({{"Eve", "", "", "", {"+1 (555) 123-4567"}}});
  QRVAddressBook book;
  Open(book, file);
  EXPECT_EQ(book.FindAddress("999 123 4567")->display, "9991234567");
  const std::uint64_t before = book.QueryCount();
  QRVAddressBook::SetPhoneFormat({"000-0000", "###\\-####", 7});
  EXPECT_EQ(book.FindAddress("999 123 4567")->display, "Eve ");
  EXPECT_EQ(book.QueryCount() - before, 3u);
  EXPECT_EQ(book.Names().significantdigits, 7);
}

TEST(AddressBookLookup, AnUnreadableBookGivesAnEmptyLookupLoggedOnce) {
  DefaultPhoneFormat format;
  struct Case {
    const char* name;
    std::string sql;  // on a book of one person whose number ends in 4567
  };
  const std::vector<Case> cases = {
      {"no index table", "DROP TABLE ABPhoneLastFour;"},
      {"no person table", "DROP TABLE ABPerson;"},
      {"columns missing", "DROP TABLE ABMultiValue; CREATE TABLE ABMultiValue (UID INTEGER);"},
      {"an endless view",
       "DROP TABLE ABPhoneLastFour; CREATE VIEW ABPhoneLastFour AS WITH RECURSIVE n(i) AS "
       "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i AS multivalue_id, '4567' AS value FROM n;"},
  };
  for (const Case& c : cases) {
    const auto file = Book({{"Eve", "", "", "", {"555-123-4567"}}}, c.sql);
    QRVAddressBook book;
    Open(book, file);
    test::LogCapture log;
    EXPECT_EQ(book.FindAddress("555 123 4567")->display, "5551234567") << c.name;
    EXPECT_EQ(book.FindAddress("+1 555 123 4567")->display, "+1 555 123 4567") << c.name;
    EXPECT_TRUE(book.Names().numbers.empty()) << c.name;
    int lines = 0;
    for (const std::string& line : log.Console())
      lines += line.find("QRVAddressBook.Names") != std::string::npos;
    EXPECT_EQ(lines, 1) << c.name;
  }

  // Bytes that are no database, and the book a device without one gets (no file at all).
  const auto junk = test::Sandbox::NewFolder("junk") / "AddressBook.sqlitedb";
  test::WriteFile(junk, std::string(4096, 'x'));
  QRVAddressBook junkBook;
  Open(junkBook, junk);
  QRVAddressBook dummy;
  dummy.DatabaseName("Dummy");
  for (QRVAddressBook* book : {&junkBook, &dummy}) {
    test::LogCapture log;
    EXPECT_EQ(book->FindAddress("+1 555 123 4567")->display, "+1 555 123 4567");
    EXPECT_EQ(book->FindAddress("+1 555 123 4567")->rowid, 0);
    EXPECT_EQ(book->FindAddress("eve@example.com")->display, "eve@example.com");
    int lines = 0;
    for (const std::string& line : log.Console())
      lines += line.find("QRVAddressBook.Names") != std::string::npos;
    EXPECT_EQ(lines, 1);
  }
}

// A read the user stops (Esc on the work under way) is no answer about the book: the names are read
// again when next asked. A read that runs into the query time limit is kept empty, or every row
// painted would wait for the limit again.
TEST(AddressBookLookup, AStoppedReadIsReadAgainAndATimedOutOneIsKept) {
  DefaultPhoneFormat format;
  // The person table is held aside behind a view that never ends, until the test puts it back.
  const std::string endless =
      "ALTER TABLE ABPerson RENAME TO PersonAside;" +
      test::EndlessViewSql("ABPerson", {"ROWID", "first", "middle", "last", "organization"});
  struct Case {
    const char* name;
    bool stopped;  // else the time limit ends the read
    std::string second;
  };
  for (const Case& c : {Case{"stopped", true, "Eve "}, Case{"timed out", false, "5551234567"}}) {
    const auto file = Book({{"Eve", "", "", "", {"555-123-4567"}}}, endless);
    QRVAddressBook book;
    Open(book, file);
    {
      const test::ScopedQueryLimit limit(c.stopped ? 60 : 0.2);
      Database::SetStopCheck([&c] { return c.stopped; });
      const ScopeExit noStop([] { Database::SetStopCheck(nullptr); });
      EXPECT_EQ(book.FindAddress("555 123 4567")->display, "5551234567") << c.name;
    }
    // The person table is put back; a read-only connection takes a file as unchanging, so the book
    // lets go of it first.
    book.Close();
    Database writer(file.string());
    ASSERT_TRUE(writer.Connect());
    writer.SQLExecute("DROP VIEW ABPerson; ALTER TABLE PersonAside RENAME TO ABPerson;");
    ASSERT_FALSE(writer.Error()) << writer.ErrorMessage();
    writer.Close();
    EXPECT_EQ(book.FindAddress("555 123 4567")->display, c.second) << c.name;
  }
}

TEST(AddressBookFormat, NumbersFollowThePreferenceDigitForDigit) {
  DefaultPhoneFormat format;
  struct Case {
    QRVAddressBook::PhoneFormat format;
    std::string number;
    std::string shown;
  };
  const QRVAddressBook::PhoneFormat plain;
  const QRVAddressBook::PhoneFormat us{"(000) 000-0000", "\\(###\\)\\ ###\\-####", 10};
  const std::vector<Case> cases = {
      {plain, "555-123-4567", "5551234567"},
      // A number written with "+": formatted when its digits fit the places, "+" kept (once);
      // beyond them, as written, since the places cannot tell where its country code ends.
      {plain, "+49 30 123456", "+4930123456"},
      {plain, "+1 555 123 4567", "+1 555 123 4567"},
      {plain, "+33 1 23 45 67 89", "+33 1 23 45 67 89"},
      {plain, " +7 916 555-01-23 ", "+7 916 555-01-23"},
      {us, "+1 555 123 4567", "+1 555 123 4567"},
      {us, "+555 123 4567", "+(555) 123-4567"},
      {{"+0 (000) 000-0000", "\\+#\\ \\(###\\)\\ ###\\-####", 11}, "+15551234567", "+1 (555) 123-4567"},
      {{"+00 0 00 00 00 00", "\\+##\\ #\\ ##\\ ##\\ ##\\ ##", 11}, "+33123456789", "+33 1 23 45 67 89"},
      {{"+00 0 00 00 00 00", "\\+##\\ #\\ ##\\ ##\\ ##\\ ##", 11}, "+442079460958", "+442079460958"},
      {us, "5551234567", "(555) 123-4567"},
      {us, "15551234567", "1 (555) 123-4567"},
      {us, "0612345678", "(61) 234-5678"},  // leading zeros do not show
      {us, "abc", "abc"},
      {us, "000", "000"},
      {us, "", ""},
      {{"%n", "\\%n", 7}, "+1 (555) 123-4567", "+1 (555) 123-4567"},
      {{"   ", "\\ \\ \\ ", 7}, "+1 (555) 123-4567", "+1 (555) 123-4567"},
      // Beyond what a double holds exactly: every digit stays.
      {plain, "1234567890123456", "123456 7890123456"},
      {us, "98765432109876543", "9876543 (210) 987-6543"},
      {us, "1 234 567 890 123 456 789 012", "123456789012 (345) 678-9012"},
      {plain, "1234567890123456789012345", "123456789012345 6789012345"},
      {{"+00 0000", "\\+##\\ ####", 6}, "123456789012345678901", "123456789012345 +67 8901"},
      {{"00·00", "##\\·##", 4}, "12345678901234567890", "1234567890123456 78·90"},  // a literal of two bytes
  };
  for (const Case& c : cases) {
    QRVAddressBook::SetPhoneFormat(c.format);
    EXPECT_EQ(QRVAddressBook::Util_FormatPhone(c.number), c.shown) << c.number << " / " << c.format.Phonefmt;
  }
}

TEST(AddressBookMembers, LabelsListTextAndEscapes) {
  const auto file =
      Book({{"John", "", "Smith", "", {}}, {"", "", "Lee", "", {}}, {"", "", "", "", {}}},
           "INSERT INTO ABMultiValueLabel (ROWID, value) VALUES (2, '_$!<Home>!$_'), (3, 'iPhone'),"
           "(4, 'Mobil');");
  QRVAddressBook book;
  Open(book, file);
  struct Case {
    std::string kind;
    std::string id;
    std::string label;
  };
  for (const Case& c : std::vector<Case>{{"label", "1", "CELL"},
                                         {"label", "2", "HOME"},
                                         {"label", "3", "IPHONE"},
                                         {"label", "4", "MOBIL"},  // only the book's full word becomes CELL
                                         {"label", "2abc", "HOME"},
                                         {"label", "1 OR 1=1", "CELL"},
                                         {"label", "", ""},
                                         {"key", "4", "ZIP"},
                                         {"key", "99", ""},
                                         {"other", "1", ""}}) {
    EXPECT_EQ(book.ABGetLabel_AB(c.kind, c.id), c.label) << c.kind << " " << c.id;
  }
  EXPECT_EQ(book.ListContacts(), std::string("@contacticon\tJohn Smith") + '\0' + "1\r@contacticon\t Lee" +
                                     '\0' + "2\r@contacticon\tNot Found" + '\0' + "3");
  QRVAddressBook dummy;
  EXPECT_EQ(dummy.ListContacts(), "");
  EXPECT_EQ(QRVAddressBook::vcf_escape("a,b\nc;d\\"), "a\\,b\\nc\\;d\\\\");
}

// An owner whose database map registers a picture database, as no device's map does.
class PictureOwner : public test::FakeDevice {
public:
  using FakeDevice::FakeDevice;
  std::shared_ptr<qrv::Database> Database(const std::string& category) override {
    return category == "ContactImages" ? pictures : nullptr;
  }
  std::shared_ptr<qrv::Database> pictures;
};

// The picture loader starts its dictionary afresh and reads one picture of a database that no
// device registers: every owner the program has ends it in the missing-object failure, logged
// and answered false, never raised.
TEST(AddressBookMembers, LoadPicturesEndsInTheMissingDatabaseWithoutRaising) {
  struct Case {
    const char* what;
    bool owner;
    const char* sql;  // the picture database's tables; nullptr for no database
    bool read;
  };
  const Case cases[] = {
      {"no owner", false, nullptr, false},
      {"an owner whose map has no picture database", true, nullptr, false},
      {"a picture database without ABImage", true, "CREATE TABLE other (x)", false},
      {"an empty ABImage", true, "CREATE TABLE ABImage (record_id INTEGER, data BLOB)", false},
      {"a picture", true,
       "CREATE TABLE ABImage (record_id INTEGER, data BLOB); INSERT INTO ABImage VALUES (1, x'89504E47')",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::LogCapture log;
    auto owner = std::make_shared<PictureOwner>(test::Sandbox::NewFolder("pictures-owner"));
    if (c.sql) {
      const auto file = test::Sandbox::NewFolder("pictures") / "AddressBookImages.sqlitedb";
      test::MakeDatabase(file, c.sql);
      owner->pictures = std::make_shared<qrv::Database>(file.string());
    }
    QRVAddressBook book;
    if (c.owner) book.Owner = owner;
    book.images = std::make_shared<Dictionary>();
    book.images->Value(Variant("old"), Variant("picture"));
    EXPECT_EQ(book.LoadPictures(), c.read);
    ASSERT_NE(book.images, nullptr);
    EXPECT_EQ(book.images->Count(), 0);
    EXPECT_EQ(test::LogCapture::HasPrefix("QRVAddressBook.LoadPictures"), !c.read);
  }
}

}  // namespace
}  // namespace qrv
