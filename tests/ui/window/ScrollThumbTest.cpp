#include "ui/window/ScrollThumb.h"

#include <gtest/gtest.h>

namespace qrv {
namespace {

// The thumb of the 420-pixel indicator of the phone window (9 rows to a page), and of other
// heights and pages, from the empty list to lists scrolled to their end.
TEST(ScrollThumbTest, PlacesTheThumbByTheShareOfRowsInViewAndAbove) {
  struct Case {
    int inView;
    int rows;
    int position;
    int height;
    bool placed;
    int top;
    int length;
  };
  const Case cases[] = {
      {9, 0, 0, 420, false, 0, 0},    // empty list
      {9, 1, 0, 420, false, 0, 0},    // one row
      {9, 9, 0, 420, false, 0, 0},    // exactly a page
      {0, 0, 0, 420, false, 0, 0},    // nothing in view and nothing to show
      {9, 10, 0, 420, true, 0, 324},  // at the top
      {9, 11, 0, 420, true, 0, 324},
      {9, 10, 1, 420, true, 42, 324},  // at the bottom: 42 is below the 96 the length leaves
      {9, 12, 0, 420, true, 0, 276},
      {9, 15, 0, 420, true, 0, 228},
      {9, 20, 0, 420, true, 0, 132},
      {9, 30, 0, 420, true, 0, 84},
      {9, 39, 0, 420, true, 0, 84},
      {9, 40, 0, 420, true, 0, 72},  // computed 36, raised to the shortest
      {9, 1000, 0, 420, true, 0, 72},
      {9, 100, 50, 420, true, 210, 72},
      {9, 100, 91, 420, true, 348, 72},  // at the bottom: kept to end at the indicator's end
      {9, 100, 99, 420, true, 348, 72},
      {9, 100, 500, 420, true, 348, 72},  // scrolled past the end
      {10, 20, 0, 456, true, 0, 180},     // half in view: 228 rounds down to 192, less 12
      {10, 20, 10, 456, true, 228, 180},
      {10, 20, 19, 456, true, 276, 180},
      {0, 1, 0, 420, true, 0, 72},     // a row taller than the list: nothing fits
      {9, 100, 0, 50, true, -22, 72},  // an indicator shorter than the shortest thumb
  };
  for (const Case& c : cases) {
    const std::optional<ScrollThumb> thumb = PlaceScrollThumb(c.inView, c.rows, c.position, c.height);
    ASSERT_EQ(thumb.has_value(), c.placed) << c.inView << " of " << c.rows;
    if (!thumb) continue;
    EXPECT_EQ(thumb->length, c.length) << c.inView << " of " << c.rows << " at " << c.position;
    EXPECT_EQ(thumb->top, c.top) << c.inView << " of " << c.rows << " at " << c.position;
  }
}

// A press counts inside the thumb strictly between its ends.
TEST(ScrollThumbTest, HoldsPressesStrictlyInside) {
  const ScrollThumb thumb = *PlaceScrollThumb(10, 20, 0, 456);  // top 0, length 180
  for (const int y : {1, 90, 179}) EXPECT_TRUE(thumb.Holds(y)) << y;
  for (const int y : {-1, 0, 180, 181, 456}) EXPECT_FALSE(thumb.Holds(y)) << y;
  const ScrollThumb lower{100, 72};
  EXPECT_FALSE(lower.Holds(100));
  EXPECT_TRUE(lower.Holds(101));
  EXPECT_TRUE(lower.Holds(171));
  EXPECT_FALSE(lower.Holds(172));
}

// Following the pointer: centred on it, never above the top nor past the bottom.
TEST(ScrollThumbTest, FollowsThePointerWithinTheIndicator) {
  struct Case {
    int pointerY;
    int length;
    int height;
    int top;
  };
  const Case cases[] = {
      {200, 72, 420, 164}, {36, 72, 420, 0},    {10, 72, 420, 0},   {-50, 72, 420, 0},
      {400, 72, 420, 348}, {900, 72, 420, 348}, {100, 73, 420, 63}, {384, 72, 420, 348},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrollThumbTopAtPointer(c.pointerY, c.length, c.height), c.top)
        << c.pointerY << " " << c.length;
  }
}

}  // namespace
}  // namespace qrv
