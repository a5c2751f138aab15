/*
 * Runs Main::Util_InitLocale against small backups written to the sandbox and checks that the
 * phone number in a backup's preferences becomes the display format. Each round builds a backup,
 * loads it as a device, selects it in the window and calls the method. The result is then read
 * from three places that must agree: the window's text field, App::Phonefmt and the format held by
 * QRVAddressBook. A second test checks how the phone-format label picks its alignment from its
 * text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/App.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/WindowFixture.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

constexpr char kPreferences[] = "Library/Preferences/.GlobalPreferences.plist";

// The number goes into the XML unescaped, so it must not contain characters such as & or <.
std::string PreferencesWithNumber(const std::string& number) {
  return XmlPlist("<dict><key>SBFormattedPhoneNumber</key><string>" + number + "</string></dict>");
}

class InitLocaleTest : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // Device() takes its archive from this object, so it has to be in place before a test builds a
    // device.
    TheTestApp().myQrvData(std::make_shared<QRVData>());
    QRVAddressBook::SetPhoneFormat({});
  }
  void TearDown() override {
    // The format is set through static calls and outlives the fixture, so it is cleared here as
    // well as in SetUp.
    QRVAddressBook::SetPhoneFormat({});
    WindowFixture::TearDown();
  }

  // A device whose backup holds the preferences in the home domain, or under the bare path's
  // hash, as the form writes them.
  qrvDevicePtr Device(BackupForm form, const std::string& homeDomain, const std::string& bare) {
    BackupBuilder builder(Sandbox::NewFolder("locale"), form);
    builder.Info("Locale Phone", std::string(40, 'd'), "4.2.1");
    builder.Add("HomeDomain", "Library/Notes/notes.sqlite", "x");
    // An empty string leaves the file out, which is how the "neither" case gets a backup without
    // preferences.
    if (!homeDomain.empty()) builder.Add("HomeDomain", kPreferences, homeDomain);
    const fs::path folder = builder.Write();
    // Written after builder.Write(), which returns the folder. The name is the SHA-1 of the path
    // alone, with no domain in front.
    if (!bare.empty()) WriteFile(folder / HexText(Sha1(kPreferences)), bare);
    auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()),
                                              TheTestApp().myQrvData()->Archive());
    device->makeFileTree(false);
    return device;
  }
};

TEST_F(InitLocaleTest, TheDevicesOwnNumberBecomesTheFormatAtOnce) {
  struct Case {
    std::string what;
    BackupForm form;
    std::string homeDomain;
    std::string bare;
    std::string format;
  };
  // The last two rows differ: a missing file leaves "(000) 000-0000" alone, while a list without
  // the number key gives ten bare zeros.
  const Case cases[] = {
      {"home domain only", BackupForm::Mbdb, PreferencesWithNumber("+1 (555) 123-4567"), "",
       "+1 (555) 123-4567"},
      {"a record holding the list as data", BackupForm::InlineRecord, PreferencesWithNumber("(555) 123-4567"),
       "", "(555) 123-4567"},
      {"without a domain, which comes first", BackupForm::Mbdb, PreferencesWithNumber("06-12 34 56 78"),
       PreferencesWithNumber("555 1234"), "555 1234"},
      // Without the file the field keeps what it shows.
      {"neither", BackupForm::Mbdb, "", "", "(000) 000-0000"},
      {"no number in the list", BackupForm::Mbdb, XmlPlist("<dict/>"), "", "0000000000"},
  };
  App& app = TheTestApp();
  Main& w = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.SetCurrentQRVDevice(Device(c.form, c.homeDomain, c.bare));
    // Every round starts from the same known format, so no case can pass on a value left by the
    // one before.
    w.PhoneFmtField->SetText("(000) 000-0000");
    app.Phonefmt = "(000) 000-0000";
    QRVAddressBook::SetPhoneFormat({"(000) 000-0000", app.IntPhoneFmt(), 10});
    w.Util_InitLocale();
    EXPECT_EQ(w.PhoneFmtField->Text(), c.format);
    EXPECT_EQ(app.Phonefmt, c.format);
    // Numbers show in the new format at once; the digits that decide a match wait for Apply.
    EXPECT_EQ(QRVAddressBook::CurrentPhoneFormat().Phonefmt, c.format);
    EXPECT_EQ(QRVAddressBook::CurrentPhoneFormat().IntPhoneFmt, app.IntPhoneFmt());
    EXPECT_EQ(QRVAddressBook::CurrentPhoneFormat().significantdigits, 10);
  }
  // The last case left "0000000000", ten places without punctuation, so ten digits come out
  // unchanged.
  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("5551234567"), "5551234567");
  w.SetCurrentQRVDevice(Device(BackupForm::Mbdb, PreferencesWithNumber("+1 (555) 123-4567"), ""));
  w.Util_InitLocale();
  // The format has eleven digit places, filled in order: 1, then 555, 123 and 4567.
  EXPECT_EQ(QRVAddressBook::Util_FormatPhone("15551234567"), "+1 (555) 123-4567");
}

// The phone-format label reads from its right edge when its text is written right to left.
TEST_F(InitLocaleTest, ThePhoneFormatLabelAlignsByItsTextsDirection) {
  struct Case {
    const char* text;
    int alignment;
  };
  // The first letter decides and leading digits are passed over: "123 " before Arabic still gives
  // 2, while "Format" before Hebrew gives 0.
  const Case cases[] = {
      {"Phone Format", 0},
      {"\xD7\xA4\xD7\x95\xD7\xA8\xD7\x9E\xD7\x98", 2},         // Hebrew
      {"\xD8\xAA\xD9\x86\xD8\xB3\xD9\x8A\xD9\x82 1234", 2},    // Arabic, then digits
      {"123 \xD8\xAA\xD9\x86\xD8\xB3\xD9\x8A\xD9\x82", 2},     // digits, then Arabic
      {"Format \xD7\xA4\xD7\x95\xD7\xA8\xD7\x9E\xD7\x98", 0},  // Latin first
  };
  Main& w = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The label is shared by all cases, so a 2 from the Arabic rows must not carry over into the
    // Latin one.
    w.PrefsPhoneFormatLabel->SetAlignment(0);
    w.PrefsPhoneFormatLabel->SetText(c.text);
    w.PrefsPhoneFormatLabel_Open();
    EXPECT_EQ(w.PrefsPhoneFormatLabel->Alignment(), c.alignment);
  }
}

}  // namespace
}  // namespace qrv::test
