#include "platform/time/CivilDays.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qrv {
namespace {

using CivilDays::Civil;
using CivilDays::CivilFromDays;
using CivilDays::DaysFromCivil;

// Known day counts, and years far outside what the standard calendar types hold: the calendar
// repeats every 400 years (146097 days), so a date 400 years on lies exactly that much later.
TEST(CivilDaysTest, KnownDatesAndYearsBeyondTheLibrarysRange) {
  struct Case {
    std::int64_t days;
    Civil date;
  } cases[] = {
      {0, {1970, 1, 1}},
      {-1, {1969, 12, 31}},
      {-24107, {1904, 1, 1}},
      {11323, {2001, 1, 1}},
      {11016, {2000, 2, 29}},
      {-719468, {0, 3, 1}},
      {-719469, {0, 2, 29}},  // year 0 is a leap year
      {2932896, {9999, 12, 31}},
      {11323 + 146097LL * 100, {42001, 1, 1}},
      {11323 - 146097LL * 100, {-37999, 1, 1}},
      {11323 + 146097LL * 250000000, {100000002001, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(DaysFromCivil(c.date.year, c.date.month, c.date.day), c.days);
    const Civil back = CivilFromDays(c.days);
    EXPECT_EQ(back.year, c.date.year);
    EXPECT_EQ(back.month, c.date.month);
    EXPECT_EQ(back.day, c.date.day);
  }
}

TEST(CivilDaysTest, ADayOutsideTheMonthCountsOn) {
  EXPECT_EQ(DaysFromCivil(2001, 2, 29), DaysFromCivil(2001, 3, 1));
  EXPECT_EQ(DaysFromCivil(2000, 2, 30), DaysFromCivil(2000, 3, 1));
  EXPECT_EQ(DaysFromCivil(2001, 1, 0), DaysFromCivil(2000, 12, 31));
  EXPECT_EQ(DaysFromCivil(2001, 1, -364), DaysFromCivil(2000, 1, 2));
  EXPECT_EQ(DaysFromCivil(2001, 1, 366), DaysFromCivil(2002, 1, 1));
}

}  // namespace
}  // namespace qrv
