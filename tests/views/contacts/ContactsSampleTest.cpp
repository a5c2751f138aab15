/*
 * Drives the contacts screen over a sample address book, then checks the exported vCard file with
 * a separate Python program. The same list of people fills the book and builds the expected JSON,
 * so both sides come from one source. The script rebuilds that shape from the cards and exits with
 * 0 only when the two lists are equal, order included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup/index/ABContact.h"
#include "fixtures/ContactsWindowFixture.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/SampleAddressBook.h"
#include "fixtures/SampleContent.h"
#include "fixtures/Sandbox.h"
#include "platform/text/Strings.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// Escapes quotes, backslashes and newlines only; other bytes pass through unchanged, so the text
// must be UTF-8 without other control characters, which json.load rejects.
std::string Json(const std::string& text) {
  std::string json = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string JsonList(const std::vector<std::string>& texts) {
  std::string json = "[";
  // A size of 1 means only the opening bracket is there, so no comma goes before the first item;
  // an empty list gives [].
  for (const std::string& text : texts) json += (json.size() > 1 ? "," : "") + Json(text);
  return json + "]";
}

// Reads every card of the file with vobject and compares each field with the wanted cards.
const char* const kCheckCards = R"(
import json, sys, vobject
want = json.load(open(sys.argv[2], encoding='utf-8'))
got = []
with open(sys.argv[1], encoding='utf-8', newline='') as f:
  for card in vobject.readComponents(f.read()):
    adr = card.contents.get('adr')
    a = adr[0].value if adr else None
    got.append([card.fn.value.strip(' '),
                [c.value for c in card.contents.get('tel', [])],
                [c.value for c in card.contents.get('email', [])],
                card.note.value if 'note' in card.contents else '',
                [a.street, a.city, a.code, a.country] if a else []])
if got != want:
  print(json.dumps(got, ensure_ascii=False))
  print(json.dumps(want, ensure_ascii=False))
sys.exit(0 if got == want else 1)
)";

class ContactsSampleTest : public ContactsWindowFixture {};

// As a new user would: the sample phone's contacts, one card and Back, then every card exported
// and read back by another program with every field as the book holds it.
TEST_F(ContactsSampleTest, TheSampleContactsListOpenAndExportWhole) {
  const fs::path book = Sandbox::NewFolder("sample") / "AddressBook.sqlitedb";
  const std::vector<SamplePerson>& people = SamplePeople();
  WriteSampleAddressBook(book, people);
  const qrvDevicePtr device = ContactsDevice(ReadFile(book));
  Main& w = AtHome(device);
  PickKey("contacts");
  ASSERT_EQ(Keys().size(), people.size());
  // Set before the pick, because opening a card asks whether to include source info.
  alertAnswers_ = {"No"};
  PickKey("1");
  EXPECT_EQ(w.NavTitle->Label(), people[0].first + " " + people[0].last);
  w.UI_BtnBack();
  EXPECT_EQ(Keys().size(), people.size());

  const fs::path out = Sandbox::NewFolder("out");
  // The save path and the alert answer must both be in place before the export starts.
  saveAnswer_ = (out / "Contacts.vcf").string();
  alertAnswers_ = {"No"};
  w.UI_BtnAction();
  std::string want = "[";
  for (const SamplePerson& p : people) {
    // Trimmed because a name with a missing part can keep a blank at its edge; the script strips
    // the card's name likewise.
    const std::string display = Trim(ABContact::DisplayName(p.first, "", p.last, p.organization));
    // One filled part is enough for all four to be expected, blanks included; with none, the list
    // is empty, as the script gives for a card without an address.
    const bool address = !p.street.empty() || !p.city.empty() || !p.zip.empty() || !p.country.empty();
    want += (want.size() > 1 ? "," : "") + std::string("[") + Json(display) + "," +
            JsonList(p.mobile.empty() ? std::vector<std::string>{} : std::vector<std::string>{p.mobile}) +
            "," + JsonList(p.email.empty() ? std::vector<std::string>{} : std::vector<std::string>{p.email}) +
            "," + Json(p.note) + "," +
            JsonList(address ? std::vector<std::string>{p.street, p.city, p.zip, p.country}
                             : std::vector<std::string>{}) +
            "]";
  }
  WriteFile(out / "want.json", want + "]");
  std::string output;
  EXPECT_EQ(RunPython(kCheckCards, {(out / "Contacts.vcf").string(), (out / "want.json").string()}, output),
            0)
      << output;
}

}  // namespace
}  // namespace qrv::test
