#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/StringTools.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/TextMeasure.h"

namespace qrv {
namespace {

// getTextWidth with the measurement the program installs at start, on the real fonts.
class TextWidthTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    StringTools::setTextWidthMeasure(TextMeasure::AsFunction());
  }
  static void TearDownTestSuite() {
    StringTools::setTextWidthMeasure(nullptr);
    GuiApplication::Shutdown();
  }
};

// Widths from DejaVu Sans's own advance widths (2048 units to the em), summed and scaled to the
// size: "Messages" is 10043 units, "Call history" 11518, "WWWW" 8100, "iiii" 2276.
struct KnownWidth {
  const char* text;
  std::int64_t size;
  double designWidth;
};

TEST_F(TextWidthTest, DejaVuSansMeasuresItsDesignWidthsToAPixel) {
  for (const KnownWidth& k :
       {KnownWidth{"Messages", 13, 10043 * 13 / 2048.0}, KnownWidth{"Call history", 12, 11518 * 12 / 2048.0},
        KnownWidth{"WWWW", 12, 8100 * 12 / 2048.0}, KnownWidth{"iiii", 12, 2276 * 12 / 2048.0}}) {
    const std::int64_t width = StringTools::getTextWidth(k.text, "DejaVu Sans", k.size);
    EXPECT_NEAR(static_cast<double>(width), k.designWidth, 1.0) << k.text << " at " << k.size;
    EXPECT_LE(static_cast<double>(width), k.designWidth + 0.5) << k.text << ": the fraction is dropped";
  }
}

TEST_F(TextWidthTest, WiderTextsLongerTextsAndBiggerSizesMeasureWider) {
  const std::int64_t narrow = StringTools::getTextWidth("iiii", "DejaVu Sans", 12);
  const std::int64_t wide = StringTools::getTextWidth("WWWW", "DejaVu Sans", 12);
  EXPECT_GT(wide, 3 * narrow);
  EXPECT_GT(StringTools::getTextWidth("Messages", "DejaVu Sans", 12),
            StringTools::getTextWidth("Message", "DejaVu Sans", 12));
  EXPECT_GT(StringTools::getTextWidth("WWWW", "DejaVu Sans", 24), 2 * wide - 2);
  // A text too wide for the scratch picture is measured whole.
  const std::string longTitle(60, 'W');
  EXPECT_NEAR(static_cast<double>(StringTools::getTextWidth(longTitle, "DejaVu Sans", 12)), 15 * wide, 15.0);
}

TEST_F(TextWidthTest, EmptyTextIsZeroAndTheSystemFontIsARealFont) {
  EXPECT_EQ(StringTools::getTextWidth("", "DejaVu Sans", 13), 0);
  EXPECT_EQ(StringTools::getTextWidth("", "System", 13), 0);
  const std::int64_t system = StringTools::getTextWidth("Messages", "System", 13);
  EXPECT_GT(system, 40);
  EXPECT_LT(system, 90);
  EXPECT_GT(StringTools::getTextWidth("Messages", "System", 0), 0) << "size 0: the interface font's own size";
}

}  // namespace
}  // namespace qrv
