#include "platform/time/LocalZone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "fixtures/Sandbox.h"
#include "platform/time/TimeTestSupport.h"

namespace qrv {
namespace {

using test::LibraryOffset;

// The kept hours answer as the C library does at every instant, across changes on whole hours
// (New York), on a half hour and by half an hour (Lord Howe), and where there are none (UTC).
TEST(LocalZone, AnswersAsTheLibraryAcrossChanges) {
  const long long yearStart = 1262304000;  // 2010-01-01 00:00:00 UTC
  const long long yearEnd = 1293840000;
  for (const char* name : {"America/New_York", "Australia/Lord_Howe", "UTC"}) {
    SCOPED_TRACE(name);
    test::ScopedTimeZone tz(name);
    LocalZone zone;
    long long mismatches = 0;
    for (long long t = yearStart; t < yearEnd; t += 599) {
      mismatches += zone.OffsetSeconds(t) != LibraryOffset(t);
      if (LibraryOffset(t) == LibraryOffset(t + 599)) continue;
      for (long long s = t - 3600; s <= t + 3600 + 599; ++s) {
        mismatches += zone.OffsetSeconds(s) != LibraryOffset(s);
        mismatches += zone.OffsetSeconds(2 * t - s) != LibraryOffset(2 * t - s);
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// A zone is the one in force when it was made: a new one made after TZ changed reads the new
// zone, and nothing the old one kept answers for it.
TEST(LocalZone, ReadsTheZoneInForceWhenMade) {
  const long long summer = 1215000000;  // 2008-07-02 12:00:00 UTC
  test::ScopedTimeZone newYork("America/New_York");
  LocalZone first;
  EXPECT_EQ(first.OffsetSeconds(summer), -4 * 3600);
  {
    test::ScopedTimeZone kolkata("Asia/Kolkata");
    LocalZone second;
    EXPECT_EQ(second.OffsetSeconds(summer), 5 * 3600 + 1800);
  }
  LocalZone third;
  EXPECT_EQ(third.OffsetSeconds(summer), -4 * 3600);
}

}  // namespace
}  // namespace qrv
