/*
 * Checks the font list through its static calls: Installed() gives the names, and FontCount() and
 * Font() must agree with it on number and order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/Fonts.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

class FontsTest : public test::GuiTest {};

TEST_F(FontsTest, TheInstalledFamiliesAreListedOnceEachAndIndexedFromZero) {
  const std::vector<std::string> families = Fonts::Installed();
  ASSERT_FALSE(families.empty());
  // A set drops duplicates, so its size matches the list's only when no family is repeated.
  EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), families.size());
  ASSERT_EQ(Fonts::FontCount(), static_cast<int>(families.size()));
  EXPECT_EQ(Fonts::Font(0), families.front());
  EXPECT_EQ(Fonts::Font(Fonts::FontCount() - 1), families.back());
  EXPECT_THROW(Fonts::Font(-1), OutOfBoundsException);
  EXPECT_THROW(Fonts::Font(Fonts::FontCount()), OutOfBoundsException);
}

}  // namespace
}  // namespace qrv
