/*
 * Checks a list box control from outside, through its row, cell and selection calls and through
 * simulated mouse, key, wheel and file-drop input, and compares pixels captured from the window.
 * The tests share a fixture that puts one list over a whole window and records the selection each
 * time the list reports a change. Geometry carries much of the meaning: with rows 20 pixels high,
 * a click's y or a pixel's y tells which row is meant. Handlers are set on the list before the
 * input that should reach them, and their return value decides whether the list still does its own
 * work. Tests that look at drawing show the window and settle it before they capture.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/MenuItem.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Dictionary.h"

namespace qrv {
namespace {

using test::Rgb;

// The list covers the 300 by 200 window exactly, so window coordinates are also list coordinates.
// Ten rows of 20 pixels make a full page, and without a heading or scrolling the row under a point
// is y / 20: y 45 is row 2.
class ListBoxTest : public test::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = std::make_shared<Window>();
    window_->SetBounds(0, 0, 300, 200);
    list_ = window_->Add<ListBox>("List");
    list_->SetBounds(0, 0, 300, 200);
    // The row heights, page sizes and pixel positions expected in the tests rest on this 20.
    list_->SetDefaultRowHeight(20);
    // With neither scroll bar nor border, columns share the full 300 pixels and the first cell
    // starts at x 0. Tests that need a border or a heading turn it on themselves.
    list_->SetScrollBarVertical(false);
    list_->SetBorder(false);
    // Records the index as it stands when the event runs, so a test sees both how often the
    // selection was reported and that it was already updated by then.
    list_->onChange = [this] { changes_.push_back(list_->ListIndex()); };
  }
  // The window is closed while the list and the handlers that capture this fixture still exist;
  // the base class is torn down last, after both references are given up.
  void TearDown() override {
    window_->Close();
    list_.reset();
    window_.reset();
    GuiTest::TearDown();
  }
  // The text names the row's first position, so it still identifies the row after others are
  // removed or inserted.
  void Fill(int rows) {
    for (int r = 0; r < rows; ++r) list_->AddRow("row " + std::to_string(r));
  }
  std::shared_ptr<Window> window_;
  std::shared_ptr<ListBox> list_;
  std::vector<int> changes_;
};

TEST_F(ListBoxTest, CellsTagsAndPicturesBeyondTheShownColumns) {
  list_->SetColumnCount(3);
  list_->AddRow("Alpha");
  EXPECT_EQ(list_->LastIndex(), 0);
  // Three columns are shown, 0 to 2. Column 3 is past them, yet it stores text like the others.
  list_->SetCell(0, 3, "hidden sort key");
  EXPECT_EQ(list_->Cell(0, 3), "hidden sort key");
  EXPECT_EQ(list_->Cell(0, 2), "") << "an unset cell is empty";
  // A row added from a vector may bring more cells than there are columns; the fifth value lands
  // in column 4.
  list_->AddRow(std::vector<std::string>{"Beta", "b1", "b2", "b3", "b4"});
  EXPECT_EQ(list_->Cell(1, 4), "b4");
  EXPECT_EQ(list_->ListCount(), 2);

  EXPECT_TRUE(list_->RowTag(0).IsNull());
  auto dict = std::make_shared<Dictionary>();
  list_->SetRowTag(0, Variant(dict));
  list_->SetRowTag(1, Variant("text tag"));
  // Tags too may sit past the shown columns, and on a cell that was never given a text.
  list_->SetCellTag(1, 5, Variant(42));
  EXPECT_EQ(list_->RowTag(0).As<Dictionary>(), dict);
  EXPECT_EQ(list_->RowTag(1).StringValue(), "text tag");
  EXPECT_EQ(list_->CellTag(1, 5).IntegerValue(), 42);
  EXPECT_TRUE(list_->CellTag(0, 5).IsNull());

  // Two pictures of equal size and equal content, so a comparison by value could not tell them
  // apart.
  auto shared = std::make_shared<Picture>(8, 8);
  auto lookalike = std::make_shared<Picture>(8, 8);
  list_->SetRowPicture(1, shared);
  EXPECT_EQ(list_->RowPicture(1), shared);
  EXPECT_NE(list_->RowPicture(1), lookalike) << "pictures compare by identity";
  EXPECT_EQ(list_->RowPicture(0), nullptr);

  // Rows are checked at both ends: with two rows, 2 is the first index refused, and -1 is refused
  // as well. Columns are refused when negative, whereas a high column was accepted above.
  EXPECT_THROW(list_->Cell(2, 0), OutOfBoundsException);
  EXPECT_THROW(list_->SetCell(-1, 0, "x"), OutOfBoundsException);
  EXPECT_THROW(list_->Cell(0, -1), OutOfBoundsException);
  EXPECT_THROW(list_->RowTag(5), OutOfBoundsException);
}

TEST_F(ListBoxTest, ColumnWidthTexts) {
  struct Case {
    int columns;
    std::string widths;
    std::vector<int> expected;
  };
  // Widths share out 300 pixels. An empty entry takes what the others leave: ",30,0" gives 300 -
  // 30 - 0 = 270. Columns without an entry split the rest evenly: "40" leaves 260, so 130 each. A
  // percentage is of the full width, and when the fixed widths exceed the list, as with "400,",
  // the remaining column gets 0 rather than a negative width.
  const Case cases[] = {
      {3, ",30,0", {270, 30, 0}}, {6, "100,100,100,100,30,0", {100, 100, 100, 100, 30, 0}},
      {3, "", {100, 100, 100}},   {2, "50%", {150, 150}},
      {3, "40", {40, 130, 130}},  {2, "400,", {400, 0}},
  };
  window_->Show();
  for (const auto& c : cases) {
    list_->SetColumnCount(c.columns);
    list_->SetColumnWidths(c.widths);
    EXPECT_EQ(list_->ColumnWidthsActual(), c.expected) << "\"" << c.widths << "\"";
  }
}

TEST_F(ListBoxTest, ListIndexRunsChangeOnlyWhenTheSelectionChanges) {
  Fill(30);
  window_->Show();
  list_->SetListIndex(3);
  // Setting the same index again must add nothing to the record, which is why 3 appears once
  // below.
  list_->SetListIndex(3);
  list_->SetListIndex(-1);
  EXPECT_EQ((std::vector<int>{3, -1}), changes_);
  EXPECT_THROW(list_->SetListIndex(30), OutOfBoundsException);

  // Row 25 is past the first page of ten, so the list has to scroll. The bounds that follow accept
  // any position that shows it, 16 to 25, without fixing where on the page it lands.
  list_->SetListIndex(25);
  EXPECT_GT(list_->ScrollPosition(), 0) << "scrolled into view";
  EXPECT_LE(list_->ScrollPosition(), 25);
  EXPECT_GT(list_->ScrollPosition() + 10, 25);
  list_->SetScrollPosition(-4);
  EXPECT_EQ(list_->ScrollPosition(), 0);
  // Positions are clamped instead of refused: 30 rows less a page of 10 leaves 20 as the highest.
  list_->SetScrollPosition(1000);
  EXPECT_EQ(list_->ScrollPosition(), 20) << "the last full page";

  changes_.clear();
  // Removing a row above shifts the selected one from 25 to 24. The index changes but the selected
  // row does not, so no event runs.
  list_->RemoveRow(0);
  EXPECT_EQ(list_->ListIndex(), 24) << "the selected row stays selected";
  EXPECT_TRUE(changes_.empty());
  // Here the selected row itself goes, which is a change: one event, with -1.
  list_->DeleteAllRows();
  EXPECT_EQ(list_->ListIndex(), -1);
  EXPECT_EQ(list_->ListCount(), 0);
  EXPECT_EQ(list_->LastIndex(), -1);
  EXPECT_EQ((std::vector<int>{-1}), changes_);
}

TEST_F(ListBoxTest, SortKeepsTheSelectedRowSelected) {
  for (const char* name : {"delta", "Alpha", "charlie", "bravo"}) {
    list_->AddRow(name);
    // Column 1 holds the first letter of column 0, so after the sort it shows whether the other
    // cells moved along with the sorted one.
    list_->SetCell(list_->LastIndex(), 1, std::string(1, name[0]));
  }
  list_->SetListIndex(0);  // delta
  list_->SetSortedColumn(0);
  // "delta" goes from row 0 to row 3, and the selection must follow it there. The expected order
  // is the same whether or not case counts, since A comes first either way.
  list_->Sort();
  EXPECT_EQ(list_->Cell(0, 0), "Alpha");
  EXPECT_EQ(list_->Cell(3, 0), "delta");
  EXPECT_EQ(list_->Cell(3, 1), "d") << "whole rows move";
  EXPECT_EQ(list_->ListIndex(), 3);
}

TEST_F(ListBoxTest, ClicksKeysAndWheel) {
  Fill(40);
  std::vector<std::string> log;
  bool consume = false;
  // The x and y handed over are relative to the cell: a click at y 45 is row 2, 5 pixels down.
  // Returning true takes the click away from the list.
  list_->onCellClick = [&](int row, int column, int x, int y) {
    log.push_back("click " + std::to_string(row) + "," + std::to_string(column) + " at " + std::to_string(x) +
                  "," + std::to_string(y));
    return consume;
  };
  // Logs the selection at that moment, so "double 0" also shows that the row was selected before
  // the double-click event ran.
  list_->onDoubleClick = [&] { log.push_back("double " + std::to_string(list_->ListIndex())); };
  window_->Show();

  EventInjector::Click(*window_, 10, 45);
  EXPECT_EQ(list_->ListIndex(), 2);
  consume = true;
  EventInjector::Click(*window_, 10, 65);
  EXPECT_EQ(list_->ListIndex(), 2) << "a consumed click selects nothing";
  consume = false;
  // A double click yields one cell click followed by one double-click event, not two clicks.
  EventInjector::DoubleClick(*window_, 10, 5);
  EXPECT_EQ(
      (std::vector<std::string>{"click 2,0 at 10,5", "click 3,0 at 10,5", "click 0,0 at 10,5", "double 0"}),
      log);
  EXPECT_EQ(list_->RowFromXY(10, 45), 2);
  // Row 9 ends at y 199, the last pixel of the list; a point outside the list gives -1.
  EXPECT_EQ(list_->RowFromXY(10, 199), 9);
  EXPECT_EQ(list_->RowFromXY(-1, 45), -1);

  list_->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return list_->HasFocus(); }));
  // The double click left row 0 selected. Down twice and up once therefore ends on row 1.
  EventInjector::Key(*window_, "\x1f");
  EventInjector::Key(*window_, "\x1f");
  EventInjector::Key(*window_, "\x1e");
  EXPECT_EQ(list_->ListIndex(), 1);
  std::string keys;
  list_->events.KeyDown = [&](const std::string& key) {
    keys += key;
    return true;
  };
  EventInjector::Key(*window_, "\x1f");
  EXPECT_EQ(list_->ListIndex(), 1) << "a handled key does not move the selection";
  EXPECT_EQ(keys, "\x1f");

  // Two wheel steps move the list six rows, three for each.
  EventInjector::Wheel(*window_, 10, 10, 2);
  EXPECT_EQ(list_->ScrollPosition(), 6);
  // Returning true stops the list's own scrolling, so the position stays at 6 after the next wheel
  // step.
  list_->onMouseWheel = [&](int, int, int, int dy) {
    log.push_back("wheel " + std::to_string(dy));
    return true;
  };
  EventInjector::Wheel(*window_, 10, 10, -1);
  EXPECT_EQ(list_->ScrollPosition(), 6);
  EXPECT_EQ(log.back(), "wheel -1");
  // Rows are looked up with the scroll position added: the top of the list is now row 6.
  EXPECT_EQ(list_->RowFromXY(10, 5), 6);
}

TEST_F(ListBoxTest, PaintEventsTakeOverTheLookOfARow) {
  Fill(3);
  auto icon = std::make_shared<Picture>(10, 10);
  icon->Graphics().SetForeColor(Color::RGB(255, 0, 0));
  icon->Graphics().FillRect(0, 0, 10, 10);
  list_->SetRowPicture(0, icon);
  std::vector<std::string> texts;
  // Paints row 1 alone and returns true for it; false leaves the usual background, which is why
  // row 0 is still white.
  list_->onCellBackgroundPaint = [&](Graphics& g, int row, int) {
    if (row != 1) return false;
    g.SetForeColor(Color::RGB(0, 0, 255));
    g.FillRect(0, 0, g.Width(), g.Height());
    return true;
  };
  // Records where each text would start. Returning true for row 2 claims its text as drawn by the
  // handler.
  list_->onCellTextPaint = [&](Graphics&, int row, int column, int x, int) {
    texts.push_back(list_->Cell(row, column) + "@" + std::to_string(x));
    return row == 2;
  };
  window_->Show();
  Settle();
  auto shot = window_->Capture();
  // x 250 lies well right of the short texts, so these two pixels show pure background: y 30 is in
  // row 1, y 10 in row 0.
  EXPECT_EQ(Rgb(*shot, 250, 30), 0x0000FFu);
  EXPECT_EQ(Rgb(*shot, 250, 10), 0xFFFFFFu);
  EXPECT_EQ(Rgb(*shot, 8, 10), 0xFF0000u) << "the row picture at the left of column 0";
  // At least three, not exactly three, because the window may paint more than once before the
  // capture.
  ASSERT_GE(texts.size(), 3u);
  // Text starts 3 pixels in; a picture 10 wide and another 3 pixels of gap move it to 3 + 10 + 3 =
  // 16.
  EXPECT_EQ(texts[0], "row 0@16") << "text after the picture";
  EXPECT_EQ(texts[1], "row 1@3");

  // Changing the layout from a paint event is safe.
  list_->onCellBackgroundPaint = [&](Graphics&, int, int) {
    // Both setters run in the middle of painting the rows whose layout they change, and again on
    // each later paint with the same values.
    list_->SetDefaultRowHeight(24);
    list_->SetColumnWidths("100,");
    return false;
  };
  list_->Refresh();
  Settle();
  EXPECT_EQ(list_->RowHeight(), 24);
}

TEST_F(ListBoxTest, FoldersDroppedOnIt) {
  const auto folder = test::Sandbox::NewFolder("dropped");
  test::WriteFile(folder / "file.txt", "x");
  std::vector<std::string> dropped;
  list_->onDropObject = [&](const DragItem& item) {
    // The slash comes from the item's own folder flag, so the expected text checks the name and
    // the flag together.
    for (int i = 0; i < item.Count(); ++i)
      dropped.push_back(item.Item(i)->Name() + (item.IsFolder(i) ? "/" : ""));
  };
  window_->Show();
  EventInjector::DropFiles(*window_, 10, 10, {folder.string()});
  EXPECT_TRUE(dropped.empty()) << "not accepting drops yet";
  list_->AcceptFileDrop();
  // The folder and a plain file are dropped together. The file must be left out without the folder
  // being refused along with it.
  EventInjector::DropFiles(*window_, 10, 10, {folder.string(), (folder / "file.txt").string()});
  EXPECT_EQ((std::vector<std::string>{folder.filename().string() + "/"}), dropped) << "folders only";
}

TEST_F(ListBoxTest, ContextualMenuAndInPlaceEditing) {
  Fill(3);
  std::string chosen;
  list_->onConstructContextualMenu = [&](MenuItem& base, int, int y) {
    // The row is worked out from the y passed to the handler, so the chosen text proves that y is
    // relative to the list: 25 gives row 1.
    base.Append(std::make_shared<MenuItem>("Copy", "Copy row " + std::to_string(list_->RowFromXY(0, y))));
    base.Append(std::make_shared<MenuItem>("Sep", "-"));
    return true;
  };
  list_->onContextualMenuAction = [&](MenuItem& item) {
    chosen = item.Text();
    return true;
  };
  // Answers the pop-up with its first item, so the test does not wait for a user to choose from a
  // menu.
  MenuItem::SetPopUpHookForTesting([](const MenuItem& menu) { return menu.Item(0); });
  window_->Show();
  EventInjector::ContextClick(*window_, 10, 25);
  EXPECT_EQ(chosen, "Copy row 1");

  std::vector<std::string> ended;
  list_->onCellAction = [&](int row, int column) { ended.push_back(list_->Cell(row, column)); };
  list_->EditCell(1, 0);
  ASSERT_TRUE(list_->IsEditing());
  // The condition is never true, so this runs to its time limit and lets pending events be handled
  // before the key is sent.
  PumpUntil([] { return false; }, 20);
  EventInjector::Key(*window_, "\x1b");
  EXPECT_FALSE(list_->IsEditing());
  EXPECT_EQ(list_->Cell(1, 0), "row 1") << "Esc gives the edit up";
  list_->EditCell(1, 0);
  // The result is "Z", not "row 1Z": typing replaces the old text. One entry in the record
  // afterwards shows that the edit ended with Esc ran no cell action.
  EventInjector::Key(*window_, "Z");
  EventInjector::Key(*window_, "\r");
  EXPECT_FALSE(list_->IsEditing());
  EXPECT_EQ(list_->Cell(1, 0), "Z");
  EXPECT_EQ((std::vector<std::string>{"Z"}), ended);

  // Rows added or removed above an edit in progress: the text still lands in its own row.
  list_->EditCell(2, 0);
  // The edited row starts at 2, moves to 3 with this insertion, back to 2 as row 1 is removed, and
  // to 3 again with the second insertion. Keeping the index from the start of the edit would write
  // into the row holding "Z".
  list_->InsertRow(0, "inserted");
  list_->RemoveRow(1);
  list_->InsertRow(0, "inserted again");
  EventInjector::Key(*window_, "Y");
  EventInjector::Key(*window_, "\r");
  EXPECT_EQ(list_->Cell(2, 0), "Z");
  EXPECT_EQ(list_->Cell(3, 0), "Y") << "row 2 when the edit began";
  // The handler reads the cell at the row it is given, so "Y" here means that the event too
  // carried the moved index.
  EXPECT_EQ(ended.back(), "Y");
}

TEST_F(ListBoxTest, FoldersExpandWithTheChildrenTheEventAddsAndCollapseWithoutThem) {
  list_->SetHierarchical(true);
  // What each folder holds, read anew at every expansion as the event's handler would.
  std::map<std::string, std::vector<std::string>> contents = {
      {"A", {"a1", "+A2", "a3"}}, {"+A2", {"a2x"}}, {"B", {}}, {"C", {"c1"}}};
  std::vector<int> expanded;
  list_->onExpandRow = [&](int row) {
    expanded.push_back(row);
    // Rows added while this event runs become children of the expanding folder and go right below
    // it, not at the end of the list.
    for (const auto& child : contents[list_->Cell(row, 0)]) {
      // A leading plus marks a child that is itself a folder; its full name, plus included, is the
      // key to its own contents.
      if (child[0] == '+') {
        list_->AddFolder(child);
        // A folder expanded from inside its parent's expansion: its children come first.
        list_->SetExpanded(list_->LastIndex(), true);
      } else {
        list_->AddRow(child);
      }
    }
  };
  auto rows = [&] {
    std::vector<std::string> texts;
    for (int r = 0; r < list_->ListCount(); ++r) texts.push_back(list_->Cell(r, 0));
    return texts;
  };
  for (const char* name : {"A", "B", "C"}) list_->AddFolder(name);
  list_->AddRow("plain");
  EXPECT_FALSE(list_->Expanded(0)) << "a folder starts collapsed";
  EXPECT_TRUE(expanded.empty());

  list_->SetExpanded(0, true);
  EXPECT_EQ((std::vector<std::string>{"A", "a1", "+A2", "a2x", "a3", "B", "C", "plain"}), rows());
  // The outer folder reports row 0 first, then the nested one reports row 2, its place below "A"
  // and "a1".
  EXPECT_EQ((std::vector<int>{0, 2}), expanded);
  EXPECT_TRUE(list_->Expanded(0));
  EXPECT_TRUE(list_->Expanded(2));
  // This is the row added last, "a3" at 4, not the last row of the list, which is 7. Handlers rely
  // on that to reach the child they have just added.
  EXPECT_EQ(list_->LastIndex(), 4);

  list_->SetExpanded(0, true);
  EXPECT_EQ(expanded.size(), 2u) << "already expanded: no second event";
  list_->SetExpanded(5, true);
  EXPECT_EQ(list_->ListCount(), 8) << "an empty folder expands to nothing";
  list_->SetExpanded(7, true);
  EXPECT_FALSE(list_->Expanded(7)) << "an ordinary row does not expand";

  // Selects a row inside the folder and then one below it, so the collapse starts with "C" at 6.
  // Four rows go from above it, which leaves it at 2, and no change is reported.
  list_->SetListIndex(3);
  list_->SetListIndex(6);  // C
  changes_.clear();
  list_->SetExpanded(0, false);
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "plain"}), rows()) << "nested children go too";
  EXPECT_EQ(list_->ListIndex(), 2) << "the selection below moves up with its row";
  EXPECT_TRUE(changes_.empty());
  list_->SetListIndex(0);
  list_->SetExpanded(0, true);
  list_->SetListIndex(1);  // a1
  changes_.clear();
  // Altered while the folder is still open, so the old children stay until it is collapsed and
  // expanded again.
  contents["A"] = {"a1", "a4"};
  list_->SetExpanded(0, false);
  EXPECT_EQ(list_->ListIndex(), -1) << "a selected child goes with its folder";
  EXPECT_EQ((std::vector<int>{-1}), changes_);
  list_->SetExpanded(0, true);
  EXPECT_EQ((std::vector<std::string>{"A", "a1", "a4", "B", "C", "plain"}), rows()) << "expanded anew";

  // The folder is expanded at this point, so its two children have to go with it.
  list_->RemoveRow(0);
  EXPECT_EQ((std::vector<std::string>{"B", "C", "plain"}), rows()) << "a removed folder takes its children";
  list_->AddRow("after");
  EXPECT_EQ(list_->Cell(3, 0), "after") << "outside the event rows go at the end";
}

TEST_F(ListBoxTest, TheTriangleTogglesAFolderAndColumnZeroIsIndented) {
  list_->SetHierarchical(true);
  list_->onExpandRow = [&](int row) {
    list_->AddRow("child of " + list_->Cell(row, 0));
    // Inside the event the last index is the new child, so the dotted edge is set on that row and
    // not on the folder.
    list_->SetCellBorderTop(list_->LastIndex(), 0, 2);
  };
  std::map<int, int> textX;
  list_->onCellTextPaint = [&](Graphics&, int row, int, int x, int) {
    textX[row] = x;
    return false;
  };
  list_->AddFolder("F");
  list_->AddFolder("G");
  window_->Show();
  // x 8 is within the 16 pixels kept for the triangle at the top level, and y 10 is in row 0.
  EventInjector::Click(*window_, 8, 10);
  ASSERT_EQ(list_->ListCount(), 3);
  EXPECT_EQ(list_->Cell(1, 0), "child of F");
  EXPECT_EQ(list_->ListIndex(), -1) << "the triangle does not select";
  // With the child in between, y 50 now falls on "G" at row 2, and x 60 is well past its triangle.
  EventInjector::Click(*window_, 60, 50);
  EXPECT_EQ(list_->ListIndex(), 2) << "elsewhere the row is selected, not expanded";
  EXPECT_FALSE(list_->Expanded(2));
  // One of the pixels checked below lies in the row just selected, so the selection is cleared
  // before the capture.
  list_->SetListIndex(-1);

  Settle();
  auto shot = window_->Capture();
  // Each level takes 16 pixels, then the usual 3 before the text: 19 for a folder at the top, 35
  // for its child.
  EXPECT_EQ(textX[0], 16 + 3) << "after the triangle";
  EXPECT_EQ(textX[1], 2 * 16 + 3) << "one level deeper";
  // The child's dotted top border: every other pixel.
  EXPECT_EQ(Rgb(*shot, 200, 20), 0x808080u);
  // The child is row 1, so its top edge is at y 20; dots fall on even x and gaps on odd.
  EXPECT_EQ(Rgb(*shot, 201, 20), 0xFFFFFFu);
  EXPECT_EQ(Rgb(*shot, 200, 40), 0xFFFFFFu) << "no border on the next row";

  EventInjector::Click(*window_, 8, 10);
  EXPECT_EQ(list_->ListCount(), 2) << "collapsed again";
  // "G" is back at row 1, where the child with style 2 was. Cell settings must go away with their
  // row instead of staying at the index.
  EXPECT_EQ(list_->CellBorderTop(1, 0), 0) << "G keeps its own settings";
}

TEST_F(ListBoxTest, WithoutHierarchyAFolderIsAnOrdinaryRow) {
  int expansions = 0;
  list_->onExpandRow = [&](int) { ++expansions; };
  list_->AddFolder("F");
  // Neither an error nor an expansion: the call is ignored while the list is not hierarchical. An
  // index past the rows still throws below.
  list_->SetExpanded(0, true);
  EXPECT_FALSE(list_->Expanded(0));
  EXPECT_EQ(expansions, 0);
  EXPECT_EQ(list_->ListCount(), 1);
  EXPECT_THROW(list_->Expanded(1), OutOfBoundsException);
}

// A help tag can be a backup's text (a file's path, a conversation's address): the tip shows it as
// text. The toolkit took one that looked like markup for markup, "<b>x</b>" shown as a bold x.
TEST_F(ListBoxTest, AHelpTagIsShownAsText) {
  list_->SetColumnCount(3);
  list_->AddRow("a");
  window_->Show();
  // The texts cover what a markup reader would alter: paired tags, entities, a tag left open, and
  // a line break with a run of spaces.
  for (const std::string tag : {"/Media/<b>x</b>.jpg", "R&amp;D &apos;x a& &#39;", "<i>x", "<p>a\n  b</p>"}) {
    list_->SetCellHelpTag(0, 2, tag);
    // With three columns of 100 pixels, x 250 is column 2, which has its own tag. x 10 is column
    // 0, which has none and so shows the list's.
    EXPECT_EQ(EventInjector::HelpTagAt(*window_, 250, 10), tag) << "a cell's";
    list_->SetHelpTag(tag);
    EXPECT_EQ(EventInjector::HelpTagAt(*window_, 10, 10), tag) << "the list's";
  }
}

TEST_F(ListBoxTest, CellHelpTagsAndBorders) {
  list_->SetColumnCount(3);
  list_->AddRow("a");
  list_->SetCellHelpTag(0, 2, "third");
  EXPECT_EQ(list_->CellHelpTag(0, 2), "third");
  EXPECT_EQ(list_->CellHelpTag(0, 0), "");
  window_->Show();
  EXPECT_EQ(EventInjector::HelpTagAt(*window_, 250, 10), "third");
  EXPECT_EQ(EventInjector::HelpTagAt(*window_, 10, 10), "");
  list_->SetHelpTag("the list");
  EXPECT_EQ(EventInjector::HelpTagAt(*window_, 10, 10), "the list")
      << "a cell without its own shows the list's";
  EXPECT_EQ(EventInjector::HelpTagAt(*window_, 250, 10), "third");
  // The single row ends at y 20, so no cell is under this point although column 2 has a tag
  // further up.
  EXPECT_EQ(EventInjector::HelpTagAt(*window_, 250, 100), "the list") << "below the rows";
  list_->SetCellBorderTop(0, 1, 3);
  EXPECT_EQ(list_->CellBorderTop(0, 1), 3);
  EXPECT_EQ(list_->CellBorderTop(0, 0), 0);
  EXPECT_THROW(list_->SetCellHelpTag(1, 0, "x"), OutOfBoundsException);
  EXPECT_THROW(list_->CellBorderTop(0, -1), OutOfBoundsException);
}

TEST_F(ListBoxTest, ColumnsResizeByDraggingTheLineBetweenHeadings) {
  list_->SetHasHeading(true);
  list_->SetColumnCount(3);
  list_->SetColumnWidths("100,100,");
  Fill(3);
  window_->Show();
  // The same kind of drag as below, made before resizing is allowed, shows that the setting
  // decides and not the position.
  EventInjector::MouseDown(*window_, 100, 5);
  EventInjector::MouseDrag(*window_, 130, 5);
  EventInjector::MouseUp(*window_, 130, 5);
  EXPECT_EQ((std::vector<int>{100, 100, 100}), list_->ColumnWidthsActual()) << "not resizable yet";

  list_->SetColumnsResizable(true);
  // The press is one pixel off the line at 100 and still takes hold of it. The line moves by the
  // distance dragged, 30, and not to the pointer's x: 130, not 131.
  EventInjector::MouseDown(*window_, 101, 5);
  EventInjector::MouseDrag(*window_, 131, 5);
  EventInjector::MouseUp(*window_, 131, 5);
  EXPECT_EQ((std::vector<int>{130, 70, 100}), list_->ColumnWidthsActual()) << "the neighbour gives the width";
  // The text now holds the widths in pixels, so the last column's empty entry has become 100.
  EXPECT_EQ(list_->ColumnWidths(), "130,70,100");
  // The line between columns 1 and 2 is dragged 150 to the left, but column 1 has just 70 to give.
  // It stops at 0, and column 2 grows from 100 to 170.
  EventInjector::MouseDown(*window_, 200, 5);
  EventInjector::MouseDrag(*window_, 50, 5);
  EventInjector::MouseUp(*window_, 50, 5);
  EXPECT_EQ((std::vector<int>{130, 0, 170}), list_->ColumnWidthsActual())
      << "no further than the line before";
  EXPECT_TRUE(changes_.empty()) << "resizing selects nothing";
  EventInjector::Click(*window_, 50, 5);
  EXPECT_EQ(list_->ListIndex(), -1) << "a click on a heading is no row";
}

TEST_F(ListBoxTest, DraggingARowAsksDragRowOnlyWhenEnabled) {
  Fill(5);
  std::vector<int> dragged;
  // The drag item arrives empty, for the handler to fill; returning false calls the drag off.
  list_->onDragRow = [&](DragItem& drag, int row) {
    EXPECT_EQ(drag.Count(), 0);
    dragged.push_back(row);
    return false;
  };
  window_->Show();
  // Moves twice with the button down, so a list that asked again on every move would record the
  // row twice.
  auto drag = [&](int y) {
    EventInjector::MouseDown(*window_, 20, y);
    EventInjector::MouseDrag(*window_, 20, y + 30);
    EventInjector::MouseDrag(*window_, 20, y + 40);
    EventInjector::MouseUp(*window_, 20, y + 40);
  };
  drag(45);
  EXPECT_TRUE(dragged.empty());
  list_->SetEnableDrag(true);
  drag(45);
  // One entry from two drags: the first was made while dragging was disabled. The pointer ends at
  // y 85, in row 4, but the row reported is the one pressed, 2.
  EXPECT_EQ((std::vector<int>{2}), dragged) << "once per drag, for the pressed row";
  EXPECT_EQ(list_->ListIndex(), 2);
}

TEST_F(ListBoxTest, AClickBelowTheRowsLeavesNoRowSelectedUnlessASelectionIsRequired) {
  Fill(3);
  list_->SetHasHeading(true);
  window_->Show();
  for (const bool required : {false, true}) {
    SCOPED_TRACE(required);
    list_->SetRequiresSelection(required);
    list_->SetListIndex(1);
    changes_.clear();
    EventInjector::Click(*window_, 10, 5);  // the heading
    EXPECT_EQ(list_->ListIndex(), 1) << "the heading keeps the selection";
    // The heading takes 20 pixels and the three rows 60, so everything from y 80 down is empty.
    EventInjector::Click(*window_, 10, 150);  // below the last row
    EXPECT_EQ(list_->ListIndex(), required ? 1 : -1);
    EXPECT_EQ(changes_, required ? std::vector<int>{} : std::vector<int>{-1});
  }
  // The requirement is still on from the last round of the loop. It holds back the user's click,
  // not a call from code.
  list_->SetListIndex(-1);
  EXPECT_EQ(list_->ListIndex(), -1) << "code may still clear a required selection";
  EXPECT_EQ(list_->SelectionType(), ListBox::SelectionKind::Single);
  EXPECT_NO_THROW(list_->SetSelectionType(ListBox::SelectionKind::Single));
  EXPECT_THROW(list_->SetSelectionType(ListBox::SelectionKind::Multiple), UnsupportedOperationException);
}

TEST_F(ListBoxTest, GridLinesCellEdgesHeadingAndBorderAreDrawnInTheirStyles) {
  list_->SetColumnCount(3);
  list_->SetColumnWidths("100,100,100");
  list_->SetHasHeading(true);
  // Grid lines take the same style numbers as cell edges; 3 is thin and solid.
  list_->SetGridLinesHorizontal(3);
  list_->SetGridLinesVertical(3);
  list_->SetBorder(true);
  // Empty texts keep letters out of the pixels compared below.
  for (int r = 0; r < 3; ++r) list_->AddRow("");
  list_->SetCellBorderTop(0, 0, 2);  // thin dotted
  list_->SetCellBorderTop(1, 1, 3);  // thin solid
  list_->SetCellBorderTop(2, 2, 4);  // thick solid
  // Style 1 is set explicitly and differs from the 0 of a cell never given one; it draws nothing
  // but is still reported back.
  list_->SetCellBorderTop(2, 0, 1);  // none
  window_->Show();
  Settle();
  auto shot = window_->Capture();
  struct Pixel {
    int x, y;
    std::uint32_t rgb;
    const char* what;
  };
  constexpr std::uint32_t kWhite = 0xFFFFFF, kGridGrey = 0xD0D0D0, kEdge = 0x808080;
  // The heading covers y 0 to 19, so row r starts at 20 + 20 * r. A cell's top edge is on its
  // first pixel line, 40 for row 1, while grid lines use the last one: y 39 under row 0, x 99
  // after column 0.
  for (const Pixel& p : {
           Pixel{0, 50, 0x9A9A9A, "border, left"},
           Pixel{299, 50, 0x9A9A9A, "border, right"},
           Pixel{150, 199, 0x9A9A9A, "border, bottom"},
           Pixel{50, 10, 0xECECEC, "heading"},
           Pixel{50, 19, kGridGrey, "line under the heading"},
           Pixel{99, 30, kGridGrey, "vertical grid after column 0"},
           Pixel{199, 30, kGridGrey, "vertical grid after column 1"},
           Pixel{298, 30, kWhite, "no vertical grid after the last column"},
           Pixel{50, 39, kGridGrey, "horizontal grid under row 0"},
           Pixel{10, 20, kEdge, "dotted edge, a dot"},
           Pixel{11, 20, kWhite, "dotted edge, a gap"},
           Pixel{150, 40, kEdge, "thin edge"},
           Pixel{150, 41, kWhite, "thin edge is one pixel"},
           Pixel{250, 60, kEdge, "thick edge"},
           Pixel{250, 61, kEdge, "thick edge, second pixel"},
           Pixel{250, 62, kWhite, "thick edge is two pixels"},
           Pixel{50, 60, kWhite, "style none draws nothing"},
           Pixel{50, 100, kWhite, "below the rows"},
       }) {
    EXPECT_EQ(Rgb(*shot, p.x, p.y), p.rgb) << p.what << " at " << p.x << "," << p.y;
  }
  EXPECT_EQ(list_->GridLinesHorizontal(), 3);
  EXPECT_EQ(list_->CellBorderTop(2, 0), 1);
  // Neither the column past the shown ones nor a number with no drawing style checked above is
  // refused or changed.
  list_->SetCellBorderTop(0, 5, 7);
  EXPECT_EQ(list_->CellBorderTop(0, 5), 7) << "a style number is kept as given";
}

}  // namespace
}  // namespace qrv
