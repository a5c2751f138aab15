/*
 * Draws and runs a list of rows and columns with headings, folders, in-place cell editing, column
 * resizing and file drops. The list keeps the rows, the selection and the settings, while its
 * inner view turns Qt events into calls on the list and paints what the list holds. User actions
 * first reach an overridable event method, which by default runs a callback, and the built-in
 * behaviour follows where that method leaves it to the list. Rows are named by index everywhere,
 * so insertion and removal also shift the selection, the edited row and the insertion points of
 * folders being expanded. Handlers may change the list while it works, so the painting and input
 * code checks the rows or the owner again after calling them.
 */
#include "platform/gui/ListBox.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/gui/ControlWidget.h"
#include "platform/gui/ShownText.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {
const QColor kHighlight(0x3D, 0x80, 0xDF);
const QColor kGrid(0xD0, 0xD0, 0xD0);
const QColor kHeading(0xEC, 0xEC, 0xEC);
const QColor kCellBorder(0x80, 0x80, 0x80);
constexpr int kPad = 3;
// Each tree level indents column 0 by this much; the disclosure triangle takes as much again.
constexpr int kIndent = 16;
// How near the line between two headings the pointer must be to resize the columns.
constexpr int kResizeGrip = 3;

// Grid lines are drawn for every style from thin dotted on (as one thin solid line).
bool DrawsLine(listbox::LineStyle style) {
  // Compares by the order of the enumeration's values, so the result depends on ThinDotted
  // standing before the other drawn styles.
  return static_cast<int>(style) >= static_cast<int>(listbox::LineStyle::ThinDotted);
}

// Gives the same comma-separated form that ColumnWidthsActual splits again: widths 80 and 40
// become "80,40".
std::string JoinWidths(const std::vector<int>& widths) {
  std::string text;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(widths[i]);
  }
  return text;
}

}  // namespace

// The scroll area behind the list. It holds only passing state, such as the open editor, a column
// resize or a press that may become a drag; the rows and settings stay in the list. Box() may
// answer null, so event methods test it before use.
struct ListBox::View : public gui::EventWidget<QAbstractScrollArea> {
  explicit View(ListBox& owner) : EventWidget(owner) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is down, and mouseMoveEvent could not
    // show the resize cursor over a heading line.
    viewport()->setMouseTracking(true);
    // The bar counts rows, not pixels, so a single step is one row.
    verticalScrollBar()->setSingleStep(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are placed from the bar's value at paint time, so each move of the bar needs a repaint
    // of the viewport.
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { viewport()->update(); });
  }

  ListBox* Box() const { return static_cast<ListBox*>(Owner()); }

  // The heading is as tall as one row, or 0 when there is none, so callers can add or subtract it
  // without asking whether it is shown.
  int HeadingHeight() const {
    ListBox* box = Box();
    return box && box->hasHeading_ ? box->RowHeight() : 0;
  }

  // The editor of a cell being edited, and which cell.
  QPointer<QLineEdit> editor;
  // Kept in step by InsertRowAt and RemoveRows, so the text goes back to the right row when others
  // come or go during the edit. It is -1 when no cell is edited.
  int editRow = -1;
  int editColumn = -1;

  // A column being resized: the line right of resizeColumn, where the drag began and the
  // widths then.
  int resizeColumn = -1;
  int resizeStartX = 0;
  // The resize works from these widths and not from the current ones, so each move is measured
  // from where the drag began and rounding or clamping does not add up.
  std::vector<int> resizeStartWidths;
  // A press on a row that may turn into a drag of it.
  int pressRow = -1;
  // The drag starts only once the pointer has gone far enough from this point, so a slightly shaky
  // click stays a click.
  QPoint pressPos;
  // Set once DragRow has been raised, so one press raises it at most once however far the pointer
  // moves.
  bool dragRaised = false;

  // The column whose right-hand line lies at x in the heading (-1 when none, or not resizable).
  int ResizeLineAt(int x, int y) const {
    ListBox* box = Box();
    if (!box || !box->columnsResizable_ || y < 0 || y >= HeadingHeight()) return -1;
    const auto widths = box->ColumnWidthsActual();
    int right = 0;
    // The last column's right edge is left out, since it has no neighbour to trade width with.
    // With widths 50, 70 and 80 the lines lie at 50 and 120, so x = 118 answers 1 and x = 200
    // answers -1. Where two lines are both within reach, the left one wins.
    for (int c = 0; c + 1 < static_cast<int>(widths.size()); ++c) {
      right += widths[static_cast<std::size_t>(c)];
      if (std::abs(x - right) <= kResizeGrip) return c;
    }
    return -1;
  }

  // What one paint lays out once and keeps, whatever the paint events change meanwhile.
  struct PaintLayout {
    int width = 0;
    int height = 0;
    std::vector<int> widths;
    int rowHeight = 0;
    int heading = 0;
    QFont font;
  };

  void paintEvent(QPaintEvent*) override;
  void PaintHeading(Graphics& g, const PaintLayout& layout);
  void PaintRow(Graphics& g, const PaintLayout& layout, int r, int y);
  // Answers false when the row is gone (the paint events may remove rows); nothing more of it
  // is painted then.
  bool PaintCell(Graphics& g, const PaintLayout& layout, int r, int c, int x, int y);
  // Draws a folder's triangle; answers where column 0's content starts after the indentation.
  static int PaintDisclosure(Graphics& cell, const Row& row, int rowHeight, bool onHighlight);
  void PaintCellText(Graphics& cell, const PaintLayout& layout, int r, int c, int textX, bool onHighlight);
  static void PaintCellBorder(Graphics& cell, listbox::LineStyle style, int w);
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Escape is caught before the line edit sees it and ends the edit without storing the text.
    // Returning true stops the key there.
    if (watched == editor.data() && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      if (ListBox* box = Box()) box->EndEdit(false);
      return true;
    }
    return EventWidget::eventFilter(watched, e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    // How many rows fit depends on the height, so the bar's range has to follow each resize.
    if (ListBox* box = Box()) box->UpdateScrollRange();
  }

  // Collects the dropped local files and folders that exist, leaving out plain files when only
  // folders are wanted. An unsuitable entry is skipped and does not spoil the rest; an empty
  // result means that there is nothing to accept.
  std::vector<FolderItemPtr> DroppedItems(const QMimeData* data) const {
    std::vector<FolderItemPtr> items;
    ListBox* box = Box();
    if (!box || !data || !data->hasUrls()) return items;
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) continue;
      auto item = FolderItem::FromPath(gui::S(url.toLocalFile()));
      if (!item || !item->Exists()) continue;
      if (box->foldersOnly_ && !item->Directory()) continue;
      items.push_back(std::move(item));
    }
    return items;
  }
};

void ListBox::View::paintEvent(QPaintEvent*) {
  ListBox* box = Box();
  if (!box) return;
  QPainter painter(viewport());
  // Settings may change from inside the paint events; this paint keeps the layout it began with.
  PaintLayout layout;
  layout.width = viewport()->width();
  layout.height = viewport()->height();
  layout.widths = box->ColumnWidthsActual();
  layout.rowHeight = box->RowHeight();
  layout.heading = HeadingHeight();
  layout.font = gui::ResolveFont(box->TextFont(), box->TextSizeInPixels(), box->Bold());
  auto g = gui::GraphicsOnPainter(painter, layout.width, layout.height);

  g->SetForeColor(Color::White());
  g->FillRect(0, 0, layout.width, layout.height);
  if (layout.heading > 0) PaintHeading(*g, layout);
  // Read once, so that a handler which scrolls the list during the paint does not shift the rows
  // still to be drawn.
  const int first = box->ScrollPosition();
  // The rows may shrink while the paint events run; every step looks again.
  for (int r = first; r < box->ListCount(); ++r) {
    // With a heading of 20, rows of 20 and first = 5, row 7 starts at 20 + 2 * 20 = 60. A row that
    // only partly fits at the bottom is still drawn, as the loop stops only when a row starts
    // below the view.
    const int y = layout.heading + (r - first) * layout.rowHeight;
    if (y >= layout.height) break;
    PaintRow(*g, layout, r, y);
  }
  // Drawn last, so that cells and grid lines do not cover the frame.
  if (box->border_) {
    g->SetForeColor(Color::RGB(0x9A, 0x9A, 0x9A));
    g->SetPenWidth(1);
    g->SetPenHeight(1);
    g->DrawRect(0, 0, layout.width, layout.height);
  }
}

void ListBox::View::PaintHeading(Graphics& g, const PaintLayout& layout) {
  ListBox* box = Box();
  g.SetForeColor(gui::FromQColor(kHeading));
  g.FillRect(0, 0, layout.width, layout.heading);
  int x = 0;
  for (int c = 0; c < static_cast<int>(layout.widths.size()); ++c) {
    const int w = layout.widths[static_cast<std::size_t>(c)];
    // Clipping to the column keeps a long heading out of its neighbour; inside the clip,
    // coordinates start at 0 again.
    auto cell = g.Clip(x, 0, w, layout.heading);
    cell->SetTextFont(box->TextFont());
    cell->SetTextSize(box->TextSizeInPixels());
    cell->SetBold(true);
    // Puts the baseline so that the text looks centred: a heading of 20 with an ascent of 12 gives
    // (20 + 12) / 2 - 1 = 15.
    cell->DrawString(box->Heading(c), kPad, (layout.heading + cell->TextAscent()) / 2 - 1, w - 2 * kPad,
                     true);
    x += w;
  }
  g.SetForeColor(gui::FromQColor(kGrid));
  g.FillRect(0, layout.heading - 1, layout.width, 1);
}

void ListBox::View::PaintRow(Graphics& g, const PaintLayout& layout, int r, int y) {
  ListBox* box = Box();
  const int columns = static_cast<int>(layout.widths.size());
  int x = 0;
  for (int c = 0; c < columns && r < box->ListCount(); ++c) {
    const int w = layout.widths[static_cast<std::size_t>(c)];
    // A column dragged shut, or a flexible one with no room left, has width 0 and raises no paint
    // events.
    if (w <= 0) continue;
    if (!PaintCell(g, layout, r, c, x, y)) break;
    // The line takes the last pixel of the column itself, so it needs no extra width; the last
    // column gets none. It is drawn after the cell, or the cell's background would cover it.
    if (DrawsLine(box->gridV_) && c + 1 < columns) {
      g.SetForeColor(gui::FromQColor(kGrid));
      g.FillRect(x + w - 1, y, 1, layout.rowHeight);
    }
    x += w;
  }
  if (DrawsLine(box->gridH_)) {
    g.SetForeColor(gui::FromQColor(kGrid));
    g.FillRect(0, y + layout.rowHeight - 1, layout.width, 1);
  }
}

bool ListBox::View::PaintCell(Graphics& g, const PaintLayout& layout, int r, int c, int x, int y) {
  ListBox* box = Box();
  const int w = layout.widths[static_cast<std::size_t>(c)];
  auto cell = g.Clip(x, y, w, layout.rowHeight);
  cell->SetTextFont(box->TextFont());
  cell->SetTextSize(box->TextSizeInPixels());
  cell->SetBold(box->Bold());
  const bool selected = r == box->selected_;
  // The handler paints first and answers whether it did the background. If it did, the selection
  // colour is left out and the text stays black, because the highlight it would need is not there.
  const bool painted =
      GuiApplication::Guard<bool>([&] { return box->CellBackgroundPaint(*cell, r, c); }, false);
  if (!painted && selected) {
    // The selected row turns grey when the list loses the focus. White text goes only with the
    // blue highlight, so onHighlight below tests the focus as well.
    cell->SetForeColor(gui::FromQColor(hasFocus() ? kHighlight : QColor(0xC8, 0xC8, 0xC8)));
    cell->FillRect(0, 0, w, layout.rowHeight);
  }
  // The background event may have taken this row away.
  if (r >= box->ListCount()) return false;
  // The box's own highlight is under the text: white text and triangle on it.
  const bool onHighlight = selected && !painted && hasFocus();
  int textX = kPad;
  if (c == 0) {
    // The reference is taken after the background event and is last used before the text event
    // runs, so no handler can move the rows while it is held.
    const Row& row = box->rows_[static_cast<std::size_t>(r)];
    if (box->hierarchical_) textX = PaintDisclosure(*cell, row, layout.rowHeight, onHighlight);
    if (row.picture) {
      // Whole points: the picture sits on the pixel grid.
      const int top = (layout.rowHeight - row.picture->Height()) / 2;
      cell->DrawPicture(*row.picture, textX, top);
      textX += row.picture->Width() + kPad;
    }
  }
  PaintCellText(*cell, layout, r, c, textX, onHighlight);
  // The text event may have removed the row, and CellBorderTop throws for a row that does not
  // exist.
  if (r < box->ListCount())
    PaintCellBorder(*cell, static_cast<listbox::LineStyle>(box->CellBorderTop(r, c)), w);
  return true;
}

// Every row gets the triangle's space, folder or not, so that the texts of one level line up. At
// depth 2 the indentation is 32 and the content starts at 32 + 16 + 3 = 51.
int ListBox::View::PaintDisclosure(Graphics& cell, const Row& row, int rowHeight, bool onHighlight) {
  const int indent = row.depth * kIndent;
  if (row.folder) {
    // Pointing right when collapsed, down when expanded.
    const double cx = indent + kIndent / 2.0;
    const double cy = rowHeight / 2.0;
    const double d = 4;
    // The points are x and y in turn. At depth 0 in a row of 20 the centre is (8, 10), so an
    // expanded folder gets the corners (4, 8), (12, 8) and (8, 13).
    std::vector<double> points;
    if (row.expanded) {
      points = {cx - d, cy - d / 2, cx + d, cy - d / 2, cx, cy + d / 2 + 1};
    } else {
      points = {cx - d / 2, cy - d, cx - d / 2, cy + d, cx + d / 2 + 1, cy};
    }
    cell.SetForeColor(onHighlight ? Color::White() : Color::RGB(0x60, 0x60, 0x60));
    cell.FillPolygon(points);
  }
  return indent + kIndent + kPad;
}

void ListBox::View::PaintCellText(Graphics& cell, const PaintLayout& layout, int r, int c, int textX,
                                  bool onHighlight) {
  ListBox* box = Box();
  const bool bold = box->Bold() || box->CellBold(r, c);
  cell.SetBold(bold);
  cell.SetForeColor(onHighlight ? Color::White() : Color::Black());
  // Several lines (CR, LF or CRLF apart) stand centred as one block.
  QFont f = layout.font;
  // The bold of the single cell is added to the layout's font here, so that the measured line
  // height and ascent belong to the face that is drawn.
  f.setBold(bold);
  const QFontMetrics fm(f);
  // A cell from a backup may hold a million characters or lines: only its first part is split
  // and laid out, and only the lines that reach into the cell are drawn.
  QString lines = gui::Q(ShownText::Head(box->CellText(r, c), TextBound::kBlock));
  // CRLF must be replaced before the lone CR, otherwise each CRLF would turn into two line breaks
  // and leave an empty line between the texts.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
  const QStringList parts = lines.split(QChar('\n'));
  const int block = static_cast<int>(parts.size()) * fm.lineSpacing();
  // With a row of 20, a line spacing of 15 and an ascent of 12, one line gets the baseline 2 + 12
  // = 14. Two lines need 30, more than the row has, so the block starts at the top with baseline
  // 12 and it is the later lines that get cut off.
  const int baseline = std::max(0, (layout.rowHeight - block) / 2) + fm.ascent();
  const bool custom =
      GuiApplication::Guard<bool>([&] { return box->CellTextPaint(cell, r, c, textX, baseline); }, false);
  // A handler that drew the text itself answers true. The lines were copied into parts before it
  // ran, so changes it makes to the cell do not disturb this loop.
  if (custom || r >= box->ListCount()) return;
  const int w = layout.widths[static_cast<std::size_t>(c)];
  int lineY = baseline;
  for (const QString& part : parts) {
    // Tests the top of the line, not its baseline, so a line that is only partly visible is still
    // drawn.
    if (lineY - fm.ascent() >= layout.rowHeight) break;
    // Deep indentation or a picture can use up the whole column; the width handed on is then 1 and
    // not zero or negative.
    cell.DrawString(gui::S(part), textX, lineY, std::max(1, w - textX - kPad), true);
    lineY += fm.lineSpacing();
  }
}

void ListBox::View::PaintCellBorder(Graphics& cell, listbox::LineStyle style, int w) {
  cell.SetForeColor(gui::FromQColor(kCellBorder));
  switch (style) {
    case listbox::LineStyle::ThinDotted:
      // Every other pixel is filled, which gives a dotted look here, while the grid lines draw the
      // same style as a solid line.
      for (int dot = 0; dot < w; dot += 2) cell.FillRect(dot, 0, 1, 1);
      break;
    case listbox::LineStyle::ThinSolid:
      cell.FillRect(0, 0, w, 1);
      break;
    case listbox::LineStyle::ThickSolid:
      cell.FillRect(0, 0, w, 2);
      break;
    default:
      break;
  }
}

void ListBox::View::mousePressEvent(QMouseEvent* e) {
  // Forgets an earlier press first, because several paths below return without setting a row, and
  // a stale one could start a drag.
  pressRow = -1;
  dragRaised = false;
  if (ListBox* box = Box(); box && e->button() == Qt::LeftButton) {
    const QPoint at = e->position().toPoint();
    const int line = ResizeLineAt(at.x(), at.y());
    // A press on a heading line belongs to the resize alone: it neither reaches the general mouse
    // handling nor moves the focus or the selection.
    if (line >= 0) {
      resizeColumn = line;
      resizeStartX = at.x();
      resizeStartWidths = box->ColumnWidthsActual();
      e->accept();
      return;
    }
  }
  EventWidget::mousePressEvent(e);
  // The owner is asked for again, because the general handling above may have run handlers. While
  // it is capturing the mouse, the list does nothing of its own with the press.
  ListBox* box = Box();
  if (!box || box->impl().capturing) return;
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  const int row = box->RowFromXY(p.x(), p.y());
  const int column = box->ColumnFromXY(p.x(), p.y());
  if (row < 0) {
    // Only the empty space below the rows; the heading is no place to lose the selection.
    if (!box->requiresSelection_ && p.y() >= HeadingHeight()) box->Select(-1, false);
    return;
  }
  // Holds the list alive until this method ends, even if a handler drops the last other reference
  // to it.
  const auto keep = box->shared_from_this();
  if (column == 0 && box->hierarchical_) {
    const Row& r = box->rows_[static_cast<std::size_t>(row)];
    const int indent = r.depth * kIndent;
    // Only the strip with the triangle toggles the folder: at depth 1 that is x from 16 to 31.
    // Such a press neither selects the row nor raises CellClick, and it cannot become a drag
    // because pressRow is still -1.
    if (r.folder && p.x() >= indent && p.x() < indent + kIndent) {
      box->SetExpanded(row, !r.expanded);
      return;
    }
  }
  pressRow = row;
  pressPos = p;
  const auto widths = box->ColumnWidthsActual();
  // Right of the last column the column is -1; the max keeps the summed range empty, and cellX
  // then counts from the left edge of the list.
  const int cellX = p.x() - std::accumulate(widths.begin(), widths.begin() + std::max(0, column), 0);
  // With a heading and rows of 20, scrolled to row 5, a press at y = 65 hits row 7, and cellY is
  // 65 - 20 - 2 * 20 = 5.
  const int cellY = p.y() - HeadingHeight() - (row - box->ScrollPosition()) * box->RowHeight();
  // A handler that answers true has dealt with the click, and the selection stays as it is. The
  // press still counts for a drag, since pressRow was set before.
  if (GuiApplication::Guard<bool>([&] { return box->CellClick(row, column, cellX, cellY); }, false)) return;
  if (Box()) Box()->Select(row, true);
}

void ListBox::View::mouseMoveEvent(QMouseEvent* e) {
  ListBox* box = Box();
  const QPoint p = e->position().toPoint();
  if (box && resizeColumn >= 0) {
    const auto c = static_cast<std::size_t>(resizeColumn);
    // The column count may have been changed since the press; the widths saved then would no
    // longer fit, so the move is ignored.
    if (c + 1 < resizeStartWidths.size() && static_cast<int>(resizeStartWidths.size()) == box->columnCount_) {
      // The line moves between its two columns; the others keep their widths.
      std::vector<int> widths = resizeStartWidths;
      const int pair = widths[c] + widths[c + 1];
      // With widths 80 and 40 and a drag of 20 to the right, the pair stays 120 and becomes 100
      // and 20. Dragging much further stops at 120 and 0, so neither width can go negative.
      widths[c] = std::clamp(widths[c] + p.x() - resizeStartX, 0, pair);
      widths[c + 1] = pair - widths[c];
      // All widths are written back as plain pixels, so after a drag the flexible and percentage
      // columns are fixed too.
      box->columnWidths_ = JoinWidths(widths);
      box->Repaint();
    }
    e->accept();
    return;
  }
  if (box && e->buttons() == Qt::NoButton) {
    if (ResizeLineAt(p.x(), p.y()) >= 0) {
      viewport()->setCursor(Qt::SplitHCursor);
    } else {
      viewport()->unsetCursor();
    }
  }
  if (box && box->enableDrag_ && pressRow >= 0 && !dragRaised && (e->buttons() & Qt::LeftButton) &&
      !box->impl().capturing && (p - pressPos).manhattanLength() >= QApplication::startDragDistance()) {
    dragRaised = true;
    const int row = pressRow;
    const auto keep = box->shared_from_this();
    DragItem drag({});
    // The drag object starts empty, and filling it is up to the handler. The row was copied
    // beforehand, so the handler gets the pressed row even if pressRow changes meanwhile.
    GuiApplication::Guard<bool>([&] { return box->DragRow(drag, row); }, false);
    e->accept();
    return;
  }
  EventWidget::mouseMoveEvent(e);
}

void ListBox::View::mouseReleaseEvent(QMouseEvent* e) {
  pressRow = -1;
  // The press that began the resize was kept from the general handling, so its release is kept
  // from it too.
  if (resizeColumn >= 0) {
    resizeColumn = -1;
    resizeStartWidths.clear();
    e->accept();
    return;
  }
  EventWidget::mouseReleaseEvent(e);
}

bool ListBox::View::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    ListBox* box = Box();
    auto* help = static_cast<QHelpEvent*>(e);
    const int row = box ? box->RowFromXY(help->pos().x(), help->pos().y()) : -1;
    const int column = box ? box->ColumnFromXY(help->pos().x(), help->pos().y()) : -1;
    // Outside the rows and columns the tag stays empty, which leads on to the general handling
    // below; looking up a cell with -1 would throw.
    const std::string tag = row >= 0 && column >= 0 ? box->CellHelpTag(row, column) : "";
    if (!tag.empty()) {
      QToolTip::showText(help->globalPos(), gui::ToolTip(tag), viewport());
      return true;
    }
    // The list's own help tag, from the widget itself.
  }
  return EventWidget::viewportEvent(e);
}

void ListBox::View::mouseDoubleClickEvent(QMouseEvent* e) {
  ListBox* box = Box();
  if (!box) return;
  const QPoint p = e->position().toPoint();
  if (box->RowFromXY(p.x(), p.y()) < 0) return;
  const auto keep = box->shared_from_this();
  GuiApplication::GuardVoid([&] { box->DoubleClick(); });
}

void ListBox::View::keyPressEvent(QKeyEvent* e) {
  ListBox* box = Box();
  if (!box) return;
  const auto keep = box->shared_from_this();
  const std::string key = gui::KeyText(*e);
  // The key handler comes first and can take any key that yields text, the arrows included, before
  // the list moves the selection.
  if (!key.empty() &&
      GuiApplication::Guard<bool>([&] { return gui::ControlAccess::KeyDown(*box, key); }, false))
    return;
  if (!Box()) return;
  if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    const int count = box->ListCount();
    if (count == 0) return;
    int row = box->selected_;
    if (e->key() == Qt::Key_Up) {
      // With nothing selected, Up starts at the last row and Down at the first. At either end the
      // selection stops and does not wrap round.
      row = row < 0 ? count - 1 : std::max(0, row - 1);
    } else {
      row = row < 0 ? 0 : std::min(count - 1, row + 1);
    }
    box->Select(row, true);
    return;
  }
  // Unused keys are passed on, so Qt can offer them to the parent widget.
  e->ignore();
}

void ListBox::View::wheelEvent(QWheelEvent* e) {
  ListBox* box = Box();
  if (!box) return;
  const QPoint p = e->position().toPoint();
  // One step per notch, downwards positive as the framework counts.
  const int dx = -e->angleDelta().x() / 120;
  // Qt reports 120 for a usual notch and counts turning away from the user as positive, hence the
  // minus. A notch towards the user gives dy = 1 and scrolls three rows down.
  const int dy = -e->angleDelta().y() / 120;
  if (GuiApplication::Guard<bool>([&] { return box->MouseWheel(p.x(), p.y(), dx, dy); }, false)) return;
  if (Box()) box->SetScrollPosition(box->ScrollPosition() + 3 * dy);
}

void ListBox::View::contextMenuEvent(QContextMenuEvent* e) {
  ListBox* box = Box();
  if (!box) return;
  const auto keep = box->shared_from_this();
  auto base = std::make_shared<MenuItem>("ContextualMenu", "");
  const QPoint p = e->pos();
  const bool wanted =
      GuiApplication::Guard<bool>([&] { return box->ConstructContextualMenu(*base, p.x(), p.y()); }, false);
  // No menu opens unless the handler answers true and has also put at least one item into it.
  if (!wanted || base->Count() == 0) return;
  if (MenuItemPtr chosen = base->PopUp()) {
    GuiApplication::GuardVoid([&] { box->ContextualMenuAction(*chosen); });
  }
}

void ListBox::View::dragEnterEvent(QDragEnterEvent* e) {
  ListBox* box = Box();
  if (box && box->acceptDrop_ && !DroppedItems(e->mimeData()).empty()) {
    e->acceptProposedAction();
  } else {
    e->ignore();
  }
}

// Looks through the data again and does not rely on dragEnterEvent, as the items are needed here
// to build the drag object.
void ListBox::View::dropEvent(QDropEvent* e) {
  ListBox* box = Box();
  if (!box || !box->acceptDrop_) return;
  auto items = DroppedItems(e->mimeData());
  if (items.empty()) return;
  e->acceptProposedAction();
  const DragItem drag(std::move(items));
  GuiApplication::GuardVoid([&] { box->DropObject(drag); });
}

ListBox::ListBox() {
  auto view = std::make_unique<View>(*this);
  view_ = view.get();
  // Ownership leaves the unique_ptr here; view_ stays behind as a plain pointer that does not own
  // the view.
  gui::ControlAccess::Attach(*this, view.release());
}

ListBox::~ListBox() {
  // Cleared before the widget goes, so that list methods called during the teardown find no view
  // and leave it alone.
  view_ = nullptr;
  DestroyWidget();
}

void ListBox::SetColumnCount(int count) {
  columnCount_ = std::max(1, count);
  Repaint();
}

void ListBox::SetColumnWidths(const std::string& widths) {
  columnWidths_ = widths;
  Repaint();
}

// Turns the width setting into one pixel width per column. Plain numbers and percentages are
// settled first, then the empty, "*" or absent entries share what is left. In a view of 200, the
// entries "50,*,*" leave 150, which gives 50, 75 and 75. Entries beyond the column count are
// ignored.
std::vector<int> ListBox::ColumnWidthsActual() const {
  int total = Width();
  if (view_ && view_->viewport()) total = view_->viewport()->width();
  const std::vector<std::string> entries = Split(columnWidths_, ",");
  // -1 marks a column still waiting for its share. Fixed widths are never below 0, so the two
  // cannot be confused.
  std::vector<int> widths(static_cast<std::size_t>(columnCount_), -1);
  int fixed = 0;
  int flexible = 0;
  for (int c = 0; c < columnCount_; ++c) {
    const std::string entry =
        c < static_cast<int>(entries.size()) ? Trim(entries[static_cast<std::size_t>(c)]) : "";
    if (entry.empty() || entry == "*") {
      ++flexible;
      continue;
    }
    double value = Val(entry);
    if (!entry.empty() && entry.back() == '%') value = total * value / 100.0;
    widths[static_cast<std::size_t>(c)] = std::max(0, static_cast<int>(value));
    fixed += widths[static_cast<std::size_t>(c)];
  }
  // Fixed columns wider than the view leave 0 for the flexible ones, not a negative width.
  const int remaining = std::max(0, total - fixed);
  int given = 0;
  int seen = 0;
  for (auto& w : widths) {
    if (w >= 0) continue;
    ++seen;
    // The last flexible column takes the remainder of the division: 101 pixels for two columns
    // become 50 and 51, so no gap is left at the right. The division cannot meet zero, as this
    // line runs only for columns counted in flexible.
    w = seen == flexible ? remaining - given : remaining / flexible;
    given += w;
  }
  return widths;
}

void ListBox::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = height;
  UpdateScrollRange();
  Repaint();
}

// A set height of 0 or less means that the font decides. The result is used as a divisor for
// scrolling and hit testing, so it has to stay above zero.
int ListBox::RowHeight() const {
  if (defaultRowHeight_ > 0) return defaultRowHeight_;
  return QFontMetrics(gui::ResolveFont(TextFont(), TextSizeInPixels(), Bold())).height() + 4;
}

void ListBox::SetHasHeading(bool has) {
  hasHeading_ = has;
  UpdateScrollRange();
  Repaint();
}

std::string ListBox::Heading(int column) const {
  return column >= 0 && column < static_cast<int>(headings_.size())
             ? headings_[static_cast<std::size_t>(column)]
             : "";
}

void ListBox::SetHeading(int column, const std::string& text) {
  CheckColumn(column);
  // Headings grow only as far as they are set; Heading answers an empty text for the others.
  if (column >= static_cast<int>(headings_.size())) headings_.resize(static_cast<std::size_t>(column) + 1);
  headings_[static_cast<std::size_t>(column)] = text;
  Repaint();
}

void ListBox::SetGridLinesHorizontal(int style) {
  gridH_ = static_cast<listbox::LineStyle>(style);
  Repaint();
}
void ListBox::SetGridLinesVertical(int style) {
  gridV_ = static_cast<listbox::LineStyle>(style);
  Repaint();
}

void ListBox::SetScrollBarVertical(bool shown) {
  scrollBarVertical_ = shown;
  if (view_) view_->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ListBox::SetBorder(bool border) {
  border_ = border;
  Repaint();
}

void ListBox::SetColumnsResizable(bool resizable) {
  columnsResizable_ = resizable;
  // Ends a resize in progress, which mouseMoveEvent would otherwise carry on until the button is
  // released.
  if (!resizable && view_) view_->resizeColumn = -1;
}

void ListBox::SetHierarchical(bool hierarchical) {
  hierarchical_ = hierarchical;
  Repaint();
}

void ListBox::AddRow(const std::string& column0) { AddAtInsertionPoint(column0, false); }

void ListBox::AddRow(const std::vector<std::string>& cells) {
  // An empty list of cells still adds a row, with an empty first cell. InsertRowAt leaves the new
  // row's index in lastIndex_, which the loop then uses for the other columns.
  AddAtInsertionPoint(cells.empty() ? "" : cells.front(), false);
  for (std::size_t c = 1; c < cells.size(); ++c) SetCell(lastIndex_, static_cast<int>(c), cells[c]);
}

// In a list that is not hierarchical this adds an ordinary row, since no triangle would be there
// to open it.
void ListBox::AddFolder(const std::string& column0) { AddAtInsertionPoint(column0, hierarchical_); }

void ListBox::AddAtInsertionPoint(const std::string& column0, bool folder) {
  // Inside ExpandRow the rows are the expanding folder's children; otherwise they go at the end.
  if (!expansions_.empty() && expansions_.back().alive) {
    // The innermost expansion counts, as ExpandRow may itself expand another folder. If its folder
    // has been removed, alive is false and the row goes to the end at depth 0.
    Expansion& e = expansions_.back();
    InsertRowAt(e.next, column0, rows_[static_cast<std::size_t>(e.folder)].depth + 1, folder);
    return;
  }
  InsertRowAt(ListCount(), column0, 0, folder);
}

void ListBox::InsertRow(int row, const std::string& column0) {
  InsertRowAt(std::clamp(row, 0, ListCount()), column0, 0, false);
}

// The one place where rows come in. Every stored index at or after the new row moves down by one;
// the selection still means the same row, so no Change is raised.
void ListBox::InsertRowAt(int row, const std::string& column0, int depth, bool folder) {
  Row r;
  listbox::Cell first;
  first.text = column0;
  r.cells.push_back(std::move(first));
  r.depth = depth;
  r.folder = folder;
  rows_.insert(rows_.begin() + row, std::move(r));
  if (selected_ >= row) ++selected_;
  if (view_ && view_->editRow >= row) ++view_->editRow;
  for (Expansion& e : expansions_) {
    if (e.folder >= row) ++e.folder;
    // For folder 2 the insertion point starts at 3. A child inserted there moves it to 4, so the
    // children stand in the order in which they were added, and an outer expansion's point moves
    // past rows added by an inner one.
    if (e.next >= row) ++e.next;
  }
  lastIndex_ = row;
  UpdateScrollRange();
  Repaint();
}

void ListBox::RemoveRow(int row) {
  // Called only for its check: it throws for a row that does not exist before anything is counted
  // or removed.
  RowAt(row);
  // A folder goes with the rows it shows.
  RemoveRows(row, 1 + DescendantCount(row));
}

// Rows are kept flat, and a folder's contents are the rows right after it with a greater depth.
// For the depths 0, 1, 2, 1, 0 the first row has 3 descendants. The row must exist.
int ListBox::DescendantCount(int row) const {
  const int depth = rows_[static_cast<std::size_t>(row)].depth;
  int end = row + 1;
  while (end < ListCount() && rows_[static_cast<std::size_t>(end)].depth > depth) ++end;
  return end - row - 1;
}

void ListBox::RemoveRows(int row, int count) {
  if (count <= 0) return;
  const int end = row + count;
  // The edit has to end while its row still exists, because EndEdit raises CellLostFocus only for
  // a valid row.
  if (view_ && view_->editRow >= row && view_->editRow < end) EndEdit(false);
  rows_.erase(rows_.begin() + row, rows_.begin() + end);
  if (view_ && view_->editRow >= end) view_->editRow -= count;
  for (Expansion& e : expansions_) {
    // An expansion whose folder goes is only marked, not taken off the stack, because SetExpanded
    // pops it itself when it finishes.
    if (e.folder >= row && e.folder < end) e.alive = false;
    if (e.folder >= end) e.folder -= count;
    // With the insertion point at 6, removing row 4 moves it to 5. Removing rows 4 to 7 takes away
    // the place itself, so it falls back to 4, where the gap closed.
    if (e.next >= end) {
      e.next -= count;
    } else if (e.next > row) {
      e.next = row;
    }
  }
  // Worked out before the index is shifted, or a selection moved up into the removed range could
  // pass for a lost one. Removing rows 2 to 4 turns a selection of 5 into 2 without a Change.
  const bool lostSelection = selected_ >= row && selected_ < end;
  if (selected_ >= end) selected_ -= count;
  if (lostSelection) selected_ = -1;
  if (lastIndex_ >= ListCount()) lastIndex_ = ListCount() - 1;
  UpdateScrollRange();
  Repaint();
  // Raised last, when rows, indexes and scroll range agree again, so the handler sees a consistent
  // list.
  if (lostSelection) GuiApplication::GuardVoid([this] { Change(); });
}

bool ListBox::Expanded(int row) const {
  const Row& r = RowAt(row);
  return r.folder && r.expanded;
}

// Expanding shows nothing by itself: ExpandRow is expected to add the children, which AddRow and
// AddFolder place under the folder. Collapsing removes them for good, so the next expansion asks
// for them again. Plain rows, and folders already in the wanted state, are left alone.
void ListBox::SetExpanded(int row, bool expanded) {
  Row& r = RowAt(row);
  if (!r.folder || r.expanded == expanded) return;
  // Set before the event, so the handler already sees the folder as expanded.
  r.expanded = expanded;
  if (!expanded) {
    RemoveRows(row + 1, DescendantCount(row));
    Repaint();
    return;
  }
  expansions_.push_back(Expansion{row, row + 1});
  // Takes the expansion off the stack however this scope ends, so later rows do not go on landing
  // under this folder.
  struct Pop {
    std::vector<Expansion>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{expansions_};
  const auto keep = weak_from_this().lock();
  GuiApplication::GuardVoid([&] { ExpandRow(row); });
  Repaint();
}

void ListBox::DeleteAllRows() {
  if (IsEditing()) EndEdit(false);
  rows_.clear();
  // Expansions in progress must not use their folder index any more; rows their handlers add from
  // now on go to the end.
  for (Expansion& e : expansions_) e.alive = false;
  lastIndex_ = -1;
  const bool hadSelection = selected_ >= 0;
  selected_ = -1;
  UpdateScrollRange();
  Repaint();
  if (hadSelection) GuiApplication::GuardVoid([this] { Change(); });
}

ListBox::Row& ListBox::RowAt(int row) {
  if (row < 0 || row >= ListCount())
    throw OutOfBoundsException("No row " + std::to_string(row) + " in the list");
  return rows_[static_cast<std::size_t>(row)];
}

const ListBox::Row& ListBox::RowAt(int row) const {
  if (row < 0 || row >= ListCount())
    throw OutOfBoundsException("No row " + std::to_string(row) + " in the list");
  return rows_[static_cast<std::size_t>(row)];
}

void ListBox::CheckColumn(int column) const {
  // Columns beyond those shown hold data too; only a negative or absurd one is an error.
  if (column < 0 || column > 255)
    throw OutOfBoundsException("No column " + std::to_string(column) + " in the list");
}

// Cells are stored only up to the last one set, so a valid column may have none. That gives null,
// which the getters turn into a default value, while a bad row or column throws.
const listbox::Cell* ListBox::CellAt(int row, int column) const {
  CheckColumn(column);
  const auto& cells = RowAt(row).cells;
  return static_cast<std::size_t>(column) < cells.size() ? &cells[static_cast<std::size_t>(column)] : nullptr;
}

// Creates the cells up to the wanted column. The reference holds only until the row's cells or the
// rows themselves change, so the setters use it at once.
listbox::Cell& ListBox::CellToChange(int row, int column) {
  CheckColumn(column);
  auto& cells = RowAt(row).cells;
  if (static_cast<std::size_t>(column) >= cells.size()) cells.resize(static_cast<std::size_t>(column) + 1);
  return cells[static_cast<std::size_t>(column)];
}

std::string ListBox::Cell(int row, int column) const {
  const listbox::Cell* cell = CellAt(row, column);
  return cell ? cell->text : std::string();
}

// A view into the stored text, made without a copy for the sake of very long cells. It must not be
// kept across anything that changes the cell or the rows.
std::string_view ListBox::CellText(int row, int column) const {
  const listbox::Cell* cell = CellAt(row, column);
  return cell ? std::string_view(cell->text) : std::string_view();
}

void ListBox::SetCell(int row, int column, const std::string& text) {
  CellToChange(row, column).text = text;
  Repaint();
}

Variant ListBox::RowTag(int row) const { return RowAt(row).tag; }
void ListBox::SetRowTag(int row, Variant tag) { RowAt(row).tag = std::move(tag); }

Variant ListBox::CellTag(int row, int column) const {
  const listbox::Cell* cell = CellAt(row, column);
  return cell ? cell->tag : Variant();
}

void ListBox::SetCellTag(int row, int column, Variant tag) { CellToChange(row, column).tag = std::move(tag); }

PicturePtr ListBox::RowPicture(int row) const { return RowAt(row).picture; }

void ListBox::SetRowPicture(int row, PicturePtr picture) {
  RowAt(row).picture = std::move(picture);
  Repaint();
}

bool ListBox::CellBold(int row, int column) const {
  const listbox::Cell* cell = CellAt(row, column);
  return cell && cell->bold;
}

void ListBox::SetCellBold(int row, int column, bool bold) {
  CellToChange(row, column).bold = bold;
  Repaint();
}

std::string ListBox::CellHelpTag(int row, int column) const {
  const listbox::Cell* cell = CellAt(row, column);
  return cell ? cell->helpTag : std::string();
}

void ListBox::SetCellHelpTag(int row, int column, const std::string& tag) {
  CellToChange(row, column).helpTag = tag;
}

int ListBox::CellBorderTop(int row, int column) const {
  const listbox::Cell* cell = CellAt(row, column);
  return static_cast<int>(cell ? cell->borderTop : listbox::LineStyle::Default);
}

void ListBox::SetCellBorderTop(int row, int column, int style) {
  CellToChange(row, column).borderTop = static_cast<listbox::LineStyle>(style);
  Repaint();
}

int ListBox::ListIndex() const { return selected_; }

void ListBox::SetListIndex(int row) {
  // -1 is allowed and clears the selection.
  if (row < -1 || row >= ListCount())
    throw OutOfBoundsException("No row " + std::to_string(row) + " to select");
  Select(row, true);
}

bool ListBox::Selected(int row) const { return row >= 0 && row == selected_; }

void ListBox::SetSelectionType(SelectionKind type) {
  if (type != SelectionKind::Single) throw UnsupportedOperationException("A list selects one row at a time");
}

void ListBox::Select(int row, bool scroll) {
  if (scroll && row >= 0 && view_) {
    // With 9 rows visible from position 0, selecting row 14 scrolls to 14 - 9 + 1 = 6, which makes
    // it the last full row. Rows already in view do not scroll.
    const int visible = std::max(1, (view_->viewport()->height() - view_->HeadingHeight()) / RowHeight());
    if (row < ScrollPosition()) {
      SetScrollPosition(row);
    } else if (row >= ScrollPosition() + visible) {
      SetScrollPosition(row - visible + 1);
    }
  }
  // Tested after the scrolling, so choosing the selected row again still brings it into view but
  // raises no Change.
  if (row == selected_) return;
  selected_ = row;
  Repaint();
  GuiApplication::GuardVoid([this] { Change(); });
}

int ListBox::ScrollPosition() const { return view_ ? view_->verticalScrollBar()->value() : 0; }

void ListBox::SetScrollPosition(int row) {
  if (!view_) return;
  // Brings the range up to date first, since the clamp below relies on its maximum.
  UpdateScrollRange();
  view_->verticalScrollBar()->setValue(std::clamp(row, 0, view_->verticalScrollBar()->maximum()));
}

void ListBox::UpdateScrollRange() {
  if (!view_) return;
  const int usable = std::max(0, Height() - (hasHeading_ ? RowHeight() : 0));
  // A height of 200 with a heading and rows of 20 leaves 180, so 9 rows fit, and 30 rows give a
  // range of 0 to 21. At least one row counts as visible, so a very low list can still be scrolled
  // through to its last row.
  const int visible = std::max(1, usable / RowHeight());
  view_->verticalScrollBar()->setRange(0, std::max(0, ListCount() - visible));
  view_->verticalScrollBar()->setPageStep(visible);
}

int ListBox::RowFromXY(int x, int y) const {
  if (x < 0 || x >= Width()) return -1;
  const int top = y - (hasHeading_ ? RowHeight() : 0);
  // Must come before the division: it rounds towards zero, so a point in the heading would
  // otherwise count as the first visible row.
  if (top < 0) return -1;
  const int row = ScrollPosition() + top / RowHeight();
  return row < ListCount() ? row : -1;
}

int ListBox::ColumnFromXY(int x, int y) const {
  if (y < 0 || y >= Height() || x < 0) return -1;
  int left = 0;
  const auto widths = ColumnWidthsActual();
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
    // The left edge belongs to the column and the right one to the next, so a column of width 0 is
    // never hit. Points over the heading find a column too.
    if (x < left + widths[static_cast<std::size_t>(c)]) return c;
    left += widths[static_cast<std::size_t>(c)];
  }
  return -1;
}

void ListBox::Sort() {
  // Stores the open edit first, so the new text takes part in the sorting and the editor is not
  // left standing over another row.
  if (IsEditing()) EndEdit(true);
  const int column = sortedColumn_;
  if (column < 0) return;
  // The selected row is recognised by its address, which holds because rows_ keeps its storage
  // until the sorted rows replace it below.
  const Row* selectedRow = selected_ >= 0 ? &rows_[static_cast<std::size_t>(selected_)] : nullptr;
  // Sorts indexes and not rows, so each row is moved just once. The texts "b", "a", "b" give the
  // order 1, 0, 2: the stable sort keeps equal rows as they stood, and a selection of 0 becomes 1.
  std::vector<std::size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  auto text = [&](std::size_t i) -> const std::string& {
    // The lambda returns a reference, so a row without this cell needs an empty text that outlives
    // the call.
    static const std::string empty;
    const auto& cells = rows_[i].cells;
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)].text
                                                           : empty;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return CICompare(text(a), text(b)) < 0; });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  int newSelected = -1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (selectedRow == &rows_[order[i]]) newSelected = static_cast<int>(i);
    sorted.push_back(std::move(rows_[order[i]]));
  }
  rows_ = std::move(sorted);
  selected_ = newSelected;
  Repaint();
}

void ListBox::EditCell(int row, int column) {
  RowAt(row);
  CheckColumn(column);
  if (!view_) return;
  if (IsEditing()) EndEdit(true);
  // Scrolls the row into view before the editor's place is worked out from the scroll position
  // below.
  Select(row, true);
  const auto widths = ColumnWidthsActual();
  // A column may hold data without being shown. The row is then selected, but no editor opens.
  if (column >= static_cast<int>(widths.size())) return;
  const int x = std::accumulate(widths.begin(), widths.begin() + column, 0);
  const int y = view_->HeadingHeight() + (row - ScrollPosition()) * RowHeight();
  auto* editor = new QLineEdit(view_->viewport());
  editor->setFont(gui::ResolveFont(TextFont(), TextSizeInPixels(), Bold()));
  editor->setText(gui::Q(Cell(row, column)));
  editor->selectAll();
  editor->setGeometry(x, y, widths[static_cast<std::size_t>(column)], RowHeight());
  view_->editor = editor;
  view_->editRow = row;
  view_->editColumn = column;
  // The lambdas reach the list through this shared pointer and test what it holds, so they do not
  // depend on a captured this.
  auto cell = impl().self;
  QObject::connect(editor, &QLineEdit::returnPressed, editor, [cell] {
    if (auto* box = static_cast<ListBox*>(*cell)) box->EndEdit(true);
  });
  QObject::connect(editor, &QLineEdit::editingFinished, editor, [cell, editor] {
    auto* box = static_cast<ListBox*>(*cell);
    // Qt sends this signal after Return as well as on loss of focus. Comparing the editor keeps an
    // edit that has already ended from being ended a second time.
    if (box && box->view_ && box->view_->editor == editor) box->EndEdit(true);
  });
  editor->installEventFilter(view_);
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
}

// The editor is held in a QPointer, which becomes null by itself if Qt deletes the widget.
bool ListBox::IsEditing() const { return view_ && view_->editor; }

void ListBox::EndEdit(bool keep) {
  if (!IsEditing()) return;
  QLineEdit* editor = view_->editor;
  const int row = view_->editRow;
  const int column = view_->editColumn;
  // Cleared before the editor is hidden and loses the focus, because that can send
  // editingFinished, which would otherwise come back in here and store a text that was to be
  // dropped.
  view_->editor = nullptr;
  view_->editRow = view_->editColumn = -1;
  const std::string text = gui::S(editor->text());
  editor->hide();
  // This may run inside one of the editor's own signals, so the editor is deleted only once
  // control is back in the event loop.
  editor->deleteLater();
  view_->setFocus(Qt::OtherFocusReason);
  if (row < 0 || row >= ListCount()) return;
  if (keep) {
    // The text is stored before CellAction, so the handler reads the new value. CellLostFocus
    // follows whether the text was kept or not.
    SetCell(row, column, text);
    GuiApplication::GuardVoid([&] { CellAction(row, column); });
  }
  GuiApplication::GuardVoid([&] { CellLostFocus(row, column); });
}

void ListBox::AcceptFileDrop(bool foldersOnly) {
  acceptDrop_ = true;
  foldersOnly_ = foldersOnly;
  if (view_) {
    view_->setAcceptDrops(true);
    view_->viewport()->setAcceptDrops(true);
  }
}

void ListBox::Refresh(bool /*eraseBackground*/) { Repaint(); }

void ListBox::Repaint() {
  // Only asks for a paint. Qt merges several requests into one, so setters can call this freely,
  // even for many rows in a loop.
  if (view_) view_->viewport()->update();
}

// The event methods from here on run the callback if one is set. For those that answer a bool,
// false stands for a missing callback and lets the built-in behaviour go on, so an override must
// answer true only when it has done the work itself.
bool ListBox::CellBackgroundPaint(Graphics& g, int row, int column) {
  return onCellBackgroundPaint ? onCellBackgroundPaint(g, row, column) : false;
}
bool ListBox::CellTextPaint(Graphics& g, int row, int column, int x, int y) {
  return onCellTextPaint ? onCellTextPaint(g, row, column, x, y) : false;
}
void ListBox::Change() {
  if (onChange) onChange();
}
void ListBox::DoubleClick() {
  if (onDoubleClick) onDoubleClick();
}
bool ListBox::CellClick(int row, int column, int x, int y) {
  return onCellClick ? onCellClick(row, column, x, y) : false;
}
bool ListBox::MouseWheel(int x, int y, int deltaX, int deltaY) {
  return onMouseWheel ? onMouseWheel(x, y, deltaX, deltaY) : false;
}
void ListBox::DropObject(const DragItem& item) {
  if (onDropObject) onDropObject(item);
}
// Here false means the opposite of carrying on: without a callback that answers true, no menu is
// shown.
bool ListBox::ConstructContextualMenu(MenuItem& base, int x, int y) {
  return onConstructContextualMenu ? onConstructContextualMenu(base, x, y) : false;
}
bool ListBox::ContextualMenuAction(MenuItem& chosen) {
  return onContextualMenuAction ? onContextualMenuAction(chosen) : false;
}
void ListBox::ExpandRow(int row) {
  if (onExpandRow) onExpandRow(row);
}
bool ListBox::DragRow(DragItem& drag, int row) { return onDragRow ? onDragRow(drag, row) : false; }
void ListBox::CellAction(int row, int column) {
  if (onCellAction) onCellAction(row, column);
}
void ListBox::CellLostFocus(int row, int column) {
  if (onCellLostFocus) onCellLostFocus(row, column);
}

}  // namespace qrv
