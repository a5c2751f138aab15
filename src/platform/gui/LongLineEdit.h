#pragma once

// The one-line edit of TextField (private to the window classes' implementations).

#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

class QContextMenuEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace qrv::gui {

// A one-line edit of a text of any length. The toolkit's line edit holds at most 32,767 UTF-16
// units and lays out all it holds; this one keeps the whole text and gives the toolkit a part of
// it to show and edit (the shown part, at most a few thousand units, around the insertion point),
// keeping the parts before and after aside. A "…" drawn at an edge of the field, outside the text,
// says that a part lies beyond it; it is never part of the text. What the user types goes into
// the whole text: there is always room for it in the shown part, which moves along the text as the
// insertion point comes near its edges. Home and End reach the whole text's start and end, and a
// selection (Select All, Shift with Home or End) may reach into a part kept aside: what replaces
// the selection, or cuts or copies it, acts on all of it.
//
// Positions are in UTF-16 units of the whole text. A shown part starts and ends between two
// characters as seen (never inside an emoji or before a combining mark), and at worst, for a
// character longer than a shown part, between two code points.
class LongLineEdit : public QLineEdit {
public:
  LongLineEdit();

  QString Whole() const;
  // Replaces the whole text, cut to the most it may hold; the insertion point goes to its end.
  void SetWhole(const QString& text);
  // The most units the whole text may hold (0: no limit); a longer text is cut, after a whole
  // character where one fits.
  void SetMost(qsizetype most);

  qsizetype Cursor() const;
  // The other end of the selection; the insertion point when nothing is selected.
  qsizetype Anchor() const;
  // Selects from `anchor` to `cursor` (clamped to the text; equal: no selection) and shows the
  // part around the insertion point.
  void Select(qsizetype anchor, qsizetype cursor);

  // Runs after every change of the whole text, not when only the shown part moves along it.
  std::function<void()> onChanged;

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  // The end of a selection that lies in a part kept aside: in `before_` (units from its start)
  // or in `after_` (units from its start).
  struct HiddenAnchor {
    bool before;
    qsizetype at;
  };

  bool Parted() const { return !before_.isEmpty() || !after_.isEmpty(); }
  // Whether the shown part still leaves room to type and the insertion point away from its edges.
  bool WellPlaced() const;
  // Chooses the shown part again around the selection, which it keeps.
  void Place(qsizetype anchor, qsizetype cursor);
  // Drops a hidden anchor the selection no longer reaches.
  void CheckHiddenAnchor();
  void OnTextChanged();
  QString SelectedWhole() const;
  void CopySelection(bool cut);
  void UpdateMargins();
  int MarkWidth() const;

  QString before_;
  QString after_;
  std::optional<HiddenAnchor> hiddenAnchor_;
  qsizetype most_ = 0;
  // Set while this class itself gives the toolkit a new shown part: no change of the whole text.
  bool placing_ = false;
  bool inKey_ = false;
};

}  // namespace qrv::gui
