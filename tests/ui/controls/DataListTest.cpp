#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/AddressBookFixtures.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlDocument.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv {
namespace {

using test::Rgb;

constexpr int kRow = 48;
constexpr int kChevronX = 290;  // column 1 starts where column 0's 290 pixels end
const std::string kMediaPath = "Media/DCIM/100APPLE/IMG_0001.JPG";
const std::string kFileKey = "/Files/MediaDomain/" + kMediaPath;
const std::string kSecondMediaPath = "Media/DCIM/100APPLE/IMG_0002.JPG";
const std::string kSecondFileKey = "/Files/MediaDomain/" + kSecondMediaPath;

PicturePtr Filled(int size, Color color) {
  auto p = std::make_shared<Picture>(size, size);
  p->Graphics().SetForeColor(color);
  p->Graphics().FillRect(0, 0, size, size);
  return p;
}

// White, with a black square where the chevron is to be opaque.
PicturePtr ChevronMask() {
  auto p = Filled(20, Color::White());
  p->Graphics().SetForeColor(Color::Black());
  p->Graphics().FillRect(6, 6, 8, 8);
  return p;
}

class DataListTest : public test::ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Loading a device waits for its file tree on the real clock.
    Scheduler::SetMonotonicClockForTesting(nullptr);
    InstallPicture("chevron_mask", *ChevronMask());
    InstallPicture("infochevron", *Filled(20, Color::RGB(0, 0, 255)));
    InstallPicture("fileicon", *Filled(32, Color::RGB(0, 160, 0)));
    InstallPicture("fileiconflagged", *Filled(32, Color::RGB(240, 120, 0)));
    InstallPicture("foldericon", *Filled(32, Color::RGB(200, 200, 0)));
    main_ = &MainWindow();
  }
  void TearDown() override {
    main_->SetCurrentQRVDevice(nullptr);
    main_->currentNavNode.reset();
    main_->navXML.reset();
    ControlsTest::TearDown();
  }

  // The list as the window sets it up, filled with rows of (text, mark, key).
  std::shared_ptr<DataList> MakeList(const std::vector<std::vector<std::string>>& rows) {
    Window& window = TestWindow(320, 440, Color::White());
    auto list = window.Add<DataList>("Databox");
    list->SetBounds(0, 0, 320, 432);
    list->SetColumnCount(3);
    list->SetColumnWidths(",30,0");
    list->SetDefaultRowHeight(48);
    list->SetHasHeading(false);
    list->SetGridLinesHorizontal(1);
    list->SetGridLinesVertical(1);
    list->SetScrollBarVertical(false);
    list->SetBorder(false);
    list->SetTextFont("DejaVu Sans");
    list->SetTextSize(16);
    list->SetBold(true);
    for (const auto& cells : rows) list->AddRow(cells);
    window.Show();
    return list;
  }

  // A device whose backup holds an address book with one person (and `moreBookSql` run in it) and
  // one photo file.
  void UseDevice(const std::string& moreBookSql = "") {
    const auto work = test::Sandbox::NewFolder("device");
    test::WriteAddressBookDb(work / "ab.sqlitedb", {{"John", "", "Smith", "", {"555-123-4567"}}},
                             moreBookSql);
    test::BackupBuilder backup(work / "backup", test::BackupForm::Mbdb);
    backup.Info("Phone", "0123456789abcdef0123456789abcdef01234567", "4.2.1");
    backup.Add(test::kAddressBookDomain, test::kAddressBookPath, test::ReadFile(work / "ab.sqlitedb"));
    backup.Add("MediaDomain", kMediaPath, "123456789");
    backup.Add("MediaDomain", kSecondMediaPath, "12345");
    data_ = std::make_shared<QRVData>(false);
    auto device =
        std::make_shared<qrvDevice>(FolderItem::FromPath(backup.Write().string()), data_->Archive());
    // Its databases and file tree are loaded here rather than inside the first paint.
    ASSERT_NE(device->lab(), nullptr);
    device->makeFileTree(false);  // the whole tree, as the file list has it
    main_->SetCurrentQRVDevice(device);
  }

  void Screen(const std::string& name) {
    main_->navXML = std::make_shared<XmlDocument>();
    main_->currentNavNode = main_->navXML->CreateElement(name);
    main_->navXML->AppendChild(main_->currentNavNode);
  }

  struct Ink {
    int count = 0;
    int darkest = 255;
    int left = 10000;
    int right = -1;
  };
  // Pixels in a box of one row matching a test.
  Ink InkIn(int row, int x0, int x1, int y0, int y1, const std::function<bool(Color)>& is) {
    const PicturePtr shot = Shot();
    Ink ink;
    for (int x = x0; x < x1; ++x) {
      for (int y = row * kRow + y0; y < row * kRow + y1; ++y) {
        const Color c = shot->Pixel(x, y);
        if (!is(c)) continue;
        ++ink.count;
        ink.darkest = std::min<int>(ink.darkest, c.red);
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
    }
    return ink;
  }
  static bool Dark(Color c) { return c.red < 200 && c.green < 200; }
  static bool Black(Color c) { return c.red < 90 && c.green < 90 && c.blue < 90; }
  static bool Blue(Color c) { return c.blue > c.red + 60; }
  static bool White(Color c) { return c.red > 235 && c.green > 235 && c.blue > 235; }

  Main* main_ = nullptr;
  std::shared_ptr<QRVData> data_;
};

TEST_F(DataListTest, RowsAreDrawnByTheirLinesAndMarks) {
  auto list = MakeList({
      {"Title only", ">", "k0"},
      {"Title\rSubtitle here\rDETAIL", ">", "k1"},
      {"Inert row\rnothing to open", "/", "beep"},
      {"Info row", "i", "k3"},
      {"Other mark", "x", "k4"},
      {"", "", "k5"},
      {"Title\nSub\nDetail", "", "k6"},
      {"A very long title that keeps going on and on\r\rDETAIL", "", "k7"},
  });
  const PicturePtr shot = Shot();
  // The separator along the bottom of every row, the last one too.
  EXPECT_EQ(Rgb(*shot, 100, 8 * kRow - 1), 0xA0A0A0u);
  EXPECT_EQ(Rgb(*shot, 100, kRow - 1), 0xA0A0A0u);
  // ">": grey in the mask's shape, clear around it; "i": the info picture; other marks: nothing.
  EXPECT_EQ(Rgb(*shot, kChevronX + 10, 14 + 10), 0x808080u);
  EXPECT_EQ(Rgb(*shot, kChevronX + 1, 14 + 1), 0xFFFFFFu);
  EXPECT_EQ(Rgb(*shot, kChevronX + 10, 3 * kRow + 24), 0x0000FFu);
  EXPECT_EQ(InkIn(4, kChevronX, 320, 0, kRow - 1, Dark).count, 0);
  EXPECT_EQ(InkIn(6, kChevronX, 320, 0, kRow - 1, Dark).count, 0);
  // Titles: black, or grey on an inert row.
  EXPECT_LT(InkIn(4, 0, 200, 0, kRow - 1, Dark).darkest, 60);
  const Ink inert = InkIn(2, 0, 200, 0, 26, Dark);
  EXPECT_GE(inert.darkest, 100);
  EXPECT_LE(inert.darkest, 150);
  // A title alone sits on baseline 31, with a subtitle on baseline 20.
  EXPECT_EQ(InkIn(0, 0, 200, 0, 13, Dark).count, 0);
  EXPECT_GT(InkIn(0, 0, 200, 20, 32, Dark).count, 0);
  EXPECT_GT(InkIn(1, 0, 200, 5, 13, Dark).count, 0);
  // Line feeds do not separate fields: only the first line shows, on baseline 31.
  EXPECT_EQ(InkIn(6, 0, 290, 0, 13, Dark).count, 0);
  EXPECT_EQ(InkIn(6, 0, 290, 36, kRow - 1, Dark).count, 0);
  EXPECT_EQ(InkIn(6, 0, 290, 0, kRow - 1, Blue).count, 0);
  // An empty first column draws nothing.
  EXPECT_EQ(InkIn(5, 0, 290, 0, kRow - 1, Dark).count, 0);
  // A long title stops at least 22 pixels before the detail.
  const Ink detail = InkIn(7, 0, 290, 18, 34, Blue);
  const Ink title = InkIn(7, 0, 290, 18, 34, Black);
  ASSERT_GT(detail.count, 0);
  ASSERT_GT(title.count, 0);
  EXPECT_GE(detail.left - title.right, 22);
  EXPECT_TRUE(unhandled_.empty());
}

// A typed row lands in the columns the painting reads, and reads back as it was made; a row with
// no lines, mark or key leaves those cells empty.
TEST_F(DataListTest, TypedRowsGoIntoTheColumnsAndReadBack) {
  auto list = MakeList({});
  const PicturePtr picture = Filled(32, Color::RGB(1, 2, 3));
  const ListRow rows[] = {
      {{"Title", "Sub", "DETAIL"}, RowMark::Opens, "k0", picture, ""},
      {{"Inert"}, RowMark::Inert, std::string(kBeepKey), nullptr, ""},
      {{"Device", "4.2.1"}, RowMark::Verbs, "0123", picture, "20261110"},
      {{}, RowMark::None, "", nullptr, ""},
      {{"Title", ""}, RowMark::Opens, "files", nullptr, ""},
  };
  for (const ListRow& row : rows) list->AddListRow(row);
  ASSERT_EQ(list->ListCount(), 5);
  EXPECT_EQ(list->Cell(0, 0), "Title\rSub\rDETAIL");
  EXPECT_EQ(list->Cell(0, 1), ">");
  EXPECT_EQ(list->Cell(1, 1), "/");
  EXPECT_EQ(list->Cell(1, 2), "beep");
  EXPECT_EQ(list->Cell(2, 1), "i");
  EXPECT_EQ(list->Cell(2, 3), "20261110");
  EXPECT_EQ(list->Cell(3, 1), "");
  EXPECT_EQ(list->Cell(4, 0), "Title\r");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list->Row(i), rows[i]) << i;
  EXPECT_EQ(list->Mark(2), RowMark::Verbs);
  EXPECT_EQ(MarkOf("x"), RowMark::None) << "an unknown mark draws no chevron";
}

TEST_F(DataListTest, SelectionLooks) {
  auto list = MakeList({
      {"Title\rSubtitle", ">", "k0"},
      {"Inert row\rnothing to open", "/", "beep"},
      {"Info row", "i", "k2"},
  });
  list->SetListIndex(1);
  // An inert row takes a light grey fill, its title white.
  EXPECT_EQ(Rgb(*Shot(), 5, kRow + 5), 0xCCCCCCu);
  EXPECT_GT(InkIn(1, 0, 200, 0, 26, White).count, 0);
  EXPECT_EQ(Rgb(*Shot(), 100, 2 * kRow - 1), 0xCCCCCCu);  // the fill covers the separator

  list->SetListIndex(0);
  const PicturePtr shot = Shot();
  EXPECT_EQ(Rgb(*shot, kChevronX + 10, 24), 0xFFFFFFu);  // the chevron turns white
  EXPECT_NE(Rgb(*shot, kChevronX + 1, 15), 0xFFFFFFu);   // on the standard highlight
  EXPECT_EQ(Rgb(*shot, kChevronX + 10, 2 * kRow + 24), 0x0000FFu);
  list->SetListIndex(2);
  EXPECT_EQ(Rgb(*Shot(), kChevronX + 10, 2 * kRow + 24), 0x0000FFu);
}

TEST_F(DataListTest, ContactReferencesAreResolvedOnceAndWrittenBack) {
  auto list = MakeList({
      {"\xC2\xA7+1 (555) 123-4567\nsecond line", "", "k0"},
      {"\xC2\xA7+44 20 7946 0000", "", "k1"},
      {"Call \xC2\xA7 555", "", "k2"},
  });
  // No device yet: drawn as the number, the cell kept for a later try, nothing raised.
  Shot();
  EXPECT_EQ(list->Cell(0, 0), "\xC2\xA7+1 (555) 123-4567\nsecond line");
  EXPECT_TRUE(unhandled_.empty());

  UseDevice();
  list->Refresh();
  Shot();
  // The name replaces the title and the lines are joined with carriage returns.
  EXPECT_EQ(list->Cell(0, 0), "John Smith\rsecond line");
  EXPECT_EQ(list->Cell(1, 0), QRVAddressBook::Util_FormatPhone("+44 20 7946 0000"));
  EXPECT_EQ(list->Cell(2, 0), "Call \xC2\xA7 555");
  EXPECT_TRUE(unhandled_.empty());
}

// The lookup's query hands the window its pending events while it runs, so that the user can stop
// it; among them may be a click that fills the list anew (Back) or empties it. The paint that looked
// up goes on with the list as it is then: it never reads the cell it began with, and the name it
// found goes into no row but the one that still holds the number.
TEST_F(DataListTest, AListChangedWhileAContactIsLookedUpIsPaintedAsItIsThen) {
  const test::ScopedQueryLimit bound(60);  // against a hang only: the timer below ends the query
  // A person table that never ends and yields nobody: the lookup's query runs until it is stopped.
  const std::string endlessBook =
      "DROP TABLE ABPerson; CREATE VIEW ABPerson AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL "
      "SELECT x + 1 FROM r) SELECT x AS ROWID, '' AS first, '' AS middle, '' AS last, '' AS organization "
      "FROM r WHERE x < 0;";
  // Cells longer than a string keeps in itself: the rows' text lies in memory of its own.
  const std::string looked = "\xC2\xA7+1 (555) 123-4567\rsecond line of a row\rDETAIL";
  const std::string plain = "A plain row below\rits second line";
  const std::string lookedUp =
      QRVAddressBook::Util_FormatPhone("+1 (555) 123-4567") + "\rsecond line of a row\rDETAIL";
  struct Case {
    std::string what;
    std::vector<std::vector<std::string>> refill;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"emptied", {}, {}},
      {"filled anew",
       {{"Another screen's row\rits second line", ">", "a"}, {"Its second row", ">", "b"}},
       {"Another screen's row\rits second line", "Its second row"}},
      {"filled anew with the same rows", {{looked, "", "k0"}, {plain, ">", "k1"}}, {lookedUp, plain}},
      // The number in the row now is not the one looked up: it has a lookup of its own.
      {"filled anew with another number",
       {{"\xC2\xA7+44 20 7946 0000\rsecond line of another row", "", "a"}},
       {QRVAddressBook::Util_FormatPhone("+44 20 7946 0000") + "\rsecond line of another row"}},
      {"filled with a row above the one looked up",
       {{"A row above the number", ">", "a"}, {looked, "", "b"}},
       {"A row above the number", lookedUp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseDevice(endlessBook);
    // Fires from the event turns of the query only, as a click handled there would.
    bool changed = false;
    std::shared_ptr<DataList> list;
    const auto click = std::make_shared<Timer>([&] {
      if (changed || !list || !Database::HandlingEventsInQuery()) return;
      changed = true;
      list->DeleteAllRows();
      for (const auto& cells : c.refill) list->AddRow(cells);
    });
    click->SetPeriod(0);
    click->SetMode(TimerMode::Multiple);
    Database::SetStopCheck([&changed] { return changed; });
    const ScopeExit done([&click] {
      click->SetMode(TimerMode::Off);
      Database::SetStopCheck(nullptr);
    });
    list = MakeList({{looked, "", "k0"}, {plain, ">", "k1"}});
    Shot();
    EXPECT_TRUE(changed) << "the lookup handed out no events";
    ASSERT_EQ(list->ListCount(), static_cast<int>(c.after.size()));
    for (int i = 0; i < list->ListCount(); ++i)
      EXPECT_EQ(list->Cell(i, 0), c.after[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(unhandled_.empty()) << ::testing::PrintToString(unhandled_);
    window_->Close();
  }
}

TEST_F(DataListTest, SelectedFileRowShowsItsSizeOnlyInTheFileList) {
  UseDevice();
  ASSERT_EQ(main_->CurrentDevice()->mdbackup(kFileKey)->Filesize(), "9 B");
  auto list = MakeList({
      {"IMG\r\rDETAIL WIDE TEXT", "", kFileKey},
      {"DIR\r\rDETAIL WIDE TEXT", "", "/Files/MediaDomain/Media"},
      {"GONE\r\rDETAIL WIDE TEXT", "", "/Files/MediaDomain/Media/missing.jpg"},
  });
  list->SetRowPicture(0, app_->fileicon());
  list->SetRowPicture(1, app_->foldericon());
  list->SetRowPicture(2, app_->fileiconflagged());
  // The left edge of the detail: white on the highlight when selected, blue otherwise.
  const auto detailLeft = [&](int row, bool selected) {
    return InkIn(row, 130, 290, 20, 34, selected ? White : Blue).left;
  };
  Screen("ListFiles");
  const int wide = detailLeft(0, false);
  list->SetListIndex(0);
  const int size = detailLeft(0, true);
  EXPECT_GT(size, wide + 40);  // "9 B" is far narrower than the row's own detail
  EXPECT_EQ(list->Cell(0, 0), "IMG\r\rDETAIL WIDE TEXT");

  list->SetListIndex(1);  // a folder keeps its detail; the file row shows its own again
  EXPECT_LT(detailLeft(1, true), wide + 5);
  EXPECT_EQ(detailLeft(0, false), wide);
  list->SetListIndex(2);  // a file whose record cannot be found keeps its detail
  EXPECT_LT(detailLeft(2, true), wide + 5);
  EXPECT_TRUE(unhandled_.empty());

  Screen("ListDevices");
  list->SetListIndex(0);
  EXPECT_LT(detailLeft(0, true), wide + 5);
}

// A selected file row shows its size, looked up in the backup by building the file's record. A row
// is painted again and again while nothing changes (a busy bar over the list repaints what lies
// under it many times a second while a save dialog is open): the record is built once for the row
// on its device, and again only when the selection, the row's key or the device changes.
TEST_F(DataListTest, ASelectedFileRowBuildsItsRecordOncePerChange) {
  UseDevice();
  Logging::RecordFromForTesting(Logging::kLevelDetail);
  const ScopeExit restore([] { Logging::RecordFromForTesting(std::nullopt); });
  auto list = MakeList({
      {"IMG\r\rDETAIL WIDE TEXT", "", kFileKey},
      {"IMG2\r\rDETAIL WIDE TEXT", "", kSecondFileKey},
  });
  list->SetRowPicture(0, app_->fileicon());
  list->SetRowPicture(1, app_->fileicon());
  Screen("ListFiles");
  const auto built = [] {
    return std::count_if(
        Logging::LogHistory().begin(), Logging::LogHistory().end(),
        [](const std::string& line) { return line.find("QRVmdbackup.Constructor(") != std::string::npos; });
  };
  const auto sizeLeft = [&] { return InkIn(0, 130, 290, 20, 34, White).left; };
  struct Step {
    const char* what;
    std::function<void()> change;
    long built;
  };
  const Step steps[] = {
      {"the file row selected", [&] { list->SetListIndex(0); }, 1},
      {"nothing changed", [] {}, 0},
      {"the list repainted", [&] { list->Refresh(); }, 0},
      {"another file row selected", [&] { list->SetListIndex(1); }, 1},
      {"that row repainted", [&] { list->Refresh(); }, 0},
      {"the first row again", [&] { list->SetListIndex(0); }, 1},
      {"the row's key changed", [&] { list->SetCell(0, 2, kSecondFileKey); }, 1},
      {"the key as it was", [&] { list->SetCell(0, 2, kFileKey); }, 1},
      {"another device", [&] { UseDevice(); }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Counted from here: a device's loading builds records of its own.
    Logging::ClearHistoryForTesting();
    for (int paint = 0; paint < 4; ++paint) Shot();
    EXPECT_EQ(built(), step.built);
  }
  // The size is still the one drawn: "9 B", far narrower than the row's own detail.
  list->SetListIndex(0);
  const int once = sizeLeft();
  Shot();
  EXPECT_EQ(sizeLeft(), once);
  EXPECT_GT(once, 200);
  EXPECT_TRUE(unhandled_.empty());
}

TEST_F(DataListTest, ScrollIndicatorAndIconLayout) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 20; ++i) rows.push_back({"Row " + std::to_string(i), ">", "k"});
  auto list = MakeList(rows);
  EXPECT_THROW(list->Display_UpdateScroll(), NilObjectException);

  list->scroller = window_->Add<Canvas>("Scroller");
  list->scroller->SetBounds(312, 0, 8, 432);
  list->Display_UpdateScroll();
  EXPECT_TRUE(list->scroller->Visible());
  ASSERT_NE(list->scroller->Backdrop(), nullptr);
  EXPECT_EQ(list->ColumnWidths(), ",35,0");
  // The thumb: 9/20 of the height in whole rows less 12 (180), at the top of a list at its start.
  const PicturePtr mask = list->scroller->Backdrop()->Mask(false);
  ASSERT_NE(mask, nullptr);
  EXPECT_LT(test::Grey(*mask, 2, 30), 255);
  EXPECT_LT(test::Grey(*mask, 2, 178), 255);
  EXPECT_EQ(test::Grey(*mask, 2, 182), 255);

  Picture scratch(10, 10);
  EXPECT_FALSE(list->DrawIcons(scratch.Graphics(), 0, 0));
  EXPECT_EQ(list->ColumnWidths(), "100,100,100,100,30,0");
  EXPECT_EQ(list->DefaultRowHeight(), 100);
}

}  // namespace
}  // namespace qrv
