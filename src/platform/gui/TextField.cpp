/*
 * Puts one interface over two different editors: a plain text area for several lines and a
 * LongLineEdit for one, chosen in the constructor and fixed from then on. The text and the
 * selection live in the widget and are read from it each time, while settings such as colours,
 * limit and border are also kept in members. Positions cross between the caller's characters and
 * the toolkit's UTF-16 units through CodePoints and UnitsOf. Every cast of the widget relies on
 * multiline_ matching the editor that was attached.
 */
#include "platform/gui/TextField.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <algorithm>
#include <climits>

#include "platform/gui/ControlWidget.h"
#include "platform/gui/LongLineEdit.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// A field hands Return (and Enter) to KeyDown as the platform's line ending, which is what the
// program compares a field's keys with.
template <class Base>
class FieldWidget : public gui::EventWidget<Base> {
public:
  using gui::EventWidget<Base>::EventWidget;

protected:
  std::string KeyOf(const QKeyEvent& e) const override {
    const std::string key = gui::KeyText(e);
    return key == "\r" ? EndOfLine() : key;
  }
};

using LineWidget = FieldWidget<gui::LongLineEdit>;
using AreaWidget = FieldWidget<QPlainTextEdit>;

// Positions count characters (code points) as Len does; the toolkit counts UTF-16 units, two for
// a character beyond the basic plane (an emoji).
qsizetype CodePoints(const QString& text, qsizetype from, qsizetype to) {
  from = std::clamp<qsizetype>(from, 0, text.size());
  // The end is clamped against the already clamped start, so a reversed range counts as 0.
  to = std::clamp<qsizetype>(to, from, text.size());
  qsizetype count = 0;
  for (qsizetype i = from; i < to; ++i) {
    // The second half of a pair adds nothing, while a surrogate without its partner counts as one.
    // "a", an emoji and "b" are 4 units and count as 3.
    if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ++count;
  }
  return count;
}

// The unit at which the given number of characters from the text's start ends (the text's end
// when it has fewer).
qsizetype UnitsOf(const QString& text, qsizetype characters) {
  qsizetype i = 0;
  for (qsizetype seen = 0; i < text.size() && seen < characters; ++seen) {
    // Steps over a whole pair at once, so the result never falls between its halves: in "a", an
    // emoji and "b", 2 characters end at unit 3.
    i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
  }
  return i;
}

// Lengths are wider than int on 64-bit systems; a larger count stops at INT_MAX instead of
// wrapping to a negative position.
int Clamped(qsizetype count) { return static_cast<int>(std::min<qsizetype>(count, INT_MAX)); }

}  // namespace

TextField::TextField(bool multiline) : multiline_(multiline) {
  // The callback holds the cell, not the field itself, and does nothing once the cell contains
  // null.
  auto cell = impl().self;
  auto changed = [cell] {
    if (auto* field = static_cast<TextField*>(*cell))
      GuiApplication::GuardVoid([field] { field->TextChange(); });
  };
  if (multiline) {
    auto* area = new AreaWidget(*this);
    // Matches the initial acceptTabs_ of false; SetAcceptTabs later sets the opposite of its
    // argument.
    area->setTabChangesFocus(true);
    QObject::connect(area, &QPlainTextEdit::textChanged, area, changed);
    gui::ControlAccess::Attach(*this, area);
  } else {
    auto* line = new LineWidget(*this);
    line->onChanged = changed;
    gui::ControlAccess::Attach(*this, line);
  }
  ApplyColours();
}

TextField::~TextField() { DestroyWidget(); }

std::string TextField::Text() const {
  QWidget* w = impl().widget;
  if (!w) return "";
  if (multiline_) return gui::S(static_cast<QPlainTextEdit*>(w)->toPlainText());
  // Whole() is needed because the line editor may have only part of a long text laid out.
  return gui::S(static_cast<gui::LongLineEdit*>(w)->Whole());
}

void TextField::SetText(const std::string& text) {
  QWidget* w = impl().widget;
  if (!w) return;
  if (multiline_) {
    static_cast<QPlainTextEdit*>(w)->setPlainText(gui::Q(text));
  } else {
    static_cast<gui::LongLineEdit*>(w)->SetWhole(gui::Q(text));
  }
}

int TextField::SelStart() const {
  QWidget* w = impl().widget;
  if (!w) return 0;
  if (multiline_) {
    auto* area = static_cast<QPlainTextEdit*>(w);
    return Clamped(CodePoints(area->toPlainText(), 0, area->textCursor().selectionStart()));
  }
  auto* line = static_cast<gui::LongLineEdit*>(w);
  // A selection made backwards has its cursor before its anchor, so the smaller of the two is the
  // start.
  return Clamped(CodePoints(line->Whole(), 0, std::min(line->Anchor(), line->Cursor())));
}

void TextField::SetSelStart(int position) {
  QWidget* w = impl().widget;
  if (!w) return;
  if (multiline_) {
    auto* area = static_cast<QPlainTextEdit*>(w);
    QTextCursor cursor = area->textCursor();
    // Moving the cursor without KeepAnchor drops the selection. To select a range, call
    // SetSelStart first and SetSelLength after it.
    cursor.setPosition(Clamped(UnitsOf(area->toPlainText(), std::max(position, 0))));
    area->setTextCursor(cursor);
  } else {
    auto* line = static_cast<gui::LongLineEdit*>(w);
    const qsizetype at = UnitsOf(line->Whole(), std::max(position, 0));
    line->Select(at, at);
  }
}

int TextField::SelLength() const {
  QWidget* w = impl().widget;
  if (!w) return 0;
  if (multiline_) {
    auto* area = static_cast<QPlainTextEdit*>(w);
    const QTextCursor cursor = area->textCursor();
    return Clamped(CodePoints(area->toPlainText(), cursor.selectionStart(), cursor.selectionEnd()));
  }
  auto* line = static_cast<gui::LongLineEdit*>(w);
  const qsizetype anchor = line->Anchor();
  const qsizetype cursor = line->Cursor();
  return Clamped(CodePoints(line->Whole(), std::min(anchor, cursor), std::max(anchor, cursor)));
}

void TextField::SetSelLength(int length) {
  QWidget* w = impl().widget;
  if (!w) return;
  const qsizetype start = SelStart();
  // The sum is made in qsizetype, so a huge length cannot overflow int on 64-bit systems. A
  // negative length selects backwards: start 5 and length -2 give end 3, after which SelStart
  // answers 3 and SelLength 2.
  const qsizetype end = std::max<qsizetype>(start + length, 0);
  if (multiline_) {
    auto* area = static_cast<QPlainTextEdit*>(w);
    const QString text = area->toPlainText();
    QTextCursor cursor = area->textCursor();
    // The first move sets the anchor; the second, with KeepAnchor, stretches the selection from
    // there. Swapping them would lose it.
    cursor.setPosition(Clamped(UnitsOf(text, start)));
    cursor.setPosition(Clamped(UnitsOf(text, end)), QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
  } else {
    auto* line = static_cast<gui::LongLineEdit*>(w);
    const QString text = line->Whole();
    line->Select(UnitsOf(text, start), UnitsOf(text, end));
  }
}

void TextField::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  QWidget* w = impl().widget;
  if (!w) return;
  if (multiline_) {
    static_cast<QPlainTextEdit*>(w)->setReadOnly(readOnly);
  } else {
    static_cast<QLineEdit*>(w)->setReadOnly(readOnly);
  }
}

void TextField::SetPassword(bool password) {
  password_ = password;
  // Only the one-line editor has an echo mode; a multiline field just remembers the setting.
  if (QWidget* w = impl().widget; w && !multiline_) {
    static_cast<QLineEdit*>(w)->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  }
}

void TextField::SetLimitText(int limit) {
  // A negative limit becomes 0, which means no limit. A multiline field stores the value without
  // enforcing it.
  limit_ = std::max(0, limit);
  if (QWidget* w = impl().widget; w && !multiline_) static_cast<gui::LongLineEdit*>(w)->SetMost(limit_);
}

void TextField::SetBorder(bool border) {
  border_ = border;
  QWidget* w = impl().widget;
  if (!w) return;
  if (multiline_) {
    static_cast<QPlainTextEdit*>(w)->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
  } else {
    static_cast<gui::LongLineEdit*>(w)->SetFramed(border);
  }
}

void TextField::SetTextColor(Color color) {
  textColor_ = color;
  ApplyColours();
}

void TextField::SetBackColor(Color color) {
  backColor_ = color;
  ApplyColours();
}

void TextField::SetAcceptTabs(bool accept) {
  acceptTabs_ = accept;
  if (QWidget* w = impl().widget; w && multiline_)
    static_cast<QPlainTextEdit*>(w)->setTabChangesFocus(!accept);
}

void TextField::SetMask(const std::string& mask) {
  // Throws before the assignment, so mask_ stays empty after a refused mask.
  if (!mask.empty()) throw UnsupportedOperationException("Text fields take no input mask");
  mask_ = mask;
}

void TextField::SetScrollbarVertical(bool shown) {
  scrollbarVertical_ = shown;
  if (QWidget* w = impl().widget; w && multiline_) {
    static_cast<QPlainTextEdit*>(w)->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
  }
}

void TextField::ApplyColours() {
  QWidget* w = impl().widget;
  if (!w) return;
  // Starts from the widget's present palette so that the roles not set here keep their colours.
  QPalette palette = w->palette();
  palette.setColor(QPalette::Text, gui::ToQColor(textColor_));
  palette.setColor(QPalette::Base, gui::ToQColor(backColor_));
  w->setPalette(palette);
}

void TextField::TextChange() {
  // Calling an empty std::function throws, so a field without a handler must skip the call.
  if (onTextChange) onTextChange();
}

}  // namespace qrv
