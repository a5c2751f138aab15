// A backup whose name (its Info.plist's) is a million characters, picked in the device list.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/StringTools.h"
#include "fixtures/HomeWindowFixture.h"
#include "platform/gui/TextMeasure.h"
#include "platform/text/Strings.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

// Every text the bar's title measures is counted, by the program's measure and by the width it is
// drawn at; past the budget the measure gives up, so that a search without bound fails at once
// rather than holding the window for hours.
class HugeDeviceNameTest : public HomeWindowFixture {
protected:
  static constexpr std::int64_t kBudget = 20000;

  void SetUp() override {
    HomeWindowFixture::SetUp();
    StringTools::setTextWidthMeasure([this](std::string_view text, std::string_view font, std::int64_t size) {
      Count(text);
      return TextMeasure::Width(text, font, size);
    });
    NavBarTitle::SetWidthFunction(
        [this](std::string_view text, const std::string& font, double size, bool bold) {
          Count(text);
          return NavBarTitle::DefaultWidth(text, font, size, bold);
        });
  }
  void TearDown() override {
    NavBarTitle::SetWidthFunction({});
    StringTools::setTextWidthMeasure(TextMeasure::AsFunction());
    HomeWindowFixture::TearDown();
  }

  void Count(std::string_view text) {
    measured_ += Len(text);
    if (measured_ > kBudget) throw std::runtime_error("the title measured past the budget");
  }

  std::int64_t measured_ = 0;
};

// Picked, it shows its home screen as any backup does (the cover's status line naming it on the
// way): the bar's title is the name's start and "…", and the name reads back whole.
TEST_F(HugeDeviceNameTest, ABackupNamedByAMillionCharactersOpensToItsHomeScreen) {
  const auto root = Sandbox::NewFolder("huge-name-root");
  const std::string name(1'000'000, 'n');
  const HomeDevice device = HomePhone("huge", std::string(40, 'h'), name, kNowSince2001 - 86400);
  WriteHomeDevice(root, device);
  UseRoot(root);
  Main& w = Ready();
  w.Display_ListDevices();
  Settle();
  ASSERT_EQ(w.Databox->ListCount(), 1);
  ASSERT_TRUE(w.Databox->Cell(0, 0).starts_with(name + "\r"));

  measured_ = 0;
  PickKey(device.identifier);
  Settle();
  EXPECT_EQ(w.CurrentNavName(), "ListCategories");
  EXPECT_EQ(w.CurrentNavParam(), device.identifier);
  EXPECT_GT(w.Databox->ListCount(), 0);
  EXPECT_EQ(w.NavTitle->Label(), name);
  const std::string shown = w.NavTitle->Text();
  ASSERT_TRUE(shown.ends_with("\xE2\x80\xA6")) << shown;
  EXPECT_GT(shown.size(), 4u);
  EXPECT_TRUE(name.starts_with(shown.substr(0, shown.size() - 3)));
  EXPECT_LE(w.NavTitle->TextWidth, w.NavTitle->Width());
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  EXPECT_LE(measured_, kBudget);
}

}  // namespace
}  // namespace qrv::test
