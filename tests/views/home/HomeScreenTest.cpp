#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "archive/QRVDataArchive.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "common/buildSettings.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/PixelRgb.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/WorkCover.h"
#include "views/home/CustomCats.h"

namespace qrv::test {
namespace {

class HomeScreenTest : public HomeWindowFixture {
protected:
  Main& Show(const std::shared_ptr<qrvDevice>& device) {
    Main& w = MainWindow();
    w.SetCurrentQRVDevice(device);
    w.Display_ListCategories();
    return w;
  }

  static int Count(Main& w, const std::string& element) {
    return w.navXML->DocumentElement()->XQL("//" + element)->Length();
  }

  // The rows the home screen shows for a fixture device, from what the fixture wrote.
  std::vector<ListRow> Expected(const HomeDevice& d, const std::string& filesLine) {
    App& app = TheTestApp();
    std::vector<ListRow> rows;
    auto counted = [&](const std::string& name, int count, const std::string& label, PicturePtr icon,
                       const std::string& key) {
      const std::string text = name + "\r" + std::to_string(count) + " " + label;
      if (count < 1) {
        rows.push_back(Row(text, "/", "beep", app.disabledicon()));
      } else {
        rows.push_back(Row(text, ">", key, icon));
      }
    };
    if (d.IsPhone()) {
      counted("SMS Messages", d.messages, "message records", app.msgcat(), "message");
      counted("Call History", d.calls, "call records", app.callscat(), "call");
    }
    counted("Notes", d.unopenableNotes ? -1 : d.notes, "note records", app.notescat(), "note_bodies");
    if (d.book == HomeAddressBook::Persons) {
      rows.push_back(
          Row("Contacts\r" + std::to_string(d.contacts) + " contact records", ">", "contacts", app.ABcat()));
    } else {
      // No address book, a file of that name that is no database (the book is a stand-in), or
      // a book whose count query fails.
      rows.push_back(Row("Contacts\rNot Found", "/", "beep", app.disabledicon()));
    }
    if (d.events > 0) {
      rows.push_back(
          Row("Calendars\r" + std::to_string(d.events) + " event records", ">", "calendars", app.calcat()));
    } else {
      rows.push_back(Row("Calendars\rNot Found", "/", "beep", app.disabledicon()));
    }
    rows.push_back(Row("Photos & Other Files\r" + filesLine, ">", "files", app.foldericon()));
    // A Manifest.mbdb backup lists every file already in its quick tree.
    if (d.shortcut)
      rows.push_back(Row("Bartizan iLeads\rExport shortcut", ">", CustomCats::kShortcutKey, app.ileadscat()));
    return rows;
  }
};

// Every unencrypted device of the root, on the quick tree its preparation builds: the Files row
// then has an empty second line. Pictures are compared by identity.
TEST_F(HomeScreenTest, EachDeviceShowsItsCategoriesWithTheirCounts) {
  UseRoot(HomeRoot());
  Ready();
  for (const HomeDevice& d : HomeDevices()) {
    if (d.encrypted || d.encryptedRecords || d.folder == "stale") continue;
    SCOPED_TRACE(d.folder);
    auto device = Device(d.identifier);
    ASSERT_TRUE(device) << d.folder;
    Main& w = Show(device);
    // An extraction's first tree is the quick one too: it finds the databases by their names.
    ExpectRows(Rows(), Expected(d, ""), d.folder);
    EXPECT_EQ(w.CurrentNavName(), "ListCategories");
    EXPECT_EQ(w.CurrentNavParam(), device->identifier());
    EXPECT_EQ(w.UI_DataboxState(), "databases");
    EXPECT_FALSE(w.is_screenshow_visible());
    EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  }
}

// With the full tree read, the Files row counts folders and files (and the bad record in
// brackets), and the shortcut row follows when the backup holds the application's file.
TEST_F(HomeScreenTest, TheFullTreeGivesTheFileCountsAndTheShortcutRow) {
  UseRoot(HomeRoot());
  Ready();
  for (const char* folder : {"mbdb-4", "info-32"}) {
    const HomeDevice& d = Named(folder);
    auto device = Device(d.identifier);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Displayable());
    device->makeFileTree(false);
    Main& w = Show(device);
    std::string line = std::to_string(device->TreeFolderCount) + " folders / " +
                       std::to_string(device->TreeFileCount) + " files";
    if (d.badRecord) {
      EXPECT_EQ(device->TreeBadCount, 1);
      line += " (1)";
    }
    EXPECT_GT(device->TreeFileCount, 0);
    ExpectRows(Rows(), Expected(d, line), folder);

    if (d.shortcut) {
      // Picking it offers the file and keeps the home screen: title back, cover down, no push.
      // Selecting the row notes its index on the home screen's element, as any selection does.
      w.Databox->SetListIndex(w.Databox->ListCount() - 1);
      const std::string before = w.navXML->DocumentElement()->ToString();
      w.NavTitle->SetText("Bartizan iLeads");
      w.UI_ScreenShow(Variant(true), false);
      EXPECT_TRUE(CustomCats::CustomActions());
      EXPECT_EQ(w.NavTitle->Text(), device->name());
      EXPECT_FALSE(w.is_screenshow_visible());
      EXPECT_EQ(w.navXML->DocumentElement()->ToString(), before);
      w.Databox->SetListIndex(0);
      EXPECT_TRUE(CustomCats::CustomActions());
    }
  }
}

TEST_F(HomeScreenTest, SafeModeKeepsTheFilesRowClosedWithItsFolderPicture) {
  UseRoot(HomeRoot());
  Ready();
  TheTestApp().SafeMode(true);
  Show(Device(Named("inline-2").identifier));
  const ListRow files = Rows().back();
  EXPECT_EQ(files.Text(), "Photos & Other Files\rSafe Mode");
  EXPECT_EQ(files.mark, RowMark::Inert);
  EXPECT_EQ(files.key, "beep");
  EXPECT_EQ(files.picture, TheTestApp().foldericon());
  TheTestApp().SafeMode(false);
}

// An encrypted backup of 3.2 and one of 4.0 each get their alert; the rows follow.
TEST_F(HomeScreenTest, EncryptedBackupsAlertByTheirVersionAndStillShow) {
  UseRoot(HomeRoot());
  Ready();
  const std::pair<const char*, const char*> cases[] = {
      {"crypt-32", "Backup Encrypted.\nQRV cannot display it."},
      {"crypt-4", "Error\nCould not prepare device for display"},
  };
  for (const auto& [folder, message] : cases) {
    alerts_.clear();
    auto device = Device(Named(folder).identifier);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Displayable());
    // The flag the tree builder sets when it meets a record marked encrypted; the fixture's
    // records are marked so, and the version stays the backup's own.
    device->IsEncrypted = true;
    EXPECT_EQ(device->versionInt(), std::string(folder) == "crypt-32" ? 30200 : 40000);
    Main& w = Show(device);
    EXPECT_EQ(alerts_, std::vector<std::string>{message}) << folder;
    EXPECT_GE(w.Databox->ListCount(), 4) << folder;
    EXPECT_EQ(w.CurrentNavName(), "ListCategories") << folder;
  }
}

// Built again (as Back does) the screen pushes nothing more; the phone format gets its default
// once and a page's file is forgotten.
TEST_F(HomeScreenTest, ARebuildPushesNothingAndTheFirstBuildSetsThePhoneFormat) {
  UseRoot(HomeRoot());
  Main& w = Ready();
  w.PhoneFmtField->SetText("");
  auto device = Device(Named("info-30").identifier);
  Show(device);
  EXPECT_EQ(w.PhoneFmtField->Text(), "0000000000");
  w.PhoneFmtField->SetText("(000) 000-0000");
  w.ReplaceShown({.backup = device->mdbackup("Library/Notes/notes.db")});
  Show(device);
  EXPECT_EQ(w.PhoneFmtField->Text(), "(000) 000-0000");
  EXPECT_EQ(Count(w, "ListCategories"), 1);
  EXPECT_FALSE(w.currentQRVmdBackup());
}

// The archive cannot be opened: the alert, then the cover down and a fresh start at the list.
TEST_F(HomeScreenTest, AnArchiveThatCannotConnectReturnsToTheDeviceList) {
  auto data = UseRoot(HomeRoot());
  Main& w = Ready();
  auto device = Device(Named("info-30").identifier);
  ASSERT_TRUE(device->Displayable());
  w.NAV_PushNode("ListDevices", "", HomeRoot().string(), false);
  const std::string missing = (Sandbox::Root() / "no-such-folder" / "archive.db").string();
  data->Archive(std::make_shared<ProtectedDB>(FolderItem::FromPath(missing), false));
  Show(device);
  EXPECT_EQ(alerts_, std::vector<std::string>{
                         "Main.ListCategories\nA problem occurred trying to access the archive file."});
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_EQ(w.UI_DataboxState(), "devices");
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");
  EXPECT_EQ(w.currentNavNode->Parent()->Name(), "Main");
  EXPECT_EQ(w.Databox->ListCount(), static_cast<int>(HomeDevices().size()));
}

// Esc while the counts are read, on a home screen built again (as Back or a link builds it, its
// element already current): the device list comes back with a document of its own, so that its
// rows open their devices and the list stands first, as it does on the first build.
TEST_F(HomeScreenTest, EscDuringTheCountsReturnsToTheDeviceListWithItsOwnDocument) {
  UseRoot(HomeRoot());
  Main& w = Ready();
  auto device = Device(Named("info-30").identifier);
  ASSERT_TRUE(device->Displayable());
  for (const bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt ? "built again" : "first built");
    w.init_NavXML();
    w.Display_ListDevices();
    if (rebuilt) w.NAV_PushNode("ListCategories", "", device->identifier(), false);
    w.SetCurrentQRVDevice(device);
    {
      // Esc on the cover of the work around the build, standing while the counts are read.
      WorkCover around(w);
      w.SetisEscPressed(true);
      w.Display_ListCategories();
    }
    EXPECT_FALSE(w.is_screenshow_visible());
    EXPECT_EQ(w.UI_DataboxState(), "devices");
    EXPECT_EQ(w.CurrentNavName(), "ListDevices");
    EXPECT_EQ(w.currentNavNode->Parent()->Name(), "Main");
    EXPECT_EQ(Count(w, "ListCategories"), 0);
    // A device row opens its home screen again.
    const int row = RowOfKey(*w.Databox, device->identifier());
    ASSERT_GE(row, 0);
    w.UI_DataboxPick(row);
    EXPECT_EQ(w.CurrentNavName(), "ListCategories");
    EXPECT_EQ(w.currentNavNode->Parent()->Name(), "ListDevices");
  }
}

// Archive mode counts in the archive the real archive thread filled: only the three rows, each
// with its third line, counted for this device alone although its identifier holds a quote.
TEST_F(HomeScreenTest, ArchiveModeCountsTheDevicesArchivedRows) {
  ScopedArchiveHooks hooks;
  const auto root = Sandbox::NewFolder("archive-root");
  HomeDevice quoted =
      HomePhone("quoted", "0123456789abcdef0123456789abcdef0123'567", "O'Phone", kNowSince2001 - 3600);
  quoted.messages = 3;
  quoted.calls = 2;
  quoted.notes = 1;
  quoted.book = HomeAddressBook::Persons;
  quoted.contacts = 2;
  WriteHomeDevice(root, quoted);
  HomeDevice other = quoted;
  other.folder = "other";
  other.identifier = std::string(40, 'e');
  other.messages = 5;
  other.calls = 4;
  other.notes = 0;
  WriteHomeDevice(root, other);
  TheTestApp().prefs()->SetKey("/Options/ddat", Variant(true));
  UseRoot(root);
  Main& w = Ready();
  for (const auto& d : {other, quoted}) {
    buildSettings::File_enableDirectRead(false);
    auto device = Device(d.identifier);
    ASSERT_TRUE(device) << d.folder;
    w.ReplaceShown({.state = "devices"});
    Show(device);
    App& app = TheTestApp();
    std::vector<ListRow> expected = {
        Row("SMS Messages\r" + std::to_string(d.messages) + " message records\rArchive", ">", "message",
            app.msgcat()),
        Row("Call History\r" + std::to_string(d.calls) + " call records\rArchive", ">", "call",
            app.callscat()),
        d.notes > 0 ? Row("Notes\r1 note records\rArchive", ">", "note_bodies", app.notescat())
                    : Row("Notes\r0 note records\rArchive", "/", "beep", app.disabledicon()),
    };
    ExpectRows(Rows(), expected, d.folder);
    EXPECT_EQ(w.UI_DataboxState(), "devices");
    EXPECT_EQ(w.CurrentNavParam(), d.identifier);
  }
  // The other form counts the three from the archive too, without the third line, and the
  // other rows from the backup.
  w.Display_ListCategories1();
  const std::vector<ListRow> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].Text(), "SMS Messages\r3 message records");
  EXPECT_EQ(rows[2].Text(), "Notes\r1 note records");
  EXPECT_EQ(rows[3].Text(), "Contacts\r2 contact records");
  EXPECT_EQ(rows[4].Text(), "Calendars\rNot Found");
  EXPECT_EQ(rows[5].key, "files");
  EXPECT_EQ(w.UI_DataboxState(), "databases");
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  bool onDisk = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Sandbox::Home())) {
    onDisk = onDisk || entry.path().filename() == "Quorvane.data";
  }
  EXPECT_TRUE(onDisk) << "the archive file is not in the temporary HOME";
}

// The warning comes at 15 days of elapsed time, not at 14 days and 23 hours, once per device,
// in UTC and in New York across the end of daylight saving time (1 November 2026).
TEST_F(HomeScreenTest, TheStaleWarningComesAtFifteenDaysOnce) {
  const auto root = Sandbox::NewFolder("stale-root");
  // Synced on 21 October 2026, before the change.
  const HomeDevice stale = HomePhone("stale", std::string(40, 'd'), "Work Phone", kNowSince2001 - 20 * 86400);
  WriteHomeDevice(root, stale);
  const double last = static_cast<double>(stale.lastBackupSince2001 + kUnixAt2001);
  struct Case {
    const char* zone;
    double elapsed;
    const char* warning;
  };
  const Case cases[] = {
      {"UTC", 14 * 86400 + 23 * 3600, nullptr},
      {"UTC", 15 * 86400, "has not been synced in 15 days.\nResync to see the latest data."},
      {"America/New_York", 14 * 86400 + 23 * 3600, nullptr},
      {"America/New_York", 15 * 86400, "has not been synced in 15 days.\nResync to see the latest data."},
      {"America/New_York", 20 * 86400, "has not been synced in 20 days.\nResync to see the latest data."},
  };
  Main& w = Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.elapsed));
    ScopedTimeZone zone(c.zone);
    ScopedPinnedNow now(last + c.elapsed);
    UseRoot(root);
    alerts_.clear();
    auto device = Device(stale.identifier);
    Show(device);
    Show(device);
    // The device's name is quoted: marked to be shortened first and to keep its own direction.
    EXPECT_EQ(alerts_, c.warning ? std::vector<std::string>{QuotedText::Mark("Work Phone") + " " + c.warning}
                                 : std::vector<std::string>{});
    EXPECT_TRUE(w.is_databox_visible());
    EXPECT_EQ(Count(w, "ListCategories"), 1);
  }
}

// The warning about a device of a long name, or of a right-to-left one, says what it is for: as
// much of the name as leaves room for "has not been synced in 400 days." and "Resync to see the
// latest data.", which show whole, left to right. A 3,000-character name showed 26 lines of the
// name ending "…" and none of the words; an Arabic name turned the English sentence right to left.
// The window is the phone's size on any screen, 800x600 or 1,024x768 as here.
TEST_F(HomeScreenTest, TheStaleWarningOfALongOrArabicNameShowsItsWordsLeftToRight) {
  const std::string arabic = "\xD9\x87\xD8\xA7\xD8\xAA\xD9\x81 \xD8\xA3\xD9\x85\xD9\x84";  // Amal's phone
  const std::string flag = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";
  const struct {
    const char* what;
    std::string name;
    bool shortened;
  } names[] = {
      {"a 60-character name", std::string(60, 'P'), false},
      {"a 3,000-character name", "iPhone " + std::string(2993, 'P'), true},
      {"an Arabic name", arabic, false},
      {"a 3,000-character Arabic name",
       [&] {
         std::string name;
         while (Len(name) < 3000) name += arabic + " ";
         return name;
       }(),
       true},
      {"a name of 1,000 flags",
       [&] {
         std::string name;
         for (int i = 0; i < 1000; ++i) name += flag;
         return name;
       }(),
       true},
  };
  const std::string words = " has not been synced in 400 days.";
  const std::string resync = "Resync to see the latest data.";
  Main& w = Ready();
  int n = 0;
  for (const auto& c : names) {
    SCOPED_TRACE(c.what);
    const auto root = Sandbox::NewFolder("named-root");
    const HomeDevice device = HomePhone("named", std::string(39, 'e') + std::to_string(n++ % 10), c.name,
                                        kNowSince2001 - 400 * 86400);
    WriteHomeDevice(root, device);
    UseRoot(root);
    std::vector<std::string> lines;
    DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      lines = w.DialogText->ShownLines();
      return DialogAnswer("", 0);
    });
    Show(Device(device.identifier));
    ASSERT_FALSE(lines.empty()) << "the warning showed";
    std::string shown;  // without the line ends and the places to break
    for (const std::string& line : lines) shown += ReplaceAll(line, "\xE2\x80\x8B", "");
    EXPECT_TRUE(shown.ends_with(std::string(QuotedText::kClose) + words + resync))
        << "the words whole: ..." << shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 120));
    EXPECT_EQ(lines.back(), resync);
    EXPECT_TRUE(shown.starts_with(std::string(QuotedText::kOpen) + c.name.substr(0, 20)));
    EXPECT_EQ(
        shown.find(std::string(TextBound::kEllipsis) + std::string(QuotedText::kClose)) != std::string::npos,
        c.shortened);
    EXPECT_FALSE(QString::fromStdString(shown).isRightToLeft()) << "the sentence stays left to right";
    EXPECT_LE(w.DialogBG->Top() + w.DialogBG->Height(), w.WorkingCanvas->Top() + w.WorkingCanvas->Height());
  }
}

// The warning shows its picture under the alert: centred on whole points on the cover, whose mask
// darkens the whole window but where the alert's burst lies around the dialog. The warning's
// picture goes with its cover: the next cover is a plain one.
TEST_F(HomeScreenTest, TheStaleWarningShowsItsPictureOverTheDarkenedCover) {
  UseRoot(HomeRoot());
  Main& w = Ready();
  const PicturePtr sign = TheTestApp().ConnectToiTunes();
  ASSERT_TRUE(sign);
  const int left = (w.WorkingCanvas->Width() - sign->Width()) / 2;
  const int top = (w.WorkingCanvas->Height() - sign->Height()) / 2;
  bool warned = false;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    warned = true;
    EXPECT_NE(r.prompt.find("has not been synced in 20 days"), std::string::npos) << r.prompt;
    EXPECT_TRUE(w.is_screenshow_visible());
    EXPECT_TRUE(w.DialogBG->Visible());
    const PicturePtr cover = w.WorkingCanvas->Backdrop();
    if (!cover) {
      ADD_FAILURE() << "the cover has no picture";
      return DialogAnswer("", 0);
    }
    // The picture whole, at its place, and the cover's black just outside it.
    const std::pair<int, int> corners[] = {
        {0, 0}, {sign->Width() - 1, sign->Height() - 1}, {sign->Width() / 2, sign->Height() / 2}, {55, 90}};
    for (const auto& [x, y] : corners) {
      EXPECT_EQ(Rgb(*cover, left + x, top + y), Rgb(*sign, x, y)) << x << "," << y;
    }
    EXPECT_EQ(Rgb(*cover, left - 1, top), 0u);
    EXPECT_EQ(Rgb(*cover, left + sign->Width(), top + sign->Height() - 1), 0u);
    const int bottom = w.WorkingCanvas->Height() - 1;
    EXPECT_EQ(Rgb(*cover->Mask(), 0, bottom), 0x404040u);
    EXPECT_EQ(Rgb(*cover->Mask(), w.WorkingCanvas->Width() - 1, bottom), 0x404040u);
    // As the window shows it: the picture's white below the dialog stands out of the darkened list.
    const int x = left + sign->Width() - 30;
    const int y = (w.DialogBG->Top() + w.DialogBG->Height() + top + sign->Height()) / 2;
    EXPECT_GT(sign->Pixel(x - left, y - top).green, 240) << "the point is no longer on the picture's white";
    Settle();
    const PicturePtr shot = w.Capture();
    EXPECT_GT(shot->Pixel(x, y).green, 160) << std::hex << Rgb(*shot, x, y);
    EXPECT_LT(shot->Pixel(4, bottom - 4).green, 70) << std::hex << Rgb(*shot, 4, bottom - 4);
    SaveScreenshot(w, "stale-warning");
    return DialogAnswer("", 0);
  });
  Show(Device(Named("stale").identifier));
  EXPECT_TRUE(warned);
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_TRUE(w.is_databox_visible());
  w.UI_ScreenShow(true);
  EXPECT_EQ(Rgb(*w.WorkingCanvas->Backdrop(), left + sign->Width() / 2, top + sign->Height() / 2), 0u);
  w.UI_ScreenShow(false);
}

}  // namespace
}  // namespace qrv::test
