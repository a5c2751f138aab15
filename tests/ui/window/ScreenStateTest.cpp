// The screen on show owns its state whole: each screen opened from a real sample device leaves
// its own element, action button, caption and records (or none), and its action exports that
// screen's data, never the data of the screen before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/SampleBackups.h"
#include "fixtures/Sandbox.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

class ScreenStateTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    exports_ = Sandbox::NewFolder("screen-state-exports");
    // The support folder, with the bubble template the conversation pages are made of.
    UseSupportFolder(false);
    // Every question takes its first button (No to the source, Text to the export's form), and a
    // save goes to a new file of the export folder.
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::SaveFile) {
        saved_ = exports_ / ("export-" + std::to_string(++saves_) + ".txt");
        return DialogAnswer(saved_.string());
      }
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      DialogAnswer answer;
      answer.button = 0;
      return answer;
    });
  }

  // The phone's home screen, picked from the device list.
  Main& Home() {
    UseRoot(SampleRoot());
    Main& w = Ready();
    w.init_NavXML();
    w.Display_ListDevices();
    PickKey(w, Sample("ios4-iphone").identifier);
    return w;
  }

  static void PickKey(Main& w, const std::string& key) {
    if (key.starts_with("#")) {
      w.UI_DataboxPick(std::stoi(key.substr(1)));
      return;
    }
    for (int i = 0; i < w.Databox->ListCount(); ++i) {
      if (w.Databox->Row(i).key == key) {
        w.UI_DataboxPick(i);
        return;
      }
    }
    ADD_FAILURE() << "no row " << key;
  }

  static std::string Current(const Main& w) {
    const XmlNodePtr& node = w.currentNavNode;
    const std::string type = node->GetAttribute("type");
    return node->Name() + (type.empty() ? "" : "[" + type + "]");
  }

  // The lines of the last file saved, the header line of a text export included.
  int SavedLines() const {
    const std::string text = ReadFile(saved_);
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
  }

  fs::path exports_;
  fs::path saved_;
  int saves_ = 0;
};

TEST_F(ScreenStateTest, EachScreenOwnsItsStateAndItsActionExportsItsOwnRecords) {
  const SampleDevice& phone = Sample("ios4-iphone");
  struct Row {
    std::vector<std::string> picks;  // from the home screen: row keys, "#N" the N-th row
    std::string element;
    std::string_view screen;
    bool exportable;
    std::string caption;         // "" for a screen that leaves the caption alone
    std::optional<int> records;  // the records of its export; nullopt for none, -1 for some
    bool exportsRecords;         // its action writes its records as text
  };
  const Row rows[] = {
      {{}, "ListCategories", screens::kListCategories, false, "Export", std::nullopt, false},
      {{"message"}, "ListConvos", screens::kListConvos, true, "Export All", std::nullopt, false},
      {{"message", "#0"}, "UI_DisplayContent[ShowConvo]", screens::kShowConvo, true, "Export", -1, true},
      {{"call"}, "UI_DisplayContent[ShowCalls]", screens::kShowCalls, true, "Export All", phone.calls, true},
      // Notes are written as free text, a note's lines as they are: not counted here.
      {{"note_bodies"}, "ListNotes", screens::kListNotes, true, "Export All", phone.notes, false},
      {{"note_bodies", "#0"},
       "UI_DisplayContent[ShowNote]",
       screens::kShowNote,
       true,
       "Export",
       std::nullopt,
       false},
      {{"contacts"}, "ListContacts", screens::kListContacts, true, "Export All", phone.contacts, false},
      {{"contacts", "#0"},
       "UI_DisplayContent[ShowContact]",
       screens::kShowContact,
       true,
       "Export",
       std::nullopt,
       false},
      {{"calendars"}, "ListCalendars", screens::kListCalendars, false, "Export All", std::nullopt, false},
      {{"calendars", "#0"}, "ListEvents", screens::kListEvents, true, "Export All", -1, false},
      {{"calendars", "#0", "#0"},
       "UI_DisplayContent[ShowEvent]",
       screens::kShowEvent,
       true,
       "Export",
       std::nullopt,
       false},
      {{"files"}, "ListFiles", screens::kListFiles, true, "Export All", std::nullopt, false},
  };
  // Each screen is opened right after the call history, whose records are many: none of them may
  // stay with the screen opened next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.element);
    Main& w = Home();
    PickKey(w, "call");
    ASSERT_TRUE(w.currentrecords());
    w.UI_BtnBack();
    NavBar::RightCaption("Before");
    if (row.picks.empty()) w.Display_ListCategories();
    for (const std::string& key : row.picks) PickKey(w, key);

    EXPECT_EQ(Current(w), row.element);
    ASSERT_NE(w.Shown().screen, nullptr);
    EXPECT_EQ(w.Shown().screen, screens::Find(row.screen));
    EXPECT_EQ(w.exportable(), row.exportable);
    EXPECT_EQ(w.ExportBtn->Visible(), row.exportable);
    EXPECT_EQ(NavBar::RightCaption(), row.caption.empty() ? "Before" : row.caption);
    if (!row.records) {
      EXPECT_FALSE(w.currentrecords());
    } else {
      ASSERT_TRUE(w.currentrecords());
      if (*row.records >= 0) {
        EXPECT_EQ(w.currentrecords()->RecordCount(), *row.records);
      }
    }
    // A screen of a database names it as its pages' source (the page then offers to describe it);
    // the home screen and the file list read none.
    const bool readsADatabase = row.screen != screens::kListCategories && row.screen != screens::kListFiles;
    EXPECT_EQ(static_cast<bool>(w.currentQRVmdBackup()), readsADatabase);
    // A page holds the whole wrapped page; a list none.
    EXPECT_EQ(w.Content().empty(), !screens::Find(row.screen)->page);
    EXPECT_EQ(w.Shown().vcard.empty(), row.screen != screens::kShowContact);
    if (row.exportsRecords) {
      const int records = w.currentrecords()->RecordCount();
      w.UI_BtnAction();
      ASSERT_TRUE(fs::exists(saved_));
      EXPECT_EQ(SavedLines(), records + 1) << "a header line, then one line a record of this screen";
    }
  }
}

// Back from a page uncovers the state of the screen below it, with none of the page's records:
// the home screen's action saves nothing after the call history was shown over it.
TEST_F(ScreenStateTest, BackFromAPageLeavesNothingOfThePageToExport) {
  Main& w = Home();
  PickKey(w, "call");
  ASSERT_TRUE(w.currentrecords());
  w.UI_BtnBack();
  EXPECT_EQ(w.Shown().screen, screens::Find(screens::kListCategories));
  EXPECT_FALSE(w.currentrecords());
  EXPECT_FALSE(w.exportable());
  w.UI_BtnAction();
  EXPECT_EQ(saves_, 0);
}

}  // namespace
}  // namespace qrv::test
