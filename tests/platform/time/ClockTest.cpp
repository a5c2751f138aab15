#include "platform/time/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>

#include "fixtures/Sandbox.h"
#include "platform/runtime/Exceptions.h"
#include "platform/time/TimeTestSupport.h"

namespace qrv {
namespace {

TEST(Clock, PinsAndUnpinsNow) {
  EXPECT_FALSE(Clock::IsPinned());
  {
    test::ScopedPinnedNow outer(1000.5);
    EXPECT_TRUE(Clock::IsPinned());
    EXPECT_DOUBLE_EQ(Clock::Now(), 1000.5);
    {
      test::ScopedPinnedNow inner(-2e9);  // before 1970 is a moment like any other
      EXPECT_DOUBLE_EQ(Clock::Now(), -2e9);
    }
    EXPECT_DOUBLE_EQ(Clock::Now(), 1000.5);  // the outer pin is back
  }
  EXPECT_FALSE(Clock::IsPinned());
  EXPECT_NEAR(Clock::Now(), static_cast<double>(std::time(nullptr)), 5);

  EXPECT_THROW(Clock::PinNow(std::numeric_limits<double>::quiet_NaN()), InvalidArgumentException);
  EXPECT_FALSE(Clock::IsPinned());
}

TEST(Clock, LocalOffsetFollowsTheProcessTimeZone) {
  const long long winter = 1230724800;              // 2008-12-31 12:00:00 UTC
  const long long summer = 1215000000;              // 2008-07-02 12:00:00 UTC
  EXPECT_EQ(Clock::LocalOffsetSeconds(winter), 0);  // the sandbox runs in UTC
  {
    test::ScopedTimeZone zone("America/New_York");
    EXPECT_EQ(Clock::LocalOffsetSeconds(winter), -5 * 3600);
    EXPECT_EQ(Clock::LocalOffsetSeconds(summer), -4 * 3600);
  }
  {
    test::ScopedTimeZone zone("Asia/Kolkata");
    EXPECT_EQ(Clock::LocalOffsetSeconds(winter), 5 * 3600 + 1800);
  }
  EXPECT_EQ(Clock::LocalOffsetSeconds(summer), 0);
}

using test::LibraryOffset;

// Kept answers stay right at every instant: across daylight-saving changes on whole hours (New
// York), on a half hour and by half an hour (Lord Howe), and after the zone changes under them.
TEST(Clock, LocalOffsetIsRightAtEveryInstantAcrossChanges) {
  const long long yearStart = 1262304000;  // 2010-01-01 00:00:00 UTC
  const long long yearEnd = 1293840000;
  for (const char* name : {"America/New_York", "Australia/Lord_Howe", "Europe/Dublin", "UTC"}) {
    SCOPED_TRACE(name);
    test::ScopedTimeZone zone(name);
    int changes = 0;
    long long mismatches = 0;
    for (long long t = yearStart; t < yearEnd; t += 599) {
      mismatches += Clock::LocalOffsetSeconds(t) != LibraryOffset(t);
      if (LibraryOffset(t) == LibraryOffset(t + 599)) continue;
      // Every second around the change, walking back and forth so the hours are kept first.
      ++changes;
      for (long long s = t - 3600; s <= t + 3600 + 599; ++s) {
        mismatches += Clock::LocalOffsetSeconds(s) != LibraryOffset(s);
        mismatches += Clock::LocalOffsetSeconds(2 * t - s) != LibraryOffset(2 * t - s);
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(changes, std::string(name) == "UTC" ? 0 : 2);
  }
  // The same instants in another zone: nothing kept from the last one answers.
  EXPECT_EQ(Clock::LocalOffsetSeconds(yearStart + 200 * 86400), 0);
  {
    test::ScopedTimeZone zone("Asia/Kolkata");
    EXPECT_EQ(Clock::LocalOffsetSeconds(yearStart + 200 * 86400), 5 * 3600 + 1800);
  }
}

}  // namespace
}  // namespace qrv
