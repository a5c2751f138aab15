#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/ExportFixtures.h"
#include "fixtures/HostileFixtures.h"
#include "fixtures/NavigationFixture.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/UnwritableFixtures.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Variant.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;
namespace L = MyLocalizableStrings;

// The save dialog's prompt for a name: the name quoted, marked to be shortened before the words.
std::string Prompt(const std::string& name) { return "Export '" + QuotedText::Mark(name) + "':"; }

// A device with a few files and the hostile folder in its tree. Save dialogs answer `saveAs_`
// ("" cancels), alerts `answer_` (OK when empty); what was asked, alerted and revealed is kept.
class ExportFilesTest : public NavigationFixture {
protected:
  void SetUp() override {
    NavigationFixture::SetUp();
    device_ = AddDevice("Anna's phone", "0123456789abcdef0123456789abcdef01234567", "4.0",
                        {{"HomeDomain", "Library/SMS/sms.db"}, {"HomeDomain", "Library/Notes/notes.db"}});
    hostile_ = MakeHostileTree(device_->BackupFolder()->NativePath());
    // The hostile folder joins the real tree of the backup.
    const auto folder = hostile_.tree->Key(kHostileFolder, true).As<XmlNode>();
    const auto home = device_->filetree()->Key("/Files/HomeDomain", true).As<XmlNode>();
    auto key = home->AppendChild(device_->filetree()->xmlplist->CreateElement("key"));
    key->AppendChild(device_->filetree()->xmlplist->CreateTextNode("Hostile"));
    home->AppendChild(device_->filetree()->xmlplist->ImportNode(folder, true));
    MainWindow().SetCurrentQRVDevice(device_);
    out_ = Sandbox::NewFolder("out");
    DesktopServices::SetOpenerForTesting([this](const DesktopServices::Call& call) {
      if (call.request == DesktopServices::Request::Reveal) revealed_.push_back(call.target);
    });
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::SaveFile) {
        saves_.push_back(r);
        return DialogAnswer(saveAs_);
      }
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      alerts_.push_back(r.prompt);
      return answer_.empty() ? DialogAnswer(std::string(), 0) : DialogAnswer::Choose(answer_);
    });
  }
  void TearDown() override {
    DesktopServices::SetOpenerForTesting(nullptr);
    NavigationFixture::TearDown();
  }

  static std::string Logged() {
    std::string text;
    for (const std::string& line : Logging::LogHistory()) text += line + "\n";
    return text;
  }

  qrvDevicePtr device_;
  HostileTree hostile_;
  fs::path out_;
  std::string saveAs_;
  std::string answer_;
  std::vector<DialogRequest> saves_;
  std::vector<std::string> alerts_;
  std::vector<std::string> revealed_;
};

TEST_F(ExportFilesTest, AFileIsWrittenToTheItemTheUserConfirmed) {
  Main& w = MainWindow();
  // A name typed in the dialog is the name written.
  saveAs_ = (out_ / "typed.db").string();
  w.Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/sms.db")), "", false);
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].prompt, Prompt("sms.db"));
  EXPECT_EQ(saves_[0].suggestedName, "sms.db");
  EXPECT_EQ(ReadFile(out_ / "typed.db"), "data of Library/SMS/sms.db");

  // A folder chosen is written into, under the device name; an older file there is replaced, and
  // the tree path may come without its leading "/".
  WriteFile(out_ / "sms.db", "older");
  saveAs_ = out_.string();
  w.Export_File(Variant(std::string("Files/HomeDomain/Library/SMS/sms.db")), "", false);
  EXPECT_EQ(ReadFile(out_ / "sms.db"), "data of Library/SMS/sms.db");

  // Cancelled: nothing more.
  saveAs_.clear();
  w.Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/sms.db")), "", false);
  EXPECT_EQ(EntryNames(out_), (std::vector<std::string>{"sms.db", "typed.db"}));
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(ExportFilesTest, AGivenFolderTakesTheFileBelowItsDevicePathWhenAsked) {
  Main& w = MainWindow();
  w.Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/sms.db")), out_.string(), true);
  EXPECT_EQ(ReadFile(out_ / "Library" / "SMS" / "sms.db"), "data of Library/SMS/sms.db");
  w.Export_File(Variant(std::string("/Files/HomeDomain/Library/Notes/notes.db")), out_.string(), false);
  EXPECT_EQ(ReadFile(out_ / "notes.db"), "data of Library/Notes/notes.db");
  // A data file given as an item knows no device name: it keeps its name in the backup.
  const std::string hashed = HashedName("HomeDomain", "Library/Notes/notes.db");
  w.Export_File(Variant(FolderItem::FromPath(device_->BackupFolder()->NativePath() + "/" + hashed)),
                out_.string(), true);
  EXPECT_EQ(ReadFile(out_ / hashed), "data of Library/Notes/notes.db");
  EXPECT_TRUE(saves_.empty());
  EXPECT_TRUE(alerts_.empty());
}

// Sizes past 2^31 broke copies that counted in 32 bits; the data file is sparse, so only the copy
// takes room on the disk.
TEST_F(ExportFilesTest, AFileOfMoreThanTwoGigabytesIsCopiedWhole) {
  constexpr std::uintmax_t kSize = (std::uintmax_t{1} << 31) + 4099;
  const fs::space_info space = fs::space(out_);
  if (space.available < 2 * kSize) GTEST_SKIP() << "the disk has less than " << 2 * kSize << " bytes free";
  const fs::path data =
      fs::path(device_->BackupFolder()->NativePath()) / HashedName("HomeDomain", "Library/SMS/sms.db");
  // Marks at the start, across the limit and at the end; the rest is a hole (zeros).
  const std::vector<std::pair<std::uintmax_t, std::string>> marks = {
      {0, "start"}, {(std::uintmax_t{1} << 31) - 3, "across 2^31"}, {kSize - 3, "end"}};
  {
    std::fstream file(data, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    for (const auto& [at, text] : marks) {
      file.seekp(static_cast<std::streamoff>(at));
      file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    ASSERT_TRUE(file.good());
  }
  ASSERT_EQ(fs::file_size(data), kSize);

  saveAs_ = (out_ / "large.db").string();
  MainWindow().Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/sms.db")), "", false);
  EXPECT_TRUE(alerts_.empty());
  const fs::path copy = out_ / "large.db";
  ASSERT_EQ(fs::file_size(copy), kSize);
  std::ifstream file(copy, std::ios::binary);
  for (const auto& [at, text] : marks) {
    std::string read(text.size(), '\0');
    file.seekg(static_cast<std::streamoff>(at));
    file.read(read.data(), static_cast<std::streamsize>(read.size()));
    EXPECT_EQ(read, text) << "at " << at;
  }
  std::string between(4096, 'x');
  file.seekg(static_cast<std::streamoff>(std::uintmax_t{1} << 30));
  file.read(between.data(), static_cast<std::streamsize>(between.size()));
  EXPECT_EQ(between, std::string(4096, '\0'));
  fs::remove(copy);
}

TEST_F(ExportFilesTest, ARecordsDataFileGoesBelowThePathAfterThePrefix) {
  Main& w = MainWindow();
  auto record = device_->mdbackup("/Files/HomeDomain/Library/SMS/sms.db");
  ASSERT_TRUE(record && record->IsValid);
  record->SetKey("Path", Variant(std::string("Library/SMS/sms.db")));
  struct Case {
    std::string prefix;
    std::string written;  // relative to the folder
  };
  const Case cases[] = {{"", "sms.db"}, {"Library/", "SMS/sms.db"}, {"Elsewhere/", "Library/SMS/sms.db"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const fs::path folder = Sandbox::NewFolder("records");
    w.Export_MDDataFile(record, folder.string(), c.prefix);
    EXPECT_EQ(TreeOnDisk(folder),
              (std::map<std::string, std::string>{{c.written, "data of Library/SMS/sms.db"}}));
  }
  // A path that climbs stays inside the folder.
  record->SetKey("Path", Variant(std::string("../../outside/sms.db")));
  const fs::path folder = Sandbox::NewFolder("records");
  fs::create_directories(folder / "in");
  w.Export_MDDataFile(record, (folder / "in").string(), "x");
  EXPECT_EQ(TreeOnDisk(folder),
            (std::map<std::string, std::string>{{"in/outside/sms.db", "data of Library/SMS/sms.db"}}));
  EXPECT_TRUE(alerts_.empty());
}

TEST_F(ExportFilesTest, WhatCannotBeExportedIsAnAlertAndTouchesNothing) {
  Main& w = MainWindow();
  WriteFile(out_ / "sms.db" / "inside", "a folder's content");
  struct Case {
    std::string path;
    std::string alert;
  };
  const Case cases[] = {
      {"/Files/HomeDomain/Hostile/missing.db", "is not a backed-up file that can be read"},
      {"/Files/HomeDomain/Hostile/link.db", "is not a backed-up file that can be read"},
      {"/Files/HomeDomain/Library/SMS/sms.db", "a folder of that name is in the way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    alerts_.clear();
    w.Export_File(Variant(c.path), out_.string(), false);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_NE(alerts_[0].find(c.alert), std::string::npos) << alerts_[0];
  }
  EXPECT_NE(Logged().find("Util_ExportFile: Can't overwrite file."), std::string::npos);
  // A path the tree does not hold: the log says so, nothing is asked.
  alerts_.clear();
  w.Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/nothing.db")), "", false);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_NE(Logged().find("not in the file tree: /Files/HomeDomain/Library/SMS/nothing.db"),
            std::string::npos);
  // The quick tree lacks most files: the file is looked for by the name the backup derives from
  // its path, and when none is there the alert says so.
  device_->filetree()->SetKey("/Minitree", Variant(true));
  w.Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/nothing.db")), out_.string(), false);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find(QuotedText::Mark("/Files/HomeDomain/Library/SMS/nothing.db") +
                            " is not a backed-up file that can be read"),
            std::string::npos)
      << alerts_[0];
  EXPECT_EQ(TreeOnDisk(out_), (std::map<std::string, std::string>{{"sms.db/inside", "a folder's content"}}));
  EXPECT_TRUE(saves_.empty());
}

TEST_F(ExportFilesTest, TheSelectionIsChosenFromTheScreenAndWrittenWhereTheUserSays) {
  struct Case {
    std::string what;
    std::string param;    // the folder on view
    std::string rowKey;   // the selected row ("" for none)
    std::string path;     // the path passed
    std::string folder;   // the folder passed ("" asks)
    std::string answer;   // the question at the top
    std::string prompt;   // the dialog's prompt ("" no dialog)
    std::string written;  // what must then be at the target, relative to out_ ("" nothing)
    bool revealed;
  };
  const std::string hostileParam = kHostileFolder;
  const std::vector<Case> cases = {
      {"a folder row", "/Files/HomeDomain", hostileParam, "", "", "", Prompt("Hostile"), "Hostile", true},
      {"a file row", hostileParam, hostileParam + "/Library/notes.txt", "", "", "", Prompt("notes.txt"),
       "notes.txt", false},
      {"no row", hostileParam, "", "", "", "", Prompt("Hostile title"), "Hostile title", true},
      {"the top, cancelled", "/Files", "", "", "", L::kCancelButton(), "", "", false},
      {"the top, all", "/Files", "", "", "", L::kExportAll(), Prompt("Anna's phone"), "Anna's phone", true},
      {"a folder passed", "/Files/HomeDomain", "", "/Files/HomeDomain/Library", "given", "", "", "given",
       false},
      {"a path passed", "/Files/HomeDomain", "", "Files/HomeDomain/Library", "", "", Prompt(""), "path",
       true},
  };
  Main& w = MainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = out_ / c.what;
    fs::create_directories(target);
    SetStack({{"ListDevices"}, {"ListCategories", "", device_->identifier()}, {"ListFiles", "", c.param}});
    w.Databox->DeleteAllRows();
    if (!c.rowKey.empty())
      w.Databox->SetListIndex(AddRow(fs::path(c.rowKey).filename().string(), "i", c.rowKey));
    w.NavTitle->SetLabel("Hostile title");
    saves_.clear();
    alerts_.clear();
    revealed_.clear();
    answer_ = c.answer;
    saveAs_ = c.written.empty() ? std::string() : (target / c.written).string();
    w.Export_Item(c.path, c.folder.empty() ? std::string() : (target / c.folder).string());
    if (c.prompt.empty()) {
      EXPECT_TRUE(saves_.empty());
    } else {
      ASSERT_EQ(saves_.size(), 1u);
      EXPECT_EQ(saves_[0].prompt, c.prompt);
    }
    if (c.written.empty()) {
      EXPECT_TRUE(EntryNames(target).empty());
    } else {
      EXPECT_EQ(EntryNames(target), std::vector<std::string>{c.written});
    }
    EXPECT_EQ(revealed_.size(), c.revealed ? 1u : 0u);
    EXPECT_FALSE(w.is_screenshow_visible());
    EXPECT_TRUE(w.is_databox_visible());
  }
  // The whole tree: one folder per domain, the hostile one with its safe names.
  const fs::path all = out_ / "the top, all" / "Anna's phone";
  EXPECT_EQ(EntryNames(all), std::vector<std::string>{"HomeDomain"});
  EXPECT_EQ(TreeOnDisk(all / "HomeDomain" / "Hostile"), hostile_.expected);
  EXPECT_EQ(ReadFile(all / "HomeDomain" / "Library" / "SMS" / "sms.db"), "data of Library/SMS/sms.db");
  EXPECT_EQ(ReadFile(out_ / "a file row" / "notes.txt"), hostile_.expected.at("Library/notes.txt"));
  EXPECT_EQ(ReadFile(out_ / "a folder passed" / "given" / "SMS" / "sms.db"), "data of Library/SMS/sms.db");

  // A title too long for the bar shows shortened: the folder on view is proposed under the title
  // as shown.
  const std::string title = "A folder whose title is far too long for the bar";
  SetStack({{"ListDevices"}, {"ListCategories", "", device_->identifier()}, {"ListFiles", "", hostileParam}});
  w.Databox->DeleteAllRows();
  w.NavTitle->SetLabel(title);
  w.NavTitle->Update();
  const std::string shown = w.NavTitle->Text();
  ASSERT_NE(shown, title) << "shown shortened";
  saves_.clear();
  answer_.clear();
  fs::create_directories(out_ / "long");
  saveAs_ = (out_ / "long" / "Hostile").string();
  w.Export_Item("", "");
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].suggestedName, shown);
  EXPECT_EQ(saves_[0].prompt, Prompt(shown));
  EXPECT_EQ(TreeOnDisk(out_ / "long" / "Hostile"), hostile_.expected);
}

// A record of the oldest backup form holds its file's bytes itself. One holding more than is read
// whole is listed, and each way of exporting it says why in its alert, writes nothing of it and
// leaves the file list on show: the selected row by the action button, the row's file, its folder.
// The record's bytes are a hole of its file: no room on the disk and, refused, no memory.
TEST_F(ExportFilesTest, AnInlineRecordTooLargeToReadIsAnAlertAndTheListStands) {
  const std::string identifier = "feedfacefeedfacefeedfacefeedfacefeedface";
  BackupBuilder backup(Sandbox::NewFolder("inline") / identifier, BackupForm::InlineRecord);
  backup.Info("First phone", identifier, "1.1.4")
      .Add("MediaDomain", "Media/DCIM/small.jpg", "a small picture");
  const fs::path folder = backup.Write();
  WriteListWithDataHole(folder / backup.ItemName("MediaDomain", "Media/DCIM/huge.mov"),
                        {{"Version", "3.0"}, {"Path", "Media/DCIM/huge.mov"}, {"Domain", "MediaDomain"}},
                        "Data", static_cast<std::uint64_t>(bplist::kMaxPlistFileBytes) + 1);
  const std::shared_ptr<QRVData> data = TheTestApp().myQrvData();
  auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), data->Archive());
  device->makeFileTree(false);
  data->Value(Variant(device->identifier()), Variant(device));
  Main& w = MainWindow();
  w.SetCurrentQRVDevice(device);
  const std::string dcim = "/Files/MediaDomain/Media/DCIM";
  const std::string huge = dcim + "/huge.mov";
  SetStack({{"ListDevices"}, {"ListCategories", "", identifier}, {"ListFiles", "", dcim}});
  w.Display_ListFiles(dcim);
  const int row = RowOfKey(*w.Databox, huge);
  ASSERT_GE(row, 0) << "the record is listed";
  const int rows = w.Databox->ListCount();

  struct Case {
    const char* what;
    std::function<void(const fs::path& target)> exportIt;
  };
  const Case cases[] = {
      {"the action button on its row",
       [&](const fs::path& target) {
         w.Databox->SetListIndex(row);
         saveAs_ = (target / "huge.mov").string();
         w.UI_BtnAction();
       }},
      {"its file", [&](const fs::path& target) { w.Export_File(Variant(huge), target.string(), false); }},
      {"its folder", [&](const fs::path& target) { w.Export_Item(dcim, (target / "DCIM").string()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = out_ / c.what;
    fs::create_directories(target);
    alerts_.clear();
    Logging::ClearHistoryForTesting();
    c.exportIt(target);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_NE(alerts_[0].find("huge.mov"), std::string::npos) << alerts_[0];
    EXPECT_NE(alerts_[0].find(std::to_string(bplist::kMaxPlistFileBytes + 1) + " bytes"), std::string::npos)
        << alerts_[0];
    for (const auto& [name, bytes] : TreeOnDisk(target))
      EXPECT_NE(name.find("small.jpg"), std::string::npos) << name;
    EXPECT_EQ(Current(), "ListFiles(" + dcim + ")");
    EXPECT_EQ(w.Databox->ListCount(), rows);
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  EXPECT_EQ(ReadFile(out_ / "its folder" / "DCIM" / "small.jpg"), "a small picture");
}

// A name leaves the tree exactly as the backup names it: an ampersand, an entity's text and an
// angle bracket are the name's own characters, never markup to undo.
TEST_F(ExportFilesTest, NamesLeaveTheTreeAsTheBackupNamesThem) {
  const std::vector<std::string> names = {"Tom & Jerry.txt", "Tom &amp; Jerry.txt", "a<b>.txt",
                                          "x &#38; y.txt", "It's \"q\".txt"};
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : names) files.emplace_back("HomeDomain", "Library/Names/" + name);
  const qrvDevicePtr device =
      AddDevice("Named phone", "fedcba9876543210fedcba9876543210fedcba98", "4.0", files);
  Main& w = MainWindow();
  w.SetCurrentQRVDevice(device);
  w.Export_Item("/Files/HomeDomain/Library/Names", (out_ / "Names").string());
  std::map<std::string, std::string> expected;
  for (const std::string& name : names) expected[name] = "data of Library/Names/" + name;
  EXPECT_EQ(TreeOnDisk(out_ / "Names"), expected);
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
}

// The device row's Info page offers Export: its answer "Export" saves the device's information
// list through the save dialog. A backup's is its own Info.plist, byte for byte; an extraction
// tool's folder has none, so the list the page shows is saved, and reads back as a property list.
TEST_F(ExportFilesTest, TheDeviceInfoPageSavesTheInformationList) {
  Main& w = MainWindow();
  DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind == DialogRequest::Kind::PopUpMenu) return DialogAnswer::Choose(L::kLexInfo());
    if (r.kind == DialogRequest::Kind::SaveFile) {
      saves_.push_back(r);
      return DialogAnswer(saveAs_);
    }
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    alerts_.push_back(r.prompt);
    return DialogAnswer::Choose(L::kExportButton());
  });
  const fs::path ufedFolder = Sandbox::NewFolder("ufed") / "extraction";
  WriteUfedExtraction(ufedFolder);
  const auto ufed = std::make_shared<qrvDevice>(FolderItem::FromPath(ufedFolder.string()),
                                                TheTestApp().myQrvData()->Archive());
  struct Case {
    qrvDevicePtr device;
    std::string saved;
  };
  for (const Case& c : {Case{device_, "backup.plist"}, Case{ufed, "ufed.plist"}}) {
    SCOPED_TRACE(c.saved);
    SetStack({{"ListDevices"}});
    w.Databox->DeleteAllRows();
    AddRow(c.device->name(), "i", c.device->identifier());
    w.SetCurrentQRVDevice(c.device);
    w.UI_DeviceRowVerbs(0);
    EXPECT_EQ(Current(), "UI_DisplayContent[ShowFile](Info.plist)");
    saves_.clear();
    alerts_.clear();
    saveAs_ = (out_ / c.saved).string();
    w.UI_BtnAction();
    ASSERT_EQ(alerts_.size(), 1u) << "the export question";
    ASSERT_EQ(saves_.size(), 1u);
    EXPECT_EQ(saves_[0].suggestedName, "Info.plist");
    EXPECT_EQ(saves_[0].prompt, Prompt("Info.plist"));
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  EXPECT_EQ(ReadFile(out_ / "backup.plist"),
            ReadFile(fs::path(device_->BackupFolder()->NativePath()) / "Info.plist"));
  std::string read;
  ASSERT_EQ(RunPython("import plistlib, sys\n"
                      "for name in sys.argv[1:]:\n"
                      "    with open(name, 'rb') as f:\n"
                      "        info = plistlib.load(f)\n"
                      "    print(info['Device Name'], info['Target Identifier'], sep='|')\n",
                      {(out_ / "backup.plist").string(), (out_ / "ufed.plist").string()}, read),
            0)
      << read;
  EXPECT_EQ(read,
            "Anna's phone|" + device_->identifier() + "\nField Phone|" + std::string(kUfedIdentifier) + "\n");
}

TEST_F(ExportFilesTest, SkippedEntriesAreListedInAClosingAlertAndTheLog) {
  Main& w = MainWindow();
  Logging::ClearHistoryForTesting();
  w.Export_Item(kHostileFolder, (out_ / "Hostile").string());
  EXPECT_EQ(TreeOnDisk(out_ / "Hostile"), hostile_.expected);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("2 items were not exported:"), std::string::npos) << alerts_[0];
  EXPECT_NE(alerts_[0].find("Hostile/missing.db"), std::string::npos);
  EXPECT_NE(alerts_[0].find("Hostile/link.db"), std::string::npos);
  EXPECT_NE(Logged().find("skipped /Files/HomeDomain/Hostile/link.db"), std::string::npos);
  EXPECT_EQ(w.fileselectioniteration, hostile_.files - 2);
  EXPECT_EQ(ReadFile(hostile_.outside), "outside the backup");

  // Not in the tree: the Not Found alert, nothing written.
  alerts_.clear();
  w.Export_Item("/Files/HomeDomain/Nowhere", (out_ / "Nowhere").string());
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("Not Found"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_ / "Nowhere"));
}

TEST_F(ExportFilesTest, AnExistingFolderIsMergedByExportItemAndReplacedByExportItem1) {
  Main& w = MainWindow();
  const fs::path target = out_ / "Library";
  WriteFile(target / "stale.txt", "from before");
  w.Export_Item("/Files/HomeDomain/Library", target.string());
  EXPECT_EQ(ReadFile(target / "stale.txt"), "from before");
  EXPECT_EQ(ReadFile(target / "SMS" / "sms.db"), "data of Library/SMS/sms.db");

  SetStack({{"ListDevices"}, {"ListFiles", "", "/Files/HomeDomain/Library"}});
  w.Databox->DeleteAllRows();
  w.NavTitle->SetLabel("Library");
  saveAs_ = target.string();
  w.Export_Item1();
  EXPECT_EQ(EntryNames(target), (std::vector<std::string>{"Notes", "SMS"}));
  EXPECT_EQ(EntryNames(out_), std::vector<std::string>{"Library"});
  EXPECT_EQ(revealed_, std::vector<std::string>{target.string()});
}

TEST_F(ExportFilesTest, AFullDiskLeavesNoHalfWrittenFolderAndSaysWhy) {
  ScopedTmpfs disk(Sandbox::NewFolder("disk"), 64 * 1024);
  if (!disk.Active()) GTEST_SKIP() << disk.Why();
  // Large enough to fill the small disk.
  WriteFile(device_->BackupFolder()->NativePath() + "/" + HashedName("HomeDomain", "Library/SMS/sms.db"),
            std::string(200 * 1024, 's'));
  WriteFile(disk.Folder() / "Library" / "older.txt", "older");
  Main& w = MainWindow();
  w.Export_Item("/Files/HomeDomain/Library", (disk.Folder() / "New").string());
  // The alert names the file where the user asked for it, never the folder it was being made in.
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0], "Export\n" + QuotedText::Mark((disk.Folder() / "New" / "SMS" / "sms.db").string()) +
                            " could not be written: No space left on device");
  EXPECT_EQ(EntryNames(disk.Folder()), std::vector<std::string>{"Library"});
  EXPECT_EQ(TreeOnDisk(disk.Folder()), (std::map<std::string, std::string>{{"Library/older.txt", "older"}}));
  EXPECT_FALSE(w.is_screenshow_visible());
}

// Export All of a device whose name is longer than a file's proposes the start of it that a folder
// can have, and the user who takes it gets a folder whose name does not end in the blank the cut
// fell on.
TEST_F(ExportFilesTest, ExportAllProposesALongNameCutWithoutTheBlankItEndsOn) {
  const std::string words = std::string(251, 'P') + " of a very long name";
  const qrvDevicePtr device = AddDevice(words, "00112233445566778899aabbccddeeff00112233", "4.0",
                                        {{"HomeDomain", "Library/SMS/sms.db"}});
  const fs::path folder = out_ / "all";
  fs::create_directories(folder);
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind == DialogRequest::Kind::SaveFile) {
      saves_.push_back(r);
      // The user takes the name proposed.
      return DialogAnswer((folder / r.suggestedName).string());
    }
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    alerts_.push_back(r.prompt);
    return DialogAnswer::Choose(L::kExportAll());
  });
  Main& w = MainWindow();
  w.SetCurrentQRVDevice(device);
  SetStack({{"ListDevices"}, {"ListCategories", "", device->identifier()}, {"ListFiles", "", "/Files"}});
  w.Databox->DeleteAllRows();
  w.Export_Item("", "");
  ASSERT_EQ(saves_.size(), 1u);
  const std::string proposed = std::string(251, 'P') + " of";
  EXPECT_EQ(saves_[0].suggestedName, proposed);
  EXPECT_EQ(EntryNames(folder), std::vector<std::string>{proposed});
  EXPECT_EQ(ReadFile(folder / proposed / "HomeDomain" / "Library" / "SMS" / "sms.db"),
            "data of Library/SMS/sms.db");
}

// Export All into a folder where no folder can be made: the alert names the folder it was to make
// and the system's reason for it, never the existing folder it was to go in. The kernel's virtual
// files refuse any new folder; a read-only folder refuses everyone, root included.
TEST_F(ExportFilesTest, AFolderThatCannotBeMadeIsNamedInTheAlert) {
  struct Case {
    std::string what;
    fs::path folder;
  };
  const fs::path locked = Sandbox::NewFolder("locked");
  ReadOnlyFolder readOnly(locked);
  std::vector<Case> cases = {{"the kernel's files", "/proc"}};
  if (readOnly.Active()) cases.push_back({"a read-only folder (" + readOnly.How() + ")", locked});
  Main& w = MainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = c.folder / "Anna's phone";
    // The system's own reason, asked as the export asks it.
    ASSERT_NE(::mkdir(target.c_str(), 0777), 0) << "a folder could be made in " << c.folder;
    const std::string reason = std::strerror(errno);
    SetStack({{"ListDevices"}, {"ListCategories", "", device_->identifier()}, {"ListFiles", "", "/Files"}});
    w.Databox->DeleteAllRows();
    alerts_.clear();
    revealed_.clear();
    answer_ = L::kExportAll();
    saveAs_ = target.string();
    w.Export_Item("", "");
    ASSERT_EQ(alerts_.size(), 2u) << "the question, then the failure";
    EXPECT_EQ(alerts_[1],
              "Export\n" + QuotedText::Mark(target.string()) + " could not be written: " + reason);
    EXPECT_TRUE(revealed_.empty());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(w.is_databox_visible());
  }
  EXPECT_TRUE(EntryNames(locked).empty());
}

// The next save dialog opens where the last export worked, never where one failed: after Export
// All into /proc failed (its alert right), the next dialog opened in /proc, where listing the
// kernel's files kept the program waiting for good.
TEST_F(ExportFilesTest, TheNextSaveDialogOpensWhereTheLastExportWorked) {
  Main& w = MainWindow();
  const auto exportAllInto = [&](const fs::path& folder) {
    SetStack({{"ListDevices"}, {"ListCategories", "", device_->identifier()}, {"ListFiles", "", "/Files"}});
    w.Databox->DeleteAllRows();
    answer_ = L::kExportAll();
    saveAs_ = (folder / "Anna's phone").string();
    w.Export_Item("", "");
  };
  const auto nextStart = [&] {
    saveAs_.clear();
    saves_.clear();
    w.Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/sms.db")), "", false);
    return saves_.empty() ? std::string() : saves_.back().initialFolder;
  };
  saveAs_ = (out_ / "sms.db").string();
  w.Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/sms.db")), "", false);
  ASSERT_TRUE(fs::exists(out_ / "sms.db"));
  EXPECT_EQ(nextStart(), out_.string());

  alerts_.clear();
  exportAllInto("/proc");
  ASSERT_EQ(alerts_.size(), 2u) << "the question, then the failure";
  EXPECT_EQ(nextStart(), out_.string()) << "not /proc, where nothing could be written";
  saveAs_ = "/proc/sms.db";
  w.Export_File(Variant(std::string("/Files/HomeDomain/Library/SMS/sms.db")), "", false);
  EXPECT_EQ(nextStart(), out_.string()) << "nor after a file refused there";

  const fs::path all = Sandbox::NewFolder("all");
  exportAllInto(all);
  ASSERT_TRUE(fs::exists(all / "Anna's phone" / "HomeDomain"));
  EXPECT_EQ(nextStart(), all.string()) << "where Export All wrote its folder";
}

}  // namespace
}  // namespace qrv::test
