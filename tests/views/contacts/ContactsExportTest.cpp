#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ContactsWindowFixture.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "log/Logging.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// Persons in the book's order: ROWIDs 1 to 4.
const std::vector<AddressBookPerson> kPeople = {
    {"John", "", "Smith", "", {"555-123-4567"}},
    {"Ann", "", "", "", {"987-6543"}},
    {"\nBob", "", "", "", {}},
    {"O'Neil, <b>", "", "\xE6\x90\xBA\xE5\xB8\xAF", "", {"+81 90, 1234"}},
};
const char* const kEmailSql =
    "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) VALUES "
    "(50, 2, 4, 9, NULL, 'ann@example.com');";

// Every card of the files, read with python3's vobject: display name and values, as JSON.
const char* const kReadCards = R"(
import json, sys, vobject
out = []
for path in sys.argv[1:]:
  with open(path, encoding='utf-8', newline='') as f:
    for card in vobject.readComponents(f.read()):
      out.append([card.fn.value.strip(' ')] + [c.value for c in card.getChildren() if c.name in ('TEL', 'EMAIL')])
print(json.dumps(out, ensure_ascii=True))
)";

const std::string kAllCards =
    "[[\"John Smith\", \"555-123-4567\"], [\"Ann\", \"987-6543\", \"ann@example.com\"], [\"\\nBob\"], "
    "[\"O'Neil, <b> \\u643a\\u5e2f\", \"+81 90, 1234\"]]";

std::string ReadCards(const std::vector<fs::path>& files) {
  std::vector<std::string> arguments;
  for (const fs::path& file : files) arguments.push_back(file.string());
  std::string output;
  const int code = RunPython(kReadCards, arguments, output);
  EXPECT_EQ(code, 0) << output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

class ContactsExportTest : public ContactsWindowFixture {
protected:
  void SetUp() override {
    ContactsWindowFixture::SetUp();
    device_ = ContactsDevice(BookBytes(kPeople, kEmailSql));
    AtHome(device_);
    PickKey("contacts");
    ASSERT_EQ(Keys().size(), 4u);
    out_ = Sandbox::NewFolder("exports");
  }

  qrvDevicePtr device_;
  fs::path out_;
};

TEST_F(ContactsExportTest, OneCardIsSavedUnderItsNameAndReadsBack) {
  Main& w = MainWindow();
  struct Case {
    std::string key;
    std::string proposed;
    std::string cards;
  };
  const Case cases[] = {
      {"1", "John Smith.vcf", "[[\"John Smith\", \"555-123-4567\"]]"},
      // A name whose first line is empty cannot name a file.
      {"3", "Untitled.vcf", "[[\"\\nBob\"]]"},
      {"4", "O'Neil_ _b_ \xE6\x90\xBA\xE5\xB8\xAF.vcf",
       "[[\"O'Neil, <b> \\u643a\\u5e2f\", \"+81 90, 1234\"]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    saves_.clear();
    saveAnswer_ = (out_ / ("card-" + c.key + ".vcf")).string();
    w.Export_ContactsSingle(c.key);
    ASSERT_EQ(saves_.size(), 1u);
    EXPECT_EQ(saves_[0].suggestedName, c.proposed);
    EXPECT_EQ(saves_[0].extensions, std::vector<std::string>{"vcf"});
    EXPECT_EQ(ReadCards({saveAnswer_}), c.cards);
    // A vCard's lines end in CR LF, as the file of all contacts does.
    const std::string card = ReadFile(saveAnswer_);
    for (std::size_t at = card.find('\n'); at != std::string::npos; at = card.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && card[at - 1] == '\r') << "a bare LF at byte " << at;
    }
  }

  // The action button on a card exports that card.
  alertAnswers_ = {"No"};
  PickKey("2");
  alerts_.clear();
  saves_.clear();
  saveAnswer_ = (out_ / "action.vcf").string();
  w.UI_BtnAction();
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].suggestedName, "Ann .vcf");
  EXPECT_EQ(ReadCards({saveAnswer_}), "[[\"Ann\", \"987-6543\", \"ann@example.com\"]]");
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(ContactsExportTest, EveryPersonGoesIntoOneFileInTheBooksOrderAndASecondExportIsTheSame) {
  Main& w = MainWindow();
  const fs::path file = out_ / "Contacts.vcf";
  WriteFile(file, "an older file, longer than nothing");
  saveAnswer_ = file.string();
  alertAnswers_ = {"No", "No"};
  w.UI_BtnAction();
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].prompt.find("Split into multiple files?") != std::string::npos, true)
      << alerts_[0].prompt;
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].suggestedName, "Contacts.vcf");
  // The dialog replaces the proposed name's extension with its filter's: a filter of text files
  // would save the cards as Contacts.txt, which no address book takes for vCards.
  EXPECT_EQ(saves_[0].extensions, std::vector<std::string>{"vcf"});
  EXPECT_EQ(ReadCards({file}), kAllCards);
  const std::string first = ReadFile(file);
  // Each card ends with one CR LF; none has a blank line after it.
  EXPECT_EQ(first.find("END:VCARD\r\nBEGIN:VCARD\r\n"), first.find("END:VCARD\r\n"));
  EXPECT_EQ(first.substr(first.size() - 11), "END:VCARD\r\n");

  w.UI_BtnAction();
  EXPECT_EQ(ReadFile(file), first);
  EXPECT_EQ(EntryNames(out_), std::vector<std::string>{"Contacts.vcf"});
}

// What a Release build keeps: the card the user opened is a step of theirs, each card an export
// of the whole book reads is not, or a book of thousands would push the user's steps out of the
// log page's last hundred lines.
TEST_F(ContactsExportTest, AReleaseBuildLogsTheCardOpenedButNotEachCardExported) {
  const RecordingFrom release(Logging::kLevelAlways);
  const auto starts = [] {
    return std::count(Logging::LogHistory().begin(), Logging::LogHistory().end(),
                      "ABPerson.initFromPhoneUID");
  };
  Logging::ClearHistoryForTesting();
  alertAnswers_ = {"No"};
  PickKey("2");
  EXPECT_EQ(starts(), 1);

  Logging::ClearHistoryForTesting();
  MainWindow().UI_BtnBack();
  saveAnswer_ = (out_ / "Contacts.vcf").string();
  alertAnswers_ = {"No"};
  MainWindow().UI_BtnAction();
  ASSERT_EQ(ReadCards({saveAnswer_}), kAllCards);
  EXPECT_EQ(starts(), 0);
}

TEST_F(ContactsExportTest, SplitIntoFilesGivesAFolderOfOneCardPerPersonReplacingWhatStoodThere) {
  Main& w = MainWindow();
  const fs::path folder = out_ / "Contacts";
  WriteFile(folder / "stale.vcf", "from an older export");
  saveAnswer_ = folder.string();
  alertAnswers_ = {"Yes"};
  w.UI_BtnAction();
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].suggestedName, "Contacts");
  // A new folder: no extension to filter by or to give it.
  EXPECT_TRUE(saves_[0].extensions.empty());
  EXPECT_EQ(EntryNames(folder), (std::vector<std::string>{"1.vcf", "2.vcf", "3.vcf", "4.vcf"}));
  EXPECT_EQ(ReadCards({folder / "1.vcf", folder / "2.vcf", folder / "3.vcf", folder / "4.vcf"}), kAllCards);
  // Nothing is left beside it.
  EXPECT_EQ(EntryNames(out_), std::vector<std::string>{"Contacts"});

  const std::string card = ReadFile(folder / "2.vcf");
  alertAnswers_ = {"Yes"};
  w.UI_BtnAction();
  EXPECT_EQ(EntryNames(folder), (std::vector<std::string>{"1.vcf", "2.vcf", "3.vcf", "4.vcf"}));
  EXPECT_EQ(ReadFile(folder / "2.vcf"), card);
  EXPECT_EQ(EntryNames(out_), std::vector<std::string>{"Contacts"});
}

TEST_F(ContactsExportTest, CancelWritesNothing) {
  Main& w = MainWindow();
  saveAnswer_.clear();
  alertAnswers_ = {"Yes", "No"};
  w.UI_BtnAction();
  w.UI_BtnAction();
  w.Export_ContactsSingle("1");
  EXPECT_EQ(saves_.size(), 3u);
  EXPECT_TRUE(EntryNames(out_).empty());
  EXPECT_FALSE(w.is_screenshow_visible());
}

TEST_F(ContactsExportTest, ACardThatCannotBeBuiltBeepsAndNothingIsWritten) {
  Main& w = MainWindow();
  // The person's values are gone from the book: its card cannot be read.
  const qrvDevicePtr broken = ContactsDevice(BookBytes(kPeople, "DROP TABLE ABMultiValue;"));
  AtHome(broken);
  PickKey("contacts");
  saveAnswer_ = (out_ / "broken.vcf").string();
  const int before = beeps_;
  w.Export_ContactsSingle("1");
  EXPECT_TRUE(saves_.empty());
  EXPECT_EQ(beeps_, before + 1);
  alertAnswers_ = {"No"};
  w.Export_ContactsAll();
  // The split question's own sound, then the failure's.
  EXPECT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(beeps_, before + 3);
  EXPECT_TRUE(EntryNames(out_).empty());
  EXPECT_FALSE(w.is_screenshow_visible());
}

}  // namespace
}  // namespace qrv::test
