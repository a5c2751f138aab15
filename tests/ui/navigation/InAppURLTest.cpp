#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/navigation/PageTestSupport.h"

namespace qrv::test {
namespace {

constexpr const char* kId = "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567";
constexpr const char* kIdInCapitals = "0A1B2C3D4E5F60718293A4B5C6D7E8F901234567";

struct Element {
  std::string name;
  std::string type;
  std::string param;
  bool operator==(const Element&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Element& e) {
  return out << e.name << " type='" << e.type << "' param='" << e.param << "'";
}

Element Top(Main& w) {
  return {w.currentNavNode->Name(), w.currentNavNode->GetAttribute("type"),
          w.currentNavNode->GetAttribute("param")};
}

// Any element of the document carries the type "type", which only a followed folder link gives.
bool HasFolderLinkElement(const XmlNodePtr& node) {
  if (!node) return false;
  if (node->GetAttribute("type") == "type") return true;
  for (XmlNodePtr child = node->FirstChild(); child; child = child->NextSibling()) {
    if (HasFolderLinkElement(child)) return true;
  }
  return false;
}

// The document's root element, "Main".
XmlNodePtr Root(Main& w) {
  XmlNodePtr node = w.currentNavNode;
  while (node->Parent() && node->Parent().get() != static_cast<XmlNode*>(w.navXML.get()))
    node = node->Parent();
  return node;
}

// One link and what following it leaves behind.
struct Case {
  std::string link;
  std::optional<Element> top;  // the element on top afterwards, where it tells the screen
  bool alert;
  bool deviceChosen;
  std::optional<bool> coverUp;  // where no screen opened, the cover must be down
  std::string shownFile = {};
};

const std::string kDevice = std::string("qrv://backups/") + kId;

// The window with one device harvested from a real backup folder.
class InAppURLTest : public PageViewTest {
protected:
  void SetUp() override {
    PageViewTest::SetUp();
    root_.emplace(TheTestApp());
    backup_ = root_->AddBackup("Phone", kId);
    root_->Harvest();
  }
  void TearDown() override {
    root_.reset();
    PageViewTest::TearDown();
  }

  // Follows each link from the window as the user first sees it.
  void Follow(const std::vector<Case>& cases) {
    Main& w = PageWindow();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.link);
      std::vector<std::string> alerts;
      DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
        if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
        // A linked file that the backup does not hold can only be reported; the navigation's own
        // alerts are counted.
        if (r.prompt.find("is not a backed-up file") == std::string::npos)
          alerts.push_back(r.prompt + "|" + Join(r.buttons, ","));
        return DialogAnswer(std::string(), 0);
      });
      Logging::ClearHistoryForTesting();
      w.init_NavXML();
      w.SetCurrentQRVDevice(nullptr);
      w.UI_ScreenShow(false);
      Settle();

      w.NAV_LoadURL(c.link);
      Settle();
      if (c.top) {
        Element expected = *c.top;
        // The device list names the backup root it shows.
        if (expected.name == "ListDevices")
          expected.param = TheTestApp().myQrvData()->MobileSyncFolder()->NativePath();
        EXPECT_EQ(Top(w), expected);
      }
      if (!c.top || c.top->type != "type") {
        EXPECT_FALSE(HasFolderLinkElement(Root(w)));
      }
      ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
      if (c.alert) {
        EXPECT_TRUE(alerts[0].starts_with("Navigation Error")) << alerts[0];
        EXPECT_TRUE(alerts[0].ends_with("initial view|OK")) << alerts[0];
      }
      EXPECT_EQ(w.CurrentDevice() != nullptr, c.deviceChosen);
      if (c.deviceChosen) {
        EXPECT_EQ(w.CurrentDevice(), root_->Device(kId));
      }
      if (c.coverUp) {
        EXPECT_EQ(w.is_screenshow_visible(), *c.coverUp);
      }
      if (!c.shownFile.empty()) {
        EXPECT_TRUE(Logged("Display_ShowFile " + c.shownFile + ":"));
      }
    }
    DialogHooks::SetHookForTesting(nullptr);
  }

  std::optional<PageDeviceRoot> root_;
  std::filesystem::path backup_;
};

// A link that names no device screen shows the device list where its form says so, then the
// reset alert, and leaves no cover over the window.
TEST_P(InAppURLTest, LinksThatCannotBeFollowedEndInTheResetAlert) {
  Follow({
      {"qrv://backups", Element{"ListDevices", "", ""}, false, false, std::nullopt},
      {"qrv://backups/", Element{"ListDevices", "", ""}, true, false, false},
      {"qrv://backups/0000000000000000000000000000000000000000", Element{"ListDevices", "", ""}, true, false,
       false},
      {std::string("qrv://phones/") + kId, Element{"ListDevices", "", ""}, true, false, false},
      {"https://example.org/", Element{"Main", "", ""}, true, false, false},
  });
}

TEST_P(InAppURLTest, EachFormOfLinkOpensItsScreen) {
  Follow({
      {kDevice, Element{"ListCategories", "", kId}, false, true, std::nullopt},
      {std::string(" \tQRV://Backups/") + kIdInCapitals + "\r\n ", Element{"ListCategories", "", kId}, false,
       true, std::nullopt},
      {kDevice + "/messages", Element{"ListConvos", "", ""}, false, true, std::nullopt},
      {kDevice + "/messages/", Element{"UI_DisplayContent", "ShowConvo", ""}, false, true, std::nullopt},
      {kDevice + "/MESSAGES/+1555\n1234/ignored", Element{"UI_DisplayContent", "ShowConvo", "+15551234"},
       false, true, std::nullopt},
  });
}

TEST_P(InAppURLTest, FileLinksOpenTheFileOrFolderTheyName) {
  Follow({
      {kDevice + "/files", std::nullopt, false, true, std::nullopt},
      {kDevice + "/files/", Element{"ListFiles", "type", "/Files"}, false, true, std::nullopt},
      {kDevice + "/Files/HomeDomain/Library/", Element{"ListFiles", "type", "/Files/HomeDomain/Library"},
       false, true, std::nullopt},
      {kDevice + "/files/HomeDomain//Library/a.txt", std::nullopt, false, true, std::nullopt,
       "/Files/HomeDomain//Library/a.txt"},
      // A folder the tree does not hold lists nothing, so nothing is pushed for it.
      {kDevice + "/files/HomeDomain/qrv://x/", Element{"Main", "", ""}, false, true, std::nullopt},
  });
}

// A device whose preparation cannot end well (its backup folder went away after the harvest) is
// not waited for again and again: the link ends in the reset alert.
TEST_P(InAppURLTest, ADeviceThatCannotBePreparedEndsInTheResetAlert) {
  std::filesystem::remove_all(backup_);
  Follow({
      {kDevice + "/messages", Element{"Main", "", ""}, true, true, false},
  });
}

// Kinds that open nothing leave the window as it was, with no cover over it.
TEST_P(InAppURLTest, KindsThatOpenNothingTakeTheCoverDown) {
  Follow({
      {kDevice + "/calls", Element{"Main", "", ""}, false, true, false},
      {kDevice + "/contacts/1", Element{"Main", "", ""}, false, true, false},
      {kDevice + "/anything", Element{"Main", "", ""}, false, true, false},
  });
}

// The links go on top of the screens already shown: nothing is reset first.
TEST_P(InAppURLTest, AFolderLinkGoesOnTopOfTheCurrentScreens) {
  Main& w = PageWindow();
  w.NAV_PushNode("ListDevices", "", "", false);
  w.NAV_PushNode("ListConvos", "", "", false);
  w.NAV_LoadURL(std::string("qrv://backups/") + kId + "/files/HomeDomain/Library/");
  Settle();
  EXPECT_EQ(Top(w), (Element{"ListFiles", "type", "/Files/HomeDomain/Library"}));
  XmlNodePtr below = w.currentNavNode->Parent();
  while (below && below->Name() != "ListConvos") below = below->Parent();
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->Parent()->Name(), "ListDevices");
}

INSTANTIATE_TEST_SUITE_P(Engines, InAppURLTest, ::testing::Values(HTMLViewer::Engine::Plain), EngineName);

}  // namespace
}  // namespace qrv::test
