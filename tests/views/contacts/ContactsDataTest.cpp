#include "views/contacts/ContactsData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backup/index/ABContact.h"
#include "backup/index/QRVAddressBook.h"
#include "fixtures/AddressBookFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/SqliteFixture.h"
#include "platform/text/HtmlBuilder.h"
#include "views/contacts/ContactsView.h"
#include "views/contacts/QRVDataboxListDB.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// The persons the list shows in every form its rows can take, in the book's order: a full name,
// only a last name, only a first name, an organization alone, nothing at all, two of one name,
// a name across lines, a row of NULLs and a hostile name.
const char* const kListSql =
    "INSERT INTO ABPerson (ROWID, first, middle, last, organization) VALUES "
    "(12, 'Line' || char(13) || char(10) || 'Break', NULL, 'Two' || char(10) || 'x', NULL), "
    "(13, NULL, NULL, NULL, NULL), "
    "(14, 'O''Neil', '<b>', ';', 'ignored');";

std::unique_ptr<QRVAddressBook> Book(const fs::path& file) {
  auto book = std::make_unique<QRVAddressBook>();
  book->DatabaseFile(file.string());
  book->ReadOnly(true);
  return book;
}

fs::path ListBook() {
  const fs::path file = test::Sandbox::NewFolder("list") / "AddressBook.sqlitedb";
  test::WriteAddressBookDb(file,
                           {{"John", "", "Smith", "Acme", {}},
                            {"", "", "Smith", "", {}},
                            {"Ann", "", "", "", {}},
                            {"", "", "", "Acme", {}},
                            {"", "", "", "", {}},
                            {"John", "", "Smith", "", {}}},
                           kListSql);
  return file;
}

TEST(ContactsData, RowsFollowTheDisplayRuleInTheBooksOrderAndLeaveTheRecordsAtTheirEnd) {
  auto book = Book(ListBook());
  RecordSetPtr persons = ContactsData::Persons(*book);
  ASSERT_TRUE(persons);
  std::vector<int> progress;
  const std::vector<ContactRow> rows =
      ContactsData::Rows(*persons, [&](int done, int total) { progress.push_back(done * 10 + total); });
  const std::vector<ContactRow> expected = {
      {"John Smith", "1"},
      {" Smith", "2"},
      {"Ann ", "3"},
      {"Acme", "4"},
      {"Not Found", "5"},
      {"John Smith", "6"},
      {"Line\r\nBreak Two\nx", "12"},
      {"Not Found", "13"},
      {"O'Neil <b> ;", "14"},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(persons->IsEOF());
  EXPECT_EQ(progress, (std::vector<int>{9, 19, 29, 39, 49, 59, 69, 79, 89}));
  // Read again from the first record, as a second list build or the export reads them.
  EXPECT_EQ(ContactsData::Rows(*persons), expected);
}

TEST(ContactsData, ABookThatCannotBeListedGivesNoRecordsOrAnEmptySet) {
  const fs::path folder = test::Sandbox::NewFolder("bad");
  test::WriteFile(folder / "junk.sqlitedb", std::string(4096, 'x'));
  test::WriteFile(folder / "empty.sqlitedb", "");
  test::MakeDatabase(folder / "tableless.sqlitedb", "CREATE TABLE other (x);");
  test::WriteAddressBookDb(folder / "rowless.sqlitedb", {});
  test::MakeDatabase(folder / "endless.sqlitedb",
                     test::EndlessViewSql("ABPerson", {"ROWID", "first", "middle", "last", "organization"}));
  const test::ScopedQueryLimit limit(0.5);
  for (const char* name : {"junk", "empty", "tableless", "missing", "endless"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ContactsData::Persons(*Book(folder / (std::string(name) + ".sqlitedb"))));
  }
  RecordSetPtr rowless = ContactsData::Persons(*Book(folder / "rowless.sqlitedb"));
  ASSERT_TRUE(rowless);
  EXPECT_EQ(rowless->RecordCount(), 0);
  EXPECT_TRUE(ContactsData::Rows(*rowless).empty());
}

TEST(ContactsData, AKeyNamesThePersonByItsLeadingInteger) {
  auto book = Book(ListBook());
  struct Case {
    std::string key;
    std::string display;
    std::int64_t rowid;
  };
  const Case cases[] = {
      {"3", "Ann ", 3},
      {"14abc", "O'Neil <b> ;", 14},
      {" 2", " Smith", 2},
      {"99", "Not Found", 0},
      {"x", "Not Found", 0},
      {"", "Not Found", 0},
      {"1 OR 1=1", "John Smith", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const ABContactPtr contact = ContactsData::Contact(*book, c.key);
    EXPECT_EQ(contact->display, c.display);
    EXPECT_EQ(contact->rowid, c.rowid);
  }
}

TEST(ContactsView, ANameIsOneLineInItsRowAndTheListTable) {
  const std::vector<ContactRow> rows = {{"Line\r\nBreak Two\nx", "12"}, {" Smith", "2"}, {"a\r\rb\n", "3"}};
  const auto icon = std::make_shared<Picture>(4, 4);
  const std::vector<ListRow> list = ContactsView::ListRows(rows, icon);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (ListRow{{"Line Break Two x"}, RowMark::Verbs, "12", icon}));
  EXPECT_EQ(list[1], (ListRow{{" Smith"}, RowMark::Verbs, "2", icon}));
  EXPECT_EQ(list[2].lines, std::vector<std::string>{"a  b "});
  const std::vector<QRVDataboxListDB::Row> table = ContactsView::ListTableRows(rows);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].title, "Line Break Two x");
  EXPECT_EQ(table[0].chevron, "i");
  EXPECT_EQ(table[0].param, "12");
}

// The lines of a card as its HTML holds them: the heading, then each line of the box (the three
// empty ones that end it left out).
std::vector<std::string> CardLines(const std::string& html) {
  std::vector<std::string> lines;
  constexpr std::string_view kLine = "<br><b>";
  std::size_t at = html.find(kLine);
  lines.push_back(html.substr(0, at));
  while (at != std::string::npos) {
    const std::size_t next = html.find(kLine, at + kLine.size());
    const std::string line =
        html.substr(at + kLine.size(), next == std::string::npos ? next : next - at - kLine.size());
    if (!line.empty() && !line.starts_with("</div>")) lines.push_back(line);
    at = next;
  }
  return lines;
}

// A card cut at the page's bound counts the lines of the card that it does not show whole (the
// heading among them): those it cut, and those after them that it leaves out. A card of one long
// name (heading, FN and N hold it) leaves three; of one long number, which names the person too,
// four. Each count is the whole card's lines less those the page shows as the whole card does.
TEST(ContactsView, ACutCardCountsTheLinesItDoesNotShowWhole) {
  const std::string name(1 << 20, 'n');
  const std::string number(1 << 20, '5');
  const fs::path file = test::Sandbox::NewFolder("cards") / "AddressBook.sqlitedb";
  test::WriteAddressBookDb(file, {{name, "", "", "", {}},
                                  {"", "", "", "", {number}},
                                  {name, "", "", "", {"555 0100"}},
                                  {"Ann", "", "", "", {number}},
                                  {"Ann", "", "", "", {number, "555 0101"}},
                                  {"Ann", "", "", "", {"555 0100"}}});
  auto book = Book(file);
  const struct {
    const char* what;
    std::int64_t person;
    int notWhole;
  } cases[] = {
      {"a long name only", 1, 3},         {"a long number only", 2, 4}, {"a long name and a number", 3, 4},
      {"a name and a long number", 4, 1}, {"and another number", 5, 2}, {"a card that fits", 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ABContactPtr contact = book->FindAddress(c.person);
    ASSERT_NE(contact, nullptr);
    const std::string page = ContactsView::CardPage(*contact);
    const std::size_t lineAt = page.find("<p class=\"cut\">");
    if (c.notWhole == 0) {
      EXPECT_EQ(lineAt, std::string::npos);
      continue;
    }
    ASSERT_NE(lineAt, std::string::npos);
    const std::string said = page.substr(lineAt);
    EXPECT_EQ(said, "<p class=\"cut\">(" + std::to_string(c.notWhole) +
                        (c.notWhole == 1 ? " line" : " lines") +
                        " of the card not shown in full; Export saves the whole card)</p>");
    // Read against the whole card, line by line.
    const std::vector<std::string> whole = CardLines(contact->CardPart(kNoLimit).html);
    const std::vector<std::string> shown = CardLines(page.substr(0, lineAt));
    std::size_t same = 0;
    while (same < whole.size() && same < shown.size() && whole[same] == shown[same]) ++same;
    EXPECT_EQ(whole.size() - same, static_cast<std::size_t>(c.notWhole));
  }
}

TEST(QRVDataboxListDB, HoldsTheRowsAsGivenInOneTransaction) {
  QRVDataboxListDB list;
  ASSERT_TRUE(
      list.Append({{"O'Neil", "i", "14"}, {"'); DROP TABLE list; --", "i", "2"}, {"Ann ", "i", "3"}}));
  RecordSetPtr rows = list.SQLSelect("SELECT title, chevron, param FROM list ORDER BY rowid");
  ASSERT_TRUE(rows);
  std::vector<std::string> texts;
  for (; !rows->IsEOF(); rows->MoveNext()) {
    texts.push_back(rows->Field("title").StringValue() + "|" + rows->Field("chevron").StringValue() + "|" +
                    rows->Field("param").StringValue());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"O'Neil|i|14", "'); DROP TABLE list; --|i|2", "Ann |i|3"}));
  EXPECT_FALSE(list.TransactionOpen());
}

}  // namespace
}  // namespace qrv
