#include "platform/gui/LongLineEdit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "platform/runtime/ScopeExit.h"

namespace qrv::gui {

namespace {

// The toolkit's own limit on what a line edit holds.
constexpr qsizetype kToolkitMost = 32767;
// A shown part of a longer text: far more than a field shows at once, and little enough for the
// toolkit to lay out again at every key.
constexpr qsizetype kShown = 1024;
// A text up to this long is shown whole; a shown part that grows past it (typing, a paste) is
// chosen again, so the toolkit's limit is never what refuses a key.
constexpr qsizetype kMostShown = 2 * kShown;
// An insertion point this near an edge beyond which a part lies moves the shown part along; a
// boundary between characters as seen is looked for this far at most.
constexpr qsizetype kMargin = 128;

const QChar kMark(0x2026);

bool InsidePair(const QString& text, qsizetype at) {
  return at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate();
}

// The boundary between two characters as seen at `at`, or the nearest one before it (`down`) or
// after it within `reach` units; when none lies that near, the boundary between two code points
// there. Only a window of the text around `at` is segmented, so the cost is that of the window
// whatever the length of the text.
qsizetype Boundary(const QString& text, qsizetype at, qsizetype reach, bool down) {
  if (at <= 0) return 0;
  if (at >= text.size()) return text.size();
  qsizetype from = std::max<qsizetype>(0, at - 2 * reach);
  qsizetype to = std::min(text.size(), at + 2 * reach);
  if (InsidePair(text, from)) --from;
  if (InsidePair(text, to)) ++to;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
  finder.setPosition(at - from);
  if (finder.isAtBoundary()) return at;
  const qsizetype found = down ? finder.toPreviousBoundary() : finder.toNextBoundary();
  // The window's own edges are boundaries of the window only, unless they are the text's ends.
  const bool windowEdge = (found == 0 && from > 0) || (found == to - from && to < text.size());
  if (found >= 0 && !windowEdge && std::abs(from + found - at) <= reach) return from + found;
  if (InsidePair(text, at)) return down ? at - 1 : at + 1;
  return at;
}

bool MatchesAny(QKeyEvent* e, std::initializer_list<QKeySequence::StandardKey> keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [e](QKeySequence::StandardKey key) { return e->matches(key); });
}

// A key that types or deletes at the insertion point, one of a run the user would undo at once.
bool TypingKey(const QKeyEvent& e) {
  const bool command = (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
  return !command && (!e.text().isEmpty() || e.key() == Qt::Key_Backspace || e.key() == Qt::Key_Delete);
}

}  // namespace

LongLineEdit::LongLineEdit() {
  setMaxLength(static_cast<int>(kToolkitMost));
  QObject::connect(this, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
  QObject::connect(this, &QLineEdit::cursorPositionChanged, this, [this] { Track(); });
  QObject::connect(this, &QLineEdit::selectionChanged, this, [this] { Track(); });
  UpdateOpaque();
}

QString LongLineEdit::Whole() const {
  if (!Parted()) return text();
  return before_ + text() + after_;
}

void LongLineEdit::SetWhole(const QString& given) {
  QString text = given;
  if (most_ > 0 && text.size() > most_) text.truncate(Boundary(text, most_, most_, true));
  const bool changed = text != Whole();
  // A text given anew is no edit of the one before: nothing of that one is undone into it.
  edits_.clear();
  done_ = 0;
  typingRun_ = false;
  PlaceIn(text, text.size(), text.size());
  if (changed) Changed();
}

void LongLineEdit::SetMost(qsizetype most) {
  most_ = std::max<qsizetype>(0, most);
  const QString whole = Whole();
  if (most_ > 0 && whole.size() > most_) {
    SetWhole(whole);
  } else {
    Place(Anchor(), Cursor());
  }
}

void LongLineEdit::SetFramed(bool framed) {
  setFrame(framed);
  UpdateOpaque();
}

qsizetype LongLineEdit::Cursor() const { return before_.size() + cursorPosition(); }

qsizetype LongLineEdit::Anchor() const {
  if (hiddenAnchor_) {
    return hiddenAnchor_->before ? hiddenAnchor_->at : before_.size() + text().size() + hiddenAnchor_->at;
  }
  if (!hasSelectedText()) return Cursor();
  const qsizetype local = cursorPosition() == selectionStart() ? selectionEnd() : selectionStart();
  return before_.size() + local;
}

void LongLineEdit::Select(qsizetype anchor, qsizetype cursor) {
  typingRun_ = false;
  Place(anchor, cursor);
}

bool LongLineEdit::WellPlaced() const {
  const qsizetype shown = text().size();
  const qsizetype total = before_.size() + shown + after_.size();
  if (total <= kMostShown) return !Parted();
  // Boundaries looked for may widen a part by a margin at each edge.
  if (shown > kMostShown + 2 * kMargin || shown < kShown / 2) return false;
  const qsizetype cursor = cursorPosition();
  if (!before_.isEmpty() && cursor < kMargin) return false;
  if (!after_.isEmpty() && shown - cursor < kMargin) return false;
  return true;
}

void LongLineEdit::PlaceIfNeeded() {
  // Giving the toolkit a new part resets the input method, and with it a composition under way.
  if (!composing_ && !WellPlaced()) Place(Anchor(), Cursor());
}

void LongLineEdit::Place(qsizetype anchor, qsizetype cursor) {
  const QString whole = Whole();
  const qsizetype n = whole.size();
  anchor = std::clamp<qsizetype>(anchor, 0, n);
  cursor = std::clamp<qsizetype>(cursor, 0, n);
  qsizetype begin = 0;
  qsizetype end = n;
  if (n > kMostShown) {
    // The selection whole when it fits, with room around it; else the part around the insertion
    // point, the selection reaching on into the part kept aside.
    const qsizetype low = std::min(anchor, cursor);
    const qsizetype high = std::max(anchor, cursor);
    qsizetype size = kShown;
    qsizetype middle = cursor;
    if (high - low + 2 * kMargin <= kMostShown) {
      size = std::max(kShown, high - low + 2 * kMargin);
      middle = low + (high - low) / 2;
    }
    begin = std::clamp<qsizetype>(middle - size / 2, 0, n - size);
    end = Boundary(whole, begin + size, kMargin, false);
    begin = Boundary(whole, begin, kMargin, true);
  }
  const bool samePart = begin == before_.size() && end - begin == text().size();
  Show(whole, begin, end, samePart, anchor, cursor);
}

void LongLineEdit::PlaceIn(const QString& whole, qsizetype anchor, qsizetype cursor) {
  // The toolkit is given the new text's part whatever it held: a part of the same size may differ.
  before_.clear();
  after_.clear();
  shown_.clear();
  hiddenAnchor_.reset();
  {
    placing_ = true;
    const ScopeExit placed([this] { placing_ = false; });
    setText(QString());
  }
  before_ = whole;
  Place(anchor, cursor);
}

void LongLineEdit::Show(const QString& whole, qsizetype begin, qsizetype end, bool samePart, qsizetype anchor,
                        qsizetype cursor) {
  {
    placing_ = true;
    const ScopeExit placed([this] { placing_ = false; });
    hiddenAnchor_.reset();
    if (!samePart) {
      before_ = whole.left(begin);
      after_ = whole.mid(end);
      // The toolkit ends a composition as it is given a new text.
      composing_ = false;
    }
    // The whole text keeps within the most it may hold; a shown part always fits the toolkit. The
    // toolkit gives itself its text again as its limit changes, which ends a composition too: the
    // limit is set only when it changes.
    const qsizetype room = most_ > 0 ? most_ - before_.size() - after_.size() : kToolkitMost;
    const int limit = static_cast<int>(std::clamp<qsizetype>(room, end - begin, kToolkitMost));
    if (limit != maxLength()) setMaxLength(limit);
    if (!samePart) setText(whole.mid(begin, end - begin));
    qsizetype localAnchor = anchor - begin;
    if (anchor < begin) {
      hiddenAnchor_ = HiddenAnchor{true, anchor};
      localAnchor = 0;
    } else if (anchor > end) {
      hiddenAnchor_ = HiddenAnchor{false, anchor - end};
      localAnchor = end - begin;
    }
    const qsizetype localCursor = cursor - begin;
    if (localAnchor == localCursor) {
      setCursorPosition(static_cast<int>(localCursor));
    } else {
      setSelection(static_cast<int>(localAnchor), static_cast<int>(localCursor - localAnchor));
    }
    shown_ = text();
  }
  mark_ = {Anchor(), Cursor()};
  UpdateMargins();
}

void LongLineEdit::CheckHiddenAnchor() {
  if (!hiddenAnchor_) return;
  const bool reaches =
      hasSelectedText() && (hiddenAnchor_->before ? selectionStart() == 0 : selectionEnd() == text().size());
  if (!reaches) {
    hiddenAnchor_.reset();
    UpdateMargins();
  }
}

void LongLineEdit::Track() {
  // Inside a key or input method event the event follows what it did once it is done, and the
  // toolkit may report the insertion point's move before the change of text that made it.
  if (placing_ || inEvent_) return;
  // A selection that no longer reaches an edge (a click, a drag's insertion point) leaves the
  // part kept aside out of it: what replaces the selection then keeps all of that part.
  CheckHiddenAnchor();
  mark_ = {Anchor(), Cursor()};
  typingRun_ = false;
}

void LongLineEdit::OnTextChanged() {
  if (placing_) return;
  const QString now = text();
  const qsizetype before = before_.size();
  const qsizetype old = shown_.size();
  const bool hiddenBefore = hiddenAnchor_ && hiddenAnchor_->before;
  const bool hiddenAfter = hiddenAnchor_ && !hiddenAnchor_->before;
  // What changed is found between the part as it was and as it is: the units alike at the start
  // and at the end are kept. The toolkit edits at the selection (or next to the insertion point),
  // so the alike units looked for end there: a letter typed beside the same letter is found where
  // it was typed. The cost is the part's, not the whole text's.
  const qsizetype low = std::clamp<qsizetype>(std::min(mark_.anchor, mark_.cursor) - before, 0, old);
  const qsizetype high = std::clamp<qsizetype>(std::max(mark_.anchor, mark_.cursor) - before, 0, old);
  const qsizetype alike = std::min(old, now.size());
  qsizetype head = 0;
  if (!hiddenBefore) {
    const qsizetype most = std::min(low, alike);
    while (head < most && shown_.at(head) == now.at(head)) ++head;
  }
  qsizetype tail = 0;
  if (!hiddenAfter) {
    const qsizetype most = std::min(old - high, alike - head);
    while (tail < most && shown_.at(old - 1 - tail) == now.at(now.size() - 1 - tail)) ++tail;
  }
  // A selection that reached into a part kept aside was replaced whole, that part with it.
  Edit edit;
  edit.at = hiddenBefore ? hiddenAnchor_->at : before + head;
  if (hiddenBefore) edit.removed = before_.mid(hiddenAnchor_->at);
  edit.removed += QStringView(shown_).mid(head, old - head - tail);
  if (hiddenAfter) edit.removed += QStringView(after_).left(hiddenAnchor_->at);
  edit.inserted = now.mid(head, now.size() - head - tail);
  edit.before = mark_;
  if (hiddenBefore) before_.truncate(hiddenAnchor_->at);
  if (hiddenAfter) after_.remove(0, hiddenAnchor_->at);
  hiddenAnchor_.reset();
  shown_ = now;
  edited_ = true;
  Record(std::move(edit), inEvent_ ? kind_ : Kind::Other);
  UpdateMargins();
  // A key places the shown part once it is handled; any other change (an entry of the menu) as
  // soon as the toolkit is done with it.
  if (!inEvent_) QTimer::singleShot(0, this, [this] { PlaceIfNeeded(); });
  Changed();
}

void LongLineEdit::Record(Edit edit, Kind kind) {
  const bool typed = kind == Kind::Typed;
  if (typed && typingRun_ && done_ > 0) {
    const Edit& last = edits_[done_ - 1];
    edit.joined =
        edit.before.anchor == edit.before.cursor && edit.before.cursor == last.at + last.inserted.size();
  }
  edits_.erase(edits_.begin() + static_cast<std::ptrdiff_t>(done_), edits_.end());
  edits_.push_back(std::move(edit));
  done_ = edits_.size();
  typingRun_ = typed;
}

void LongLineEdit::Replace(qsizetype at, qsizetype length, const QString& text, Mark after) {
  QString whole = Whole();
  at = std::clamp<qsizetype>(at, 0, whole.size());
  length = std::clamp<qsizetype>(length, 0, whole.size() - at);
  Record(Edit{at, whole.mid(at, length), text, {Anchor(), Cursor()}, false}, Kind::Other);
  whole.replace(at, length, text);
  PlaceIn(whole, after.anchor, after.cursor);
  Changed();
}

void LongLineEdit::Undo() {
  // As the toolkit's: a password field's Undo only clears it, and gives back nothing typed before.
  if (echoMode() != QLineEdit::Normal) {
    if (Size() > 0) Replace(0, Size(), QString(), {0, 0});
    return;
  }
  if (done_ == 0) return;
  std::size_t first = done_ - 1;
  while (first > 0 && edits_[first].joined) --first;
  QString whole = Whole();
  for (std::size_t i = done_; i-- > first;) {
    const Edit& edit = edits_[i];
    whole.replace(edit.at, edit.inserted.size(), edit.removed);
  }
  done_ = first;
  typingRun_ = false;
  PlaceIn(whole, edits_[first].before.anchor, edits_[first].before.cursor);
  Changed();
}

void LongLineEdit::Redo() {
  if (echoMode() != QLineEdit::Normal || done_ >= edits_.size()) return;
  std::size_t last = done_;
  while (last + 1 < edits_.size() && edits_[last + 1].joined) ++last;
  QString whole = Whole();
  for (std::size_t i = done_; i <= last; ++i) {
    const Edit& edit = edits_[i];
    whole.replace(edit.at, edit.removed.size(), edit.inserted);
  }
  done_ = last + 1;
  typingRun_ = false;
  const qsizetype cursor = edits_[last].at + edits_[last].inserted.size();
  PlaceIn(whole, cursor, cursor);
  Changed();
}

bool LongLineEdit::Insert(qsizetype at, qsizetype length, const QString& text, Mark after,
                          const char* refused) {
  if (most_ > 0 && Size() - length + text.size() > most_) {
    QToolTip::showText(mapToGlobal(QPoint(0, height())),
                       QStringLiteral("The text was %1: the field holds at most %2 characters.")
                           .arg(QLatin1String(refused))
                           .arg(most_),
                       this);
    return false;
  }
  Replace(at, length, text, after);
  return true;
}

void LongLineEdit::Paste(QClipboard::Mode mode) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (isReadOnly() || !clipboard) return;
  const QString pasted = clipboard->text(mode);
  const qsizetype low = std::min(Anchor(), Cursor());
  const qsizetype high = std::max(Anchor(), Cursor());
  if (pasted.isEmpty() && low == high) return;
  const qsizetype end = low + pasted.size();
  Insert(low, high - low, pasted, {end, end}, "not pasted");
}

QString LongLineEdit::SelectedWhole() const {
  const qsizetype anchor = Anchor();
  const qsizetype cursor = Cursor();
  return Whole().mid(std::min(anchor, cursor), std::abs(anchor - cursor));
}

void LongLineEdit::CopySelection(bool cut) {
  const qsizetype low = std::min(Anchor(), Cursor());
  const qsizetype high = std::max(Anchor(), Cursor());
  if (low == high) return;
  // The toolkit copies nothing out of a password field (its Cut still deletes).
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard && echoMode() == QLineEdit::Normal) clipboard->setText(SelectedWhole());
  if (cut && !isReadOnly()) Replace(low, high - low, QString(), {low, low});
}

void LongLineEdit::CutRange(qsizetype from, qsizetype to) {
  if (from >= to) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard && echoMode() == QLineEdit::Normal) clipboard->setText(Whole().mid(from, to - from));
  Replace(from, to - from, QString(), {from, from});
}

void LongLineEdit::OfferSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard || !clipboard->supportsSelection() || echoMode() != QLineEdit::Normal) return;
  const QString selected = SelectedWhole();
  if (!selected.isEmpty()) clipboard->setText(selected, QClipboard::Selection);
}

void LongLineEdit::Changed() {
  if (onChanged) onChanged();
}

bool LongLineEdit::WholeTextKey(QKeyEvent* e) {
  const bool readOnly = isReadOnly();
  if (e->matches(QKeySequence::Undo)) {
    if (!readOnly) Undo();
    return true;
  }
  if (e->matches(QKeySequence::Redo)) {
    if (!readOnly) Redo();
    return true;
  }
  if (e->matches(QKeySequence::Paste)) {
    // Ctrl+Shift+Insert pastes the window system's selection, as the toolkit's X11 keys do.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const bool selection = clipboard && clipboard->supportsSelection() && e->key() == Qt::Key_Insert &&
                           e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    Paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
    return true;
  }
  if (e->matches(QKeySequence::Copy)) {
    CopySelection(false);
    return true;
  }
  if (e->matches(QKeySequence::Cut)) {
    if (!readOnly) CopySelection(true);
    return true;
  }
  if (e->matches(QKeySequence::DeleteEndOfLine)) {
    // Whatever is selected, as the toolkit does: from the insertion point to the text's end.
    if (!readOnly) CutRange(Cursor(), Size());
    return true;
  }
  if (e->matches(QKeySequence::DeleteCompleteLine)) {
    if (!readOnly) CutRange(0, Size());
    return true;
  }
  if (!Parted()) return false;
  const qsizetype n = Size();
  std::optional<std::pair<qsizetype, qsizetype>> select;
  if (MatchesAny(e, {QKeySequence::MoveToStartOfLine, QKeySequence::MoveToStartOfBlock,
                     QKeySequence::MoveToStartOfDocument})) {
    select = {0, 0};
  } else if (MatchesAny(e, {QKeySequence::MoveToEndOfLine, QKeySequence::MoveToEndOfBlock,
                            QKeySequence::MoveToEndOfDocument})) {
    select = {n, n};
  } else if (MatchesAny(e, {QKeySequence::SelectStartOfLine, QKeySequence::SelectStartOfBlock,
                            QKeySequence::SelectStartOfDocument})) {
    select = {Anchor(), 0};
  } else if (MatchesAny(e, {QKeySequence::SelectEndOfLine, QKeySequence::SelectEndOfBlock,
                            QKeySequence::SelectEndOfDocument})) {
    select = {Anchor(), n};
  } else if (e->matches(QKeySequence::SelectAll)) {
    select = {0, n};
  }
  if (!select) return false;
  Select(select->first, select->second);
  OfferSelection();
  return true;
}

void LongLineEdit::keyPressEvent(QKeyEvent* e) {
  inEvent_ = true;
  const ScopeExit handled([this] { inEvent_ = false; });
  mark_ = {Anchor(), Cursor()};
  edited_ = false;
  if (WholeTextKey(e)) {
    e->accept();
    return;
  }
  kind_ = TypingKey(*e) ? Kind::Typed : Kind::Other;
  QLineEdit::keyPressEvent(e);
  CheckHiddenAnchor();
  const Mark now{Anchor(), Cursor()};
  // A move of the insertion point ends a run of typing: what is typed elsewhere is undone apart.
  if (!edited_ && (now.anchor != mark_.anchor || now.cursor != mark_.cursor)) typingRun_ = false;
  // The toolkit offered the window system the part of the selection on show only.
  if (hiddenAnchor_) OfferSelection();
  mark_ = now;
  PlaceIfNeeded();
}

void LongLineEdit::inputMethodEvent(QInputMethodEvent* e) {
  inEvent_ = true;
  const ScopeExit handled([this] { inEvent_ = false; });
  mark_ = {Anchor(), Cursor()};
  edited_ = false;
  kind_ = Kind::Typed;
  QLineEdit::inputMethodEvent(e);
  composing_ = !e->preeditString().isEmpty();
  CheckHiddenAnchor();
  mark_ = {Anchor(), Cursor()};
  PlaceIfNeeded();
}

void LongLineEdit::focusInEvent(QFocusEvent* e) {
  const bool selectsAll = !hasSelectedText();
  QLineEdit::focusInEvent(e);
  // The toolkit selects all it holds when the focus comes by Tab; all is the whole text.
  if (Parted() && selectsAll && hasSelectedText() && selectedText().size() == text().size()) {
    Select(0, Size());
  }
}

void LongLineEdit::mousePressEvent(QMouseEvent* e) {
  // A click starts a selection of its own; the menu's button keeps the one there is.
  if (e->button() != Qt::RightButton && hiddenAnchor_) {
    hiddenAnchor_.reset();
    UpdateMargins();
  }
  QLineEdit::mousePressEvent(e);
}

void LongLineEdit::mouseReleaseEvent(QMouseEvent* e) {
  // The middle button pastes the window system's selection where it was pressed: into the whole
  // text, whole, as every paste.
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (e->button() == Qt::MiddleButton && !isReadOnly() && clipboard && clipboard->supportsSelection()) {
    deselect();
    Paste(QClipboard::Selection);
    e->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(e);
  PlaceIfNeeded();
}

void LongLineEdit::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu's entries act on the whole text and its history, as their keys do. The toolkit
  // names them only by their labels, which are looked up as it looks them up.
  const auto low = [this] { return std::min(Anchor(), Cursor()); };
  const auto high = [this] { return std::max(Anchor(), Cursor()); };
  const bool readOnly = isReadOnly();
  QObject* control = nullptr;
  for (QObject* child : children()) {
    if (child->inherits("QWidgetLineControl")) control = child;
  }
  for (QAction* action : menu->actions()) {
    const QString label = action->text().section(QLatin1Char('\t'), 0, 0);
    std::function<void()> act;
    if (label == QLineEdit::tr("&Undo")) {
      act = [this] { Undo(); };
      action->setEnabled(!readOnly && (echoMode() == QLineEdit::Normal ? done_ > 0 : Size() > 0));
    } else if (label == QLineEdit::tr("&Redo")) {
      act = [this] { Redo(); };
      action->setEnabled(!readOnly && echoMode() == QLineEdit::Normal && done_ < edits_.size());
    } else if (label == QLineEdit::tr("Cu&t")) {
      act = [this] { CopySelection(true); };
    } else if (label == QLineEdit::tr("&Copy")) {
      act = [this] { CopySelection(false); };
    } else if (label == QLineEdit::tr("&Paste")) {
      act = [this] { Paste(QClipboard::Clipboard); };
    } else if (label == QLineEdit::tr("Delete")) {
      act = [this, low, high] {
        if (low() < high()) Replace(low(), high() - low(), QString(), {low(), low()});
      };
    } else if (label == QLineEdit::tr("Select All")) {
      act = [this] {
        Select(0, Size());
        OfferSelection();
      };
    } else {
      continue;
    }
    // The toolkit's own handlers (this edit's slots, its line control's) go; the menu's stay.
    QObject::disconnect(action, nullptr, this, nullptr);
    if (control) QObject::disconnect(action, nullptr, control, nullptr);
    QObject::connect(action, &QAction::triggered, this, [act = std::move(act)] { act(); });
  }
  menu->popup(e->globalPos());
}

void LongLineEdit::dropEvent(QDropEvent* e) {
  const QString dropped = e->mimeData() ? e->mimeData()->text() : QString();
  if (dropped.isNull() || isReadOnly()) {
    QLineEdit::dropEvent(e);
    return;
  }
  // A drop goes in where it falls, into the whole text, whole; what was selected stays.
  const qsizetype at = before_.size() + cursorPositionAt(e->position().toPoint());
  e->acceptProposedAction();
  const qsizetype end = at + dropped.size();
  Insert(at, 0, dropped, {end, end}, "not dropped");
  // The insertion point the drag showed goes with it, as the toolkit's drop takes it away.
  QDragLeaveEvent left;
  QLineEdit::dragLeaveEvent(&left);
}

int LongLineEdit::MarkWidth() const { return fontMetrics().horizontalAdvance(kMark) + 2; }

void LongLineEdit::UpdateMargins() {
  // The toolkit lays its part out in the direction the part reads in; what comes before the part
  // lies at its left, or at its right when it reads right to left.
  rightToLeft_ = Parted() && text().isRightToLeft();
  const int width = MarkWidth();
  const bool beforeMark = !before_.isEmpty();
  const bool afterMark = !after_.isEmpty();
  const QMargins margins((rightToLeft_ ? afterMark : beforeMark) ? width : 0, 0,
                         (rightToLeft_ ? beforeMark : afterMark) ? width : 0, 0);
  if (margins != textMargins()) setTextMargins(margins);
  update();
}

void LongLineEdit::UpdateOpaque() {
  // Without a frame the field paints all of its rectangle (paintEvent), so the widgets beneath
  // it need not be drawn again each time it changes; a frame's corners let them show through.
  setAttribute(Qt::WA_OpaquePaintEvent, !hasFrame() && palette().color(QPalette::Base).alpha() == 255);
}

void LongLineEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::FontChange) UpdateMargins();
  if (e->type() == QEvent::PaletteChange) UpdateOpaque();
}

void LongLineEdit::paintEvent(QPaintEvent* e) {
  if (testAttribute(Qt::WA_OpaquePaintEvent)) {
    QPainter(this).fillRect(rect(), palette().brush(QPalette::Base));
  }
  QLineEdit::paintEvent(e);
  if (!Parted()) return;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const int width = MarkWidth();
  QPainter painter(this);
  // A mark inside the selection is drawn selected: the part beyond it is selected too.
  const auto mark = [&](const QRect& at, bool selected) {
    if (selected) painter.fillRect(at, palette().brush(QPalette::Highlight));
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(at, Qt::AlignCenter, QString(kMark));
  };
  // The part before the shown one lies at the left, or at the right of a right-to-left part.
  const bool beforeAtLeft = !rightToLeft_;
  const auto hidden = [&](bool before) { return before ? !before_.isEmpty() : !after_.isEmpty(); };
  const auto selected = [&](bool before) { return hiddenAnchor_ && hiddenAnchor_->before == before; };
  if (hidden(beforeAtLeft)) {
    mark(QRect(area.left(), area.top(), width, area.height()), selected(beforeAtLeft));
  }
  if (hidden(!beforeAtLeft)) {
    mark(QRect(area.right() + 1 - width, area.top(), width, area.height()), selected(!beforeAtLeft));
  }
}

}  // namespace qrv::gui
