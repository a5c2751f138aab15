#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/FileTreeFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/Sandbox.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

// The window's own services with the status reports written down on the way through.
class StatusRecorder final : public MainServices {
public:
  explicit StatusRecorder(Main& window) : w_(window) {}
  void UI_Alert(const std::vector<std::string>& texts) override { w_.UI_Alert(texts); }
  std::string UI_AlertResult() const override { return w_.UI_AlertResult(); }
  void MsgBox(const std::string& text) override { w_.MsgBox(text); }
  bool isEscPressed() const override { return w_.isEscPressed(); }
  std::shared_ptr<DeviceServices> CurrentQRVDevice() const override { return w_.CurrentQRVDevice(); }
  void UI_BarStatus(const Variant& value) override {
    reports.push_back(value.Type() == Variant::TypeString
                          ? value.StringValue()
                          : "#" + std::to_string(static_cast<int>(value.DoubleValue())));
    w_.UI_BarStatus(value);
  }
  void UI_ScreenShow(bool show) override { w_.UI_ScreenShow(show); }
  void UI_ProgressBarShow(bool visible) override { w_.UI_ProgressBarShow(visible); }
  void Display_ListDevices() override { w_.Display_ListDevices(); }
  void Display_ListFiles(const std::string& param) override { w_.Display_ListFiles(param); }
  std::shared_ptr<Thread> StartListFilesThread(const std::shared_ptr<DeviceServices>& device,
                                               const std::string& path) override {
    return w_.StartListFilesThread(device, path);
  }
  void RestoreMarksChanged() override { w_.RestoreMarksChanged(); }
  void Reveal(const std::string& absolutePath) override { w_.Reveal(absolutePath); }

  std::vector<std::string> reports;

private:
  Main& w_;
};

class FileListingTest : public HomeWindowFixture {
protected:
  // One device of a small root, current in the window, with the fixture tree installed.
  std::shared_ptr<qrvDevice> TreeDevice(std::vector<FileTreeEntry>* entries) {
    const auto root = Sandbox::NewFolder("tree-root");
    const HomeDevice d = HomePhone("tree", std::string(40, 'c'), "Tree Phone", kNowSince2001);
    WriteHomeDevice(root, d);
    UseRoot(root);
    auto device = Device(d.identifier);
    device->SetFileTree(MakeFileTreePlist(entries));
    MainWindow().SetCurrentQRVDevice(device);
    return device;
  }
};

// Five entries: the progress texts and percentages, then 100; rows sorted by name with their
// keys, markers and pictures; every key reads back the entry it names.
TEST_F(FileListingTest, AFolderOfFiveEntriesIsListedWithProgressRowsAndIcons) {
  Main& w = Ready();
  std::vector<FileTreeEntry> entries;
  auto device = TreeDevice(&entries);
  const std::string treeBefore = device->filetree()->AsXML();
  StatusRecorder recorder(w);
  {
    ScopedMainServices install(recorder);
    w.UI_ScreenShow(Variant(true), false);
    w.Display_ListFiles(kFileTreeFolder);
  }
  EXPECT_EQ(recorder.reports, (std::vector<std::string>{"0/5", "#0", "1/5", "#20", "2/5", "#40", "3/5", "#60",
                                                        "4/5", "#80", "#100"}));
  App& app = TheTestApp();
  const std::vector<ListRow> expected = {
      Row("a & b.jpg", "i", "/Files/HomeDomain/a & b.jpg", app.fileiconflagged()),
      Row("it's <new> #1.txt", "i", "/Files/HomeDomain/it's <new> #1.txt", app.fileicon()),
      Row("Library\r3 items", "i", "/Files/HomeDomain/Library", app.foldericon()),
      Row("Media\r1 items", "i", "/Files/HomeDomain/Media", app.foldericonflagged()),
      Row("~Not Found 0006", "i", "/Files/HomeDomain/~Not Found 0006", app.fileicon()),
  };
  ExpectRows(Rows(), expected, kFileTreeFolder);
  // The last row is the empty key, which reads back nothing.
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
    const Variant found = device->filetree()->KeyValue(expected[i].key);
    EXPECT_FALSE(found.Type() == Variant::TypeString && found.StringValue() == bplist::kNotFound)
        << expected[i].key;
  }
  EXPECT_EQ(w.UI_DataboxState(), "FileBrowser");
  EXPECT_EQ(w.StatusText2->HelpTag(), kFileTreeFolder);
  EXPECT_FALSE(w.is_screenshow_visible());
  // The listing pushes nothing and the tree is as it was (the empty key mended in a copy only).
  EXPECT_EQ(w.CurrentNavName(), "Main");
  EXPECT_EQ(device->filetree()->AsXML(), treeBefore);
}

// Names as the backup has them, also one that itself holds "&amp;" or an escape's text: each is
// listed as itself, under a key that finds its entry.
TEST_F(FileListingTest, EveryNameIsListedAsItselfUnderAKeyThatFindsIt) {
  Main& w = Ready();
  auto device = TreeDevice(nullptr);
  const std::string folder = "/Files/HomeDomain/Names";
  const std::vector<std::string> names = {"Tom &amp; Jerry.txt", "R&D.txt", "it's \"<x>\".txt",
                                          "&AMP;lt;.txt"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    device->filetree()->SetKey(folder + "/" + names[i], Variant("value " + std::to_string(i)));
  }
  w.Display_ListFiles(folder);
  std::vector<std::string> listed;
  for (const ListRow& row : Rows()) {
    const std::string& name = row.lines.front();
    listed.push_back(name);
    EXPECT_EQ(row.key, folder + "/" + name);
    const auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name;
    EXPECT_EQ(device->filetree()->KeyValue(row.key).StringValue(),
              "value " + std::to_string(at - names.begin()))
        << row.key;
  }
  std::vector<std::string> expected = names;
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

// A folder of 10,000 pictures is listed whole, with its progress, redraw and turn thinned to one
// for each 1% of the rows or each 50 ms, whichever comes first, and the end reported.
TEST_F(FileListingTest, ALargeFolderReportsItsProgressThinned) {
  Main& w = Ready();
  auto device = TreeDevice(nullptr);
  const std::string folder = "/Files/CameraRollDomain/Media/DCIM/100APPLE";
  constexpr int kPictures = 10000;
  for (int i = 0; i < kPictures; ++i) {
    device->filetree()->SetKey(folder + "/IMG_" + std::to_string(10000 + i) + ".JPG",
                               Variant(std::string(40, 'a')));
  }
  StatusRecorder recorder(w);
  const auto start = std::chrono::steady_clock::now();
  {
    ScopedMainServices install(recorder);
    w.Display_ListFiles(folder);
  }
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(w.Databox->ListCount(), kPictures);
  ASSERT_FALSE(recorder.reports.empty());
  EXPECT_EQ(recorder.reports.front(), "0/10000");
  EXPECT_EQ(recorder.reports.back(), "#100");
  const auto counts = std::count_if(recorder.reports.begin(), recorder.reports.end(),
                                    [](const std::string& r) { return r.find('/') != std::string::npos; });
  EXPECT_LE(counts, 100 + elapsedMs / 50 + 1) << elapsedMs << " ms";
}

// An empty folder reports only its end; a key without a value is an error that ends the thread,
// raised again to the caller once the wait has ended, with the cover down and nothing of the
// folder shown.
TEST_F(FileListingTest, AnEmptyFolderAndABrokenOneEndTheWait) {
  Main& w = Ready();
  auto device = TreeDevice(nullptr);
  auto caches = device->filetree()->Key("/Files/HomeDomain/Library/Caches", true).As<XmlNode>();
  while (caches->FirstChild()) caches->RemoveChild(caches->FirstChild());
  StatusRecorder recorder(w);
  {
    ScopedMainServices install(recorder);
    w.Display_ListFiles("/Files/HomeDomain/Library/Caches");
  }
  EXPECT_EQ(recorder.reports, std::vector<std::string>{"#100"});
  EXPECT_EQ(w.Databox->ListCount(), 0);

  auto media = device->filetree()->Key("/Files/HomeDomain/Media", true).As<XmlNode>();
  media->RemoveChild(media->LastChild());
  w.Display_ListFiles(kFileTreeFolder);
  const std::vector<ListRow> before = Rows();
  w.UI_ScreenShow(Variant(true), false);
  try {
    w.Display_ListFiles("/Files/HomeDomain/Media");
    ADD_FAILURE() << "the error was not raised to the caller";
  } catch (const XmlException& e) {
    EXPECT_NE(std::string(e.what()).find("has no value"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_TRUE(unhandled_.empty()) << unhandled_.front();
  ExpectRows(Rows(), before, "the list before");
}

// A pick that arrives while a listing runs (the wait lets events in) starts no second listing
// that would write the same list.
TEST_F(FileListingTest, APickDuringAListingStartsNoSecondOne) {
  Main& w = Ready();
  TreeDevice(nullptr);
  bool fired = false;
  auto pick = std::make_shared<Timer>([&] {
    fired = true;
    w.Display_ListFiles("/Files/HomeDomain/Library");
  });
  pick->SetPeriod(0);
  pick->SetMode(TimerMode::Single);
  w.Display_ListFiles(kFileTreeFolder);
  EXPECT_TRUE(fired);
  const auto& history = Logging::LogHistory();
  EXPECT_NE(std::find(history.begin(), history.end(),
                      "Main.Display_ListFiles /Files/HomeDomain/Library: a listing is under way"),
            history.end());
  EXPECT_EQ(w.Databox->ListCount(), 5);
  EXPECT_EQ(w.Databox->Cell(0, 0), "a & b.jpg");
}

// "files" without a "/Files" folder beeps and a file's path goes to the export: in both the
// wait ends with the thread, the list stays as it was and the cover comes down.
TEST_F(FileListingTest, TheWaitEndsWhenNothingIsListed) {
  Main& w = Ready();
  auto device = TreeDevice(nullptr);
  w.Display_ListFiles(kFileTreeFolder);
  ASSERT_EQ(w.Databox->ListCount(), 5);
  auto bare = std::make_shared<bplist>();
  bare->SetKey("/Device Name", Variant(std::string("Tree Phone")));
  bare->SetKey("/Minitree", Variant(false));
  device->SetFileTree(bare);
  w.UI_ScreenShow(Variant(true), false);
  w.Display_ListFiles("files");
  EXPECT_EQ(beeps_, 1);
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_EQ(w.Databox->ListCount(), 5);

  device->SetFileTree(MakeFileTreePlist(nullptr));
  w.UI_ScreenShow(Variant(true), false);
  w.Display_ListFiles("/Files/HomeDomain/a & b.jpg");
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_EQ(w.Databox->ListCount(), 5);
  // A file is handed to its export, whose alert says that this tree's file has no data to copy.
  EXPECT_EQ(beeps_, 2);
}

// A folder that cannot be listed (a key without a value) shows nothing of itself, whoever asked
// for it, and the error goes on from there as any screen's does, with the application's own
// handler in place: a link to it says that it could not be followed, and the folder the link was
// on stays on show whole; Back to the folder shows the device list; a pick ends on the device list
// and the log page after the handler's alert, with no element of the folder pushed over them.
TEST_F(FileListingTest, AFolderThatCannotBeListedShowsNothingOfItselfWhoeverAskedForIt) {
  Main& w = Ready();
  auto device = TreeDevice(nullptr);
  Scheduler::SetUnhandledExceptionHook(
      [this](const std::exception& e) { return TheTestApp().Event_UnhandledException(e); });
  const std::string broken = "/Files/HomeDomain/Media";
  auto media = device->filetree()->Key(broken, true).As<XmlNode>();
  media->RemoveChild(media->LastChild());
  // The parent folder listed, as a pick of the home screen's row leaves it.
  const auto listParent = [&] {
    w.init_NavXML();
    w.NAV_PushNode("ListDevices", "", "", false);
    w.NAV_PushNode("ListCategories", "", device->identifier(), false);
    w.Display_ListFiles(kFileTreeFolder);
    w.NAV_PushNode("ListFiles", "", kFileTreeFolder, false);
  };
  const auto firstLine = [](const std::string& text) { return text.substr(0, text.find("\\n")); };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string current;  // the element on show afterwards: its name, and a folder's path in brackets
    std::string alert;    // the first line of the one alert; none when empty
  };
  const Case cases[] = {
      {"link",
       [&] {
         listParent();
         w.NAV_LoadURL("qrv://backups/" + w.NAV_LinkKey(*device) + "/files/HomeDomain/Media/");
       },
       "ListFiles(" + std::string(kFileTreeFolder) + ")",
       firstLine(MyLocalizableStrings::kNavigationReset())},
      {"back",
       [&] {
         listParent();
         w.NAV_PushNode("ListFiles", "", broken, false);
         w.NAV_PushNode("ListFiles", "", broken + "/below", false);
         w.UI_BtnBack();
       },
       "ListDevices", ""},
      {"pick",
       [&] {
         listParent();
         w.UI_DataboxPick(RowOfKey(*w.Databox, broken));
       },
       "ErrorLog", firstLine(MyLocalizableStrings::kErrorShowingLog())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts_.clear();
    // As the window's events do: what the call lets out goes to the handler of uncaught errors.
    try {
      c.act();
    } catch (const std::exception& e) {
      Scheduler::ReportUnhandledException(e);
    }
    Settle();
    std::string current = w.CurrentNavName();
    if (current == "ListFiles") current += "(" + w.CurrentNavParam() + ")";
    EXPECT_EQ(current, c.current);
    EXPECT_FALSE(w.is_screenshow_visible());
    if (c.alert.empty()) {
      EXPECT_TRUE(alerts_.empty()) << alerts_.front();
    } else {
      ASSERT_EQ(alerts_.size(), 1u);
      EXPECT_TRUE(alerts_[0].starts_with(c.alert)) << alerts_[0];
    }
    if (c.current.starts_with("ListFiles")) {
      EXPECT_EQ(w.Databox->ListCount(), 5);
      EXPECT_EQ(w.UI_DataboxState(), "FileBrowser");
    }
    SaveScreenshot(w, std::string("listing-error-") + c.what);
  }
}

// On the quick tree the listing reads the full tree first, then lists the domains.
TEST_F(FileListingTest, TheQuickTreeIsReplacedByTheFullOneBeforeListing) {
  UseRoot(HomeRoot());
  Main& w = Ready();
  auto device = Device(Named("mbdb-4").identifier);
  ASSERT_TRUE(device->Displayable());
  w.SetCurrentQRVDevice(device);
  w.Display_ListFiles("files");
  EXPECT_FALSE(device->filetree()->KeyValue("/Minitree").BooleanValue());
  std::vector<std::string> keys;
  for (const ListRow& row : Rows()) keys.push_back(row.key);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "/Files/AppDomain"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "/Files/HomeDomain"), keys.end());
  EXPECT_EQ(w.StatusText2->HelpTag(), "files");
}

// A large backup's full tree is built while the Files list waits for it. The builder yields now
// and then; the wait hands the window its events at its own interval, not at every yield (which
// once made the window redraw once per file of the backup).
TEST_F(FileListingTest, TheWaitForALargeTreeHandsTheWindowItsEventsNowAndThen) {
  constexpr int kFiles = 4000;
  const auto root = Sandbox::NewFolder("large-tree-root");
  BackupBuilder backup(root / "large", BackupForm::Mbdb);
  backup.Info("Large Phone", std::string(40, 'e'), "4.2.1", kNowSince2001);
  for (int i = 0; i < kFiles; ++i) backup.Add("MediaDomain", "Media/f" + std::to_string(i), "x");
  backup.Write();
  UseRoot(root);
  Main& w = Ready();
  auto device = Device(std::string(40, 'e'));
  ASSERT_TRUE(device->Displayable());
  w.SetCurrentQRVDevice(device);
  int pumps = 0;
  const Scheduler::EventPump inner = Scheduler::CurrentEventPump();
  Scheduler::SetEventPump([&](int waitMs) {
    ++pumps;
    inner(waitMs);
  });
  const ScopeExit restore([&] { Scheduler::SetEventPump(inner); });
  w.Display_ListFiles("files");
  EXPECT_FALSE(device->filetree()->KeyValue("/Minitree").BooleanValue());
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].key, "/Files/MediaDomain");
  EXPECT_LT(pumps, kFiles / 4) << "the window's events were handled " << pumps << " times for " << kFiles
                               << " files";
}

// The icon table: a key element is judged by its value; a folder is flagged when every file at
// any depth is (or when it holds none).
TEST_F(FileListingTest, TheIconOfAnEntryFollowsItsRestoreMarks) {
  Main& w = Ready();
  auto device = TreeDevice(nullptr);
  App& app = TheTestApp();
  const std::pair<const char*, PicturePtr> cases[] = {
      {"/Files/HomeDomain/Library", app.foldericon()},
      {"/Files/HomeDomain/Media", app.foldericonflagged()},
      {"/Files/HomeDomain/Library/Caches", app.foldericon()},
  };
  for (const auto& [path, icon] : cases) {
    auto dict = device->filetree()->Key(path, true).As<XmlNode>();
    ASSERT_TRUE(dict) << path;
    EXPECT_EQ(w.util_GetFileTreeNodeIcon(dict), icon) << path;
    EXPECT_EQ(w.util_GetFileTreeNodeIcon(dict->PreviousSibling()), icon) << path << " by its key";
  }
  auto caches = device->filetree()->Key("/Files/HomeDomain/Library/Caches", true).As<XmlNode>();
  auto file = caches->FirstChild()->NextSibling();
  EXPECT_EQ(w.util_GetFileTreeNodeIcon(file), app.fileicon());
  file->SetAttribute("restore", "Y");
  EXPECT_EQ(w.util_GetFileTreeNodeIcon(caches->FirstChild()), app.fileiconflagged());
  caches->RemoveChild(caches->FirstChild());
  caches->RemoveChild(caches->FirstChild());
  EXPECT_EQ(w.util_GetFileTreeNodeIcon(caches), app.foldericonflagged()) << "an empty folder";
}

// Changed restore marks list the folder in view again with its new pictures; on any other screen
// the list is left as it is.
TEST_F(FileListingTest, ChangedMarksListTheFolderInViewAgain) {
  Main& w = Ready();
  auto device = TreeDevice(nullptr);
  App& app = TheTestApp();
  w.init_NavXML();
  w.NAV_PushNode("ListFiles", "", "/Files/HomeDomain/Library", false);
  w.Display_ListFiles("/Files/HomeDomain/Library");
  const std::vector<ListRow> before = Rows();
  ASSERT_FALSE(before.empty());
  auto caches = device->filetree()->Key("/Files/HomeDomain/Library/Caches", true).As<XmlNode>();
  for (XmlNodePtr child = caches->FirstChild(); child; child = child->NextSibling()) {
    if (child->Name() != "key") child->SetAttribute("restore", "Y");
  }
  w.RestoreMarksChanged();
  const std::vector<ListRow> after = Rows();
  ASSERT_EQ(after.size(), before.size());
  bool flagged = false;
  for (const ListRow& row : after)
    flagged = flagged || (row.key.ends_with("/Caches") && row.picture == app.foldericonflagged());
  EXPECT_TRUE(flagged);

  w.NAV_PushNode("ListCategories", "", device->identifier(), false);
  w.Databox->DeleteAllRows();
  w.RestoreMarksChanged();
  EXPECT_EQ(w.Databox->ListCount(), 0);
}

}  // namespace
}  // namespace qrv::test
