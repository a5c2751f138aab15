/*
 * Runs the main window's file operations against small backups written into sandbox folders, and
 * checks what the window, its alerts and the log then show. A test gets its window from Ready,
 * usually makes a backup's device current, calls one operation and reads the result from the
 * controls. Modal windows are driven by a hook set before the call, because the call comes back
 * only after the hook has closed the window. The modal and tick hooks are static, so the tests
 * that set them clear them again. Work that goes on after a call needs PumpUntil or Settle before
 * its result is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/FileViewerFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/SampleMedia.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/MenuItem.h"
#include "platform/gui/MoviePlayer.h"
#include "platform/gui/Sound.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"
#include "ui/window/WorkPump.h"
#include "views/files/RawViewer.h"
#include "views/files/SQLviewer.h"

namespace qrv::test {
namespace {

class FileViewerOperationsTest : public HomeWindowFixture {
protected:
  // Save writes to a file, so the picture goes through a sandbox file and its bytes are read back.
  // The callers need the bytes, as a backup's photo or as a movie's frames.
  static std::string PaintedJpeg(int w, int h) {
    Picture picture(w, h);
    picture.Graphics().SetForeColor(Color::RGB(30, 160, 40));
    picture.Graphics().FillRect(0, 0, w, h);
    const auto file = Sandbox::NewFolder("paint") / "p.jpg";
    picture.Save(file.string(), Picture::Format::JPEG, 90);
    return ReadFile(file);
  }

  // Writes the backup, builds its file tree and only then makes the device current, so operations
  // that look a path up find their nodes. The device is built on data_'s archive. A second call in
  // one test replaces data_.
  std::shared_ptr<qrvDevice> UseBackup(const std::filesystem::path& folder, BackupForm form,
                                       const std::string& version) {
    ViewerFiles files;
    files.photo = PaintedJpeg(64, 48);
    const auto written = WriteViewerBackup(folder, form, version, files);
    data_ = std::make_shared<QRVData>(false);
    auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(written.string()), data_->Archive());
    device->makeFileTree(false);
    MainWindow().SetCurrentQRVDevice(device);
    return device;
  }

  // Searches the whole history, not just the lines since the last call, so the part looked for
  // should be one that nothing earlier in the run has logged.
  static bool Logged(const std::string& part) {
    for (const std::string& line : Logging::LogHistory())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(FileViewerOperationsTest, ThePictureOperationsMakeNewPicturesOfTheRightSize) {
  Main& w = Ready();
  auto source = std::make_shared<Picture>(1000, 500);
  // The 2 to 1 shape is kept: 240 by 120 is 0.24 of each side, and it stays inside the 300 by 300
  // asked for.
  PicturePtr scaled = w.Image_picScale(source, 300, 300, 1);
  EXPECT_EQ(scaled->Width(), 240);
  EXPECT_EQ(scaled->Height(), 120);
  PicturePtr turned = w.Image_PicRotate(source);
  EXPECT_EQ(turned->Width(), 500);
  EXPECT_EQ(turned->Height(), 1000);
  PicturePtr blurred = w.Image_Blur(source, 2);
  EXPECT_EQ(blurred->Width(), 1000);
  EXPECT_EQ(blurred->Height(), 500);
  // Nothing was painted on the source. A blur that counted the points beyond the edge as black
  // would darken this corner first.
  EXPECT_EQ(blurred->Pixel(0, 0), Color::RGB(255, 255, 255)) << "a white corner stays white";
  // Compares pointers, not pixels: each operation must hand back a picture of its own and not the
  // source it was given.
  EXPECT_TRUE(source != scaled && source != turned && source != blurred);
}

TEST_F(FileViewerOperationsTest, AMovieIsPlacedByItsRuleAndWhatIsNoMovieGivesTheAlert) {
  Main& w = Ready();
  auto device = UseBackup(Sandbox::NewFolder("movie") / "backup", BackupForm::Mbdb, "4.2.1");
  const auto folder = std::filesystem::path(device->BackupFolder()->NativePath());
  // A real Motion-JPEG movie in place of the photo's data.
  const std::vector<std::string> frames = {PaintedJpeg(160, 120), PaintedJpeg(160, 120)};
  // The file is put beside the backup's own data and is not in its tree. The record made below
  // leads straight to it, and only the record's path, not the file, is named .MOV.
  WriteFile(folder / "movie.bin", MotionJpegMovie(frames, 160, 120, 6));
  auto movie = std::make_shared<QRVmdbackup>(FolderItem::FromPath((folder / "movie.bin").string()),
                                             "/CameraRollDomain/Media/DCIM/100APPLE/IMG_0003.MOV");
  // Gives the player a known size first, so that the numbers below do not depend on how the window
  // was laid out.
  w.MovieScreen->SetBounds(0, 0, 296, 400);
  w.Display_MediaMovie(movie);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(w.MovieScreen->Width(), 296);
  // 296 times 1.33 is 393.68, so the whole number on either side is accepted, and the top may
  // differ by one with it. The result is taller than wide although the frames are 160 by 120. Left
  // 12 centres the width in 320 points: 12 + 296 + 12.
  EXPECT_TRUE(w.MovieScreen->Height() == 393 || w.MovieScreen->Height() == 394) << w.MovieScreen->Height();
  EXPECT_TRUE(w.MovieScreen->Top() == 67 || w.MovieScreen->Top() == 68) << w.MovieScreen->Top();
  EXPECT_EQ(w.MovieScreen->Left(), 12);
  EXPECT_EQ(w.WorkingCanvas->Top(), 500);
  SaveScreenshot(w, "movie");

  // Text named as a movie, and a movie cut short: the alert, and the call returns.
  const std::string whole = MotionJpegMovie(frames, 160, 120, 6);
  WriteFile(folder / "text.bin", "this is no movie");
  // Forty bytes keep the start of a real movie but no whole frame, so this file begins correctly
  // and fails later than the text does.
  WriteFile(folder / "cut.bin", whole.substr(0, 40));
  for (const char* name : {"text.bin", "cut.bin"}) {
    // Cleared on each turn, so that the count of one below belongs to this file alone.
    alerts_.clear();
    auto record = std::make_shared<QRVmdbackup>(FolderItem::FromPath((folder / name).string()),
                                                "/CameraRollDomain/Media/DCIM/100APPLE/BAD.MOV");
    w.Display_MediaMovie(record);
    // The alert may come from an event after the call has returned, so events are pumped until it
    // is there or the time is up.
    PumpUntil([&] { return !alerts_.empty(); }, kEventWaitMs);
    ASSERT_EQ(alerts_.size(), 1u) << name;
    EXPECT_NE(alerts_[0].find("Main.Display_MediaMovie"), std::string::npos) << alerts_[0];
  }
}

// The sample world's memo is an MPEG-4 sound that the media back end plays to its end (run with a
// sound output, such as a private PulseAudio null sink).
TEST_F(FileViewerOperationsTest, TheSampleMemoPlaysToItsEnd) {
  const auto folder = Sandbox::NewFolder("memo");
  const std::string memo = Mpeg4PcmSound(1, 0);
  WriteFile(folder / "Memo 01.m4a", memo);
  SoundPtr sound = Sound::Open(*FolderItem::FromPath((folder / "Memo 01.m4a").string()));
  // Checked before the skip below: a memo that cannot be opened is a failure, while a machine
  // without a sound output only skips the test.
  ASSERT_NE(sound, nullptr);
  try {
    sound->Play();
  } catch (const IOException& e) {
    GTEST_SKIP() << "no sound output here: " << e.what();
  }
  EXPECT_TRUE(PumpUntil([&] { return !sound->IsPlaying(); }, kEventWaitMs)) << "ends by itself";
  // Playing also ends when something breaks, so an empty error is what tells a full play from a
  // broken one.
  EXPECT_EQ(sound->Error(), "");
}

TEST_F(FileViewerOperationsTest, EscStopsTheHashWithoutAnAlert) {
  Main& w = Ready();
  auto device = UseBackup(Sandbox::NewFolder("esc") / "backup", BackupForm::Mbdb, "4.2.1");
  const auto data =
      std::filesystem::path(device->BackupFolder()->NativePath()) / HashedName(kPrefsDomain, kDatabasePath);
  std::filesystem::resize_file(data, std::uintmax_t{64} << 20);  // sparse: many chunks to hash
  // Esc comes while the hash is under way, at its first report.
  WorkPump::SetTickHookForTesting([&](long long, long long) { w.SetisEscPressed(true); });
  // The hook holds a reference to this test's window, so it must be gone however the test ends, or
  // later work would set Esc on it.
  const ScopeExit unhook([] { WorkPump::SetTickHookForTesting(nullptr); });
  w.Pro_ShowHash(device->Util_GetFileTreeNode(TreePath(kPrefsDomain, kDatabasePath)));
  EXPECT_TRUE(alerts_.empty());
  // A finished hash would have shown its alert. The log line proves that the hash was stopped, and
  // the check after it that the cover came down again.
  EXPECT_TRUE(Logged("Main.Pro_ShowHash stopped"));
  EXPECT_FALSE(w.is_screenshow_visible());
}

TEST_F(FileViewerOperationsTest, TheRecordSetViewerHandsBackWhatTheUserChose) {
  Main& w = Ready();
  // The viewer takes its height from the main window, 20 points less: 500 here gives the 480
  // checked below.
  w.SetBounds(w.Left(), w.Top(), w.Width(), 500);
  const auto file = Sandbox::NewFolder("sqlviewer") / "calls.db";
  MakeDatabase(
      file,
      "CREATE TABLE call(address TEXT, duration INTEGER); INSERT INTO call VALUES('555', 10), (NULL, 3);");
  auto db = std::make_shared<Database>(file.string());
  db->ReadOnly(true);
  ASSERT_TRUE(db->Connect());
  const std::string query = "SELECT ROWID, * FROM call";
  std::shared_ptr<RecordSet> original = db->SQLSelect(query);
  // Filled inside the hook while the viewer is open, and compared after the call has returned.
  struct Seen {
    int height = 0;
    std::string label, database;
    int rows = 0;
    bool underlined = false;
  } seen;

  // Original: the caller's own set.
  qrv::Window::SetModalHookForTesting([&](qrv::Window& window) {
    auto& viewer = dynamic_cast<SQLviewer&>(window);
    seen = {viewer.Height(), viewer.StaticText1()->Text(), viewer.StaticText2()->Text(),
            viewer.Listbox1()->ListCount(), viewer.StaticText2()->Underline()};
    // Rows and columns count from 0 and the query puts ROWID first, so cell (1, 1) is the second
    // row's address, the one NULL in the table.
    EXPECT_EQ(viewer.Listbox1()->Cell(1, 1), "NIL");
    // The table draws its grid: lines between the rows and between the columns.
    EXPECT_EQ(viewer.Listbox1()->GridLinesHorizontal(), static_cast<int>(listbox::LineStyle::ThinSolid));
    EXPECT_EQ(viewer.Listbox1()->GridLinesVertical(), static_cast<int>(listbox::LineStyle::ThinSolid));
    viewer.CloseBtn_Action();
  });
  // The call changes the pointer it is given, so it gets a copy and original stays for the
  // comparison.
  std::shared_ptr<RecordSet> records = original;
  SQLviewer::Constructor(records, db, query);
  EXPECT_EQ(records, original);
  EXPECT_EQ(seen.height, 480);
  EXPECT_EQ(seen.label, "Original - 2 records returned");
  EXPECT_EQ(seen.database, ".../calls.db");
  EXPECT_TRUE(seen.underlined);
  EXPECT_EQ(seen.rows, 2);

  // An edit, Return, then Modified: the edited query's set.
  qrv::Window::SetModalHookForTesting([&](qrv::Window& window) {
    auto& viewer = dynamic_cast<SQLviewer&>(window);
    // Only the row ('555', 10) has a duration above 5, hence the one record in the label and in
    // the set handed back.
    viewer.EditField1()->SetText("SELECT address FROM call WHERE duration > 5");
    EXPECT_TRUE(viewer.UpdateBtn()->Enabled());
    EXPECT_TRUE(viewer.EditField1_KeyDown("\r"));
    EXPECT_EQ(viewer.StaticText1()->Text(), "Modified - 1 records returned");
    EXPECT_TRUE(viewer.ModCloseBtn()->Enabled());
    viewer.ModCloseBtn_Action();
  });
  records = original;
  SQLviewer::Constructor(records, db, query);
  ASSERT_NE(records, nullptr);
  EXPECT_NE(records, original);
  EXPECT_EQ(records->RecordCount(), 1);

  // A database in memory: its label plain, a click on it reveals nothing; the row menu's one item
  // offers the delete for a row with a ROWID and the disabled hint without a selection.
  std::shared_ptr<Database> memory = w.util_MemDB(FolderItem::FromPath(file.string()));
  std::shared_ptr<RecordSet> inMemory = memory->SQLSelect(query);
  qrv::Window::SetModalHookForTesting([&](qrv::Window& window) {
    auto& viewer = dynamic_cast<SQLviewer&>(window);
    EXPECT_EQ(viewer.StaticText2()->Text(), "MEMORY-BASED DATA");
    EXPECT_FALSE(viewer.StaticText2()->Underline());
    EXPECT_FALSE(viewer.StaticText2_MouseDown());
    // -1 is no selection and 0 the first row. Both give an item named DeleteRow; only its text and
    // whether it is enabled differ.
    for (const int row : {-1, 0}) {
      viewer.Listbox1()->SetListIndex(row);
      // A new menu for each turn, since items added to the same one would add up and break the
      // count of one.
      MenuItem base;
      EXPECT_TRUE(viewer.Listbox1_ConstructContextualMenu(base));
      ASSERT_EQ(base.Count(), 1);
      EXPECT_EQ(base.Item(0)->Name(), "DeleteRow");
      EXPECT_EQ(base.Item(0)->Text(), row < 0 ? "Add ROWID to query" : "Delete Row");
      EXPECT_EQ(base.Item(0)->Enabled(), row >= 0);
    }
    viewer.CloseBtn_Action();
  });
  records = inMemory;
  SQLviewer::Constructor(records, memory, query);
  EXPECT_EQ(records, inMemory);

  // Closed any other way: none.
  qrv::Window::SetModalHookForTesting([&](qrv::Window& window) { window.Close(); });
  // Starts from a set that is there, so the null afterwards must come from the call.
  records = original;
  SQLviewer::Constructor(records, db, query);
  EXPECT_EQ(records, nullptr);
  // Left in place, this hook would close the modal windows of later tests as soon as they opened.
  qrv::Window::SetModalHookForTesting(nullptr);
}

TEST_F(FileViewerOperationsTest, TheRawWindowSizedAgainstTheMainWindowStretchesItsFieldAndMovesItsTitle) {
  Main& w = Ready();
  w.SetBounds(w.Left(), w.Top(), w.Width(), 600);
  std::shared_ptr<RecordSet> none;
  // Built directly with no records, database or query, and not shown, so the sizes and the default
  // texts can be read without a modal hook.
  RawViewer viewer(none, nullptr, "");
  // 600 less 20, with the top 10 below the main window's, leaves 10 points free above and below.
  EXPECT_EQ(viewer.Height(), 580);
  EXPECT_EQ(viewer.Top(), w.Top() + 10);
  EXPECT_EQ(viewer.Title(), "RecordSet Viewer");
  // 180 points taller than designed: the field grows, the title (anchored below) moves down,
  // the button (anchored nowhere) stays.
  EXPECT_EQ(viewer.EditField1()->Height(), 364 + 180);
  EXPECT_EQ(viewer.StaticText1()->Top(), 5 + 180);
  EXPECT_EQ(viewer.PushButton1()->Top(), 5);
  EXPECT_EQ(viewer.StaticText1()->Text(), "Untitled");
  EXPECT_EQ(viewer.EditField1()->Text(), "");
}

TEST_F(FileViewerOperationsTest, TheListingOnTheCallersThreadShowsRecordsAndSelectsTheFirstRow) {
  Main& w = Ready();
  UseBackup(Sandbox::NewFolder("nothread") / "backup", BackupForm::Mbdb, "4.2.1");
  // The rows are read straight after the call, without Settle, because this listing is done when
  // it returns.
  ASSERT_TRUE(w.Display_ListFilesNoThread(TreePath(kPrefsDomain, "Library/Preferences")));
  const std::vector<ListRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(w.Databox->ListIndex(), 0);
  EXPECT_EQ(w.UI_DataboxState(), "FileBrowser");
  EXPECT_NE(w.BlueHelpText.find("Preview"), std::string::npos);
  // Name, then the record's name and its size.
  ASSERT_EQ(rows[0].lines.size(), 3u) << rows[0].Text();
  // The name holds characters that are markup in HTML; the row must show them unchanged.
  EXPECT_EQ(rows[0].lines[0], "a&b <'x'>.plist");
  EXPECT_EQ(rows[0].lines[1], HashedName(kPrefsDomain, kBinaryPlistPath));
  EXPECT_FALSE(rows[0].lines[2].empty());
  EXPECT_EQ(rows[0].key, TreePath(kPrefsDomain, kBinaryPlistPath));
}

TEST_F(FileViewerOperationsTest, TheCameraRollFollowsTheDevicesVersion) {
  struct Case {
    BackupForm form;
    std::string version, listed;
  };
  for (const Case& c : {Case{BackupForm::InlineRecord, "1.9.0", "/Files/RootDomain/Media/DCIM"},
                        Case{BackupForm::InfoRecord, "3.1.0", "/Files/MediaDomain/DCIM"},
                        Case{BackupForm::Mbdb, "4.1.0", "/Files/MediaDomain/Media/DCIM"}}) {
    SCOPED_TRACE(c.version);
    Main& w = Ready();
    const auto root = Sandbox::NewFolder("camera");
    ViewerFiles files;
    files.photo = PaintedJpeg(32, 24);
    // The folder is named by the device's identifier, because the device is fetched by that name
    // once UseRoot has taken the folder above it.
    WriteViewerBackup(root / "feedfacefeedfacefeedfacefeedfacefeedface", c.form, c.version, files);
    UseRoot(root);
    w.SetCurrentQRVDevice(Device("feedfacefeedfacefeedfacefeedfacefeedface"));
    EXPECT_TRUE(w.Display_ListCameraRoll());
    // Unlike the listing on the caller's thread, this one may still be under way when the call
    // returns.
    Settle();
    EXPECT_EQ(w.StatusText2->HelpTag(), c.listed);
    // The next turn calls Ready again for another backup, so this turn's window is closed first.
    w.Close();
  }
}

}  // namespace
}  // namespace qrv::test
