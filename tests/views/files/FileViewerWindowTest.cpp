#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "fixtures/FileViewerFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/HostilePictures.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/SampleMedia.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/MenuItem.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/navigation/MainPageTemplate.h"
#include "ui/navigation/PageCut.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkPump.h"
#include "views/files/RawViewer.h"

namespace qrv::test {
namespace {

namespace L = MyLocalizableStrings;

class FileViewerWindowTest : public HomeWindowFixture {
protected:
  // A JPEG of one colour, painted with the program's own graphics.
  static std::string PaintedJpeg(int w, int h, Color colour) {
    Picture picture(w, h);
    picture.Graphics().SetForeColor(colour);
    picture.Graphics().FillRect(0, 0, w, h);
    const auto file = Sandbox::NewFolder("paint") / "p.jpg";
    picture.Save(file.string(), Picture::Format::JPEG, 95);
    return ReadFile(file);
  }

  // A viewer backup of the form, current in the window, with its whole file tree.
  std::shared_ptr<qrvDevice> UseBackup(BackupForm form, const std::string& version) {
    ViewerFiles files;
    files.photo = PaintedJpeg(640, 480, Color::RGB(200, 20, 20));
    folder_ = WriteViewerBackup(Sandbox::NewFolder("viewer") / "backup", form, version, files);
    data_ = std::make_shared<QRVData>(false);
    auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(folder_.string()), data_->Archive());
    device->makeFileTree(false);
    MainWindow().SetCurrentQRVDevice(device);
    return device;
  }

  // Every alert is answered with this caption (first button when empty).
  void AnswerWith(const std::string& caption) {
    DialogHooks::SetHookForTesting([this, caption](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      alerts_.push_back(r.prompt);
      return caption.empty() ? DialogAnswer("", 0) : DialogAnswer::Choose(caption);
    });
  }

  static bool Logged(const std::string& part) {
    const auto& lines = Logging::LogHistory();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }

  // A screen for the viewers to attach their attribute to, as the navigation pushes one.
  void Screen(Main& w, const std::string& name) {
    w.navXML = std::make_shared<XmlDocument>();
    w.currentNavNode = w.navXML->CreateElement(name);
    w.navXML->AppendChild(w.currentNavNode);
  }

  static long PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
  }

  std::filesystem::path folder_;
};

TEST_F(FileViewerWindowTest, APhotoOpensOnTheImageScreenAndBackShowsTheList) {
  for (const auto& [form, version] : {std::pair{BackupForm::Mbdb, std::string("4.2.1")},
                                      std::pair{BackupForm::InfoRecord, std::string("3.1.3")}}) {
    SCOPED_TRACE(version);
    Main& w = Ready();
    UseBackup(form, version);
    w.Display_ListFiles(TreePath(kPhotoDomain, "Media/DCIM/100APPLE"));
    w.NAV_PushNode("ListFiles", "", TreePath(kPhotoDomain, "Media/DCIM/100APPLE"), false);
    ASSERT_GT(w.Databox->ListCount(), 0);
    w.Display_ShowFile(TreePath(kPhotoDomain, kPhotoPath));
    w.NAV_PushNode("Page", "ShowFile", TreePath(kPhotoDomain, kPhotoPath), false);
    Settle();
    EXPECT_TRUE(alerts_.empty()) << alerts_.front();
    EXPECT_EQ(w.UI_DataboxState(), "ShowImage");
    EXPECT_TRUE(w.exportable());
    EXPECT_TRUE(w.WorkingCanvas->Visible());
    EXPECT_EQ(w.WorkingCanvas->Top(), 0);
    const MenuItemPtr prefs = mainsupport::FindMenuItem(w, "PrefsMenu");
    ASSERT_NE(prefs, nullptr);
    EXPECT_FALSE(prefs->Enabled());
    // The photo (640 x 480, turned and scaled to 256 x 341) is drawn around (160, 264).
    const PicturePtr screen = w.WorkingCanvas->Backdrop();
    ASSERT_NE(screen, nullptr);
    const Color centre = screen->Pixel(160, 264);
    EXPECT_GT(centre.red, 170);
    EXPECT_LT(centre.green, 60);
    SaveScreenshot(w, "image-screen-" + version);

    w.UI_BtnBack();
    Settle();
    EXPECT_FALSE(w.WorkingCanvas->Visible() && w.WorkingCanvas->Top() == 0);
    EXPECT_TRUE(w.is_databox_visible());
  }
}

TEST_F(FileViewerWindowTest, WhatIsNoPictureShowsTheBrokenPictureAndAMissingFileTheAlert) {
  Main& w = Ready();
  UseBackup(BackupForm::Mbdb, "4.2.1");
  Screen(w, "Page");
  w.Display_ShowFile(TreePath(kPhotoDomain, kNotAPicturePath));
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(w.UI_DataboxState(), "ShowImage");
  EXPECT_TRUE(Logged("badpng")) << "the refusal is logged with its file and reason";
  EXPECT_TRUE(Logged("not a picture"));

  // Pictures made to hurt the decoder: each refused with its reason, none costs the memory it claims.
  const std::string good = ReadFile(folder_ / HashedName(kPhotoDomain, kPhotoPath));
  const auto target = folder_ / HashedName(kPhotoDomain, kNotAPicturePath);
  const long before = PeakResidentMiB();
  for (const auto& [bytes, reason] :
       {std::pair{HugePngHeader(), "megapixels"}, std::pair{HugeManyFrameGif(), "megapixels"},
        std::pair{CutInHalf(good), "cut short"}, std::pair{std::string(), "not a picture"}}) {
    WriteFile(target, bytes);
    w.Display_ShowFile(TreePath(kPhotoDomain, kNotAPicturePath));
    EXPECT_TRUE(Logged("badpng for " + FolderItem::FromPath(target.string())->NativePath() + ": ")) << reason;
    EXPECT_TRUE(Logged(reason)) << reason;
  }
  EXPECT_TRUE(alerts_.empty());
  EXPECT_LT(PeakResidentMiB() - before, 300);

  // The photo's data file is gone: the image screen cannot be made.
  std::filesystem::remove(folder_ / HashedName(kPhotoDomain, kPhotoPath));
  w.Display_ShowFile(TreePath(kPhotoDomain, kPhotoPath));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("Main.Display_MediaImage"), std::string::npos) << alerts_[0];
}

TEST_F(FileViewerWindowTest, ATreeValueThatIsNoPlainNameIsTakenAsMissing) {
  Main& w = Ready();
  auto device = UseBackup(BackupForm::Mbdb, "4.2.1");
  Screen(w, "Page");
  const std::string path = TreePath(kPhotoDomain, kPhotoPath);
  device->filetree()->SetKey(path, Variant(std::string("../../etc/passwd")));
  w.Display_ShowFile(path);
  // The derived name is the real hashed name of an mbdb backup: the photo still opens.
  EXPECT_TRUE(Logged("no plain name"));
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(w.UI_DataboxState(), "ShowImage");
}

TEST_F(FileViewerWindowTest, BothFormsOfAPropertyListGiveOnePageWithEveryTextEscaped) {
  Main& w = Ready();
  UseBackup(BackupForm::Mbdb, "4.2.1");
  w.Display_ShowFile(TreePath(kPrefsDomain, kBinaryPlistPath));
  const std::string binaryPage = w.Content();
  w.Display_ShowFile(TreePath(kPrefsDomain, kXmlPlistPath));
  const std::string xmlPage = w.Content();
  EXPECT_EQ(binaryPage, xmlPage);
  for (const std::string& text : ViewerHostileTexts()) {
    EXPECT_NE(xmlPage.find(EscapeForHtmlText(text)), std::string::npos) << text;
    if (text.find('<') != std::string::npos) {
      EXPECT_EQ(xmlPage.find(text), std::string::npos) << text;
    }
  }
  SaveScreenshot(w, "plist-page");

  // A file named as a list that holds none: the alert, and the page stays.
  WriteFile(folder_ / HashedName(kPrefsDomain, kXmlPlistPath), "not a list at all");
  w.Display_ShowFile(TreePath(kPrefsDomain, kXmlPlistPath));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("Main.Pro_ShowPlist"), std::string::npos) << alerts_[0];
  EXPECT_EQ(w.Content(), xmlPage);
}

// A property list of megabytes (20,000 dictionaries of five keys) previewed from the file list:
// its page is the list's first part, of a size that does not grow with the list, balanced, and
// ends with the line that says how many entries it leaves out and that Export saves the whole
// file. The web engine loads that page, its notice gone; and Export on it does save the whole file.
TEST_F(FileViewerWindowTest, ALargePropertyListShowsItsFirstPartAndExportSavesTheWholeFile) {
  HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web);
  const ScopeExit plain([] { HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Plain); });
  Main& w = Ready();
  int loads = 0;
  auto logged = w.MainViewer->onDocumentComplete;
  w.MainViewer->onDocumentComplete = [&loads, logged](const std::string& url) {
    ++loads;
    if (logged) logged(url);
  };
  UseBackup(BackupForm::Mbdb, "4.2.1");
  constexpr int kDictionaries = 20000;
  constexpr int kEntries = kDictionaries * 6;  // each dictionary and its five values
  std::vector<std::pair<std::string, PlistValue>> entries;
  for (int i = 0; i < kDictionaries; ++i) {
    entries.emplace_back("item" + std::to_string(i),
                         PlistValue::Dict({{"Name", PlistValue::String("Entry " + std::to_string(i))},
                                           {"Count", PlistValue::Integer(i)},
                                           {"Enabled", PlistValue::Boolean(i % 2 == 0)},
                                           {"Changed", PlistValue::Date(300000000 + i)},
                                           {"Note", PlistValue::String("a short note")}}));
  }
  const std::string bytes = BinaryPlistBytes(PlistValue::Dict(std::move(entries)));
  WriteFile(folder_ / HashedName(kPrefsDomain, kBinaryPlistPath), bytes);

  const std::string listed = TreePath(kPrefsDomain, "Library/Preferences");
  w.Display_ListFiles(listed);
  w.NAV_PushNode("ListFiles", "", listed, false);
  const int row = RowOfKey(*w.Databox, TreePath(kPrefsDomain, kBinaryPlistPath));
  ASSERT_GE(row, 0);
  const auto saved = Sandbox::NewFolder("saved") / "large.plist";
  std::string verb = L::klexPreview();
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind == DialogRequest::Kind::PopUpMenu) return DialogAnswer::Choose(verb);
    if (r.kind == DialogRequest::Kind::SaveFile) return DialogAnswer(saved.string());
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    alerts_.push_back(r.prompt);
    return DialogAnswer::Choose(L::kExportButton());
  });
  const ScopeExit unhook([] { DialogHooks::SetHookForTesting(nullptr); });
  const int before = loads;
  w.UI_DisclosureClicked(row);
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  EXPECT_EQ(w.CurrentNavParam(), TreePath(kPrefsDomain, kBinaryPlistPath));

  const std::string page = w.Content();
  ASSERT_LT(page.size(), PageCut::kPageBytes + MainPageTemplate::Text().size() + 4096)
      << "the page is not bounded";
  const std::string open = "<p class=\"cut\">(";
  const std::string close = " entries not shown in full; Export saves the whole file)</p>";
  const std::size_t lineAt = page.find(open);
  ASSERT_NE(lineAt, std::string::npos);
  const std::size_t closeAt = page.find(close, lineAt);
  ASSERT_NE(closeAt, std::string::npos);
  const long leftOut = std::stol(page.substr(lineAt + open.size(), closeAt - lineAt - open.size()));
  // The line ends the content: only the template's end follows it.
  EXPECT_EQ(ReplaceAll(page.substr(closeAt + close.size()), "\r", ""), "</body></html>");
  // Every entry is either shown (its key is) or counted; a key whose value is cut or left out at
  // the cut is both.
  const std::string shown = page.substr(0, lineAt);
  const auto count = [&shown](const std::string& part) {
    long n = 0;
    for (std::size_t at = shown.find(part); at != std::string::npos; at = shown.find(part, at + 1)) ++n;
    return n;
  };
  const long keys = count("<div class=\"key\">");
  EXPECT_GT(leftOut, kEntries / 2);
  EXPECT_GE(leftOut + keys, kEntries);
  EXPECT_LE(leftOut + keys, kEntries + 2);
  EXPECT_EQ(count("<div"), count("</div>"));

  // The page engine loads it, its notice gone, the line last on the page.
  RestartIdleCount();
  ASSERT_TRUE(PumpUntil([&] { return loads > before; }, 60000)) << "the page did not load";
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript("document.getElementById('prepage').style.display", 30000),
            "none");
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript(
                "String(document.body.innerText.trim().endsWith('Export saves the whole file)'))", 30000),
            "true");
  SaveScreenshot(w, "plist-page-cut");

  // Export on the page: the question, answered Export, saves the file whole.
  w.UI_BtnAction();
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(ReadFile(saved), bytes);
}

TEST_F(FileViewerWindowTest, ASoundThatCannotPlayGivesTheAlertAndItsCopyOurName) {
  Main& w = Ready();
  UseBackup(BackupForm::Mbdb, "4.2.1");
  w.Display_ShowFile(TreePath(kSoundDomain, kSoundPath));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("Main.Display_MediaSound"), std::string::npos) << alerts_[0];
  EXPECT_EQ(w.CurrentSound, nullptr);
  // The private copy carries our name, never the backup's.
  const FolderItemPtr temp = TheTestApp().TempFolder();
  ASSERT_NE(temp, nullptr);
  const std::string data =
      FolderItem::FromPath((folder_ / HashedName(kSoundDomain, kSoundPath)).string())->NativePath();
  const std::string copy = HexText(Sha1(data)) + ".m4a";
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(temp->NativePath()) / copy));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(temp->NativePath()) / "Memo 01.m4a"));
}

// A sound that would play but for a sound output to play on: the alert names that cause, not a
// file that could not be read.
TEST_F(FileViewerWindowTest, ASoundWithoutASoundOutputSaysSo) {
  Main& w = Ready();
  UseBackup(BackupForm::Mbdb, "4.2.1");
  WriteFile(folder_ / HashedName(kSoundDomain, kSoundPath), Mpeg4PcmSound(1, 0));
  w.Display_ShowFile(TreePath(kSoundDomain, kSoundPath));
  if (alerts_.empty() && w.CurrentSound) GTEST_SKIP() << "this machine has a sound output: the memo plays";
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("Main.Display_MediaSound"), std::string::npos) << alerts_[0];
  // The alert shows each "\\n" of a text as a line break.
  EXPECT_NE(alerts_[0].find(ReplaceAll(L::kNoSoundOutput(), "\\n", "\n")), std::string::npos) << alerts_[0];
  EXPECT_EQ(alerts_[0].find(ReplaceAll(L::kFileReadError(), "\\n", "\n")), std::string::npos) << alerts_[0];
  EXPECT_EQ(w.CurrentSound, nullptr);
  EXPECT_TRUE(Logged("no sound output"));
}

// A file of gigabytes named as a sound (sparse here) is refused with the alert before a byte of it
// is copied; a sound whose copy Esc stops leaves no copy and no alert.
TEST_F(FileViewerWindowTest, AHugeSoundIsRefusedUncopiedAndEscStopsACopy) {
  Main& w = Ready();
  UseBackup(BackupForm::Mbdb, "4.2.1");
  const std::filesystem::path data = folder_ / HashedName(kSoundDomain, kSoundPath);
  const FolderItemPtr temp = TheTestApp().TempFolder();
  ASSERT_NE(temp, nullptr);
  const std::filesystem::path copy =
      std::filesystem::path(temp->NativePath()) /
      (HexText(Sha1(FolderItem::FromPath(data.string())->NativePath())) + ".m4a");

  std::filesystem::resize_file(data, std::uintmax_t{6} << 30);
  w.Display_ShowFile(TreePath(kSoundDomain, kSoundPath));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("Main.Display_MediaSound"), std::string::npos) << alerts_[0];
  EXPECT_TRUE(Logged("more than a sound is"));
  EXPECT_FALSE(std::filesystem::exists(copy));

  alerts_.clear();
  std::filesystem::resize_file(data, std::uintmax_t{8} << 20);
  WorkPump::SetTickHookForTesting([&](long long done, long long) {
    if (done > 0) w.SetisEscPressed(true);
  });
  const ScopeExit unhook([] { WorkPump::SetTickHookForTesting(nullptr); });
  w.Display_ShowFile(TreePath(kSoundDomain, kSoundPath));
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_FALSE(w.is_screenshow_visible());
}

// A record of the oldest backup form holds its file's bytes itself; one holding more than is read
// whole cannot give them (a hole of its file here: no room on the disk and, refused, no memory).
// Each viewer that reaches such a record says so in its alert, and the file list stays on show
// with no error for the log page: the previews of a list, a picture and a sound, the movie, the
// hash comparison, and the pick of any other file, which saves it.
TEST_F(FileViewerWindowTest, AnInlineRecordTooLargeToReadGivesEachViewersAlertAndTheListStands) {
  Main& w = Ready();
  const std::string identifier = "feedfacefeedfacefeedfacefeedfacefeedface";
  const std::string domain = "MediaDomain";
  const std::string inside = "Media/Huge";
  BackupBuilder backup(Sandbox::NewFolder("inline") / identifier, BackupForm::InlineRecord);
  backup.Info("First phone", identifier, "1.1.4").Add(domain, inside + "/small.txt", "a small file");
  folder_ = backup.Write();
  const std::uint64_t tooLarge = static_cast<std::uint64_t>(bplist::kMaxPlistFileBytes) + 1;
  for (const char* name : {"huge.plist", "huge.jpg", "huge.m4a", "huge.mov", "huge.txt"}) {
    const std::string path = inside + "/" + name;
    WriteListWithDataHole(folder_ / backup.ItemName(domain, path),
                          {{"Version", "3.0"}, {"Path", path}, {"Domain", domain}}, "Data", tooLarge);
  }
  data_ = std::make_shared<QRVData>(false);
  auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(folder_.string()), data_->Archive());
  device->makeFileTree(false);
  w.SetCurrentQRVDevice(device);
  const std::string listed = TreePath(domain, inside);
  // The folder as a pick of its row leaves it: listed, its element pushed.
  const auto listFolder = [&] {
    w.init_NavXML();
    w.Display_ListFiles(listed);
    w.NAV_PushNode("ListFiles", "", listed, false);
  };
  listFolder();
  const int rows = w.Databox->ListCount();
  ASSERT_EQ(rows, 6);

  std::string verb;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind == DialogRequest::Kind::PopUpMenu) return DialogAnswer::Choose(verb);
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    alerts_.push_back(r.prompt);
    return DialogAnswer("", 0);
  });
  const auto rowOf = [&](const std::string& name) {
    for (int row = 0; row < w.Databox->ListCount(); ++row) {
      if (w.Databox->Cell(row, 2) == listed + "/" + name) return row;
    }
    ADD_FAILURE() << name << " is not listed";
    return 0;
  };
  const auto preview = [&](const std::string& name) {
    verb = L::klexPreview();
    w.UI_DisclosureClicked(rowOf(name));
  };
  const std::string readError = ReplaceAll(L::kFileReadError(), "\\n", "\n");
  struct Case {
    const char* name;
    std::function<void()> open;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"huge.plist", [&] { preview("huge.plist"); }, {"Main.Pro_ShowPlist", readError}},
      {"huge.jpg", [&] { preview("huge.jpg"); }, {"Main.Display_MediaImage", readError}},
      {"huge.m4a", [&] { preview("huge.m4a"); }, {"Main.Display_MediaSound", readError}},
      {"huge.mov",
       [&] {
         w.Display_MediaMovie(std::make_shared<QRVmdbackup>(
             FolderItem::FromPath((folder_ / backup.ItemName(domain, inside + "/huge.mov")).string()),
             std::string()));
       },
       {"Main.Display_MediaMovie", readError}},
      {"huge.txt (hash)",
       [&] { w.Pro_ShowHash(device->Util_GetFileTreeNode(listed + "/huge.txt")); },
       {"huge.txt", "SHA1 On Disk:\n" + readError}},
      {"huge.txt (picked)",
       [&] { w.UI_DataboxPick(rowOf("huge.txt")); },
       {"huge.txt", std::to_string(tooLarge) + " bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listFolder();
    alerts_.clear();
    // What a viewer lets out reaches the handler of uncaught errors, as from the window's events.
    try {
      c.open();
    } catch (const std::exception& e) {
      unhandled_.push_back(e.what());
    }
    Settle();
    EXPECT_TRUE(unhandled_.empty()) << unhandled_.front();
    unhandled_.clear();
    EXPECT_EQ(alerts_.size(), 1u);
    const std::string alert = alerts_.empty() ? std::string() : alerts_.front();
    for (const std::string& part : c.said) EXPECT_NE(alert.find(part), std::string::npos) << alert;
    EXPECT_EQ(w.CurrentNavName(), "ListFiles");
    EXPECT_EQ(w.CurrentNavParam(), listed);
    EXPECT_EQ(w.UI_DataboxState(), "FileBrowser");
    EXPECT_EQ(w.Databox->ListCount(), rows);
    EXPECT_TRUE(w.is_databox_visible());
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  SaveScreenshot(w, "list-after-read-errors");
}

TEST_F(FileViewerWindowTest, TheHashAlertComparesAndCopiesOnlyWhenAsked) {
  Main& w = Ready();
  auto device = UseBackup(BackupForm::Mbdb, "4.2.1");
  const std::string path = TreePath(kPhotoDomain, kPhotoPath);
  const std::string content = ReadFile(folder_ / HashedName(kPhotoDomain, kPhotoPath));
  const std::string digits = HexText(Sha1(content));
  XmlNodePtr key = device->Util_GetFileTreeNode(path);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(w.util_GetFileTreeNodeHash(key), w.util_GetFileTreeNodeHash(key->NextSibling()));

  Clipboard::SetText("before");
  AnswerWith(L::kOKButton());
  w.Pro_ShowHash(key);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("IMG_0001.JPG"), std::string::npos);
  EXPECT_NE(alerts_[0].find(digits), std::string::npos) << alerts_[0];
  EXPECT_EQ(Clipboard::Text(), "before");

  // Without a recorded hash: "Not Found" there, the file's hash still on disk; copied with line ends.
  key->NextSibling()->SetAttribute("hash", "");
  AnswerWith(L::kLexCopy());
  w.Pro_ShowHash(key);
  const std::string copied = Clipboard::Text();
  EXPECT_EQ(copied, "IMG_0001.JPG\n\nSHA1 in Manifest:\n" + L::kNotFound() + "\n\nSHA1 On Disk:\n" + digits);

  // A recorded value of megabytes (the backup's Manifest may hold anything): the alert shows its
  // first part and how much that is.
  key->NextSibling()->SetAttribute("hash", std::string(1 << 20, 'f'));
  alerts_.clear();
  AnswerWith(L::kOKButton());
  w.Pro_ShowHash(key);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_LT(alerts_[0].size(), 512u);
  EXPECT_NE(alerts_[0].find("(first 128 bytes of 1.0 MB)\n\nSHA1 On Disk:\n" + digits), std::string::npos);

  // A data file that is gone, and one that is a pipe: the alert says so and the call returns.
  std::filesystem::remove(folder_ / HashedName(kPhotoDomain, kPhotoPath));
  const std::string soundPath = TreePath(kSoundDomain, kSoundPath);
  const auto fifo = folder_ / HashedName(kSoundDomain, kSoundPath);
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alerts_.clear();
  w.Pro_ShowHash(device->Util_GetFileTreeNode(TreePath(kPrefsDomain, kDatabasePath)));
  w.Pro_ShowHash(device->Util_GetFileTreeNode(soundPath));
  ASSERT_EQ(alerts_.size(), 2u);
  EXPECT_NE(alerts_[1].find("SHA1 On Disk:"), std::string::npos);
  EXPECT_EQ(alerts_[1].find("SHA1 On Disk:\n\n"), std::string::npos)
      << "something stands in the hash's place";
}

TEST_F(FileViewerWindowTest, RawTextShowsTheBeginningOfALargeStreamAndNothingOfAnEmptyOne) {
  Main& w = Ready();
  struct Shown {
    std::string title, text, windowTitle;
  };
  std::vector<Shown> shown;
  qrv::Window::SetModalHookForTesting([&](qrv::Window& window) {
    auto* raw = dynamic_cast<RawViewer*>(&window);
    ASSERT_NE(raw, nullptr);
    shown.push_back({raw->StaticText1()->Text(), raw->EditField1()->Text(), raw->Title()});
    EXPECT_TRUE(w.is_screenshow_visible()) << "the cover is up while the window shows";
    raw->PushButton1_Action();
  });
  // 2 GiB, sparse: lines of text for its first 5 MiB, nothing written after.
  const auto file = Sandbox::NewFolder("raw") / "large.bin";
  {
    std::string line = "line of text\n";
    std::string start;
    while (start.size() < 5u * 1024 * 1024) start += line;
    WriteFile(file, start);
    std::filesystem::resize_file(file, std::uintmax_t{2} << 30);
  }
  w.Pro_ShowRaw(FolderItem::FromPath(file.string())->OpenAsBinaryFile(false), "large.bin");
  const auto emptyFile = Sandbox::NewFolder("raw") / "empty.bin";
  WriteFile(emptyFile, "");
  w.Pro_ShowRaw(FolderItem::FromPath(emptyFile.string())->OpenAsBinaryFile(false), "empty.bin");
  qrv::Window::SetModalHookForTesting(nullptr);

  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "large.bin (first 4 MB of 2.0 GB)");
  EXPECT_EQ(shown[0].windowTitle, "RecordSet Viewer");
  EXPECT_EQ(shown[0].text.size(), std::size_t{4} * 1024 * 1024);
  EXPECT_EQ(shown[0].text.substr(0, 13), "line of text\n");
  EXPECT_EQ(shown[1].title, "empty.bin");
  EXPECT_EQ(shown[1].text, "");
  EXPECT_FALSE(w.is_screenshow_visible()) << "the cover comes down when the window closes";
}

TEST_F(FileViewerWindowTest, AnInMemoryCopyHoldsBothTablesAndLeavesTheFile) {
  Main& w = Ready();
  const auto file = Sandbox::NewFolder("memdb") / "two.db";
  MakeDatabase(
      file,
      "CREATE TABLE a(x); INSERT INTO a VALUES(1),(2); CREATE TABLE b(y TEXT); INSERT INTO b VALUES('z');");
  const std::string before = ReadFile(file);
  std::shared_ptr<Database> memory = w.util_MemDB(FolderItem::FromPath(file.string()));
  ASSERT_NE(memory, nullptr);
  EXPECT_TRUE(memory->DatabaseFile().empty());
  auto rows = memory->SQLSelect("SELECT (SELECT count(*) FROM a), (SELECT y FROM b)");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->IdxField(1).StringValue(), "2");
  EXPECT_EQ(rows->IdxField(2).StringValue(), "z");
  memory->SQLExecute("DELETE FROM a");
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(QueryRows(file, "SELECT count(*) FROM a"), (std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace qrv::test
