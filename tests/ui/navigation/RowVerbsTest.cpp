#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "backup/index/QRVAddressBook.h"
#include "backup/library/CoreRestoreMethods.h"
#include "backup/library/QRVData.h"
#include "common/buildSettings.h"
#include "fixtures/LongNames.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/NavigationFixture.h"
#include "fixtures/NumberedWords.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ControlWidget.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/Thread.h"
#include "platform/text/QuotedText.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

const std::vector<std::pair<std::string, std::string>> kFiles{
    {"HomeDomain", "Media/DCIM/a.JPG"},
    {"HomeDomain", "Media/DCIM/b.jpeg"},
    {"HomeDomain", "Media/DCIM/README"},
    {"HomeDomain", "Media/DCIM/IMG_0002-preview"},
    {"HomeDomain", "Library/Preferences/x.plist"},
    {"HomeDomain", "Media/Recordings/v.m4a"},
    {"HomeDomain", "Media/Empty/c.png"},
};

class RowVerbsTest : public NavigationFixture {
protected:
  void SetUp() override {
    NavigationFixture::SetUp();
    device_ = AddDevice("Anna's phone", "ABC123", "4.0", kFiles);
    Window().SetCurrentQRVDevice(device_);
  }

  void OnFiles(const std::string& folder) {
    SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListFiles", "", folder}});
    Window().Databox->DeleteAllRows();
  }

  // Chooses Rename in the row's pop-up and answers its alert as a user: the field's text replaced
  // by `typed` where one is given, then the alert closed by `close` (OK when none).
  void RenameAsUser(int row, const std::optional<std::string>& typed,
                    const std::function<void(Main&)>& close = nullptr) {
    Main& w = Window();
    Answer({DialogAnswer::Choose("Rename"), DialogAnswer()});
    auto user = std::make_shared<Thread>([&] {
      while (!w.Alertfield->Visible()) Scheduler::YieldToNextThread();
      if (typed) w.Alertfield->SetText(*typed);
      if (close) {
        close(w);
      } else {
        w.DialogBtnR->onAction();
      }
    });
    user->Run();
    w.UI_DisclosureClicked(row);
  }

  // Chooses Rename in the row's pop-up and, once its alert is up, plays the user at its field
  // with `keys` (clicks and keys given to the window), then clicks OK.
  void RenameByKeys(int row, const std::function<void(Main&)>& keys) {
    Main& w = Window();
    Answer({DialogAnswer::Choose("Rename"), DialogAnswer()});
    auto user = std::make_shared<Thread>([&] {
      while (!w.Alertfield->Visible()) Scheduler::YieldToNextThread();
      keys(w);
      EventInjector::Click(w, w.DialogBtnR->Left() + w.DialogBtnR->Width() / 2, w.DialogBtnR->Top() + 15);
    });
    user->Run();
    w.UI_DisclosureClicked(row);
  }

  bool Marked(const std::string& key) {
    XmlNodePtr node = device_->Util_GetFileTreeNode(key);
    if (node->Name() != "dict") node = node->NextSibling();
    return node->GetAttribute("restore") == "Y";
  }

  qrvDevicePtr device_;
};

TEST_F(RowVerbsTest, DeviceVerbsFollowWhereTheArchiveIs) {
  Main& w = Window();
  for (const bool onDisk : {false, true}) {
    TheTestApp().myQrvData()->archiveToDisk = onDisk;
    SetStack({{"ListDevices"}});
    w.Databox->DeleteAllRows();
    const int row = AddRow("Anna's phone", "i", "ABC123");
    Answer({DialogAnswer::Escape()});
    w.UI_DisclosureClicked(row);
    ASSERT_EQ(asked_.size(), 1u);
    const std::vector<std::string> expected =
        onDisk ? std::vector<std::string>{"Open", "Archive", "Info", "Reveal Folder", "Rename"}
               : std::vector<std::string>{"Open", "Info", "Reveal Folder", "Rename"};
    EXPECT_EQ(asked_[0].buttons, expected);
    EXPECT_EQ(Stack(), "Main>ListDevices");
    asked_.clear();
  }
  TheTestApp().myQrvData()->archiveToDisk = false;
}

TEST_F(RowVerbsTest, RevealFolderShowsTheBackupFolder) {
  Main& w = Window();
  std::vector<DesktopServices::Call> calls;
  DesktopServices::SetOpenerForTesting([&](const DesktopServices::Call& call) { calls.push_back(call); });
  SetStack({{"ListDevices"}});
  const int row = AddRow("Anna's phone", "i", "ABC123");
  Answer({DialogAnswer::Choose("Reveal Folder")});
  w.UI_DisclosureClicked(row);
  DesktopServices::SetOpenerForTesting(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].target.find(device_->BackupFolder()->Name()), std::string::npos) << calls[0].target;
  EXPECT_EQ(Stack(), "Main>ListDevices");
}

TEST_F(RowVerbsTest, ArchiveOpensTheDeviceWithDirectReadingOff) {
  Main& w = Window();
  TheTestApp().myQrvData()->archiveToDisk = true;
  SetStack({{"ListDevices"}});
  const int row = AddRow("Anna's phone", "i", "ABC123");
  Answer({DialogAnswer::Choose("Archive")});
  w.UI_DisclosureClicked(row);
  EXPECT_FALSE(buildSettings::File_enableDirectRead());
  EXPECT_EQ(Stack(), "Main>ListDevices>ListCategories(ABC123)");
  buildSettings::File_enableDirectRead(true);
  TheTestApp().myQrvData()->archiveToDisk = false;
}

TEST_F(RowVerbsTest, InfoShowsTheDevicesPropertyListAsAPage) {
  Main& w = Window();
  SetStack({{"ListDevices"}});
  const int row = AddRow("Anna's phone\r4.0", "i", "ABC123");
  Answer({DialogAnswer::Choose("Info")});
  w.UI_DisclosureClicked(row);
  EXPECT_EQ(Stack(), "Main>ListDevices>UI_DisplayContent[ShowFile](Info.plist)");
  EXPECT_EQ(w.NavTitle->Label(), "Anna's phone");
  EXPECT_EQ(w.ExportBtn->Label(), "Export");
  EXPECT_TRUE(w.ExportBtn->Visible());
  EXPECT_NE(w.Content().find("ABC123"), std::string::npos);
  EXPECT_FALSE(w.is_screenshow_visible());
}

TEST_F(RowVerbsTest, RenameWritesOnlyAChangedNameConfirmedWithOK) {
  Main& w = Window();
  const std::filesystem::path info =
      std::filesystem::path(device_->BackupFolder()->NativePath()) / "Info.plist";
  auto stamp = [&] { return std::filesystem::last_write_time(info); };
  // The user edits the field, then closes the alert with a button or a key.
  struct Case {
    const char* what;
    std::string typed;
    std::function<void(Main&)> close;
    std::string name;
  };
  const Case cases[] = {
      {"OK, unchanged", "Anna's phone", [](Main& m) { m.DialogBtnR->onAction(); }, "Anna's phone"},
      {"Cancel after editing", "Edited", [](Main& m) { m.DialogBtnL->onAction(); }, "Anna's phone"},
      {"Esc after editing", "Edited", [](Main& m) { m.DialogBtnR->events.KeyDown("\x1b"); }, "Anna's phone"},
      {"Return on Cancel", "Edited", [](Main& m) { m.DialogBtnL->events.KeyDown("\r"); }, "Anna's phone"},
      {"OK, changed", "Work phone", [](Main& m) { m.DialogBtnR->onAction(); }, "Work phone"},
  };
  for (const Case& c : cases) {
    SetStack({{"ListDevices"}});
    w.Databox->DeleteAllRows();
    const int row = AddRow(device_->name() + "\r4.0", "i", "ABC123");
    const auto before = stamp();
    // The verb is chosen through the hook; the alert is answered as a user would.
    RenameAsUser(row, c.typed, c.close);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1].buttons, (std::vector<std::string>{"Cancel", "OK"}));
    EXPECT_EQ(asked_[1].fieldText, "Anna's phone");
    EXPECT_EQ(device_->name(), c.name) << c.what;
    EXPECT_EQ(stamp() != before, c.name != "Anna's phone") << c.what;
    EXPECT_EQ(Current(), "ListDevices") << c.what;
    asked_.clear();
  }
  auto reread = std::make_shared<bplist>(device_->BackupFolder()->Child("Info.plist"), false);
  EXPECT_EQ(reread->KeyValue("/Display Name").StringValue(), "Work phone");
}

// A name longer than a field of the toolkit holds (32,767 UTF-16 units) is offered whole and,
// with OK and no edit, stays whole: the part the field shows is no new name to write.
TEST_F(RowVerbsTest, RenameLeavesANameLongerThanTheFieldAsItIsUnlessEdited) {
  Main& w = Window();
  const std::string name = "Anna " + std::string(40000, 'a');
  qrvDevicePtr device = AddDevice(name, "LONG1", "4.0", kFiles);
  w.SetCurrentQRVDevice(device);
  const std::filesystem::path info =
      std::filesystem::path(device->BackupFolder()->NativePath()) / "Info.plist";
  const auto before = std::filesystem::last_write_time(info);
  for (const bool edited : {false, true}) {
    SetStack({{"ListDevices"}});
    w.Databox->DeleteAllRows();
    const int row = AddRow(device->name() + "\r4.0", "i", "LONG1");
    RenameAsUser(row, edited ? std::optional<std::string>("Anna") : std::nullopt);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1].fieldText, name);
    if (!edited) {
      EXPECT_EQ(device->name(), name);
      EXPECT_EQ(std::filesystem::last_write_time(info), before);
    } else {
      EXPECT_EQ(device->name(), "Anna");
    }
    asked_.clear();
  }
}

// The device list shows a name's tabs and line breaks as blanks, and the Rename field is filled
// from the list (whole, however long the name). Closed with OK and not edited, nothing is
// written: the backup's Info.plist stays as it was, byte for byte, never given the listed name.
// An edited name is written.
TEST_F(RowVerbsTest, RenameUneditedLeavesTheInfoPlistAsItWasWhateverTheListShows) {
  Main& w = Window();
  std::string emoji;
  for (int i = 0; i < 20000; ++i) emoji += "\xF0\x9F\x98\x80";
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {{"a tab and a line break", "Anna's\tphone\nat work"},
                        {"longer than the field, with a tab", "Anna\t" + emoji}};
  int made = 0;
  for (const Case& c : cases) {
    for (const bool edited : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (edited ? ", edited" : ", unedited"));
      const std::string key = "BLANKED" + std::to_string(++made);
      const qrvDevicePtr device = AddDevice(c.name, key, "4.0", kFiles);
      ASSERT_EQ(device->name(), c.name);
      w.SetCurrentQRVDevice(device);
      const std::filesystem::path info =
          std::filesystem::path(device->BackupFolder()->NativePath()) / "Info.plist";
      const std::string before = ReadFile(info);
      SetStack({{"ListDevices"}});
      w.Display_ListDevices();
      int row = -1;
      for (int r = 0; r < w.Databox->ListCount(); ++r) {
        if (w.Databox->Cell(r, 2) == key) row = r;
      }
      ASSERT_GE(row, 0);
      RenameAsUser(row, edited ? std::optional<std::string>("Work phone") : std::nullopt);
      ASSERT_EQ(asked_.size(), 2u);
      ASSERT_TRUE(asked_[1].fieldText.has_value());
      EXPECT_EQ(asked_[1].fieldText->find_first_of("\t\n"), std::string::npos) << "filled from the list";
      if (edited) {
        EXPECT_EQ(device->name(), "Work phone");
        auto reread = std::make_shared<bplist>(device->BackupFolder()->Child("Info.plist"), false);
        EXPECT_EQ(reread->KeyValue("/Display Name").StringValue(), "Work phone");
      } else {
        EXPECT_TRUE(device->name() == c.name) << "renamed to " << device->name().substr(0, 40);
        EXPECT_TRUE(ReadFile(info) == before) << "the Info.plist is written anew";
      }
      EXPECT_EQ(Current(), "ListDevices");
      asked_.clear();
    }
  }
}

// A letter typed at the end of the Rename field ends the name written into the backup's
// Info.plist, whatever the name's length and characters: a click into the field, End and the
// letter, or the letter alone where the alert put the insertion point, after the name's last
// character. Nothing of the name is dropped, nothing the field draws is written.
TEST_F(RowVerbsTest, RenameWritesTheWholeNameWithWhatIsTypedAtItsEnd) {
  using namespace longnames;
  Main& w = Window();
  struct Name {
    const char* what;
    std::string name;
  };
  const Name names[] = {
      {"36,000 characters of families, flags, faces and accents", Mixed(36000)},
      {"20,000 faces", Repeated(kFace, 20000)},
      {"20 faces", Repeated(kFace, 20)},
      {"a name ending in a face", "Anna's phone " + kFace},
  };
  struct Way {
    const char* what;
    std::function<void(Main&)> keys;
  };
  const Way ways[] = {
      {"a click into the field, End, Z",
       [](Main& m) {
         // Injected clicks are not the window system's, which gives a field the focus on a
         // click; the focus is given first, then the click puts the insertion point.
         m.Alertfield->SetFocus();
         EventInjector::Click(m, m.Alertfield->Left() + 10, m.Alertfield->Top() + 11);
         EventInjector::Key(m, "\x04");
         EventInjector::Key(m, "Z");
       }},
      {"Z where the alert put the insertion point",
       [](Main& m) {
         m.Alertfield->SetFocus();
         EventInjector::Key(m, "Z");
       }},
  };
  int made = 0;
  for (const Name& n : names) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(n.what) + ", " + way.what);
      const std::string key = "TYPED" + std::to_string(++made);
      const qrvDevicePtr device = AddDevice(n.name, key, "4.0", kFiles);
      w.SetCurrentQRVDevice(device);
      SetStack({{"ListDevices"}});
      w.Display_ListDevices();
      const int row = RowOfKey(*w.Databox, key);
      ASSERT_GE(row, 0);
      RenameByKeys(row, way.keys);
      ASSERT_EQ(asked_.size(), 2u);
      auto reread = std::make_shared<bplist>(device->BackupFolder()->Child("Info.plist"), false);
      const std::string written = reread->KeyValue("/Display Name").StringValue();
      EXPECT_TRUE(written == n.name + "Z")
          << Len(written) << " characters written of " << Len(n.name) + 1 << ", ending " << Right(written, 3);
      EXPECT_TRUE(device->name() == n.name + "Z");
      asked_.clear();
    }
  }
}

// A key with Control held, given to the Rename field as the toolkit's keys (select all, copy,
// paste, undo) come.
void ControlKey(Main& m, Qt::Key key) {
  QWidget* field = gui::ControlAccess::Widget(*m.Alertfield);
  QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
  QApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
  QApplication::sendEvent(field, &release);
}

// The Rename field of a name longer than it shows edits the whole name: Select All, a word typed
// over it and Undo give the name back, and what is typed at its end then ends it; a copy of the
// whole name pasted at its end (past the toolkit's own 32,767 units) doubles it. OK writes that
// whole name into the backup's Info.plist.
TEST_F(RowVerbsTest, RenameWritesTheWholeNameThroughUndoAndPaste) {
  Main& w = Window();
  const std::string name = NumberedWords(40199);
  struct Way {
    const char* what;
    std::function<void(Main&)> keys;
    std::string expected;
  };
  const Way ways[] = {
      {"Ctrl+A, New, Ctrl+Z, End, ~",
       [](Main& m) {
         m.Alertfield->SetFocus();
         ControlKey(m, Qt::Key_A);
         for (const char* letter : {"N", "e", "w"}) EventInjector::Key(m, letter);
         ControlKey(m, Qt::Key_Z);
         EventInjector::Key(m, "\x04");
         EventInjector::Key(m, "~");
       },
       name + "~"},
      {"Ctrl+A, Ctrl+C, End, Ctrl+V",
       [](Main& m) {
         m.Alertfield->SetFocus();
         ControlKey(m, Qt::Key_A);
         ControlKey(m, Qt::Key_C);
         EventInjector::Key(m, "\x04");
         ControlKey(m, Qt::Key_V);
       },
       name + name},
  };
  int made = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string key = "EDITED" + std::to_string(++made);
    const qrvDevicePtr device = AddDevice(name, key, "4.0", kFiles);
    w.SetCurrentQRVDevice(device);
    SetStack({{"ListDevices"}});
    w.Display_ListDevices();
    const int row = RowOfKey(*w.Databox, key);
    ASSERT_GE(row, 0);
    RenameByKeys(row, way.keys);
    ASSERT_EQ(asked_.size(), 2u);
    auto reread = std::make_shared<bplist>(device->BackupFolder()->Child("Info.plist"), false);
    const std::string written = reread->KeyValue("/Display Name").StringValue();
    EXPECT_TRUE(written == way.expected) << Len(written) << " characters written of " << Len(way.expected)
                                         << ", ending " << Right(written, 12);
    asked_.clear();
  }
}

// Each Rename opens its field on the end of its own name, whatever Rename was open before: the
// insertion point after the name's last character and on show, the "…" of the part before it on
// the side where that part lies (the right of a right-to-left name).
TEST_F(RowVerbsTest, RenameOpensOnTheEndOfItsNameAfterAnotherRename) {
  Main& w = Window();
  const std::string latin = NumberedWords(40000);
  const std::string arabic = Repeated("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 ", 8000);  // "سلام " again and again
  struct Name {
    const char* what;
    const std::string& name;
    bool rightToLeft;
  };
  const Name names[] = {{"a long left-to-right name", latin, false},
                        {"a long right-to-left name", arabic, true},
                        {"the left-to-right name again", latin, false},
                        {"the right-to-left name again", arabic, true}};
  int made = 0;
  for (const Name& n : names) {
    SCOPED_TRACE(n.what);
    const std::string key = "OPENED" + std::to_string(++made);
    const qrvDevicePtr device = AddDevice(n.name, key, "4.0", kFiles);
    w.SetCurrentQRVDevice(device);
    SetStack({{"ListDevices"}});
    w.Display_ListDevices();
    const int row = RowOfKey(*w.Databox, key);
    ASSERT_GE(row, 0);
    int selStart = -1;
    QMargins margins;
    QRect caret;
    QRect field;
    RenameAsUser(row, std::nullopt, [&](Main& m) {
      auto* line = static_cast<QLineEdit*>(gui::ControlAccess::Widget(*m.Alertfield));
      line->repaint();
      selStart = m.Alertfield->SelStart();
      margins = line->textMargins();
      caret = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      field = line->rect();
      m.DialogBtnL->onAction();
    });
    EXPECT_EQ(selStart, static_cast<int>(Len(n.name)));
    EXPECT_TRUE(field.contains(caret.center())) << "the insertion point at x " << caret.center().x();
    EXPECT_EQ(margins.left() > 0, !n.rightToLeft)
        << "left " << margins.left() << ", right " << margins.right();
    EXPECT_EQ(margins.right() > 0, n.rightToLeft)
        << "left " << margins.left() << ", right " << margins.right();
    asked_.clear();
  }
}

TEST_F(RowVerbsTest, FileRowsOfferVerbsByKindMarkAndVersion) {
  Main& w = Window();
  qrvDevicePtr older = AddDevice("Old phone", "OLD1", "3.99.99", kFiles);
  ASSERT_EQ(older->versionInt(), 39999);
  struct Row {
    const char* key;
    bool folder;
  };
  const Row rows[] = {{"/Files/HomeDomain/Media/DCIM/a.JPG", false},
                      {"/Files/HomeDomain/Media/DCIM/b.jpeg", false},
                      {"/Files/HomeDomain/Media/DCIM/README", false},
                      {"/Files/HomeDomain/Media/DCIM/IMG_0002-preview", false},
                      {"/Files/HomeDomain/Media/DCIM", true}};
  for (const qrvDevicePtr& device : {older, device_}) {
    w.SetCurrentQRVDevice(device);
    for (const Row& r : rows) {
      for (const bool marked : {false, true}) {
        OnFiles("/Files/HomeDomain/Media");
        const char* icon = r.folder ? (marked ? "foldericonflagged" : "foldericon")
                                    : (marked ? "fileiconflagged" : "fileicon");
        const int row = AddRow("item", "i", r.key, Icon(icon));
        std::vector<std::string> expected;
        if (r.folder) {
          expected = {"Open", "Export"};
        } else {
          expected = {"Export"};
          if (std::string(r.key).ends_with(".JPG")) expected.push_back("Preview");
        }
        expected.push_back(marked ? "Deselect" : "Select");
        if (!r.folder && device->versionInt() > 39999) expected.push_back("SHA1");
        Answer({DialogAnswer::Escape()});
        w.UI_DisclosureClicked(row);
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0].buttons, expected) << r.key << " " << icon << " " << device->versionInt();
        asked_.clear();
      }
    }
  }
  // A key that names nothing in the tree offers nothing.
  OnFiles("/Files/HomeDomain/Media");
  const int row = AddRow("gone", "i", "/Files/HomeDomain/Media/gone.jpg", Icon("fileicon"));
  EXPECT_THROW(w.UI_DisclosureClicked(row), NilObjectException);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(RowVerbsTest, TheFirstMarkOnADeviceIsConfirmed) {
  Main& w = Window();
  OnFiles("/Files/HomeDomain/Media/DCIM");
  const int a = AddRow("a.JPG", "i", "/Files/HomeDomain/Media/DCIM/a.JPG", Icon("fileicon"));
  const int b = AddRow("b.jpeg", "i", "/Files/HomeDomain/Media/DCIM/b.jpeg", Icon("fileicon"));

  Answer({DialogAnswer::Choose("Select"), DialogAnswer::Choose("Cancel")});
  w.UI_DisclosureClicked(a);
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[1].prompt, "CoreRestore\nSelect '" + QuotedText::Mark("a.JPG") + "'?");
  EXPECT_EQ(asked_[1].buttons, (std::vector<std::string>{"Cancel", "OK"}));
  EXPECT_FALSE(Marked("/Files/HomeDomain/Media/DCIM/a.JPG"));
  EXPECT_FALSE(w.is_screenshow_visible());

  Answer({DialogAnswer::Choose("Select"), DialogAnswer::Choose("OK")});
  w.UI_DisclosureClicked(a);
  EXPECT_TRUE(Marked("/Files/HomeDomain/Media/DCIM/a.JPG"));
  EXPECT_EQ(w.Databox->RowPicture(a),
            w.util_GetFileTreeNodeIcon(device_->Util_GetFileTreeNode("/Files/HomeDomain/Media/DCIM/a.JPG")));

  // With a mark on the device the next one is made at once.
  asked_.clear();
  Answer({DialogAnswer::Choose("Select")});
  w.UI_DisclosureClicked(b);
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_TRUE(Marked("/Files/HomeDomain/Media/DCIM/b.jpeg"));
  EXPECT_EQ(CoreRestoreMethods::CoreRestoreItemCount(device_), 2);

  // A folder's question names the folder; its files take its mark.
  CoreRestoreMethods::Restore_ClearAllItems();
  OnFiles("/Files/HomeDomain/Media");
  const int folder = AddRow("Empty", "i", "/Files/HomeDomain/Media/Empty", Icon("foldericon"));
  asked_.clear();
  Answer({DialogAnswer::Choose("Select"), DialogAnswer::Choose("OK")});
  w.UI_DisclosureClicked(folder);
  EXPECT_EQ(asked_[1].prompt, "CoreRestore\nSelect '" + QuotedText::Mark("Empty") + "'?");
  EXPECT_TRUE(Marked("/Files/HomeDomain/Media/Empty/c.png"));
}

TEST_F(RowVerbsTest, PreviewPushesAPageForAllButASound) {
  Main& w = Window();
  struct Case {
    const char* key;
    std::string after;
    bool cover;
    // The sound and the property list here hold no real sound or list: their viewers say so, and
    // the list stays on show, as no page was made.
    bool alert = false;
  };
  const Case cases[] = {
      {"/Files/HomeDomain/Media/DCIM/a.JPG",
       "UI_DisplayContent[ShowFile](/Files/HomeDomain/Media/DCIM/a.JPG)", true},
      {"/Files/HomeDomain/Media/Recordings/v.m4a", "ListFiles(/Files/HomeDomain/Media)", false, true},
      {"/Files/HomeDomain/Library/Preferences/x.plist", "ListFiles(/Files/HomeDomain/Media)", false, true},
      // After a sound, a picture is a page again.
      {"/Files/HomeDomain/Media/Empty/c.png",
       "UI_DisplayContent[ShowFile](/Files/HomeDomain/Media/Empty/c.png)", true},
  };
  for (const Case& c : cases) {
    OnFiles("/Files/HomeDomain/Media");
    const int row = AddRow("item", "i", c.key, Icon("fileicon"));
    std::vector<DialogAnswer> answers{DialogAnswer::Choose("Preview")};
    if (c.alert) answers.push_back(DialogAnswer::Choose("OK"));
    Answer(answers);
    w.UI_DisclosureClicked(row);
    EXPECT_EQ(Current(), c.after) << c.key;
    EXPECT_EQ(w.is_screenshow_visible(), c.cover) << c.key;
    w.UI_ScreenShow(false);
  }
}

// A conversation that cannot be counted (this phone has no messages database) beeps and offers
// nothing; the row stays where it is.
TEST_F(RowVerbsTest, AConversationThatCannotBeCountedOffersNothing) {
  Main& w = Window();
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListConvos"}});
  w.Databox->DeleteAllRows();
  const int row = AddRow("Bob\rLast message", "i", "+15550100");
  EXPECT_NO_THROW(w.UI_DisclosureClicked(row));
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(Current(), "ListConvos");
}

// On a phone whose conversations are groups the key is the group's number; the question names
// that key, formatted as a phone number, and not the address its messages came from.
TEST_F(RowVerbsTest, AllAsksWithTheCountOfTheLastRange) {
  Main& w = Window();
  const std::string id(40, 'c');
  const auto folder = WriteMessagesBackup(Sandbox::NewFolder("messages") / id, id, VersionBand::From40000,
                                          TwoConversations(VersionBand::From40000));
  const auto data = TheTestApp().myQrvData();
  auto phone = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), data->Archive());
  phone->makeFileTree(false);
  data->Value(Variant(phone->identifier()), Variant(phone));
  w.SetCurrentQRVDevice(phone);
  // The support folder, with the bubble template the conversation page is made of.
  UseSupportFolder(false);
  const std::vector<std::string> ranges{"1~999\t1\\r LIMIT 0,999", "1000~1500\t1\\r LIMIT 999,999"};
  for (const bool open : {false, true}) {
    SetStack({{"ListDevices"}, {"ListCategories", "", id}, {"ListConvos"}});
    w.ReplaceShown({});
    w.Databox->DeleteAllRows();
    const int row = AddRow("Ann\rLast message", "i", "1");
    Answer({DialogAnswer::Choose("All"), DialogAnswer::Choose(open ? "Open" : "Cancel")});
    EXPECT_EQ(w.UI_ConvoRowVerbs(row, "1", ranges), open);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[0].buttons, (std::vector<std::string>{"1~999", "1000~1500", "All"}));
    EXPECT_EQ(asked_[1].prompt, QuotedText::Mark("Ann") + "\n" +
                                    QuotedText::Mark(QRVAddressBook::Util_FormatPhone("1")) +
                                    "\n\n Open 1500 message records");
    EXPECT_EQ(asked_[1].buttons, (std::vector<std::string>{"Cancel", "Open"}));
    EXPECT_EQ(w.exportable(), open);
    EXPECT_EQ(Current(), open ? "UI_DisplayContent[ShowConvo](1)" : "ListConvos");
    asked_.clear();
  }
  // A range shows that part; the page pushes itself.
  SetStack({{"ListDevices"}, {"ListCategories", "", id}, {"ListConvos"}});
  const int row = AddRow("Ann", "i", "1");
  Answer({DialogAnswer::Choose("1000~1500")});
  EXPECT_TRUE(w.UI_ConvoRowVerbs(row, "1", ranges));
  EXPECT_EQ(Current(), "UI_DisplayContent[ShowConvo](1\n LIMIT 999,999)");
}

// The conversation pop-up asks for no least number of rows: it takes the height its own rule
// gives, and a longer list scrolls.
TEST_F(RowVerbsTest, TheConversationPopUpTakesItsOwnHeight) {
  Main& w = Window();
  struct Case {
    int ranges;
    int height;  // of the pop-up's backdrop, rows of 30 points
  };
  for (const Case c : {Case{2, 100}, Case{5, 160}}) {
    SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListConvos"}});
    w.Databox->DeleteAllRows();
    const int row = AddRow("Bob", "i", "+15550100");
    w.Databox->SetListIndex(row);
    std::vector<std::string> ranges;
    for (int i = 0; i < c.ranges; ++i) {
      const std::string first = std::to_string(i * 999 + 1);
      ranges.push_back(first + "~" + std::to_string((i + 1) * 999) + "\t+15550100\\r LIMIT " +
                       std::to_string(i * 999) + ",999");
    }
    int height = 0;
    DialogHooks::SetHookForTesting([&](const DialogRequest&) -> std::optional<DialogAnswer> {
      height = w.PopCanvas->Height();
      return DialogAnswer::Escape();
    });
    EXPECT_TRUE(w.UI_ConvoRowVerbs(row, "+15550100", ranges));
    EXPECT_EQ(height, c.height) << c.ranges << " ranges";
  }
}

TEST_F(RowVerbsTest, OtherScreensOfferTheirTwoVerbs) {
  Main& w = Window();
  struct Case {
    Element screen;
    std::vector<std::string> items;
    std::string choice;
    std::string after;
  };
  const Case cases[] = {
      // The phone holds no address book: the card cannot open (tests/views/contacts opens it).
      {{"ListContacts"}, {"Preview", "Export"}, "Preview", "ListContacts"},
      {{"ListContacts"}, {"Preview", "Export"}, "Export", "ListContacts"},
      // The device has no calendar database: the calendar screens beep where they stand.
      {{"ListEvents", "", "3"}, {"Preview", "Export"}, "Preview", "ListEvents(3)"},
      {{"ListEvents", "", "3"}, {"Preview", "Export"}, "Export", "ListEvents(3)"},
      {{"ListCalendars", "", "ABC123"}, {"Open", "Export"}, "Open", "ListCalendars(ABC123)"},
      {{"ListCalendars", "", "ABC123"}, {"Open", "Export"}, "Export", "ListCalendars(ABC123)"},
  };
  for (const Case& c : cases) {
    SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, c.screen});
    w.NavTitle->SetLabel("Screen");
    w.Databox->DeleteAllRows();
    const int row = AddRow("Item", "i", "12");
    Answer({DialogAnswer::Choose(c.choice)});
    w.UI_DisclosureClicked(row);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].buttons, c.items);
    EXPECT_EQ(Current(), c.after) << c.screen.name << " " << c.choice;
    asked_.clear();
  }
  // A screen without verbs starts over at the device list.
  SetStack({{"ListDevices"}, {"ListCategories", "", "ABC123"}, {"ListNotes"}});
  const int row = AddRow("Note", "i", "7");
  Answer({DialogAnswer::Choose("Back")});
  w.UI_DisclosureClicked(row);
  EXPECT_EQ(Stack(), "Main>ListDevices");
}

}  // namespace
}  // namespace qrv::test
