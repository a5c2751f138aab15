#include "platform/time/Clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "fixtures/Sandbox.h"
#include "platform/runtime/Exceptions.h"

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

}  // namespace
}  // namespace qrv
