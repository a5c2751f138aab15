#include <gtest/gtest.h>

#include <algorithm>

#include "backup/library/QRVData.h"
#include "common/buildSettings.h"
#include "fixtures/NavigationFixture.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/DelayTimer.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/NavLog.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class RowPickTest : public NavigationFixture {
protected:
  void SetUp() override {
    NavigationFixture::SetUp();
    device_ = AddDevice("Anna's phone", "ABC123", "4.0", {{"HomeDomain", "Library/a.txt"}});
  }
  qrvDevicePtr device_;
};

TEST_F(RowPickTest, EachScreenOpensTheNextByItsKey) {
  struct Case {
    std::vector<Element> stack;
    std::string key;
    std::string opened;  // the current element afterwards
    bool exportable;
    std::string caption;  // "" when the pick leaves it
    bool beeps = false;   // nothing to show: the screen stays, and so does its title
  };
  const std::vector<Element> home{{"ListDevices"}, {"ListCategories", "", "ABC123"}};
  auto below = [&](Element e) {
    std::vector<Element> stack = home;
    stack.push_back(std::move(e));
    return stack;
  };
  const Case cases[] = {
      // The home screen gives the right button its own caption.
      {{{"ListDevices"}}, "abc123", "ListCategories(ABC123)", false, "Export"},
      {home, "message", "ListConvos", true, "Export All"},
      {home, "call", "UI_DisplayContent[ShowCalls]", true, "Export All"},
      {home, "note_bodies", "ListNotes", true, "Export All"},
      // This phone's backup holds no address book: the contact screens beep and open nothing
      // (tests/views/contacts opens them on a real book).
      {home, "contacts", "ListCategories(ABC123)", false, "", true},
      // Nor a calendar database: the calendar screens beep where they stand.
      {home, "calendars", "ListCategories(ABC123)", false, "", true},
      // The file list's caption follows its folder, no row selected: everything at the top,
      // the folder on view below it.
      {home, "files", "ListFiles(/Files)", true, "Export All"},
      {home, "com.example.leads", "ListCategories(ABC123)", false, ""},
      {below({"ListConvos"}), "+15550100", "UI_DisplayContent[ShowConvo](+15550100)", true, "Export"},
      {below({"ListNotes"}), "7", "UI_DisplayContent[ShowNote](7)", true, "Export"},
      {below({"ListContacts"}), "12", "ListContacts", false, "", true},
      // A pick that shows nothing leaves the action button as the screen had it, too.
      {below({"ListCalendars", "", "ABC123"}), "3", "ListCalendars(ABC123)", false, "", true},
      {below({"ListEvents", "", "3"}), "9", "ListEvents(3)", false, "", true},
      {below({"ListFiles", "", "/Files"}), "/Files/HomeDomain", "ListFiles(/Files/HomeDomain)", true,
       "Export"},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    SetStack(c.stack);
    w.SetCurrentQRVDevice(device_);
    w.ReplaceShown({});
    w.ExportBtn->SetLabel("Before");
    w.NavTitle->SetLabel("Screen");
    w.Databox->DeleteAllRows();
    AddRow("First", ">", "other");
    const int row = AddRow("Title\rsecond line", ">", c.key);
    XmlNodePtr left = w.currentNavNode;
    w.UI_DataboxPick(row);
    EXPECT_EQ(Current(), c.opened) << c.key;
    EXPECT_EQ(w.exportable(), c.exportable) << c.key;
    EXPECT_EQ(w.ExportBtn->Label(), c.caption.empty() ? "Before" : c.caption) << c.key;
    // The screen left keeps where it stood, for Back.
    EXPECT_EQ(left->GetAttribute("idx"), "1") << c.key;
    EXPECT_EQ(left->GetAttribute("top"), "0") << c.key;
    EXPECT_EQ(left->GetAttribute("tit"), "Screen") << c.key;
    EXPECT_TRUE(!w.delayed || w.delayed->Mode() == TimerMode::Off) << c.key;
    if (c.key != "com.example.leads") {
      // A pick with nothing to show leaves the screen, and its title, as they were.
      EXPECT_EQ(w.NavTitle->Label(), c.beeps ? "Screen" : "Title") << c.key;
      EXPECT_EQ(w.ExportBtn->Visible(), c.exportable) << c.key;
      EXPECT_FALSE(w.is_screenshow_visible()) << c.key;
    }
  }
  EXPECT_EQ(w.CurrentDevice(), device_);
  EXPECT_TRUE(asked_.empty());
}

// The variant picks as the pick does, except on the home screen: "camera" lists the device's
// camera folder by its version, and another key the shortcut rows' action, after which the pick
// ends as any pick does with nothing pushed: no element without a name enters the document.
TEST_F(RowPickTest, TheVariantListsTheCameraFolderAndPushesNoNamelessElement) {
  const qrvDevicePtr older =
      AddDevice("Old phone", "OLD300", "3.0", {{"HomeDomain", "Media/DCIM/100APPLE/IMG_0001.JPG"}});
  const qrvDevicePtr newer =
      AddDevice("New phone", "NEW301", "3.0.1", {{"MediaDomain", "Media/DCIM/100APPLE/IMG_0002.JPG"}});
  struct Case {
    qrvDevicePtr device;
    std::string key;
    std::string opened;
    bool exportable;
  };
  const Case cases[] = {
      {older, "camera", "ListFiles(/Files/HomeDomain/Media/DCIM)", true},
      {newer, "Camera", "ListFiles(/Files/MediaDomain/Media/DCIM)", true},
      {newer, "com.example.leads", "ListCategories(NEW301)", false},
      {newer, "note_bodies", "ListNotes", true},
      {newer, "files", "ListFiles(/Files)", true},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SetStack({{"ListDevices"}, {"ListCategories", "", c.device->identifier()}});
    w.SetCurrentQRVDevice(c.device);
    w.ReplaceShown({});
    w.NavTitle->SetLabel("Screen");
    w.Databox->DeleteAllRows();
    const int row = AddRow("Title", ">", c.key);
    w.UI_DataboxPick1(row);
    EXPECT_EQ(Current(), c.opened);
    EXPECT_EQ(w.exportable(), c.exportable);
    EXPECT_EQ(w.ExportBtn->Visible(), c.exportable);
    // Every element has its name.
    EXPECT_EQ(Stack().find(">>"), std::string::npos) << Stack();
    EXPECT_NE(Stack().back(), '>') << Stack();
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  EXPECT_TRUE(asked_.empty());
}

TEST_F(RowPickTest, ABeepRowOnlyBeeps) {
  Main& w = Window();
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}});
  w.NavTitle->SetLabel("Anna");
  const int row = AddRow("Contacts\rNot Found", "/", "beep");
  const std::string before = w.navXML->DocumentElement()->ToString();
  const int beeps = beeps_;
  w.UI_DataboxPick(row);
  EXPECT_EQ(beeps_, beeps + 1);
  EXPECT_EQ(w.navXML->DocumentElement()->ToString(), before);
  EXPECT_EQ(w.NavTitle->Label(), "Anna");
  EXPECT_FALSE(w.delayed && w.delayed->Mode() != TimerMode::Off);
}

TEST_F(RowPickTest, AnUnknownDeviceRaisesAndKeepsTheDevice) {
  Main& w = Window();
  SetStack({{"ListDevices"}});
  w.SetCurrentQRVDevice(device_);
  const int row = AddRow("Gone", "i", "NOSUCHDEVICE");
  EXPECT_THROW(w.UI_DataboxPick(row), NilObjectException);
  EXPECT_EQ(w.CurrentDevice(), device_);
  EXPECT_EQ(w.Util_GetDevice("abc123"), device_);
  EXPECT_EQ(w.Util_GetDevice("NOSUCHDEVICE"), nullptr);
  // An entry of the collection that is no device is none either.
  TheTestApp().myQrvData()->Value(Variant("NOTADEVICE"), Variant("a text"));
  EXPECT_EQ(w.Util_GetDevice("notadevice"), nullptr);
  w.UI_ScreenShow(false);
}

TEST_F(RowPickTest, APickOnAPageReturnsToTheDeviceList) {
  Main& w = Window();
  for (const std::string screen : {"UI_DisplayContent", "Prefs", "ErrorLog"}) {
    SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {screen, "ShowNote", "7"}});
    const int row = AddRow("Note", ">", "7");
    Answer({DialogAnswer::Choose("Back")});
    w.UI_DataboxPick(row);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].prompt, "Navigation Error\nThe program must return to the initial view");
    EXPECT_EQ(Stack(), "Main>ListDevices") << screen;
    asked_.clear();
  }
}

TEST_F(RowPickTest, ALongConversationOffersItsVerbsInstead) {
  Main& w = Window();
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListConvos"}});
  w.SetCurrentQRVDevice(device_);
  w.NavTitle->SetLabel("Messages");
  w.ExportBtn->SetLabel("Before");
  const int row = AddRow("Bob", "i", "+15550100");
  // This phone has no messages database: the conversation cannot be counted, so the verbs beep
  // and offer nothing, and the list stays as it was.
  EXPECT_NO_THROW(w.UI_DataboxPick(row));
  const auto& log = Logging::LogHistory();
  EXPECT_NE(std::find(log.begin(), log.end(), std::string(NavLog::kVerbsPrefix) + "+15550100"), log.end());
  EXPECT_EQ(Current(), "ListConvos");
  EXPECT_EQ(w.ExportBtn->Label(), "Before");
  EXPECT_FALSE(w.exportable());
  EXPECT_TRUE(asked_.empty());
}

TEST_F(RowPickTest, AQuickPickNeverShowsTheCover) {
  Main& w = Window();
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}});
  w.SetCurrentQRVDevice(device_);
  w.UI_DataboxPick(AddRow("Notes", ">", "note_bodies"));
  // The pick's work asked for its cover after a delay and took it down at its end: no cover is up
  // and none is left to come up.
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_FALSE(w.is_cover_pending());
}

}  // namespace
}  // namespace qrv::test
