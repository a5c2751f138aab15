#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backup/library/qrvDevice.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/EventInjector.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLinkDevice = "0123456789abcdef0123456789abcdef01234567";

// Links a page hands to the window, followed over a real backup of a phone's messages: the screen
// a link pushes over the one in view, and Back from it. Every question is answered with its first
// button (the source question No).
class LinkBackTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    UseSupportFolder();
    const fs::path root = Sandbox::NewFolder("link-root");
    WriteMessagesBackup(root / "phone", kLinkDevice, VersionBand::From40000,
                        TwoConversations(VersionBand::From40000));
    UseRoot(root);
  }

  // The stack below the root: "ListDevices>...>UI_DisplayContent[ShowConvo](1)".
  static std::string Stack(const Main& w) {
    std::string text;
    for (XmlNodePtr node = w.navXML->DocumentElement()->FirstChild(); node; node = node->FirstChild()) {
      if (node->Type() != XmlNodeType::Element) break;
      text += (text.empty() ? "" : ">") + node->Name();
      if (const std::string type = node->GetAttribute("type"); !type.empty()) text += "[" + type + "]";
    }
    return text;
  }

  static std::vector<std::string> Keys(const Main& w) {
    std::vector<std::string> keys;
    for (int row = 0; row < w.Databox->ListCount(); ++row) keys.push_back(w.Databox->Cell(row, 2));
    return keys;
  }
};

// A folder link in a conversation pushes the folder's list over the conversation. Back from it
// shows the conversation again as it was, in the narrow form as a page over its list, in the wide
// form as the list with its page beside; Back goes on from there down to the device list, each
// screen once.
TEST_F(LinkBackTest, BackFromAFolderALinkOpenedShowsTheScreenItWasOpenedFrom) {
  struct Case {
    const char* what;
    bool wide;
    bool esc;                  // Back by Esc, else by the Back button
    std::string conversation;  // the stack while the conversation is shown
  };
  const std::string page = "ListDevices>ListCategories>ListConvos>UI_DisplayContent[ShowConvo]";
  const Case cases[] = {
      {"narrow", false, false, page},
      {"narrow-esc", false, true, page},
      {"wide", true, false, "ListDevices>ListCategories>ListConvos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Main& w = Ready();
    w.Set_is_Wide(c.wide);
    w.init_NavXML();
    w.Display_ListDevices();
    PickKey(kLinkDevice);
    PickKey("message");
    const std::vector<std::string> conversations = Keys(w);
    // Selected, then picked, as a double-click leaves it.
    w.Databox->SetListIndex(RowOfKey(*w.Databox, "1"));
    PickKey("1");
    ASSERT_EQ(Stack(w), c.conversation);
    const std::string title = w.NavTitle->Label();
    const std::string content = w.Content();
    ASSERT_NE(content.find("Hi Ann"), std::string::npos);
    const int selected = w.Databox->ListIndex();
    ASSERT_GE(selected, 0);

    w.NAV_LoadURL("qrv://backups/" + std::string(kLinkDevice) + "/files/HomeDomain/Library/");
    ASSERT_EQ(Stack(w), c.conversation + ">ListFiles[type]");
    EXPECT_EQ(Keys(w), (std::vector<std::string>{"/Files/HomeDomain/Library/AddressBook",
                                                 "/Files/HomeDomain/Library/SMS"}));
    // Under the folder's own name, as a pick of it in the file browser shows it.
    EXPECT_EQ(w.NavTitle->Label(), "Library");

    if (c.esc) {
      Settle();
      EventInjector::Key(w, "\x1b");
      Settle();
    } else {
      w.BackBtn_Action();
    }
    EXPECT_EQ(Stack(w), c.conversation);
    EXPECT_EQ(Keys(w), conversations);
    EXPECT_EQ(w.Databox->ListIndex(), selected);
    EXPECT_EQ(w.NavTitle->Label(), title);
    EXPECT_TRUE(w.Content() == content);
    EXPECT_TRUE(w.is_HTML_visible());
    EXPECT_EQ(w.UI_DataboxState(), "SMS");
    EXPECT_TRUE(w.ExportBtn->Visible());
    EXPECT_EQ(w.ExportBtn->Label(), "Export");
    EXPECT_TRUE(w.BackBtn->Visible());
    SaveScreenshot(w, std::string("conversation-after-folder-link-") + c.what);

    if (!c.wide) {
      w.BackBtn_Action();
      EXPECT_EQ(Stack(w), "ListDevices>ListCategories>ListConvos");
      EXPECT_EQ(Keys(w), conversations);
      EXPECT_FALSE(w.is_HTML_visible());
    }
    w.BackBtn_Action();
    EXPECT_EQ(Stack(w), "ListDevices>ListCategories");
    w.BackBtn_Action();
    EXPECT_EQ(Stack(w), "ListDevices");
    EXPECT_FALSE(w.BackBtn->Visible());
  }
  MainWindow().Set_is_Wide(false);
}

}  // namespace
}  // namespace qrv::test
