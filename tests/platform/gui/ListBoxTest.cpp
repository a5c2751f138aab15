#include <gtest/gtest.h>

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

class ListBoxTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = std::make_shared<Window>();
    window_->SetBounds(0, 0, 300, 200);
    list_ = window_->Add<ListBox>("List");
    list_->SetBounds(0, 0, 300, 200);
    list_->SetDefaultRowHeight(20);
    list_->SetScrollBarVertical(false);
    list_->SetBorder(false);
    list_->onChange = [this] { changes_.push_back(list_->ListIndex()); };
  }
  void TearDown() override {
    window_->Close();
    list_.reset();
    window_.reset();
    GuiTest::TearDown();
  }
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
  list_->SetCell(0, 3, "hidden sort key");
  EXPECT_EQ(list_->Cell(0, 3), "hidden sort key");
  EXPECT_EQ(list_->Cell(0, 2), "") << "an unset cell is empty";
  list_->AddRow(std::vector<std::string>{"Beta", "b1", "b2", "b3", "b4"});
  EXPECT_EQ(list_->Cell(1, 4), "b4");
  EXPECT_EQ(list_->ListCount(), 2);

  EXPECT_TRUE(list_->RowTag(0).IsNull());
  auto dict = std::make_shared<Dictionary>();
  list_->SetRowTag(0, Variant(dict));
  list_->SetRowTag(1, Variant("text tag"));
  list_->SetCellTag(1, 5, Variant(42));
  EXPECT_EQ(list_->RowTag(0).As<Dictionary>(), dict);
  EXPECT_EQ(list_->RowTag(1).StringValue(), "text tag");
  EXPECT_EQ(list_->CellTag(1, 5).IntegerValue(), 42);
  EXPECT_TRUE(list_->CellTag(0, 5).IsNull());

  auto shared = std::make_shared<Picture>(8, 8);
  auto lookalike = std::make_shared<Picture>(8, 8);
  list_->SetRowPicture(1, shared);
  EXPECT_EQ(list_->RowPicture(1), shared);
  EXPECT_NE(list_->RowPicture(1), lookalike) << "pictures compare by identity";
  EXPECT_EQ(list_->RowPicture(0), nullptr);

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
  list_->SetListIndex(3);
  list_->SetListIndex(-1);
  EXPECT_EQ((std::vector<int>{3, -1}), changes_);
  EXPECT_THROW(list_->SetListIndex(30), OutOfBoundsException);

  list_->SetListIndex(25);
  EXPECT_GT(list_->ScrollPosition(), 0) << "scrolled into view";
  EXPECT_LE(list_->ScrollPosition(), 25);
  EXPECT_GT(list_->ScrollPosition() + 10, 25);
  list_->SetScrollPosition(-4);
  EXPECT_EQ(list_->ScrollPosition(), 0);
  list_->SetScrollPosition(1000);
  EXPECT_EQ(list_->ScrollPosition(), 20) << "the last full page";

  changes_.clear();
  list_->RemoveRow(0);
  EXPECT_EQ(list_->ListIndex(), 24) << "the selected row stays selected";
  EXPECT_TRUE(changes_.empty());
  list_->DeleteAllRows();
  EXPECT_EQ(list_->ListIndex(), -1);
  EXPECT_EQ(list_->ListCount(), 0);
  EXPECT_EQ(list_->LastIndex(), -1);
  EXPECT_EQ((std::vector<int>{-1}), changes_);
}

TEST_F(ListBoxTest, SortKeepsTheSelectedRowSelected) {
  for (const char* name : {"delta", "Alpha", "charlie", "bravo"}) {
    list_->AddRow(name);
    list_->SetCell(list_->LastIndex(), 1, std::string(1, name[0]));
  }
  list_->SetListIndex(0);  // delta
  list_->SetSortedColumn(0);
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
  list_->onCellClick = [&](int row, int column, int x, int y) {
    log.push_back("click " + std::to_string(row) + "," + std::to_string(column) + " at " + std::to_string(x) + "," +
                  std::to_string(y));
    return consume;
  };
  list_->onDoubleClick = [&] { log.push_back("double " + std::to_string(list_->ListIndex())); };
  window_->Show();

  EventInjector::Click(*window_, 10, 45);
  EXPECT_EQ(list_->ListIndex(), 2);
  consume = true;
  EventInjector::Click(*window_, 10, 65);
  EXPECT_EQ(list_->ListIndex(), 2) << "a consumed click selects nothing";
  consume = false;
  EventInjector::DoubleClick(*window_, 10, 5);
  EXPECT_EQ((std::vector<std::string>{"click 2,0 at 10,5", "click 3,0 at 10,5", "click 0,0 at 10,5", "double 0"}), log);
  EXPECT_EQ(list_->RowFromXY(10, 45), 2);
  EXPECT_EQ(list_->RowFromXY(10, 199), 9);
  EXPECT_EQ(list_->RowFromXY(-1, 45), -1);

  list_->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return list_->HasFocus(); }));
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

  EventInjector::Wheel(*window_, 10, 10, 2);
  EXPECT_EQ(list_->ScrollPosition(), 6);
  list_->onMouseWheel = [&](int, int, int, int dy) {
    log.push_back("wheel " + std::to_string(dy));
    return true;
  };
  EventInjector::Wheel(*window_, 10, 10, -1);
  EXPECT_EQ(list_->ScrollPosition(), 6);
  EXPECT_EQ(log.back(), "wheel -1");
  EXPECT_EQ(list_->RowFromXY(10, 5), 6);
}

TEST_F(ListBoxTest, PaintEventsTakeOverTheLookOfARow) {
  Fill(3);
  auto icon = std::make_shared<Picture>(10, 10);
  icon->Graphics().SetForeColor(Color::RGB(255, 0, 0));
  icon->Graphics().FillRect(0, 0, 10, 10);
  list_->SetRowPicture(0, icon);
  std::vector<std::string> texts;
  list_->onCellBackgroundPaint = [&](Graphics& g, int row, int) {
    if (row != 1) return false;
    g.SetForeColor(Color::RGB(0, 0, 255));
    g.FillRect(0, 0, g.Width(), g.Height());
    return true;
  };
  list_->onCellTextPaint = [&](Graphics&, int row, int column, int x, int) {
    texts.push_back(list_->Cell(row, column) + "@" + std::to_string(x));
    return row == 2;
  };
  window_->Show();
  Settle();
  auto shot = window_->Capture();
  EXPECT_EQ(Rgb(*shot, 250, 30), 0x0000FFu);
  EXPECT_EQ(Rgb(*shot, 250, 10), 0xFFFFFFu);
  EXPECT_EQ(Rgb(*shot, 8, 10), 0xFF0000u) << "the row picture at the left of column 0";
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "row 0@16") << "text after the picture";
  EXPECT_EQ(texts[1], "row 1@3");

  // Changing the layout from a paint event is safe.
  list_->onCellBackgroundPaint = [&](Graphics&, int, int) {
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
    for (int i = 0; i < item.Count(); ++i) dropped.push_back(item.Item(i)->Name() + (item.IsFolder(i) ? "/" : ""));
  };
  window_->Show();
  EventInjector::DropFiles(*window_, 10, 10, {folder.string()});
  EXPECT_TRUE(dropped.empty()) << "not accepting drops yet";
  list_->AcceptFileDrop();
  EventInjector::DropFiles(*window_, 10, 10, {folder.string(), (folder / "file.txt").string()});
  EXPECT_EQ((std::vector<std::string>{folder.filename().string() + "/"}), dropped) << "folders only";
}

TEST_F(ListBoxTest, ContextualMenuAndInPlaceEditing) {
  Fill(3);
  std::string chosen;
  list_->onConstructContextualMenu = [&](MenuItem& base, int, int y) {
    base.Append(std::make_shared<MenuItem>("Copy", "Copy row " + std::to_string(list_->RowFromXY(0, y))));
    base.Append(std::make_shared<MenuItem>("Sep", "-"));
    return true;
  };
  list_->onContextualMenuAction = [&](MenuItem& item) {
    chosen = item.Text();
    return true;
  };
  MenuItem::SetPopUpHookForTesting([](const MenuItem& menu) { return menu.Item(0); });
  window_->Show();
  EventInjector::ContextClick(*window_, 10, 25);
  EXPECT_EQ(chosen, "Copy row 1");

  std::vector<std::string> ended;
  list_->onCellAction = [&](int row, int column) { ended.push_back(list_->Cell(row, column)); };
  list_->EditCell(1, 0);
  ASSERT_TRUE(list_->IsEditing());
  PumpUntil([] { return false; }, 20);
  EventInjector::Key(*window_, "\x1b");
  EXPECT_FALSE(list_->IsEditing());
  EXPECT_EQ(list_->Cell(1, 0), "row 1") << "Esc gives the edit up";
  list_->EditCell(1, 0);
  EventInjector::Key(*window_, "Z");
  EventInjector::Key(*window_, "\r");
  EXPECT_FALSE(list_->IsEditing());
  EXPECT_EQ(list_->Cell(1, 0), "Z");
  EXPECT_EQ((std::vector<std::string>{"Z"}), ended);
}

}  // namespace
}  // namespace qrv
