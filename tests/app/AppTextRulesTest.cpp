/*
 * Tables of inputs and expected strings pin down the app's text rules: version line, phone mask,
 * served version, request address, version key and interface font. The phone and font tests also
 * change state that lives outside their App object, the address book's format and the source of
 * installed fonts. Each of these two therefore resets that state on its last lines, or a later
 * test in the same process would inherit it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/App.h"
#include "app/AppVersion.h"
#include "app/PreferredFont.h"
#include "app/VersionCheck.h"
#include "backup/index/QRVAddressBook.h"

namespace qrv {
namespace {

TEST(AppVersionTest, TextByStageMaintenanceAndSafeMode) {
  struct Case {
    int maintenance, stage;
    bool safe;
    std::string expected;
  };
  // A maintenance number of 0 is left out (v3.1), stage 3 shows the bare build number while stages
  // 0 and 2 put PR before it, and safe mode appends a symbol.
  const Case cases[] = {
      {2, 3, false, "\xC2\xA9 2026 x v3.1.2 (45)"},
      {2, 2, false, "\xC2\xA9 2026 x v3.1.2 (PR45)"},
      {0, 3, false, "\xC2\xA9 2026 x v3.1 (45)"},
      {0, 0, true, "\xC2\xA9 2026 x v3.1 (PR45) \xE2\x99\xA6"},
  };
  for (const Case& c : cases) {
    AppVersion v{3, 1, c.maintenance, 45, c.stage, "Quorvane 3.1 \xC2\xA9 2026 x"};
    EXPECT_EQ(v.Text(c.safe), c.expected);
  }
  AppVersion noSign{1, 2, 3, 4, 3, "no sign here"};
  EXPECT_EQ(noSign.Text(false), " v1.2.3 (4)");
  EXPECT_EQ(noSign.Short(), "1.2.3");
}

TEST(AppPhoneFormatTest, MaskAndSignificantDigits) {
  struct Case {
    std::string sample, mask;
    int digits;
  };
  // Digits and # both become places, so "+44 #### 123456" has 2 + 4 + 6 = 12. Five places still
  // count as 7 significant digits.
  const Case cases[] = {
      {"(000) 000-0000", "\\(###\\)\\ ###\\-####", 10},
      {"0000000000", "##########", 10},
      {"12345", "#####", 7},
      {"+44 #### 123456", "\\+##\\ ####\\ ######", 12},
  };
  App app;
  for (const Case& c : cases) {
    EXPECT_EQ(app.Util_MakeFormatString(c.sample), c.mask) << c.sample;
    // The format has to be set before the update, which derives the digit count from it.
    app.Phonefmt = c.sample;
    app.updateSignificantDigits();
    EXPECT_EQ(app.significantdigits, c.digits) << c.sample;
    // The address book's lookup follows the same format.
    EXPECT_EQ(QRVAddressBook::CurrentPhoneFormat().IntPhoneFmt, c.mask) << c.sample;
    EXPECT_EQ(QRVAddressBook::CurrentPhoneFormat().significantdigits, c.digits) << c.sample;
  }
  QRVAddressBook::SetPhoneFormat({});
  app.Phonefmt.clear();
  // With an empty format, asking for the mask yields ten places and also fills Phonefmt, so this
  // check must precede the next.
  EXPECT_EQ(app.IntPhoneFmt(), "##########");
  EXPECT_EQ(app.Phonefmt, "0000000000");
}

TEST(ServedVersionTest, OnlyAPlainVersionWithStatus200Counts) {
  struct Case {
    std::string body;
    int status;
    std::string served;
  };
  // Surrounding whitespace is dropped; one to three numeric parts pass, a fourth does not.
  const Case cases[] = {
      {"2.1.4", 200, "2.1.4"},       {"2.1.4\n", 200, "2.1.4"}, {"  3\r\n", 200, "3"}, {"2.1.4.5", 200, ""},
      {"<html>2.1</html>", 200, ""}, {"2.1.4", 404, ""},        {"", 200, ""},         {"2.x", 200, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionCheck::ServedVersion(c.body, c.status), c.served) << c.body << " " << c.status;
  }
}

// Only a host (with its port) makes an address; nothing else configured can point the request
// elsewhere or at another path.
TEST(VersionCheckAddressTest, TheHostIsAskedForTheVersionFileAtItsRoot) {
  const std::pair<std::string, std::string> cases[] = {
      {"www.example.org", "http://www.example.org//version.txt"},
      {"192.0.2.7:8080", "http://192.0.2.7:8080//version.txt"},
      {"[2001:db8::1]", "http://[2001:db8::1]//version.txt"},
      {"[2001:db8::1]:81", "http://[2001:db8::1]:81//version.txt"},
      {"", ""},
      {"http://www.example.org", ""},
      {"www.example.org/latest", ""},
      {"user@www.example.org", ""},
      {"www.example.org:", ""},
      {"www.example.org:123456", ""},
      {"www.example.org:8o", ""},
      {"www.example.org\n", ""},
      {"www.example.org?x", ""},
      {"www example org", ""},
      {"[2001:db8::1", ""},
  };
  for (const auto& [host, url] : cases) EXPECT_EQ(VersionCheck::RequestURL(host), url) << host;
}

TEST(StandardizeTest, AVersionBecomesItsSixCharacterKey) {
  // Each of the first three parts is padded or cut to its last two characters: 1.123.4 gives 01,
  // 23, 04. Missing parts become 00, and letters pass through.
  const std::pair<std::string, std::string> cases[] = {
      {"2.1.3", "020103"}, {"2.2", "020200"}, {"10.15.7", "101507"}, {"1.123.4", "012304"},
      {"", "000000"},      {"5", "050000"},   {"2.1.3.9", "020103"}, {"x.y", "0x0y00"},
  };
  for (const auto& [version, key] : cases) EXPECT_EQ(VersionCheck::standardize(version), key) << version;
}

TEST(PreferredFontTest, FirstInstalledCandidateThatMeasuresAsText) {
  auto normal = [](const std::string&) { return 15.0; };
  EXPECT_EQ(PreferredFont::Choose(normal, {"Helvetica", "DejaVu Sans"}), "Helvetica");
  EXPECT_EQ(PreferredFont::Choose(normal, {"Arial", "Helvetica"}), "Arial");
  EXPECT_EQ(PreferredFont::Choose(normal, {"DejaVu Sans"}), "System");
  // Arial is installed but measures 40 instead of 15, so the choice moves on to Swiss.
  auto tallArial = [](const std::string& font) { return font == "Arial" ? 40.0 : 15.0; };
  EXPECT_EQ(PreferredFont::Choose(tallArial, {"Arial", "Swiss"}), "Swiss");
}

TEST(PreferredFontTest, KeptForTheRun) {
  PreferredFont::SetInstalledFonts([] { return std::vector<std::string>{"Helvetica"}; });
  App app;
  EXPECT_EQ(app.UI_preferredFont(), "Helvetica");
  // The new source offers only Arial, yet the first answer must stand.
  PreferredFont::SetInstalledFonts([] { return std::vector<std::string>{"Arial"}; });
  EXPECT_EQ(app.UI_preferredFont(), "Helvetica");
  PreferredFont::SetInstalledFonts({});
}

}  // namespace
}  // namespace qrv
