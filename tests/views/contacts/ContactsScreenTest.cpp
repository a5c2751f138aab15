#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/index/ABContact.h"
#include "backup/index/QRVAddressBook.h"
#include "fixtures/ContactsWindowFixture.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/RecordSet.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/PageCut.h"
#include "ui/window/Main.h"
#include "views/contacts/QRVDataboxListDB.h"

namespace qrv::test {
namespace {

// Persons in the book's order: every form a row can take (see the titles below).
const std::vector<AddressBookPerson> kRowForms = {
    {"John", "", "Smith", "Acme", {"555-123-4567"}},
    {"", "", "Smith", "", {}},
    {"Ann", "", "", "", {"987-6543"}},
    {"", "", "", "Acme", {}},
    {"", "", "", "", {}},
    {"John", "", "Smith", "", {}},
};
const char* const kMoreSql =
    "INSERT INTO ABPerson (ROWID, first, middle, last, organization) VALUES "
    "(12, 'Line' || char(13) || char(10) || 'Break', NULL, 'Two' || char(10) || 'x', NULL), "
    "(13, NULL, NULL, NULL, NULL), (14, 'O''Neil', '<b>', ';', NULL);";

class ContactsScreenTest : public ContactsWindowFixture {
protected:
  std::string HomeStack(const qrvDevicePtr& device) const {
    return "Main>ListDevices>ListCategories(" + device->identifier() + ")";
  }
};

TEST_F(ContactsScreenTest, TheListShowsEveryPersonSortedAndPushesItself) {
  const qrvDevicePtr device = ContactsDevice(BookBytes(kRowForms, kMoreSql));
  Main& w = AtHome(device);
  PickKey("contacts");

  // A leading blank sorts first; equal names keep the book's order.
  EXPECT_EQ(Titles(),
            (std::vector<std::string>{" Smith", "Acme", "Ann ", "John Smith", "John Smith",
                                      "Line Break Two x", "Not Found", "Not Found", "O'Neil <b> ;"}));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"2", "4", "3", "1", "6", "12", "5", "13", "14"}));
  const ListRow first = w.Databox->Row(0);
  EXPECT_EQ(first.mark, RowMark::Verbs);
  EXPECT_EQ(first.picture, Icon("contacticon"));
  EXPECT_EQ(Stack(), HomeStack(device) + ">ListContacts");
  EXPECT_EQ(NavBar::RightCaption(), "Export All");
  EXPECT_TRUE(w.ExportBtn->Visible());
  EXPECT_EQ(w.UI_DataboxState(), "ContactsList");
  EXPECT_EQ(beeps_, 0);

  // The export reads the records again from the first; the list table holds them in that order.
  ASSERT_TRUE(w.currentrecords());
  EXPECT_EQ(w.currentrecords()->RecordCount(), 9);
  EXPECT_TRUE(w.currentrecords()->IsEOF());
  ASSERT_TRUE(w.DATA_DataboxListDB);
  RecordSetPtr table = w.DATA_DataboxListDB->SQLSelect("SELECT group_concat(param, ',') AS keys FROM list");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->Field("keys").StringValue(), "1,2,3,4,5,6,12,13,14");
}

TEST_F(ContactsScreenTest, ABookWithNothingToListBeepsOnceAndLeavesTheHomeScreen) {
  const ScopedQueryLimit limit(0.5);
  const std::filesystem::path endless = Sandbox::NewFolder("endless") / "AddressBook.sqlitedb";
  MakeDatabase(endless, EndlessViewSql("ABPerson", {"ROWID", "first", "middle", "last", "organization"}));
  const std::filesystem::path tableless = Sandbox::NewFolder("tableless") / "AddressBook.sqlitedb";
  MakeDatabase(tableless, "CREATE TABLE other (x);");
  struct Case {
    std::string what;
    std::optional<std::string> book;
  };
  const Case cases[] = {
      {"no address book", std::nullopt}, {"junk bytes", std::string(4096, 'x')},
      {"an empty file", std::string()},  {"no person table", ReadFile(tableless)},
      {"no person", BookBytes({})},      {"an endless view named ABPerson", ReadFile(endless)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qrvDevicePtr device = ContactsDevice(c.book);
    Main& w = AtHome(device);
    const int before = beeps_;
    // The title the home screen shows when it is reached from the device list.
    w.NavTitle->SetLabel(device->name());
    const std::string title = w.NavTitle->Label();
    PickKey("contacts");
    EXPECT_EQ(beeps_, before + 1);
    EXPECT_EQ(Stack(), HomeStack(device));
    EXPECT_EQ(w.NavTitle->Label(), title) << "the home screen keeps its title";
    EXPECT_EQ(Titles(), std::vector<std::string>{"Contacts"});
    EXPECT_FALSE(w.ExportBtn->Visible());
  }
}

TEST_F(ContactsScreenTest, APickShowsTheCardWithTheNameAsTitleAndKeepsItsVCard) {
  const qrvDevicePtr device = ContactsDevice(BookBytes(kRowForms, kMoreSql));
  Main& w = AtHome(device);
  PickKey("contacts");
  // The card is a file of the device: the page asks whether to show where it comes from.
  alertAnswers_ = {"No"};
  PickKey("12");
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].prompt, "Include Source Info?");

  EXPECT_EQ(Stack(), HomeStack(device) + ">ListContacts>UI_DisplayContent[ShowContact](12)");
  EXPECT_EQ(w.NavTitle->Label(), "Line Break Two x");
  EXPECT_EQ(NavBar::RightCaption(), "Export");
  EXPECT_TRUE(w.ExportBtn->Visible());
  EXPECT_EQ(w.UI_DataboxState(), "ViewContact");
  // The card keeps its vCard beside the page; the page on show is the wrapped card, never the vCard.
  const std::string vcard = ABContact(*device->lab(), 12).vcard();
  EXPECT_EQ(w.Shown().vcard, vcard);
  EXPECT_NE(w.Content().find("Content-Security-Policy"), std::string::npos);
  EXPECT_EQ(w.Content().find("BEGIN:VCARD"), std::string::npos);
  EXPECT_NE(vcard.find("FN;CHARSET=UTF-8:Line\\nBreak Two\\nx\r\n"), std::string::npos) << vcard;
  // The question's own sound, and no other.
  EXPECT_EQ(beeps_, 1);
  SaveScreenshot(w, "contact-card");

  // Back uncovers the list as it was: nothing is read again.
  const std::uint64_t queries = device->lab()->QueryCount();
  w.UI_BtnBack();
  EXPECT_EQ(device->lab()->QueryCount(), queries);
  EXPECT_EQ(Stack(), HomeStack(device) + ">ListContacts");
  EXPECT_EQ(Titles().size(), 9u);
  EXPECT_EQ(w.Databox->ListIndex(), 5);
}

// A person of 12,000 numbers: the card's page shows its first lines, a size that does not grow
// with the card, and ends with a line saying how many lines are not shown in full and that Export
// saves the whole card, which Export does.
TEST_F(ContactsScreenTest, ACardOfManyValuesShowsItsFirstPartAndExportSavesItWhole) {
  // The page engine of the program (the plain view lays out a page of thousands of lines for
  // tens of seconds under the sanitizers).
  HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web);
  const ScopeExit plain([] { HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Plain); });
  // In one statement: a row each would be a transaction each.
  const qrvDevicePtr device = ContactsDevice(
      BookBytes({{"Many", "", "Numbers", "", {}}},
                "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                "SELECT i, 1, 3, 0, 1, '555-' || (1000000 + i) FROM n;"));
  Main& w = AtHome(device);
  PickKey("contacts");
  alertAnswers_ = {"No"};
  PickKey("1");
  EXPECT_EQ(Stack(), HomeStack(device) + ">ListContacts>UI_DisplayContent[ShowContact](1)");
  const std::string page = w.Content();
  // The card as it was made, before the template made each "<br>" a "<br/>": within the bound
  // but for its last line's tags, its closing and the line after it.
  const std::size_t cardAt = page.find("<h2>");
  ASSERT_NE(cardAt, std::string::npos);
  const std::string card = ReplaceAll(page.substr(cardAt, page.find("</body>") - cardAt), "<br/>", "<br>");
  ASSERT_LT(card.size(), PageCut::kPageBytes + 200) << "the page is not bounded";
  EXPECT_NE(page.find("<h2>Many Numbers</h2><div class=\"box\"><br/><b>FN:</b>Many Numbers"),
            std::string::npos);
  long shown = 0;
  for (std::size_t at = page.find("<br/><b>TEL"); at != std::string::npos;
       at = page.find("<br/><b>TEL", at + 1)) {
    ++shown;
  }
  EXPECT_GT(shown, 1000);
  // The numbers not shown, and the line of the card's end (END is not one of its lines).
  EXPECT_NE(page.find("<br/><b><br/><b><br/><b></div><p class=\"cut\">(" + std::to_string(12000 - shown) +
                      " lines of the card not shown in full; Export saves the whole card)</p>"),
            std::string::npos);
  saveAnswer_ = (Sandbox::NewFolder("card") / "Many.vcf").string();
  w.UI_BtnAction();
  const std::string saved = ReadFile(saveAnswer_);
  long savedNumbers = 0;
  for (std::size_t at = saved.find("\r\nTEL"); at != std::string::npos; at = saved.find("\r\nTEL", at + 1)) {
    ++savedNumbers;
  }
  EXPECT_EQ(savedNumbers, 12000);
}

TEST_F(ContactsScreenTest, ACardThatCannotBeReadBeepsAndPushesNothing) {
  // The person's row is there, the values it needs are not.
  const qrvDevicePtr device = ContactsDevice(BookBytes(kRowForms, "DROP TABLE ABMultiValue;"));
  Main& w = AtHome(device);
  PickKey("contacts");
  PickKey("1");
  EXPECT_EQ(beeps_, 1);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(Stack(), HomeStack(device) + ">ListContacts");
  EXPECT_EQ(w.Databox->ListCount(), 6);
}

TEST_F(ContactsScreenTest, APreviewAsksWithTheNameAndTheCountOfValuesAndExportsOnExport) {
  const qrvDevicePtr device = ContactsDevice(BookBytes(kRowForms, kMoreSql));
  Main& w = AtHome(device);
  PickKey("contacts");
  w.currentNavNode->SetAttribute("tit", "Contacts");
  struct Case {
    std::string key;
    std::string answer;
    std::string message;
  };
  const Case cases[] = {
      // The organization shows when it is not the name itself.
      {"1", "Cancel", "John Smith\rAcme\r1 contact records"},
      {"4", "Cancel", "Acme\r0 contact records"},
      {"3", "Export", "Ann \r1 contact records"},
  };
  saveAnswer_ = (Sandbox::NewFolder("preview") / "Ann.vcf").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    alerts_.clear();
    alertAnswers_ = {c.answer};
    w.NavTitle->SetLabel("elsewhere");
    w.Display_PreviewContact(c.key);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].buttons, (std::vector<std::string>{"Cancel", "Export"}));
    EXPECT_NE(alerts_[0].prompt.find(c.message), std::string::npos) << alerts_[0].prompt;
    EXPECT_EQ(w.NavTitle->Label(), "Contacts");
  }
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].suggestedName, "Ann .vcf");
  EXPECT_NE(ReadFile(saveAnswer_).find("FN;CHARSET=UTF-8:Ann \r\n"), std::string::npos);
  EXPECT_EQ(Stack(), HomeStack(device) + ">ListContacts");

  // A book that cannot count the values says so.
  const qrvDevicePtr bare = ContactsDevice(BookBytes(kRowForms, "DROP TABLE ABMultiValue;"));
  AtHome(bare);
  PickKey("contacts");
  alerts_.clear();
  alertAnswers_ = {"Cancel"};
  w.Display_PreviewContact("2");
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].prompt.find(" Smith\r-1 contact records"), std::string::npos) << alerts_[0].prompt;
}

}  // namespace
}  // namespace qrv::test
