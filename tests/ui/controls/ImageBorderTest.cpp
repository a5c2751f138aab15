/*
 * Checks how a small picture is stretched to a larger size, pixel by pixel, for colour and mask
 * alike. Each test describes the expected result as functions from a result column or row back to
 * the source one, and ExpectMapped walks the whole result comparing against them. The remaining
 * tests cover sources without a mask, of a single pixel, and null.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "platform/gui/Graphics.h"
#include "platform/runtime/Exceptions.h"
#include "ui/controls/ImageBorder.h"

namespace qrv {
namespace {

using test::Composite;
using test::Grey;
using test::MakeSource;
using test::Rgb;

class ImageBorderTest : public test::ControlsTest {};

// The expected mapping along one axis. Picture and mask have separate functions because their
// repeated column can differ by one.
struct Map {
  int target;
  std::function<int(int)> picture;  // result column (or row) -> source column (or row)
  std::function<int(int)> mask;
};

// Expected colours come from the composite of the source, expected greys from the source's own
// mask. A failed ASSERT returns from this helper only, so the calling test carries on with its
// next statement.
void ExpectMapped(const PicturePtr& source, const PicturePtr& result, const Map& columns, const Map& rows) {
  const PicturePtr composite = Composite(source);
  const PicturePtr sourceMask = source->Mask();
  const PicturePtr mask = result->Mask(false);
  ASSERT_NE(mask, nullptr);
  // The sizes are checked before the loops, which read the result at every position up to the
  // target.
  ASSERT_EQ(result->Width(), columns.target);
  ASSERT_EQ(result->Height(), rows.target);
  for (int x = 0; x < columns.target; ++x) {
    for (int y = 0; y < rows.target; ++y) {
      ASSERT_EQ(Rgb(*result, x, y), Rgb(*composite, columns.picture(x), rows.picture(y))) << x << "," << y;
      ASSERT_EQ(Grey(*mask, x, y), Grey(*sourceMask, columns.mask(x), rows.mask(y))) << x << "," << y;
    }
  }
}

TEST_F(ImageBorderTest, OddSourceKeepsCornersAndRepeatsItsMiddleInPictureAndMask) {
  // 21 by 21 to 100 by 50 (c = r = 10): the picture repeats column 10, the mask column 11; both
  // repeat row 11, and source row 12 is left out.
  const PicturePtr source = MakeSource(21, 21);
  // At the seam, result column 89 still shows picture column 10 and column 90 shows 90 - 79 = 11;
  // the last, 99, shows 20, the source's right edge.
  const Map columns{100, [](int x) { return x <= 10   ? x
                                            : x <= 89 ? 10
                                                      : x - 79; },
                    [](int x) { return x <= 10   ? x
                                       : x <= 89 ? 11
                                                 : x - 79; }};
  // Row 41 still repeats 11 and row 42 jumps to 42 - 29 = 13, which is how row 12 drops out. Row
  // 49 ends on 20, the bottom edge.
  const auto row = [](int y) { return y <= 10 ? y : y <= 41 ? 11 : y - 29; };
  ExpectMapped(source, ImageBorder::StretchImage(source, 100, 50), columns, Map{50, row, row});
}

TEST_F(ImageBorderTest, EvenWidthLeavesTheLastSourceColumnOut) {
  const PicturePtr source = MakeSource(20, 20);
  // Result column 31 shows 31 - 21 = 10 and the last, 39, shows 18, so source column 19 is not
  // reached. The mask repeats column 10 up to 31 and then continues with 11, ending on 18 as well.
  const Map columns{40, [](int x) { return x <= 9    ? x
                                           : x <= 30 ? 9
                                                     : x - 21; },
                    [](int x) { return x <= 9    ? x
                                       : x <= 31 ? 10
                                                 : x - 21; }};
  const auto same = [](int y) { return y; };
  ExpectMapped(source, ImageBorder::StretchImage(source, 40, 20), columns, Map{20, same, same});
}

TEST_F(ImageBorderTest, SameSizeIsIdenticalAndSmallerIsCutAtRightAndBottom) {
  const PicturePtr source = MakeSource(31, 31);
  const auto same = [](int v) { return v; };
  ExpectMapped(source, ImageBorder::StretchImage(source, 31, 31), Map{31, same, same}, Map{31, same, same});
  // Below the source size nothing is scaled: 10 by 12 shows source columns 0 to 9 and rows 0 to
  // 11.
  ExpectMapped(source, ImageBorder::StretchImage(source, 10, 12), Map{10, same, same}, Map{12, same, same});
  // Only one direction stretched: the other keeps its source rows.
  const Map columns{60, [](int x) { return x <= 15   ? x
                                           : x <= 44 ? 15
                                                     : x - 29; },
                    [](int x) { return x <= 15   ? x
                                       : x <= 44 ? 16
                                                 : x - 29; }};
  ExpectMapped(source, ImageBorder::StretchImage(source, 60, 20), columns, Map{20, same, same});
}

TEST_F(ImageBorderTest, SourceWithoutMaskGivesAnOpaqueResult) {
  const PicturePtr source = MakeSource(21, 31, false);
  const PicturePtr result = ImageBorder::StretchImage(source, 80, 90);
  ASSERT_TRUE(source->HasMask());  // made for it, opaque
  for (int x : {0, 10, 40, 79}) {
    // Grey 0, black, is opaque in a mask. The samples take in the corners as well as the stretched
    // middle.
    for (int y : {0, 15, 60, 89}) EXPECT_EQ(Grey(*result->Mask(), x, y), 0) << x << "," << y;
  }
  // With odd source sizes the far corner survives: 79, 89 in the result is 20, 30 in the source.
  EXPECT_EQ(Rgb(*result, 79, 89), Rgb(*source, 20, 30));
}

TEST_F(ImageBorderTest, TinyAndMissingSources) {
  const PicturePtr dot = MakeSource(1, 1);
  const PicturePtr result = ImageBorder::StretchImage(dot, 5, 4);
  ASSERT_EQ(result->Width(), 5);
  ASSERT_EQ(result->Height(), 4);
  EXPECT_EQ(Rgb(*result, 4, 0), Rgb(*Composite(dot), 0, 0));
  // A null source raises the exception; it does not come back as a null or empty picture.
  EXPECT_THROW(ImageBorder::StretchImage(nullptr, 10, 10), NilObjectException);
}

}  // namespace
}  // namespace qrv
