#include "platform/gui/TextField.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "platform/gui/ControlWidget.h"
#include "platform/gui/ShownText.h"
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

using LineWidget = FieldWidget<QLineEdit>;
using AreaWidget = FieldWidget<QPlainTextEdit>;

// Gives a one-line field the text, or, when the field holds less (it counts UTF-16 units), the
// text's longest start that ends a grapheme and fits with "…" after it: never half an emoji,
// which would read back as the replacement character. A shortened text shows from its start.
void SetLineText(QLineEdit& line, const std::string& text) {
  const auto most = static_cast<qsizetype>(line.maxLength());
  // A UTF-8 text has no more UTF-16 units than bytes.
  if (text.size() <= static_cast<std::size_t>(most)) {
    line.setText(gui::Q(text));
    return;
  }
  const std::string held = ShownText::Fitted(text, most, [most](std::string_view candidate) {
    return QString::fromUtf8(candidate.data(), static_cast<qsizetype>(candidate.size())).size() <= most;
  });
  line.setText(gui::Q(held));
  if (held != text) line.setCursorPosition(0);
}

}  // namespace

TextField::TextField(bool multiline) : multiline_(multiline) {
  auto cell = impl().self;
  auto changed = [cell] {
    if (auto* field = static_cast<TextField*>(*cell))
      GuiApplication::GuardVoid([field] { field->TextChange(); });
  };
  if (multiline) {
    auto* area = new AreaWidget(*this);
    area->setTabChangesFocus(true);
    QObject::connect(area, &QPlainTextEdit::textChanged, area, changed);
    gui::ControlAccess::Attach(*this, area);
  } else {
    auto* line = new LineWidget(*this);
    QObject::connect(line, &QLineEdit::textChanged, line, changed);
    gui::ControlAccess::Attach(*this, line);
  }
  ApplyColours();
}

TextField::~TextField() { DestroyWidget(); }

std::string TextField::Text() const {
  QWidget* w = impl().widget;
  if (!w) return "";
  if (multiline_) return gui::S(static_cast<QPlainTextEdit*>(w)->toPlainText());
  return gui::S(static_cast<QLineEdit*>(w)->text());
}

void TextField::SetText(const std::string& text) {
  QWidget* w = impl().widget;
  if (!w) return;
  if (multiline_) {
    static_cast<QPlainTextEdit*>(w)->setPlainText(gui::Q(text));
  } else {
    SetLineText(*static_cast<QLineEdit*>(w), text);
  }
}

int TextField::SelStart() const {
  QWidget* w = impl().widget;
  if (!w) return 0;
  if (multiline_) return static_cast<QPlainTextEdit*>(w)->textCursor().selectionStart();
  auto* line = static_cast<QLineEdit*>(w);
  return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
}

void TextField::SetSelStart(int position) {
  QWidget* w = impl().widget;
  if (!w) return;
  if (multiline_) {
    auto* area = static_cast<QPlainTextEdit*>(w);
    QTextCursor cursor = area->textCursor();
    cursor.setPosition(std::clamp(position, 0, static_cast<int>(area->toPlainText().size())));
    area->setTextCursor(cursor);
  } else {
    static_cast<QLineEdit*>(w)->setCursorPosition(position);
  }
}

int TextField::SelLength() const {
  QWidget* w = impl().widget;
  if (!w) return 0;
  if (multiline_) {
    const QTextCursor cursor = static_cast<QPlainTextEdit*>(w)->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
  }
  return static_cast<int>(static_cast<QLineEdit*>(w)->selectedText().size());
}

void TextField::SetSelLength(int length) {
  QWidget* w = impl().widget;
  if (!w) return;
  const int start = SelStart();
  if (multiline_) {
    auto* area = static_cast<QPlainTextEdit*>(w);
    QTextCursor cursor = area->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(std::clamp(start + length, 0, static_cast<int>(area->toPlainText().size())),
                       QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
  } else {
    static_cast<QLineEdit*>(w)->setSelection(start, length);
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
  if (QWidget* w = impl().widget; w && !multiline_) {
    static_cast<QLineEdit*>(w)->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  }
}

void TextField::SetLimitText(int limit) {
  limit_ = std::max(0, limit);
  if (QWidget* w = impl().widget; w && !multiline_) {
    auto* line = static_cast<QLineEdit*>(w);
    const std::string held = Text();
    line->setMaxLength(limit_ > 0 ? limit_ : 32767);
    // The toolkit cuts a text longer than the new limit where the limit falls.
    if (line->text().size() < gui::Q(held).size()) SetLineText(*line, held);
  }
}

void TextField::SetBorder(bool border) {
  border_ = border;
  QWidget* w = impl().widget;
  if (!w) return;
  if (multiline_) {
    static_cast<QPlainTextEdit*>(w)->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
  } else {
    static_cast<QLineEdit*>(w)->setFrame(border);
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
  QPalette palette = w->palette();
  palette.setColor(QPalette::Text, gui::ToQColor(textColor_));
  palette.setColor(QPalette::Base, gui::ToQColor(backColor_));
  w->setPalette(palette);
}

void TextField::TextChange() {
  if (onTextChange) onTextChange();
}

}  // namespace qrv
