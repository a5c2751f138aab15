/*
 * Looks up phone numbers in a small address book database written afresh for each test, and checks
 * the text shown for each match or miss. The lookup compares trailing digits, then builds the
 * display from the names, the organization or the formatted number. The phone format is static
 * state shared by the lookups and the formatting test, so the fixture resets it before and after
 * every test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControlsTestSupport.h"
#include "backup/index/QRVAddressBook.h"
#include "fixtures/AddressBookFixtures.h"
#include "fixtures/Sandbox.h"

namespace qrv {
namespace {

class QRVAddressBookTest : public test::ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    QRVAddressBook::SetPhoneFormat({});
    const auto file = test::Sandbox::NewFolder("ab") / "AddressBook.sqlitedb";
    // Each row holds the name parts, the organization and the numbers. The fourth and fifth rows
    // share their last seven digits and differ only in the first three, so they test how a tie on
    // the last four is settled. Their order matters, since the bare "1111" must find the earlier
    // one.
    test::WriteAddressBookDb(file, {
                                       {"John", "", "Smith", "", {"555-123-4567"}},
                                       {"Ann", "", "", "", {"987-6543"}},
                                       {"", "", "Four", "", {"2222"}},
                                       {"Carl", "", "", "", {"555-000-1111"}},
                                       {"Dora", "", "", "", {"666-000-1111"}},
                                       {"", "", "", "", {"777-888-9999"}},
                                       {"", "", "", "Acme", {"(212) 555-0199"}},
                                   });
    book_.DatabaseFile(file.string());
    book_.ReadOnly(true);
  }
  void TearDown() override {
    QRVAddressBook::SetPhoneFormat({});
    ControlsTest::TearDown();
  }

  QRVAddressBook book_;
};

TEST_F(QRVAddressBookTest, NumbersFindThePersonByTheirTrailingDigits) {
  struct Case {
    std::string address;
    std::string display;
  };
  // The first and last names are joined by one blank even when one of them is empty, hence the
  // trailing blank in "Ann " and the leading one in " Four".
  const std::vector<Case> cases = {
      {"+1 (555) 123-4567", "John Smith"},
      {"555.123.4567", "John Smith"},
      {"+1 444 987 6543", "Ann "},     // a stored number shorter than 10 digits: on its own length
      {"+1 999 555 2222", " Four"},    // four stored digits match every number ending in them
      {"666 000 1111", "Dora "},       // same last four: the trailing digits decide
      {"1111", "Carl "},               // both match on four: the first candidate wins
      {"777-888-9999", "7778889999"},  // a person without a name shows the formatted number
      {"212 555 0199", "Acme"},        // no names: the organization
      {"+1 (555) 123-4568", "+1 (555) 123-4568"},  // no match: the number as shown ("+" kept)
      {"5551234567 ", "John Smith"},               // a trailing blank is no digit
      {"someone@example.com", "someone@example.com"},
      {"", ""},
      {"   ", "   "},
      {"12'4", "124"},  // a quote stays inside the query's literal
  };
  for (const Case& c : cases) {
    ABContactPtr contact = book_.FindAddress(c.address);
    // A lookup without a match still returns a contact, one that carries the text to show, so null
    // is a failure for every case, the empty address included.
    ASSERT_NE(contact, nullptr) << c.address;
    EXPECT_EQ(contact->display, c.display) << c.address;
  }
}

TEST_F(QRVAddressBookTest, AnAddressBookWithoutTablesGivesTheFormattedNumber) {
  QRVAddressBook dummy;
  dummy.DatabaseName("Dummy");
  EXPECT_EQ(dummy.FindAddress("+1 555 123 4567")->display, "+1 555 123 4567");
  // Row id 0 marks a contact that was not found in the book.
  EXPECT_EQ(dummy.FindAddress("+1 555 123 4567")->rowid, 0);
}

TEST_F(QRVAddressBookTest, PhoneFormatting) {
  // Only the digits are kept, but text without any digit comes back unchanged instead of empty.
  EXPECT_EQ(QRVAddressBook::unformataddress("(555) 123-4567"), "5551234567");
  EXPECT_EQ(QRVAddressBook::unformataddress("abc"), "abc");
  EXPECT_EQ(QRVAddressBook::unformataddress(""), "");

  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("555-123-4567"), "5551234567");
  // With the empty format a number is reduced to its digits, unless it starts with "+", when it
  // stays as typed.
  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("+1 555 123 4567"), "+1 555 123 4567");

  QRVAddressBook::SetPhoneFormat({"(000) 000-0000", "\\(###\\)\\ ###\\-####", 10});
  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("5551234567"), "(555) 123-4567");
  // The pattern is filled from the right, so the eleventh digit is left over and goes in front of
  // the bracket.
  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("15551234567"), "1 (555) 123-4567");
  // The number is formatted as a value, which loses its leading zero: nine digits remain, and the
  // bracket gets only 61.
  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("0612345678"), "(61) 234-5678");
  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("abc"), "abc");
  // Text without digits and a number whose value is zero are both returned as they came.
  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("000"), "000");

  // A format of "%n" or of blanks alone holds no digit places, so the number stays as typed,
  // punctuation included.
  for (const std::string unformatted : {"%n", "   "}) {
    QRVAddressBook::SetPhoneFormat({unformatted, "\\%n", 7});
    EXPECT_EQ(QRVAddressBook::Util_FormatPhone("+1 (555) 123-4567"), "+1 (555) 123-4567");
  }
}

}  // namespace
}  // namespace qrv
