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

namespace listbox {

// The styles of grid lines, borders and cell edges, with the numbers the int settings below use.
enum class LineStyle : int {
  Default = 0,
  None = 1,
  ThinDotted = 2,
  ThinSolid = 3,
  ThickSolid = 4,
};

// What a row keeps for one of its columns.
struct Cell {
  std::string text;
  Variant tag;
  bool bold = false;
  std::string helpTag;
  LineStyle borderTop = LineStyle::Default;
};

}  // namespace listbox

// A list of rows and columns, drawn by the box itself so that its owner can take over the look
// of each cell (CellBackgroundPaint, CellTextPaint).
//
// Rows and columns count from 0. A row holds cells for any column, also beyond ColumnCount (those
// are kept, not shown). A cell's text is drawn, its lines one below the other, from its first part
// only (ShownText::Head with TextBound's bound of a block), and only the lines that reach into the
// cell. ColumnWidths is a comma-separated text, one entry per column: pixels
// ("30"), a percentage of the box ("25%"), or empty, meaning an equal share of what the other
// columns leave; missing entries count as empty. Column 0 shows the row's picture at its left.
//
// ListIndex is the selected row (-1 none); setting it selects the row, scrolls it into view and
// runs Change, which runs only when the selection really changes (by code, clicks or keys).
// A click below the last row takes the selection away unless RequiresSelection.
//
// A Hierarchical list shows rows as a tree. AddFolder adds a folder row, collapsed, with a
// disclosure triangle at the left of column 0. Expanding a folder (a click on the triangle, or
// SetExpanded) runs ExpandRow, whose handler adds the folder's children with AddRow and AddFolder:
// while it runs they go right below the folder, in order, one level deeper. Collapsing removes
// every row below the folder that lies deeper than it; expanding again runs ExpandRow anew.
// Without Hierarchical, AddFolder adds an ordinary row.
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
  // Grid line and border styles, as the numbers of listbox::LineStyle: 0 default, 1 none, 2 thin
  // dotted, 3 thin solid, 4 thick solid.
  int GridLinesHorizontal() const { return static_cast<int>(gridH_); }
  void SetGridLinesHorizontal(int style);
  int GridLinesVertical() const { return static_cast<int>(gridV_); }
  void SetGridLinesVertical(int style);
  bool ScrollBarVertical() const { return scrollBarVertical_; }
  void SetScrollBarVertical(bool shown);
  bool ScrollBarHorizontal() const { return scrollBarHorizontal_; }
  void SetScrollBarHorizontal(bool shown) { scrollBarHorizontal_ = shown; }
  bool Border() const { return border_; }
  void SetBorder(bool border);
  // With a heading, the user may drag the line between two columns to share their width
  // differently; ColumnWidths then holds every column's width in pixels.
  bool ColumnsResizable() const { return columnsResizable_; }
  void SetColumnsResizable(bool resizable);
  // Dragging a row raises DragRow (the list itself carries nothing off); reordering by drag is
  // not offered and the setting is only kept.
  bool EnableDrag() const { return enableDrag_; }
  void SetEnableDrag(bool enable) { enableDrag_ = enable; }
  bool EnableDragReorder() const { return enableDragReorder_; }
  void SetEnableDragReorder(bool enable) { enableDragReorder_ = enable; }

  bool Hierarchical() const { return hierarchical_; }
  void SetHierarchical(bool hierarchical);

  // Rows.
  void AddRow(const std::string& column0 = "");
  void AddRow(const std::vector<std::string>& cells);
  void AddFolder(const std::string& column0);
  bool Expanded(int row) const;
  // Expands or collapses a folder row (nothing for another row, or when it is so already).
  void SetExpanded(int row, bool expanded);
  void InsertRow(int row, const std::string& column0);
  void RemoveRow(int row);
  void DeleteAllRows();
  int ListCount() const { return static_cast<int>(rows_.size()); }
  // The row added or inserted last (-1 before any).
  int LastIndex() const { return lastIndex_; }

  // Cells, tags and pictures; OutOfBoundsException for a row or column outside.
  std::string Cell(int row, int column) const;
  // The same without a copy (a cell from a backup can be megabytes): valid until the cell, its
  // row or the rows before it change.
  std::string_view CellText(int row, int column) const;
  void SetCell(int row, int column, const std::string& text);
  Variant RowTag(int row) const;
  void SetRowTag(int row, Variant tag);
  Variant CellTag(int row, int column) const;
  void SetCellTag(int row, int column, Variant tag);
  PicturePtr RowPicture(int row) const;
  void SetRowPicture(int row, PicturePtr picture);
  bool CellBold(int row, int column) const;
  void SetCellBold(int row, int column, bool bold);
  // A cell's own help text, shown when the pointer rests on the cell (else the list's HelpTag),
  // its first part only as a control's tip is.
  std::string CellHelpTag(int row, int column) const;
  void SetCellHelpTag(int row, int column, const std::string& tag);
  // A line along the cell's top edge, in the grid line styles above (0 or 1: none).
  int CellBorderTop(int row, int column) const;
  void SetCellBorderTop(int row, int column, int style);

  int ListIndex() const;
  void SetListIndex(int row);
  bool Selected(int row) const;
  // One row at a time is all the list selects; Multiple raises UnsupportedOperationException.
  enum class SelectionKind { Single = 0, Multiple = 1 };
  SelectionKind SelectionType() const { return SelectionKind::Single; }
  void SetSelectionType(SelectionKind type);
  // False (the default): a click on the empty space below the rows leaves no row selected.
  // True: once a row is selected the user cannot leave the list without one (code still can).
  bool RequiresSelection() const { return requiresSelection_; }
  void SetRequiresSelection(bool required) { requiresSelection_ = required; }

  // The first row shown; values below 0 count as 0, beyond the end as the last possible.
  int ScrollPosition() const;
  void SetScrollPosition(int row);
  // The row and column under a point of the control (-1 when none).
  int RowFromXY(int x, int y) const;
  int ColumnFromXY(int x, int y) const;

  // Sorts the rows ascending by SortedColumn's text, ignoring case; the selected row stays selected.
  // The rows of a tree are sorted as one flat list, so sort a hierarchical list only collapsed.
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
  std::function<void(int row)> onExpandRow;
  std::function<bool(DragItem& drag, int row)> onDragRow;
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
  virtual void ExpandRow(int row);
  // Answers whether the drag may go on.
  virtual bool DragRow(DragItem& drag, int row);
  virtual void CellAction(int row, int column);
  virtual void CellLostFocus(int row, int column);

private:
  friend struct View;
  struct Row {
    // Only as many as the highest column given anything; a column beyond them holds nothing.
    std::vector<listbox::Cell> cells;
    Variant tag;
    PicturePtr picture;
    int depth = 0;
    bool folder = false;
    bool expanded = false;
  };
  // Where the children of a folder being expanded go.
  struct Expansion {
    int folder;
    int next;
    bool alive = true;
  };

  Row& RowAt(int row);
  const Row& RowAt(int row) const;
  // A row's cell in a column (nullptr when the row keeps nothing for it yet), and the cell to
  // change, made when it is missing; OutOfBoundsException for a row or column outside.
  const listbox::Cell* CellAt(int row, int column) const;
  listbox::Cell& CellToChange(int row, int column);
  void CheckColumn(int column) const;
  void InsertRowAt(int row, const std::string& column0, int depth, bool folder);
  void AddAtInsertionPoint(const std::string& column0, bool folder);
  // Removes count rows from row on, keeping the selection, the editor and the expansions right.
  void RemoveRows(int row, int count);
  // How many rows below a row lie deeper than it (a folder's shown descendants).
  int DescendantCount(int row) const;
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
  listbox::LineStyle gridH_ = listbox::LineStyle::Default;
  listbox::LineStyle gridV_ = listbox::LineStyle::Default;
  bool scrollBarVertical_ = true;
  bool scrollBarHorizontal_ = false;
  bool border_ = true;
  int lastIndex_ = -1;
  int selected_ = -1;
  int sortedColumn_ = 0;
  bool foldersOnly_ = true;
  bool acceptDrop_ = false;
  bool columnsResizable_ = false;
  bool enableDrag_ = false;
  bool enableDragReorder_ = false;
  bool hierarchical_ = false;
  bool requiresSelection_ = false;
  std::vector<Expansion> expansions_;
};

using ListBoxPtr = std::shared_ptr<ListBox>;

}  // namespace qrv
