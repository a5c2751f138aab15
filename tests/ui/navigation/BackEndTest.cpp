#include <gtest/gtest.h>

#include "fixtures/NavigationFixture.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class BackEndTest : public NavigationFixture {};

// Every Back that ends without a failure leaves the flag down, also the ones that show no screen
// again: in the wide form the user's next choice of a device offers its verbs.
TEST_F(BackEndTest, AWideDeviceChoiceAfterBackOffersItsVerbs) {
  struct Case {
    const char* what;
    std::vector<Element> stack;
    bool option;
  };
  const Case cases[] = {
      {"Option held: straight to the device list", {{"ListDevices"}, {"ListCategories", "", "ABC123"}}, true},
      {"from the device list to the root", {{"ListDevices"}}, false},
  };
  Main& w = Window();
  const qrvDevicePtr device = AddDevice("Anna's phone", "ABC123", "4.0");
  w.Set_is_Wide(true);
  for (const Case& c : cases) {
    asked_.clear();
    SetStack(c.stack);
    HoldOption(c.option);
    w.UI_BtnBack();
    HoldOption(false);
    EXPECT_FALSE(w.isBackBtn) << c.what;
    SetStack({{"ListDevices"}});
    w.Databox->DeleteAllRows();
    AddRow("Anna's phone", "i", "ABC123");
    Answer({DialogAnswer::Escape()});
    w.Databox->SetListIndex(0);
    EXPECT_EQ(w.CurrentDevice(), device) << c.what;
    EXPECT_EQ(asked_.size(), 1u) << c.what;
  }
  w.Set_is_Wide(false);
}

}  // namespace
}  // namespace qrv::test
