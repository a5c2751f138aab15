#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Control.h"
#include "platform/gui/DragItem.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/MenuItem.h"
#include "platform/gui/Picture.h"
#include "platform/text/Variant.h"

namespace qrv {

// A list of rows and columns, drawn by the box itself so that its owner can take over the look
// of each cell (CellBackgroundPaint, CellTextPaint).
//
// Rows and columns count from 0. A row holds cells for any column, also beyond ColumnCount (those
// are kept, not shown). ColumnWidths is a comma-separated text, one entry per column: pixels
// ("30"), a percentage of the box ("25%"), or empty, meaning an equal share of what the other
// columns leave; missing entries count as empty. Column 0 shows the row's picture at its left.
//
// ListIndex is the selected row (-1 none); setting it selects the row, scrolls it into view and
// runs Change, which runs only when the selection really changes (by code, clicks or keys).
class ListBox : public Control {
 public:
  ListBox();
  ~ListBox() override;

  int ColumnCount() const { return columnCount_; }
  void SetColumnCount(int count);
  const std::string& ColumnWidths() const { return columnWidths_; }
  void SetColumnWidths(const std::string& widths);
  // The columns' widths in pixels as laid out now.
  std::vector<int> ColumnWidthsActual() const;
  // 0 or less: from the font.
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int height);
  int RowHeight() const;
  bool HasHeading() const { return hasHeading_; }
  void SetHasHeading(bool has);
  std::string Heading(int column) const;
  void SetHeading(int column, const std::string& text);
  // Grid line styles: 0 default, 1 none, 2 thin dotted, 3 thin solid.
  int GridLinesHorizontal() const { return gridH_; }
  void SetGridLinesHorizontal(int style);
  int GridLinesVertical() const { return gridV_; }
  void SetGridLinesVertical(int style);
  bool ScrollBarVertical() const { return scrollBarVertical_; }
  void SetScrollBarVertical(bool shown);
  bool ScrollBarHorizontal() const { return scrollBarHorizontal_; }
  void SetScrollBarHorizontal(bool shown) { scrollBarHorizontal_ = shown; }
  bool Border() const { return border_; }
  void SetBorder(bool border);

  // Rows.
  void AddRow(const std::string& column0 = "");
  void AddRow(const std::vector<std::string>& cells);
  void InsertRow(int row, const std::string& column0);
  void RemoveRow(int row);
  void DeleteAllRows();
  int ListCount() const { return static_cast<int>(rows_.size()); }
  // The row added or inserted last (-1 before any).
  int LastIndex() const { return lastIndex_; }

  // Cells, tags and pictures; OutOfBoundsException for a row or column outside.
  std::string Cell(int row, int column) const;
  void SetCell(int row, int column, const std::string& text);
  Variant RowTag(int row) const;
  void SetRowTag(int row, Variant tag);
  Variant CellTag(int row, int column) const;
  void SetCellTag(int row, int column, Variant tag);
  PicturePtr RowPicture(int row) const;
  void SetRowPicture(int row, PicturePtr picture);
  bool CellBold(int row, int column) const;
  void SetCellBold(int row, int column, bool bold);

  int ListIndex() const;
  void SetListIndex(int row);
  bool Selected(int row) const;

  // The first row shown; values below 0 count as 0, beyond the end as the last possible.
  int ScrollPosition() const;
  void SetScrollPosition(int row);
  // The row and column under a point of the control (-1 when none).
  int RowFromXY(int x, int y) const;
  int ColumnFromXY(int x, int y) const;

  // Sorts the rows ascending by SortedColumn's text, ignoring case; the selected row stays selected.
  int SortedColumn() const { return sortedColumn_; }
  void SetSortedColumn(int column) { sortedColumn_ = column; }
  void Sort();

  // In-place editing of a cell: Return or leaving the field keeps the text (CellAction runs),
  // Esc gives it up.
  void EditCell(int row, int column);
  bool IsEditing() const;
  void EndEdit(bool keep);

  void Refresh(bool eraseBackground = true) override;

  // Accepts dropped folders (and, with foldersOnly false, files).
  void AcceptFileDrop(bool foldersOnly = true);

  std::function<bool(Graphics& g, int row, int column)> onCellBackgroundPaint;
  std::function<bool(Graphics& g, int row, int column, int x, int y)> onCellTextPaint;
  std::function<void()> onChange;
  std::function<void()> onDoubleClick;
  std::function<bool(int row, int column, int x, int y)> onCellClick;
  std::function<bool(int x, int y, int deltaX, int deltaY)> onMouseWheel;
  std::function<void(const DragItem& item)> onDropObject;
  std::function<bool(MenuItem& base, int x, int y)> onConstructContextualMenu;
  std::function<bool(MenuItem& chosen)> onContextualMenuAction;
  std::function<void(int row, int column)> onCellAction;
  std::function<void(int row, int column)> onCellLostFocus;

  struct View;

 protected:
  // The default of each runs its handler above; the paint events answer false (the box draws
  // the default look) when there is none.
  virtual bool CellBackgroundPaint(Graphics& g, int row, int column);
  virtual bool CellTextPaint(Graphics& g, int row, int column, int x, int y);
  virtual void Change();
  virtual void DoubleClick();
  virtual bool CellClick(int row, int column, int x, int y);
  virtual bool MouseWheel(int x, int y, int deltaX, int deltaY);
  virtual void DropObject(const DragItem& item);
  virtual bool ConstructContextualMenu(MenuItem& base, int x, int y);
  virtual bool ContextualMenuAction(MenuItem& chosen);
  virtual void CellAction(int row, int column);
  virtual void CellLostFocus(int row, int column);

 private:
  friend struct View;
  struct Row {
    std::vector<std::string> cells;
    std::vector<Variant> cellTags;
    std::vector<bool> cellBold;
    Variant tag;
    PicturePtr picture;
  };

  Row& RowAt(int row);
  const Row& RowAt(int row) const;
  void CheckColumn(int column) const;
  void Select(int row, bool scroll);
  void UpdateScrollRange();
  void Repaint();

  View* view_ = nullptr;
  std::vector<Row> rows_;
  std::vector<std::string> headings_;
  int columnCount_ = 1;
  std::string columnWidths_;
  int defaultRowHeight_ = 0;
  bool hasHeading_ = false;
  int gridH_ = 0;
  int gridV_ = 0;
  bool scrollBarVertical_ = true;
  bool scrollBarHorizontal_ = false;
  bool border_ = true;
  int lastIndex_ = -1;
  int selected_ = -1;
  int sortedColumn_ = 0;
  bool foldersOnly_ = true;
  bool acceptDrop_ = false;
};

using ListBoxPtr = std::shared_ptr<ListBox>;

}  // namespace qrv
