#include "platform/gui/LongLineEdit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>
#include <initializer_list>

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

// The boundary between two characters as seen at or before `at`, or, when the character there
// is longer than `reach` units, between two code points.
qsizetype BoundaryDown(QTextBoundaryFinder& finder, const QString& text, qsizetype at, qsizetype reach) {
  if (at <= 0) return 0;
  if (at >= text.size()) return text.size();
  finder.setPosition(at);
  if (finder.isAtBoundary()) return at;
  const qsizetype found = finder.toPreviousBoundary();
  if (found > 0 && at - found <= reach) return found;
  return InsidePair(text, at) ? at - 1 : at;
}

// The same at or after `at`.
qsizetype BoundaryUp(QTextBoundaryFinder& finder, const QString& text, qsizetype at, qsizetype reach) {
  if (at <= 0) return 0;
  if (at >= text.size()) return text.size();
  finder.setPosition(at);
  if (finder.isAtBoundary()) return at;
  const qsizetype found = finder.toNextBoundary();
  if (found >= 0 && found - at <= reach) return found;
  return InsidePair(text, at) ? at + 1 : at;
}

bool MatchesAny(QKeyEvent* e, std::initializer_list<QKeySequence::StandardKey> keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [e](QKeySequence::StandardKey key) { return e->matches(key); });
}

}  // namespace

LongLineEdit::LongLineEdit() {
  setMaxLength(static_cast<int>(kToolkitMost));
  QObject::connect(this, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
}

QString LongLineEdit::Whole() const {
  if (!Parted()) return text();
  return before_ + text() + after_;
}

void LongLineEdit::SetWhole(const QString& given) {
  QString text = given;
  if (most_ > 0 && text.size() > most_) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    text.truncate(BoundaryDown(finder, text, most_, most_));
  }
  const bool changed = text != Whole();
  {
    placing_ = true;
    const ScopeExit placed([this] { placing_ = false; });
    hiddenAnchor_.reset();
    after_.clear();
    before_ = text;
    setText(QString());
  }
  Place(text.size(), text.size());
  if (changed && onChanged) onChanged();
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

qsizetype LongLineEdit::Cursor() const { return before_.size() + cursorPosition(); }

qsizetype LongLineEdit::Anchor() const {
  if (hiddenAnchor_) {
    return hiddenAnchor_->before ? hiddenAnchor_->at : before_.size() + text().size() + hiddenAnchor_->at;
  }
  if (!hasSelectedText()) return Cursor();
  const qsizetype local = cursorPosition() == selectionStart() ? selectionEnd() : selectionStart();
  return before_.size() + local;
}

void LongLineEdit::Select(qsizetype anchor, qsizetype cursor) { Place(anchor, cursor); }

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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    end = BoundaryUp(finder, whole, begin + size, kMargin);
    begin = BoundaryDown(finder, whole, begin, kMargin);
  }
  const bool samePart = begin == before_.size() && end - begin == text().size();
  {
    placing_ = true;
    const ScopeExit placed([this] { placing_ = false; });
    hiddenAnchor_.reset();
    if (!samePart) {
      before_ = whole.left(begin);
      after_ = whole.mid(end);
    }
    // The whole text keeps within the most it may hold; a shown part always fits the toolkit.
    const qsizetype room = most_ > 0 ? most_ - before_.size() - after_.size() : kToolkitMost;
    setMaxLength(static_cast<int>(std::clamp<qsizetype>(room, end - begin, kToolkitMost)));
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
  }
  UpdateMargins();
}

void LongLineEdit::CheckHiddenAnchor() {
  if (!hiddenAnchor_) return;
  const bool reaches =
      hasSelectedText() && (hiddenAnchor_->before ? selectionStart() == 0 : selectionEnd() == text().size());
  if (!reaches) {
    hiddenAnchor_.reset();
    update();
  }
}

void LongLineEdit::OnTextChanged() {
  if (placing_) return;
  if (hiddenAnchor_) {
    // The selection was replaced, and with it the part of it kept aside.
    if (hiddenAnchor_->before) {
      before_.truncate(hiddenAnchor_->at);
    } else {
      after_.remove(0, hiddenAnchor_->at);
    }
    hiddenAnchor_.reset();
    UpdateMargins();
  }
  // A key places the shown part once it is handled; any other change (a paste from the menu, a
  // drop) as soon as the toolkit is done with it.
  if (!inKey_) {
    QTimer::singleShot(0, this, [this] {
      if (!WellPlaced()) Place(Anchor(), Cursor());
    });
  }
  if (onChanged) onChanged();
}

QString LongLineEdit::SelectedWhole() const {
  const qsizetype anchor = Anchor();
  const qsizetype cursor = Cursor();
  return Whole().mid(std::min(anchor, cursor), std::abs(anchor - cursor));
}

void LongLineEdit::CopySelection(bool cut) {
  // The toolkit copies nothing out of a password field.
  if (echoMode() != QLineEdit::Normal) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(SelectedWhole());
  if (cut && !isReadOnly()) del();
}

void LongLineEdit::keyPressEvent(QKeyEvent* e) {
  if (Parted()) {
    const qsizetype n = before_.size() + text().size() + after_.size();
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
    } else if (hiddenAnchor_ && (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut))) {
      CopySelection(e->matches(QKeySequence::Cut));
      e->accept();
      CheckHiddenAnchor();
      if (!WellPlaced()) Place(Anchor(), Cursor());
      return;
    } else if (e->matches(QKeySequence::DeleteEndOfLine)) {
      // The toolkit deletes to the end of what it holds; the selection made here reaches on to
      // the whole text's end, and the deletion with it.
      Place(n, Cursor());
    } else if (e->matches(QKeySequence::DeleteCompleteLine)) {
      Place(0, n);
    }
    if (select) {
      Place(select->first, select->second);
      e->accept();
      return;
    }
  }
  // Undoing brings back what the toolkit holds, not what was kept aside: the selection is the
  // toolkit's alone again.
  if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) hiddenAnchor_.reset();
  {
    inKey_ = true;
    const ScopeExit handled([this] { inKey_ = false; });
    QLineEdit::keyPressEvent(e);
  }
  CheckHiddenAnchor();
  if (!WellPlaced()) Place(Anchor(), Cursor());
}

void LongLineEdit::focusInEvent(QFocusEvent* e) {
  const bool selectsAll = !hasSelectedText();
  QLineEdit::focusInEvent(e);
  // The toolkit selects all it holds when the focus comes by Tab; all is the whole text.
  if (Parted() && selectsAll && hasSelectedText() && selectedText().size() == text().size()) {
    Place(0, before_.size() + text().size() + after_.size());
  }
}

void LongLineEdit::mousePressEvent(QMouseEvent* e) {
  // A click starts a selection of its own; the menu's button keeps the one there is.
  if (e->button() != Qt::RightButton && hiddenAnchor_) {
    hiddenAnchor_.reset();
    update();
  }
  QLineEdit::mousePressEvent(e);
}

void LongLineEdit::mouseReleaseEvent(QMouseEvent* e) {
  QLineEdit::mouseReleaseEvent(e);
  if (!WellPlaced()) Place(Anchor(), Cursor());
}

void LongLineEdit::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createStandardContextMenu();
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (Parted()) {
    // The menu's Select All, Copy and Cut act on the whole text, as their keys do.
    for (QAction* action : menu->actions()) {
      const QString name = action->objectName();
      const bool copy = name == QStringLiteral("edit-copy") && hiddenAnchor_;
      const bool cut = name == QStringLiteral("edit-cut") && hiddenAnchor_;
      if (name != QStringLiteral("select-all") && !copy && !cut) continue;
      QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
      if (copy || cut) {
        QObject::connect(action, &QAction::triggered, this, [this, cut] { CopySelection(cut); });
      } else {
        QObject::connect(action, &QAction::triggered, this,
                         [this] { Place(0, before_.size() + text().size() + after_.size()); });
      }
    }
  }
  menu->popup(e->globalPos());
}

int LongLineEdit::MarkWidth() const { return fontMetrics().horizontalAdvance(kMark) + 2; }

void LongLineEdit::UpdateMargins() {
  const int width = MarkWidth();
  setTextMargins(before_.isEmpty() ? 0 : width, 0, after_.isEmpty() ? 0 : width, 0);
  update();
}

void LongLineEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  if (e->type() == QEvent::FontChange) UpdateMargins();
}

void LongLineEdit::paintEvent(QPaintEvent* e) {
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
  if (!before_.isEmpty()) {
    mark(QRect(area.left(), area.top(), width, area.height()), hiddenAnchor_ && hiddenAnchor_->before);
  }
  if (!after_.isEmpty()) {
    mark(QRect(area.right() + 1 - width, area.top(), width, area.height()),
         hiddenAnchor_ && !hiddenAnchor_->before);
  }
}

}  // namespace qrv::gui
