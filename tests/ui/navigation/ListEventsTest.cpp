/*
 * Raises the events of the window's list, from keys and clicks to edited cells and drops, and
 * checks what they change. Each test sets the navigation stack before it raises an event, because
 * the screen on top decides what the same event does. Outcomes are read from the stack, the top
 * element's idx attribute, the current device, the file tree, the log history or asked_, which
 * collects the questions put to the user. An Answer must be given before the call that brings up
 * the menu, and asked_ keeps growing through a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backup/library/QRVData.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/NavigationFixture.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DragItem.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class ListEventsTest : public NavigationFixture {
protected:
  void SetUp() override {
    NavigationFixture::SetUp();
    // The two files give the device a file tree, which the Option-click test needs to find a node
    // to mark.
    device_ = AddDevice("Anna's phone", "ABC123", "4.0",
                        {{"HomeDomain", "Media/DCIM/a.jpg"}, {"HomeDomain", "Media/DCIM/b.jpg"}});
    Window().SetCurrentQRVDevice(device_);
  }
  qrvDevicePtr device_;
};

TEST_F(ListEventsTest, ReturnAndDoubleClickPickOrOfferVerbs) {
  Main& w = Window();
  // The calendar list with a plain row and a row with verbs, the given one selected.
  auto calendars = [&](int selected) {
    SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListCalendars", "", "ABC123"}});
    w.Databox->DeleteAllRows();
    AddRow("Home", ">", "3");
    AddRow("Work", "i", "4");
    w.Databox->SetListIndex(selected);
  };
  // With nothing selected there is no row to act on: Return is reported as not handled and a
  // double-click leaves the screen as it was.
  calendars(-1);
  EXPECT_FALSE(w.Databox_KeyDown("\r"));
  w.Databox_DoubleClick();
  EXPECT_EQ(Current(), "ListCalendars(ABC123)");

  // Return on a row with verbs offers them (dismissed here).
  calendars(1);
  Answer({DialogAnswer::Escape()});
  EXPECT_TRUE(w.Databox_KeyDown("\n"));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].buttons, (std::vector<std::string>{"Open", "Export"}));
  EXPECT_EQ(Current(), "ListCalendars(ABC123)");
  EXPECT_FALSE(w.Databox_KeyDown("a"));

  // The row's key reaches the event list (which beeps: the device has no calendar database); its
  // entry trace is what says so.
  const RecordingFrom entries(Logging::kLevelDetail);
  calendars(0);
  // The history is emptied before each pick, so that a trace found afterwards comes from that
  // pick. Without this the double-click would pass on the line Return had logged.
  Logging::ClearHistoryForTesting();
  EXPECT_TRUE(w.Databox_KeyDown("\r"));
  EXPECT_TRUE(LogCapture::Has("Main.Display_ListEvents 3"));
  calendars(0);
  Logging::ClearHistoryForTesting();
  w.Databox_DoubleClick();
  EXPECT_TRUE(LogCapture::Has("Main.Display_ListEvents 3"));

  // Keys that come while the cover is up start nothing.
  calendars(0);
  w.UI_ScreenShow(true);
  EXPECT_FALSE(w.Databox_KeyDown("\r"));
  EXPECT_EQ(Current(), "ListCalendars(ABC123)");
  w.UI_ScreenShow(false);
}

TEST_F(ListEventsTest, SelectionKeepsTheRowAndAdaptsTheButtons) {
  Main& w = Window();
  struct Case {
    std::vector<Element> stack;
    int select;
    bool button;
    std::string caption;
  };
  // "Before" stands for a caption the selection must leave alone. Only the top of the file tree,
  // "/Files", switches between "Export" and "Export All"; one level down, at "/Files/HomeDomain",
  // clearing the selection keeps the caption.
  const Case cases[] = {
      {{{"ListFiles", "", "/Files"}}, 1, true, "Export"},
      {{{"ListFiles", "", "/Files"}}, -1, true, "Export All"},
      {{{"ListFiles", "", "/Files/HomeDomain"}}, -1, true, "Before"},
      {{{"ListConvos"}}, 0, true, "Before"},
      {{{"ListEvents", "", "3"}}, 0, true, "Before"},
      {{{"ListContacts"}}, 0, true, "Before"},
      {{{"ListNotes"}}, 0, false, "Before"},
      {{{"ListCategories", "", "ABC123"}}, -1, false, "Before"},
  };
  for (const Case& c : cases) {
    SetStack(c.stack);
    w.Databox->DeleteAllRows();
    AddRow("one", ">", "/Files/HomeDomain");
    AddRow("two", ">", "/Files/MediaDomain");
    // Starts from a different selection, so that the one under test is a real change: a case for
    // -1 starts at row 0, the others start at -1.
    w.Databox->SetListIndex(c.select == -1 ? 0 : -1);
    w.ExportBtn->SetLabel("Before");
    // Visibility starts as the opposite of what is expected, so the handler has to set it. Caption
    // and visibility are prepared after the first selection because that one runs the handler too
    // and could overwrite them.
    w.ExportBtn->SetVisible(!c.button);
    w.Databox->SetListIndex(c.select);
    EXPECT_EQ(w.currentNavNode->GetAttribute("idx"), std::to_string(c.select)) << c.stack[0].name;
    EXPECT_EQ(w.ExportBtn->Visible(), c.button) << c.stack[0].name;
    EXPECT_EQ(w.ExportBtn->Label(), c.caption) << c.stack[0].name << " " << c.select;
  }

  // Clearing the selection takes the page away.
  SetStack({{"ListConvos"}});
  w.Databox->SetListIndex(0);
  w.ReplaceShown({.page = "<p>page</p>"});
  w.Display_HTML(true, "");
  ASSERT_TRUE(w.is_HTML_visible());
  w.Databox->SetListIndex(-1);
  EXPECT_FALSE(w.is_HTML_visible());

  // While the cover is up a selection is not the user's.
  SetStack({{"ListNotes"}});
  // The stored index differs from the row selected next, so an unchanged "0" shows that the
  // handler left the element alone.
  w.currentNavNode->SetAttribute("idx", "0");
  w.UI_ScreenShow(true);
  w.Databox->SetListIndex(1);
  EXPECT_EQ(w.currentNavNode->GetAttribute("idx"), "0");
  w.UI_ScreenShow(false);
}

TEST_F(ListEventsTest, SelectingADeviceMakesItCurrentAndInTheWideFormOffersItsVerbs) {
  Main& w = Window();
  // Synced an hour before Anna's phone: listed after it.
  qrvDevicePtr other = AddDevice("Bob's phone", "DEF456", "4.0", {}, 3600);
  SetStack({{"ListDevices"}});
  AddRow("Anna's phone", "i", "ABC123");
  // The key is in small letters while the device was added as "DEF456"; selecting the row must
  // still find it, so the match ignores case.
  AddRow("Bob's phone", "i", "def456");
  AddRow("Encrypted", "/", "beep");
  w.Databox->SetListIndex(1);
  EXPECT_EQ(w.CurrentDevice(), other);
  // The key "beep" belongs to no device. The row is still remembered in idx, but the current
  // device stays the one selected before.
  w.Databox->SetListIndex(2);
  EXPECT_EQ(w.CurrentDevice(), other);
  EXPECT_EQ(w.currentNavNode->GetAttribute("idx"), "2");
  EXPECT_TRUE(asked_.empty());

  w.Set_is_Wide(true);
  Answer({DialogAnswer::Escape()});
  w.Databox->SetListIndex(0);
  EXPECT_EQ(w.CurrentDevice(), device_);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].kind, DialogRequest::Kind::PopUpMenu);
  // A click on the marker offers the verbs once, although it selects the row.
  Answer({DialogAnswer::Escape()});
  // The click moves the selection from row 0 to row 1, which in the wide form offers the verbs by
  // itself, and it also hits the marker. The count must go from 1 to 2, not to 3.
  EXPECT_TRUE(w.Databox_CellClick(1, 1, 300, 60));
  EXPECT_EQ(asked_.size(), 2u);
  EXPECT_EQ(w.CurrentDevice(), other);
  // Back to the device list selects the device again without offering anything.
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}});
  w.currentNavNode->Parent()->SetAttribute("idx", "0");
  // Cleared first, so that row 0 being selected after Back can only come from the idx stored on
  // the device list's element.
  w.Databox->SetListIndex(-1);
  w.UI_BtnBack();
  ASSERT_EQ(w.Databox->ListIndex(), 0);
  EXPECT_EQ(w.CurrentDevice(), device_);
  EXPECT_EQ(asked_.size(), 2u);
  w.Set_is_Wide(false);
}

TEST_F(ListEventsTest, OptionClickTurnsAFileMarkOverAndBack) {
  Main& w = Window();
  SetStack(
      {{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListFiles", "", "/Files/HomeDomain/Media/DCIM"}});
  const std::string key = "/Files/HomeDomain/Media/DCIM/a.jpg";
  const int row = AddRow("a.jpg", ">", key, Icon("fileicon"));
  // The mark is not on the file's own node but in the restore attribute of the sibling after it. A
  // missing node or sibling counts as not marked.
  auto marked = [&] {
    XmlNodePtr node = device_->Util_GetFileTreeNode(key);
    return node && node->NextSibling() && node->NextSibling()->GetAttribute("restore") == "Y";
  };
  HoldOption(true);
  // The click returns false whether or not it changes a mark, so the result has to be read from
  // the tree. The row's picture is compared as well, since it must follow the node's new state.
  EXPECT_FALSE(w.UI_RowClick(row, 0));
  EXPECT_TRUE(marked());
  EXPECT_EQ(w.Databox->RowPicture(row), w.util_GetFileTreeNodeIcon(device_->Util_GetFileTreeNode(key)));
  EXPECT_FALSE(w.UI_RowClick(row, 0));
  EXPECT_FALSE(marked());
  // On another screen an Option-click is an ordinary click.
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListNotes"}});
  // Option is still held and the row still carries the file's key; only the screen differs. The
  // last check turns this round, with the file list back and Option released, so a mark needs
  // both.
  EXPECT_FALSE(w.UI_RowClick(row, 0));
  EXPECT_FALSE(marked());
  HoldOption(false);
  SetStack(
      {{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListFiles", "", "/Files/HomeDomain/Media/DCIM"}});
  EXPECT_FALSE(w.UI_RowClick(row, 0));
  EXPECT_FALSE(marked());
}

TEST_F(ListEventsTest, AnEditedDeviceNameRenamesTheDeviceOnTheDeviceListOnly) {
  Main& w = Window();
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListNotes"}});
  const int row = AddRow("Other name", ">", "ABC123");
  // The row outlives the change of stack, so the same edited cell is reported twice and only the
  // screen differs. On the device list the row's key finds the device and the text of column 0
  // becomes its name.
  w.Databox_CellLostFocus(row, 0);
  EXPECT_EQ(device_->name(), "Anna's phone");
  SetStack({{"ListDevices"}});
  w.Databox_CellLostFocus(row, 0);
  EXPECT_EQ(device_->name(), "Other name");
}

TEST_F(ListEventsTest, ADroppedFolderBecomesADeviceAndAFileIsSkipped) {
  Main& w = Window();
  BackupBuilder backup(Sandbox::NewFolder("dropped"), BackupForm::Mbdb);
  backup.Info("Dropped phone", "DROP1", "4.0");
  const std::filesystem::path folder = backup.Write();
  // The loose file lies in a folder of its own, outside the backup, so it reaches the drop as a
  // separate item.
  const std::filesystem::path file = Sandbox::NewFolder("loose") / "notes.txt";
  std::ofstream(file) << "not a backup";
  // The library already holds the device from SetUp, so the test compares with this count: two
  // items are dropped and it must rise by one.
  const std::int64_t before = TheTestApp().myQrvData()->Count();
  // Dropped on a deeper screen, the stack starts anew with the device list.
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListNotes"}});
  DragItem drag({FolderItem::FromPath(folder.string()), FolderItem::FromPath(file.string())});
  w.Databox_DropObject(drag, 0);
  EXPECT_EQ(TheTestApp().myQrvData()->Count(), before + 1);
  EXPECT_NE(w.Util_GetDevice("drop1"), nullptr);
  EXPECT_EQ(Stack(), "Main>ListDevices");
}

}  // namespace
}  // namespace qrv::test
