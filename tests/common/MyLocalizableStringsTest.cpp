#include "common/MyLocalizableStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrv {
namespace {

namespace MLS = MyLocalizableStrings;

// Every named function, paired with its name, straight from the one list of texts.
struct Named {
  std::string name;
  std::string (*text)();
};

std::vector<Named> AllFunctions() {
#define QRV_NAMED_FUNCTION(name, text) Named{#name, &MLS::name},
  return {QRV_MY_LOCALIZABLE_STRINGS(QRV_NAMED_FUNCTION)};
#undef QRV_NAMED_FUNCTION
}

class MyLocalizableStringsTest : public ::testing::Test {
protected:
  void TearDown() override { MLS::SetTranslation(nullptr); }
};

TEST_F(MyLocalizableStringsTest, TableHoldsEachNameOnceWithItsKey) {
  const auto table = MLS::Table();
  EXPECT_EQ(table.size(), 88u);
  std::set<std::string_view> names;
  for (const auto& entry : table) {
    EXPECT_TRUE(names.insert(entry.name).second) << "twice: " << entry.name;
    EXPECT_EQ(entry.key, "MyLocalizableStrings." + std::string(entry.name));
  }
}

TEST_F(MyLocalizableStringsTest, WithoutTranslationEveryFunctionGivesItsEnglishDefault) {
  const auto functions = AllFunctions();
  const auto table = MLS::Table();
  ASSERT_EQ(functions.size(), table.size());
  for (std::size_t i = 0; i < functions.size(); ++i) {
    EXPECT_EQ(functions[i].text(), table[i].englishDefault) << functions[i].name;
  }
}

// A function that looked up a neighbour's key would go unnoticed while both are untranslated.
TEST_F(MyLocalizableStringsTest, EveryFunctionLooksUpItsOwnKey) {
  MLS::SetTranslation(
      [](std::string_view key) { return std::optional<std::string>("T:" + std::string(key)); });
  for (const auto& function : AllFunctions()) {
    EXPECT_EQ(function.text(), "T:MyLocalizableStrings." + function.name);
  }
}

TEST_F(MyLocalizableStringsTest, OddDefaultsAreKeptByteForByte) {
  EXPECT_EQ(MLS::kErrorShowingLog(), "ERROR\\nQRV will attempt to display a log of the previous actions\r  ");
  EXPECT_EQ(MLS::kAsHTMLDialog(),
            "Export\\nSelect 'Text' to save as a plain-text file or 'HTML' to use your web "
            "browser for saving and/or printing.\r");
  EXPECT_EQ(MLS::kMenuExport(), "Export\xE2\x80\xA6");  // one ellipsis character
  EXPECT_EQ(MLS::kAboutQRV(), "About QRV...");          // three full stops
  EXPECT_EQ(MLS::kLexCopy(), "Copier");
  EXPECT_EQ(MLS::kLexEncryted(), "Encrypted");
  EXPECT_EQ(MLS::kBackupEncryted(), "Backup Encrypted.\\nQRV cannot display it.");
  EXPECT_EQ(MLS::kPrefsSaveError(), "An error occured when saving preferences.");
  EXPECT_EQ(MLS::kDefaultPhoneFormat(), "0000000000");
  EXPECT_EQ(MLS::kLexArchiveNoun(), MLS::kLexArchiveVerb());
  // The line-break mark is the two characters backslash and n, for the alert to expand.
  EXPECT_EQ(MLS::kErrorBackupEmpty(), "Error\\nBackup folder is empty");
  EXPECT_EQ(MLS::kRequestNewSync(), "^1 has not been synced in ^2 days.\\nResync to see the latest data.");
}

TEST_F(MyLocalizableStringsTest, TranslationOverridesOnlyWhatItKnows) {
  const std::map<std::string, std::string> french{{"MyLocalizableStrings.kOKButton", "D'accord"},
                                                  {"iPhoneDate.kToday", "Aujourd'hui"}};
  MLS::SetTranslation([&](std::string_view key) -> std::optional<std::string> {
    const auto found = french.find(std::string(key));
    if (found == french.end()) return std::nullopt;
    return found->second;
  });
  EXPECT_EQ(MLS::kOKButton(), "D'accord");
  EXPECT_EQ(MLS::kCancelButton(), "Cancel");
  // Texts named outside the list go through the same hook.
  EXPECT_EQ(MLS::Lookup("iPhoneDate.kToday", "Today"), "Aujourd'hui");
  EXPECT_EQ(MLS::Lookup("iPhoneDate.kYesterday", "Yesterday"), "Yesterday");

  MLS::SetTranslation(nullptr);
  EXPECT_EQ(MLS::kOKButton(), "OK");
}

// Each use asks again, so a caller comparing an answer with the text it offered compares with
// what is in force now.
TEST_F(MyLocalizableStringsTest, NothingIsCached) {
  std::string ok = "Oui";
  int asked = 0;
  MLS::SetTranslation([&](std::string_view key) -> std::optional<std::string> {
    ++asked;
    if (key == "MyLocalizableStrings.kOKButton") return ok;
    return std::nullopt;
  });
  EXPECT_EQ(MLS::kOKButton(), "Oui");
  ok = "Ja";
  EXPECT_EQ(MLS::kOKButton(), "Ja");
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace qrv
