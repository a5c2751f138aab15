#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/NavigationFixture.h"
#include "log/Logging.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class BackTest : public NavigationFixture {
protected:
  void SetUp() override {
    NavigationFixture::SetUp();
    device_ = AddDevice(
        "Anna's phone", "ABC123", "4.0",
        {{"AppDomain-com.example", "Documents/a"}, {"HomeDomain", "Library/b"}, {"MediaDomain", "c"}});
    Window().SetCurrentQRVDevice(device_);
  }

  // The list as the parent screen left it: three rows, the second picked.
  void FillList() {
    Main& w = Window();
    w.Databox->DeleteAllRows();
    for (const char* key : {"a", "b", "c"}) AddRow(key, ">", key);
  }

  // The stack, with the parent of the current element holding a title and a row.
  void Walk(const std::vector<Element>& stack, const std::string& idx = "1") {
    SetStack(stack);
    XmlNodePtr parent = Window().currentNavNode->Parent();
    parent->SetAttribute("tit", "Parent");
    parent->SetAttribute("idx", idx);
    FillList();
  }

  qrvDevicePtr device_;
};

TEST_F(BackTest, ShowsTheScreenBelowByWhatWasPopped) {
  struct Case {
    std::vector<Element> stack;
    std::string after;
    bool exportable;
  };
  const std::vector<Element> home{{"ListDevices"}, {"ListCategories", "", "ABC123"}};
  auto with = [&](std::vector<Element> more) {
    std::vector<Element> stack = home;
    stack.insert(stack.end(), more.begin(), more.end());
    return stack;
  };
  const Case cases[] = {
      {{{"ListDevices"}}, "Main", false},
      {{{"ListFiles", "", "/Files"}}, "Main", false},
      {home, "Main>ListDevices", false},
      {with({{"ListCalendars", "", "ABC123"}, {"ListEvents", "", "3"}}),
       "Main>ListDevices>ListCategories(ABC123)>ListCalendars(ABC123)", false},
      {with({{"ListFiles", "", "/Files"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListFiles", "", "/Files"}, {"ListFiles", "", "/Files/HomeDomain"}}),
       "Main>ListDevices>ListCategories(ABC123)>ListFiles(/Files)", true},
      {with({{"ListConvos"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListNotes"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListContacts"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ListCalendars", "", "ABC123"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"Prefs", "", "Export"}}), "Main>ListDevices>ListCategories(ABC123)", false},
      {with({{"ErrorLog"}}), "Main>ListDevices>ListCategories(ABC123)", false},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    Walk(c.stack);
    // A selection on the device list makes that row's device current; the rows here are none.
    w.SetCurrentQRVDevice(device_);
    w.ReplaceShown({.exportable = true});
    w.isBackBtn = false;
    w.UI_BtnBack();
    EXPECT_EQ(Stack(), c.after) << c.stack.back().name;
    EXPECT_EQ(w.exportable(), c.exportable) << c.stack.back().name;
    if (c.after != "Main") {
      EXPECT_EQ(w.ExportBtn->Visible(), c.exportable) << c.stack.back().name;
      EXPECT_FALSE(w.isBackBtn) << c.stack.back().name;
    }
  }
}

TEST_F(BackTest, FromAPageUncoversTheListWithoutReadingItAgain) {
  struct Case {
    std::vector<Element> stack;
    bool exportable;
  };
  const Case cases[] = {
      {{{"ListDevices"},
        {"ListCategories", "", "ABC123"},
        {"ListConvos"},
        {"UI_DisplayContent", "ShowConvo", "b"}},
       false},
      {{{"ListDevices"},
        {"ListCategories", "", "ABC123"},
        {"ListEvents", "", "3"},
        {"UI_DisplayContent", "ShowEvent", "b"}},
       true},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    Walk(c.stack);
    w.Databox->SetCell(1, 0, "kept");
    w.UI_BtnBack();
    EXPECT_EQ(Current(), c.stack[2].param.empty() ? "ListConvos" : "ListEvents(3)");
    // The rows are those the page was opened from, with the one opened selected.
    ASSERT_EQ(w.Databox->ListCount(), 3);
    EXPECT_EQ(w.Databox->Cell(1, 0), "kept");
    EXPECT_EQ(w.Databox->ListIndex(), 1);
    EXPECT_EQ(w.ExportBtn->Label(), "Export All");
    EXPECT_EQ(w.ExportBtn->Visible(), c.exportable);
    EXPECT_EQ(w.exportable(), c.exportable);
    EXPECT_EQ(w.NavTitle->Label(), "Parent");
  }
}

TEST_F(BackTest, BacksOutOfTwoFoldersToTheHomeScreen) {
  Main& w = Window();
  SetStack({{"ListDevices"},
            {"ListCategories", "", "ABC123"},
            {"ListFiles", "", "/Files"},
            {"ListFiles", "", "/Files/HomeDomain"}});
  w.currentNavNode->Parent()->SetAttribute("idx", "2");
  w.currentNavNode->Parent()->SetAttribute("tit", "Files");
  w.currentNavNode->Parent()->Parent()->SetAttribute("tit", "Anna's phone");
  FillList();
  w.UI_BtnBack();
  EXPECT_EQ(Current(), "ListFiles(/Files)");
  EXPECT_EQ(w.Databox->ListIndex(), 2);
  EXPECT_EQ(w.NavTitle->Label(), "Files");
  EXPECT_TRUE(w.ExportBtn->Visible());
  w.UI_BtnBack();
  EXPECT_EQ(Stack(), "Main>ListDevices>ListCategories(ABC123)");
  EXPECT_EQ(w.NavTitle->Label(), "Anna's phone");
  EXPECT_FALSE(w.ExportBtn->Visible());
}

TEST_F(BackTest, SelectsTheRowKeptOrNone) {
  Main& w = Window();
  for (const auto& [idx, selected] :
       std::vector<std::pair<std::string, int>>{{"-1", -1}, {"", 0}, {"2", 2}, {"7", -1}}) {
    Walk({{"ListDevices"},
          {"ListCategories", "", "ABC123"},
          {"ListNotes"},
          {"UI_DisplayContent", "ShowNote", "b"}},
         idx);
    w.UI_BtnBack();
    EXPECT_EQ(w.Databox->ListIndex(), selected) << idx;
  }
}

TEST_F(BackTest, AFailureIsLoggedAndGoesNoFurther) {
  Main& w = Window();
  w.currentNavNode.reset();
  w.UI_BtnBack();
  const auto& log = Logging::LogHistory();
  EXPECT_NE(std::find(log.begin(), log.end(), "UI_BtnBack encountered an exception"), log.end());
  // The step is over, failed or not: the next screen opened is no Back step.
  EXPECT_FALSE(w.isBackBtn);
  w.init_NavXML();
}

TEST_F(BackTest, WithOptionHeldGoesStraightToTheDeviceList) {
  Main& w = Window();
  Walk({{"ListDevices"},
        {"ListCategories", "", "ABC123"},
        {"ListFiles", "", "/Files"},
        {"ListFiles", "", "/Files/HomeDomain"},
        {"UI_DisplayContent", "ShowFile", "/Files/HomeDomain/a.plist"}});
  HoldOption(true);
  w.UI_BtnBack();
  HoldOption(false);
  EXPECT_EQ(Stack(), "Main>ListDevices");
  EXPECT_FALSE(w.exportable());
  EXPECT_FALSE(w.ExportBtn->Visible());
}

}  // namespace
}  // namespace qrv::test
