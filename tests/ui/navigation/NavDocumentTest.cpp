/*
 * Drives the window's navigation document, an XML chain of screens under a root element Main, by
 * pushing and popping nodes and reading back the result. The table test starts each case from a
 * stack of its own and compares the path left after its pushes. The other tests look at the XML
 * text itself: the attributes a push writes, and the document and title a pop leaves behind.
 */
#include <gtest/gtest.h>

#include "fixtures/NavigationFixture.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class NavDocumentTest : public NavigationFixture {};

TEST_F(NavDocumentTest, PushAddsOnlyWhatDiffersFromTheCurrentScreen) {
  struct Push {
    std::string name, type, param;
    bool force = false;
  };
  struct Case {
    const char* what;
    bool wide;
    std::vector<Element> stack;
    std::vector<Push> pushes;
    // The expected path from the root down, a type in square brackets and a param in round ones;
    // an empty one is left out.
    std::string after;
  };
  const Case cases[] = {
      {"a page in the wide form is no screen",
       true,
       {{"ListDevices"}, {"ListConvos"}},
       {{"UI_DisplayContent", "ShowConvo", "+1"}, {"UI_DisplayContent", "ShowCalls", ""}},
       "Main>ListDevices>ListConvos"},
      {"a folder in the wide form is",
       true,
       {{"ListDevices"}, {"ListCategories", "", "id"}},
       {{"ListFiles", "", "/Files"}},
       "Main>ListDevices>ListCategories(id)>ListFiles(/Files)"},
      {"a page in the narrow form is",
       false,
       {{"ListConvos"}},
       {{"UI_DisplayContent", "ShowConvo", "+1"}},
       "Main>ListConvos>UI_DisplayContent[ShowConvo](+1)"},
      {"the same device in other letters",
       false,
       {{"ListDevices"}, {"ListCategories", "", "abc1F"}},
       {{"listcategories", "", "ABC1f"}},
       "Main>ListDevices>ListCategories(abc1F)"},
      {"a sub-folder, then the same again",
       false,
       {{"ListFiles", "", "/Files"}},
       {{"ListFiles", "", "/Files/HomeDomain"}, {"ListFiles", "", "/files/homedomain"}},
       "Main>ListFiles(/Files)>ListFiles(/Files/HomeDomain)"},
      {"another type is another screen",
       false,
       {{"UI_DisplayContent", "ShowNote", "7"}},
       {{"UI_DisplayContent", "ShowEvent", "7"}},
       "Main>UI_DisplayContent[ShowNote](7)>UI_DisplayContent[ShowEvent](7)"},
      {"force repeats the screen",
       false,
       {{"ListNotes"}},
       {{"ListNotes", "", "", true}},
       "Main>ListNotes>ListNotes"},
      {"the device list once, below Main",
       false,
       {},
       {{"ListDevices", "", "/root"}, {"ListDevices", "", "/root"}},
       "Main>ListDevices(/root)"},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    // One window serves all the cases, so both the form and the stack are set anew before the
    // pushes.
    w.Set_is_Wide(c.wide);
    SetStack(c.stack);
    // Each push is compared with the screen the one before it left: /Files/HomeDomain is added
    // below /Files, then /files/homedomain matches it but for case and adds nothing.
    for (const Push& p : c.pushes) w.NAV_PushNode(p.name, p.type, p.param, p.force);
    EXPECT_EQ(Stack(), c.after) << c.what;
  }
}

TEST_F(NavDocumentTest, AnEmptyTypeIsNotWrittenButAParamAlwaysIs) {
  Main& w = Window();
  w.init_NavXML();
  w.NAV_PushNode("ListConvos", "", "", false);
  EXPECT_EQ(w.currentNavNode->ToString(), "<ListConvos param=\"\"/>");
  w.NAV_PushNode("UI_DisplayContent", "ShowCalls", "", false);
  EXPECT_EQ(w.currentNavNode->ToString(), "<UI_DisplayContent type=\"ShowCalls\" param=\"\"/>");
}

TEST_F(NavDocumentTest, PopUndoesThePushAndPutsUpTheTitleKept) {
  Main& w = Window();
  for (const std::string title : {"Phone & co", ""}) {
    SetStack({{"ListDevices"}, {"ListCategories", "", "id"}});
    // For the empty title no attribute is set, so the pop meets a node without one and the label
    // must end up empty.
    if (!title.empty()) w.currentNavNode->SetAttribute("tit", title);
    const std::string before = w.navXML->DocumentElement()->ToString();
    w.NAV_PushNode("ListConvos", "", "", false);
    // Without another label here, the check after the pop could pass on a title nobody had put
    // back.
    w.NavTitle->SetLabel("Messages");
    w.NAV_PopNode();
    EXPECT_EQ(w.navXML->DocumentElement()->ToString(), before);
    EXPECT_EQ(w.NavTitle->Label(), title);
    EXPECT_EQ(Current(), "ListCategories(id)");
  }
  // The root stays.
  w.init_NavXML();
  // With only Main left, a pop must leave the document as it is.
  w.NAV_PopNode();
  EXPECT_EQ(Stack(), "Main");
}

}  // namespace
}  // namespace qrv::test
