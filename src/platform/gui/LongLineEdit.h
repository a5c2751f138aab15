#pragma once

// The one-line edit of TextField (private to the window classes' implementations).

#include <QClipboard>
#include <QLineEdit>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QContextMenuEvent;
class QDropEvent;
class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;

namespace qrv::gui {

// A one-line edit of a text of any length. The toolkit's line edit holds at most 32,767 UTF-16
// units and lays out all it holds; this one keeps the whole text and gives the toolkit a part of
// it to show and edit (the shown part, at most a few thousand units, around the insertion point),
// keeping the parts before and after aside. A "…" drawn at an edge of the field, outside the text,
// says that a part lies beyond it (on the side where it lies as the text reads, right to left
// too); it is never part of the text. What the user types goes into the whole text: there is
// always room for it in the shown part, which moves along the text as the insertion point comes
// near its edges. Home and End reach the whole text's start and end, and a selection (Select All,
// Shift with Home or End) may reach into a part kept aside: what replaces the selection, or cuts or
// copies it, acts on all of it.
//
// Every edit goes into the whole text and its one undo history: typing and deleting, a paste of
// any length (taken whole, or, past the most the field may hold, refused whole with a word shown
// at the field), a drop, Cut, Ctrl+K (deletes and copies to the whole text's end), an input
// method's text. Undo and Redo, by key or from the field's menu, give back the whole text as it
// was before and after an edit, whatever part was on show; the keys typed one after another at
// one place are undone together. The toolkit's own history, which knows only the shown part, is
// never used. The shown part does not move while an input method composes in it.
//
// Without a frame the field paints all of its rectangle (given an opaque base colour), so a key
// repaints the field alone, not what lies beneath it; a key's cost does not grow with the length
// of the text.
//
// Positions are in UTF-16 units of the whole text. A shown part starts and ends between two
// characters as seen (never inside an emoji or before a combining mark), and at worst, for a
// character longer than a shown part, between two code points.
class LongLineEdit : public QLineEdit {
public:
  LongLineEdit();

  QString Whole() const;
  // Replaces the whole text, cut to the most it may hold, and forgets the undo history; the
  // insertion point goes to its end.
  void SetWhole(const QString& text);
  // The most units the whole text may hold (0: no limit); a longer text is cut, after a whole
  // character where one fits.
  void SetMost(qsizetype most);
  // The frame drawn around the field (QLineEdit::setFrame), which decides whether the field
  // paints all of its rectangle itself.
  void SetFramed(bool framed);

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
  void inputMethodEvent(QInputMethodEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  // The end of a selection that lies in a part kept aside: in `before_` (units from its start)
  // or in `after_` (units from its start).
  struct HiddenAnchor {
    bool before;
    qsizetype at;
  };
  // The selection, in the whole text.
  struct Mark {
    qsizetype anchor = 0;
    qsizetype cursor = 0;
  };
  // One edit of the whole text: `removed` at `at` replaced by `inserted`.
  struct Edit {
    qsizetype at = 0;
    QString removed;
    QString inserted;
    Mark before;          // the selection before the edit, given back by its Undo
    bool joined = false;  // undone and redone with the edit before it
  };
  // What an edit of the toolkit's was: a key typed or deleted at the insertion point (kept
  // together with the ones typed right before it) or anything else (an undo step of its own).
  enum class Kind { Typed, Other };

  bool Parted() const { return !before_.isEmpty() || !after_.isEmpty(); }
  qsizetype Size() const { return before_.size() + text().size() + after_.size(); }
  // Whether the shown part still leaves room to type and the insertion point away from its edges.
  bool WellPlaced() const;
  // Chooses the shown part again around the selection, which it keeps.
  void Place(qsizetype anchor, qsizetype cursor);
  // The same for a new whole text.
  void PlaceIn(const QString& whole, qsizetype anchor, qsizetype cursor);
  // Gives the toolkit the units begin..end of `whole` (unless it holds them: `samePart`), keeps
  // the rest aside and selects anchor..cursor of the whole text.
  void Show(const QString& whole, qsizetype begin, qsizetype end, bool samePart, qsizetype anchor,
            qsizetype cursor);
  // Places the part again when it no longer leaves room, unless an input method composes in it.
  void PlaceIfNeeded();
  // Drops a hidden anchor the selection no longer reaches.
  void CheckHiddenAnchor();
  // Follows a change of the selection made outside the key and input method events.
  void Track();
  // Takes a change the toolkit made to the shown part into the whole text and its history.
  void OnTextChanged();
  void Record(Edit edit, Kind kind);
  // Replaces `length` units at `at` by `text`, as one undo step, and selects anchor..cursor after.
  void Replace(qsizetype at, qsizetype length, const QString& text, Mark after);
  void Undo();
  void Redo();
  // Puts text from the clipboard in place of the selection.
  void Paste(QClipboard::Mode mode);
  // Puts `text` in place of `length` units at `at` unless the whole text would pass the most it
  // may hold; then says at the field that the text was `refused` ("not pasted") and changes
  // nothing. Answers whether it was put.
  bool Insert(qsizetype at, qsizetype length, const QString& text, Mark after, const char* refused);
  // Handles the keys that act on the whole text; false for the toolkit's own.
  bool WholeTextKey(QKeyEvent* e);
  QString SelectedWhole() const;
  void CopySelection(bool cut);
  // Copies the units from..to of the whole text and deletes them.
  void CutRange(qsizetype from, qsizetype to);
  // Offers the whole selection to the window system's selection (the middle button's paste).
  void OfferSelection();
  void Changed();
  void UpdateMargins();
  void UpdateOpaque();
  int MarkWidth() const;

  QString before_;
  QString after_;
  // The shown part as this class last saw it: what a change of the toolkit's is compared with.
  QString shown_;
  std::optional<HiddenAnchor> hiddenAnchor_;
  qsizetype most_ = 0;
  // The selection before the event under way (or as last seen).
  Mark mark_;
  std::vector<Edit> edits_;
  std::size_t done_ = 0;  // edits_[0, done_) are in the text; the rest may be redone
  // Whether a typed edit may join the last one (nothing else happened since).
  bool typingRun_ = false;
  Kind kind_ = Kind::Other;
  // Set while this class itself gives the toolkit a new shown part: no change of the whole text.
  bool placing_ = false;
  // Set while a key or input method event is handled: the event places the part once done.
  bool inEvent_ = false;
  bool edited_ = false;
  bool composing_ = false;
  bool rightToLeft_ = false;
};

}  // namespace qrv::gui
