/*
 * Checks the program's switches, which come in two kinds. The preference flags are read from the
 * installed application's preferences at each call, and the value is stored back as a Boolean when
 * it is missing or of another type. The direct-read switch is a value held by the program itself,
 * on at start and changed by assignment. The remaining tests fix the identifier and check that
 * Verify opens no window and logs nothing.
 */
#include "common/buildSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/MainServices.h"
#include "fixtures/ServiceFakes.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Variant.h"
#include "plist/bplist.h"

namespace qrv {
namespace {

using test::RecordingApp;

struct PreferenceFlag {
  const char* name;
  const char* path;
  std::function<bool()> read;
};

// Tests loop over this table, so a flag added here gets the same checks for missing, stored and
// unavailable preferences.
const PreferenceFlag kPreferenceFlags[] = {
    {"File_enableProtectBackups", "/Options/AnCS", [] { return buildSettings::File_enableProtectBackups(); }},
    {"UI_enablePhoneScroll", "/Options/scrl", [] { return buildSettings::UI_enablePhoneScroll(); }},
};

TEST(buildSettingsTest, AMissingPreferenceReadsFalseAndIsCreatedAsFalse) {
  for (const PreferenceFlag& flag : kPreferenceFlags) {
    SCOPED_TRACE(flag.name);
    RecordingApp app;
    ScopedAppServices installed(app);
    // An unrelated entry, there to show that creating the missing one leaves its neighbours as
    // they were.
    app.preferences->SetKey("/Options/other", Variant(true));

    EXPECT_FALSE(flag.read());
    const Variant stored = app.preferences->Key(flag.path, false);
    EXPECT_EQ(stored.Type(), Variant::TypeBoolean);
    EXPECT_FALSE(stored.BooleanValue());
    EXPECT_TRUE(app.preferences->Key("/Options/other", false).BooleanValue());
  }
}

TEST(buildSettingsTest, AStoredPreferenceIsReadAfreshAtEveryCall) {
  struct Stored {
    Variant value;
    bool expected;
  };
  // Covers Booleans, text and numbers: "true" and 1 read as true, "no" and 0.0 as false.
  const Stored stored[] = {{Variant(true), true},  {Variant(false), false},          {Variant("true"), true},
                           {Variant("no"), false}, {Variant(std::int32_t(1)), true}, {Variant(0.0), false}};
  for (const PreferenceFlag& flag : kPreferenceFlags) {
    // One app serves all the values of a flag, so an answer remembered from the first read would
    // fail at the second value.
    RecordingApp app;
    ScopedAppServices installed(app);
    for (const Stored& s : stored) {
      SCOPED_TRACE(std::string(flag.name) + " " + s.value.StringValue());
      app.preferences->SetKey(flag.path, s.value);
      EXPECT_EQ(flag.read(), s.expected);
      // Written back as a Boolean.
      const Variant after = app.preferences->Key(flag.path, false);
      EXPECT_EQ(after.Type(), Variant::TypeBoolean);
      EXPECT_EQ(after.BooleanValue(), s.expected);
      // Read again, a Boolean already stored is not written again.
      const std::uint64_t revision = app.preferences->Revision();
      EXPECT_EQ(flag.read(), s.expected);
      EXPECT_EQ(app.preferences->Revision(), revision);
    }
  }
}

// No application services are installed here, so there are no preferences to read; the flag raises
// and does not fall back to false.
TEST(buildSettingsTest, PreferenceFlagsWithoutPreferencesRaise) {
  for (const PreferenceFlag& flag : kPreferenceFlags) {
    SCOPED_TRACE(flag.name);
    EXPECT_THROW(flag.read(), NilObjectException);
  }
}

TEST(buildSettingsTest, DirectReadIsOnAtStartAndFollowsWhatIsAssigned) {
  EXPECT_TRUE(buildSettings::File_enableDirectRead());
  buildSettings::File_enableDirectRead(false);  // the "Archive" verb
  EXPECT_FALSE(buildSettings::File_enableDirectRead());
  // Also puts the start value back, which the first check of this test relies on if the tests are
  // repeated in one process.
  buildSettings::File_enableDirectRead(true);  // the device list is shown
  EXPECT_TRUE(buildSettings::File_enableDirectRead());
}

TEST(buildSettingsTest, AppIdentifierNamesThePreferenceFile) {
  EXPECT_EQ(buildSettings::App_Identifier(), "com.tovramesh-kl.wQAR");
  EXPECT_EQ(buildSettings::App_Identifier() + ".plist", "com.tovramesh-kl.wQAR.plist");
}

TEST(buildSettingsTest, VerifyShowsNothing) {
  test::RecordingMain window;
  ScopedMainServices installed(window);
  test::LogCapture log;
  buildSettings::Verify();
  EXPECT_TRUE(window.boxes.empty());
  EXPECT_TRUE(window.alerts.empty());
  EXPECT_TRUE(Logging::LogHistory().empty());
}

}  // namespace
}  // namespace qrv
