#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/App.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/MenuItem.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// A page shown over its list (or beside it, in the wide form) and a picture a link shows over a
// page, through the window over real backups: the screen whose element is current keeps its own
// action button and exports what it shows. The export question is answered from a queue, the
// source question No, every save dialog with a new file of the test's folder.
class PageOverListTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::SaveFile) {
        saved_ = (Sandbox::NewFolder("saved") / r.suggestedName).string();
        return DialogAnswer(saved_);
      }
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      alerts_.push_back(r.prompt);
      if (r.prompt.starts_with("Include Source Info")) return DialogAnswer::Choose("No");
      // The sample's years-old backup warns once that it has not been synced.
      if (r.prompt.find("has not been synced") != std::string::npos) return DialogAnswer::Choose("OK");
      if (answers_.empty()) {
        ADD_FAILURE() << "not expected: " << r.prompt;
        return DialogAnswer::Escape();
      }
      const std::string answer = answers_.front();
      answers_.pop_front();
      return DialogAnswer::Choose(answer);
    });
    DesktopServices::SetOpenerForTesting([this](const DesktopServices::Call& call) {
      if (call.request == DesktopServices::Request::ShowURL) opened_.push_back(call.target);
    });
    support_ = UseSupportFolder();
  }
  void TearDown() override {
    DesktopServices::SetOpenerForTesting(nullptr);
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers were not asked for";
    HomeWindowFixture::TearDown();
  }

  // The device's home screen, its device list below it, in the form given.
  Main& Home(const std::string& identifier, bool wide) {
    Main& w = Ready();
    w.Set_is_Wide(wide);
    w.init_NavXML();
    w.Display_ListDevices();
    w.SetCurrentQRVDevice(Device(identifier));
    w.Display_ListCategories();
    return w;
  }

  // A backup whose conversation "1" links a picture, in a window showing that conversation.
  static constexpr const char* kPictureIdentifier = "0123456789abcdef0123456789abcdef01234567";
  Main& ConversationWithAPicture(const std::string& rootName) {
    const fs::path root = Sandbox::NewFolder(rootName);
    std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
    messages.push_back(PartsMessage(6));
    WriteMessagesBackup(root / "phone", kPictureIdentifier, VersionBand::From40000, messages);
    UseRoot(root);
    Main& w = Home(kPictureIdentifier, false);
    PickKey("message");
    PickKey("1");
    return w;
  }

  static std::string Current(Main& w) {
    return w.currentNavNode->Name() + "[" + w.currentNavNode->GetAttribute("type") + "]";
  }

  // The action button and File > Export as the user finds them.
  static bool ActionOffered(Main& w) {
    w.Event_EnableMenuItems();
    const bool menu = w.FileSave() && w.FileSave()->Enabled();
    EXPECT_EQ(menu, w.ExportBtn->Visible());
    return w.ExportBtn->Visible();
  }

  // A click on the action button's face, which the picture screen's cover lies over.
  static void ClickExportOnTheCover(Main& w) {
    ASSERT_TRUE(w.is_screenshow_visible());
    w.WorkingCanvas_MouseDown(w.ExportBtn->Left() + w.ExportBtn->Width() / 2 - w.WorkingCanvas->Left(),
                              w.ExportBtn->Top() + w.ExportBtn->Height() / 2 - w.WorkingCanvas->Top());
  }

  std::deque<std::string> answers_;
  std::string saved_;
  std::vector<std::string> opened_;
  fs::path support_;
};

// Back from a note gives the note list its own "Export All" again, and it saves every note; the
// file list's caption follows its selection and folder, on its first showing as after Back.
TEST_F(PageOverListTest, BackGivesTheListBelowItsOwnActionButton) {
  CncDevice d;
  d.notes = CncNotes();
  const fs::path root = Sandbox::NewFolder("notes-root");
  WriteCncDevice(root, d);
  UseRoot(root);
  Main& w = Home(d.identifier, false);
  PickKey("note_bodies");
  ASSERT_EQ(Current(w), "ListNotes[]");
  EXPECT_TRUE(ActionOffered(w));
  EXPECT_EQ(w.ExportBtn->Label(), "Export All");
  w.UI_DataboxPick(1);
  ASSERT_EQ(Current(w), "UI_DisplayContent[ShowNote]");
  EXPECT_EQ(w.ExportBtn->Label(), "Export");
  w.BackBtn_Action();
  ASSERT_EQ(Current(w), "ListNotes[]");
  EXPECT_TRUE(ActionOffered(w));
  EXPECT_EQ(w.ExportBtn->Label(), "Export All");
  SaveScreenshot(w, "notes-after-back");
  w.ExportBtn_Action();
  const std::string notes = ReadFile(saved_);
  EXPECT_NE(notes.find("milk & eggs"), std::string::npos) << notes;
  EXPECT_NE(notes.find("third line"), std::string::npos) << notes;

  w.BackBtn_Action();
  PickKey("files");
  ASSERT_EQ(w.CurrentNavParam(), "/Files");
  ASSERT_GT(w.Databox->ListCount(), 0);
  EXPECT_EQ(w.Databox->ListIndex(), -1);
  EXPECT_TRUE(ActionOffered(w));
  EXPECT_EQ(w.ExportBtn->Label(), "Export All");
  const std::string folder = w.Databox->Cell(0, 2);
  w.UI_DataboxPick(0);
  ASSERT_EQ(w.CurrentNavParam(), folder);
  EXPECT_EQ(w.Databox->ListIndex(), -1);
  EXPECT_EQ(w.ExportBtn->Label(), "Export");
  w.BackBtn_Action();
  ASSERT_EQ(w.CurrentNavParam(), "/Files");
  EXPECT_EQ(w.Databox->ListIndex(), 0);
  EXPECT_EQ(w.ExportBtn->Label(), "Export");
  w.Databox->SetListIndex(-1);
  EXPECT_EQ(w.ExportBtn->Label(), "Export All");
}

// In the wide form a page stands beside its list and pushes no element: the list's action runs,
// on the list's records, whichever page is beside it.
TEST_F(PageOverListTest, TheWideFormsActionWritesTheListsRecords) {
  CncDevice d;
  d.notes = CncNotes();
  d.calendars = CncCalendars();
  const fs::path root = Sandbox::NewFolder("wide-root");
  WriteCncDevice(root, d);
  UseRoot(root);
  Main& w = Home(d.identifier, true);
  PickKey("note_bodies");
  w.UI_DataboxPick(1);
  ASSERT_EQ(Current(w), "ListNotes[]");
  ASSERT_NE(w.Content().find("milk &amp; eggs"), std::string::npos);
  const int beeps = beeps_;
  w.ExportBtn_Action();
  EXPECT_EQ(beeps_, beeps);
  const std::string notes = ReadFile(saved_);
  EXPECT_NE(notes.find("milk & eggs"), std::string::npos) << notes;
  EXPECT_NE(notes.find("CR "), std::string::npos) << notes;

  w.BackBtn_Action();
  PickKey("calendars");
  w.UI_DataboxPick(0);
  ASSERT_EQ(Current(w), "ListEvents[]");
  const int events = w.Databox->ListCount();
  w.UI_DataboxPick(0);
  ASSERT_EQ(Current(w), "ListEvents[]");
  ASSERT_NE(w.Content().find("SUMMARY:</b>Lunch"), std::string::npos);
  saved_.clear();
  w.ExportBtn_Action();
  ASSERT_FALSE(saved_.empty());
  const std::string calendar = ReadFile(saved_);
  std::size_t written = 0;
  for (std::size_t at = calendar.find("BEGIN:VEVENT"); at != std::string::npos;
       at = calendar.find("BEGIN:VEVENT", at + 1)) {
    ++written;
  }
  EXPECT_EQ(written, static_cast<std::size_t>(events));
  w.Set_is_Wide(false);
}

// A row picked as the user picks it: selected by the click, then opened.
void OpenRow(Main& w, int row) {
  w.Databox->SetListIndex(row);
  w.UI_DataboxPick(row);
}

// Back with Option held, by the button or by Esc (in the window, or in the page view that has the
// focus), goes from a page straight to the device list: its rows, under its own title "Backups",
// with no Back and no page left over it or, in the wide form, beside it.
TEST_F(PageOverListTest, BackWithOptionFromAPageShowsTheDeviceListUnderItsTitle) {
  CncDevice d;
  d.notes = CncNotes();
  d.calendars = CncCalendars();
  d.people = CncPeople();
  const fs::path root = Sandbox::NewFolder("option-back-root");
  WriteCncDevice(root, d);
  UseRoot(root);
  enum class How { Button, WindowEsc, PageEsc };
  struct Case {
    const char* page;
    void (*open)(Main&);
    const char* shown;  // a text of the page
    How how;
    bool wide = false;
  };
  const auto note = [](Main& w) {
    PickKey("note_bodies");
    OpenRow(w, 1);
  };
  const Case cases[] = {
      {"ShowNote", note, "milk & eggs", How::WindowEsc},
      {"ShowContact",
       [](Main& w) {
         PickKey("contacts");
         OpenRow(w, RowOfKey(*w.Databox, "1"));
       },
       "Lovelace", How::Button},
      {"ShowEvent",
       [](Main& w) {
         PickKey("calendars");
         OpenRow(w, 0);
         OpenRow(w, 0);
       },
       "Lunch", How::PageEsc},
      {"ShowNote", note, "milk & eggs", How::PageEsc, true},
  };
  Main& w = Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + (c.wide ? ", wide" : ", narrow"));
    w.Set_is_Wide(c.wide);
    w.init_NavXML();
    w.Display_ListDevices();
    w.SetCurrentQRVDevice(Device(d.identifier));
    w.Display_ListCategories();
    c.open(w);
    if (!c.wide) {
      ASSERT_EQ(Current(w), "UI_DisplayContent[" + std::string(c.page) + "]");
    }
    ASSERT_TRUE(PumpUntil([&] { return w.MainViewer->PlainText().find(c.shown) != std::string::npos; }))
        << w.MainViewer->PlainText();
    ASSERT_NE(w.NavTitle->Label(), "Backups");
    HoldOption(true);
    if (c.how == How::Button) {
      w.BackBtn_Action();
    } else if (c.how == How::WindowEsc) {
      EXPECT_TRUE(w.Event_KeyDown("\x1b"));
    } else {
      w.MainViewer_KeyDown("\x1b");
    }
    HoldOption(false);
    EXPECT_EQ(Current(w), "ListDevices[]");
    EXPECT_EQ(w.currentNavNode->Parent()->Name(), "Main");
    EXPECT_EQ(w.NavTitle->Label(), "Backups");
    EXPECT_EQ(w.UI_DataboxState(), "devices");
    EXPECT_EQ(w.Databox->ListCount(), 1);
    EXPECT_TRUE(w.Databox->Visible());
    EXPECT_FALSE(w.BackBtn->Visible());
    EXPECT_FALSE(w.ExportBtn->Visible());
    if (c.wide) {
      EXPECT_TRUE(PumpUntil([&] { return w.MainViewer->PlainText().find(c.shown) == std::string::npos; }))
          << w.MainViewer->PlainText();
    } else {
      EXPECT_FALSE(w.is_HTML_visible());
    }
    if (std::string(c.page) == "ShowNote") SaveScreenshot(w, c.wide ? "option-back-wide" : "option-back");
  }
  w.Set_is_Wide(false);
}

// A picture a conversation links to lies over the conversation on the cover, a file screen of its
// own: Export saves the picture's file at once, with no question, as for a picture opened from the
// file list, and the picture stays on show. The link pushes no element: when the picture goes with
// the cover, the conversation is on show again under its own title and button.
TEST_F(PageOverListTest, APictureLinkedFromAConversationExportsItsFile) {
  const std::string identifier = kPictureIdentifier;
  Main& w = ConversationWithAPicture("messages-root");
  ASSERT_EQ(Current(w), "UI_DisplayContent[ShowConvo]");
  const std::string title = w.NavTitle->Label();
  const std::string page = w.Content();
  std::smatch link;
  ASSERT_TRUE(std::regex_search(
      page, link, std::regex("qrv://backups/[^/\"'<> ]+/files/([^\"'<> ]+\\.jpg)", std::regex::icase)));
  // The linked file as the backup holds it.
  const std::string treePath = "/Files/" + link.str(1);
  const std::shared_ptr<qrvDevice> device = Device(identifier);
  const std::string backupName = device->filetree()->KeyValue(treePath).StringValue();
  const std::string bytes = ReadFile(fs::path(device->BackupFolder()->NativePath()) / backupName);
  ASSERT_FALSE(bytes.empty()) << treePath;

  w.NAV_LoadURL(link.str());
  ASSERT_EQ(w.UI_DataboxState(), "ShowImage");
  ASSERT_EQ(Current(w), "UI_DisplayContent[ShowConvo]");
  const std::string pictureTitle = w.NavTitle->Label();
  EXPECT_NE(pictureTitle, title);
  EXPECT_TRUE(w.ExportBtn->Visible());
  SaveScreenshot(w, "picture-over-conversation");
  alerts_.clear();
  const std::vector<std::string> pagesBefore = HtmlPages(support_);
  ClickExportOnTheCover(w);
  ASSERT_FALSE(saved_.empty());
  EXPECT_EQ(fs::path(saved_).filename().string(), fs::path(treePath).filename().string());
  EXPECT_EQ(ReadFile(saved_), bytes);
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  EXPECT_EQ(HtmlPages(support_), pagesBefore);
  EXPECT_TRUE(opened_.empty());
  // The picture is still on show, under its own title.
  EXPECT_TRUE(w.is_screenshow_visible());
  EXPECT_EQ(w.UI_DataboxState(), "ShowImage");
  EXPECT_EQ(w.NavTitle->Label(), pictureTitle);
  EXPECT_TRUE(ActionOffered(w));

  // The picture goes with the cover: the conversation is back, and so is its own export.
  w.UI_ScreenShow(false);
  EXPECT_TRUE(w.is_HTML_visible());
  EXPECT_EQ(w.NavTitle->Label(), title);
  EXPECT_EQ(w.UI_DataboxState(), "SMS");
  EXPECT_EQ(w.Content(), page);
  EXPECT_TRUE(ActionOffered(w));
  EXPECT_EQ(w.ExportBtn->Label(), "Export");
  answers_.push_back("Text");
  saved_.clear();
  w.ExportBtn_Action();
  ASSERT_FALSE(saved_.empty());
  EXPECT_NE(ReadFile(saved_).find("See you"), std::string::npos);
  SaveScreenshot(w, "conversation-after-picture");
  // Back from there is Back from the conversation.
  w.BackBtn_Action();
  EXPECT_EQ(Current(w), "ListConvos[]");
}

// Started with Shift held, the program reads only the quick tree of the known databases: the
// conversation finds its picture by the name the backup derives from the picture's path, and so
// must Export over the picture, which saves the picture's own file as the full tree would.
TEST_F(PageOverListTest, InSafeModeAPictureLinkedFromAConversationExportsItsFile) {
  TheTestApp().SafeMode(true);
  const ScopeExit normal([this] { TheTestApp().SafeMode(false); });
  const std::string identifier = kPictureIdentifier;
  Main& w = ConversationWithAPicture("safe-root");
  ASSERT_EQ(Current(w), "UI_DisplayContent[ShowConvo]");
  const std::shared_ptr<qrvDevice> device = Device(identifier);
  ASSERT_TRUE(device->filetree()->KeyValue("/Minitree").BooleanValue()) << "only the quick tree";
  std::smatch link;
  const std::string page = w.Content();
  ASSERT_TRUE(std::regex_search(
      page, link, std::regex("qrv://backups/[^/\"'<> ]+/files/([^\"'<> ]+\\.jpg)", std::regex::icase)));
  // The picture as the backup holds it, under the name derived from its domain and path.
  const std::string linked = link.str(1);
  const std::size_t domainEnd = linked.find('/');
  const std::string treePath = "/Files/" + linked;
  ASSERT_EQ(device->filetree()->KeyValue(treePath).StringValue(), bplist::kNotFound);
  const std::string bytes = ReadFile(fs::path(device->BackupFolder()->NativePath()) /
                                     HashedName(linked.substr(0, domainEnd), linked.substr(domainEnd + 1)));
  ASSERT_FALSE(bytes.empty());

  w.NAV_LoadURL(link.str());
  ASSERT_EQ(w.UI_DataboxState(), "ShowImage");
  const std::string pictureTitle = w.NavTitle->Label();
  alerts_.clear();
  saved_.clear();
  ClickExportOnTheCover(w);
  ASSERT_FALSE(saved_.empty()) << "no save dialog";
  EXPECT_EQ(fs::path(saved_).filename().string(), fs::path(treePath).filename().string());
  EXPECT_EQ(ReadFile(saved_), bytes);
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  EXPECT_TRUE(w.is_screenshow_visible());
  EXPECT_EQ(w.UI_DataboxState(), "ShowImage");
  EXPECT_EQ(w.NavTitle->Label(), pictureTitle);
}

}  // namespace
}  // namespace qrv::test
