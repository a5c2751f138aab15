#include "platform/gui/StaticText.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>

#include "platform/gui/ControlWidget.h"
#include "platform/gui/ShownText.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

// An opaque label fills the rows of its text, the label's whole width, with the window's
// background: its text reads on the window's colour whatever lies beneath, and a label that
// overlaps the edge of a control beyond its text (a field just below, by a pixel) leaves that
// edge in view.
class LabelWidget final : public gui::EventWidget<QLabel> {
public:
  using EventWidget::EventWidget;
  void SetOpaque(bool opaque) {
    opaque_ = opaque;
    update();
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    if (opaque_) {
      const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
      const QRect text =
          style()->itemTextRect(fontMetrics(), contentsRect(), flags, isEnabled(), this->text());
      QPainter painter(this);
      painter.fillRect(QRect(0, text.top(), width(), text.height()) & rect(),
                       palette().brush(backgroundRole()));
    }
    QLabel::paintEvent(event);
  }

private:
  bool opaque_ = false;
};

// A wrapping label breaks only between words, so a word wider than the label (a hash, a path)
// would be cut off at both ends. Such a word gets a zero-width break opportunity after each of its
// characters, so it wraps where it meets the edge, as the desktop's text fields wrap it; the text
// the program reads back stays as it was given.
constexpr int kLongWord = 16;

QString BreakableLongWords(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  int run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    run = c.isSpace() ? 0 : run + 1;
    shown += c;
    const bool pairContinues = c.isHighSurrogate() && i + 1 < text.size();
    // Only inside a word that goes on (the next character is no blank): never before a blank or
    // at the end.
    const bool wordGoesOn = i + 1 < text.size() && !text.at(i + 1).isSpace();
    if (run >= kLongWord && !pairContinues && wordGoesOn) shown += QChar(0x200B);
  }
  return shown;
}

// What the label lays out of a text: its bounded first part (a label can hold a backup's name of
// any length), of a line for a label of one line and of a block for one that wraps.
QString Shown(const std::string& text, bool multiline) {
  if (!multiline) return gui::Q(ShownText::Head(text, TextBound::kLine));
  return BreakableLongWords(gui::Q(ShownText::Head(text, TextBound::kBlock)));
}

}  // namespace

StaticText::StaticText() {
  auto* label = new LabelWidget(*this);
  label->setTextFormat(Qt::PlainText);
  label->setFocusPolicy(Qt::NoFocus);
  gui::ControlAccess::Attach(*this, label);
  ApplyLook();
}

StaticText::~StaticText() { DestroyWidget(); }

void StaticText::SetText(const std::string& text) {
  text_ = text;
  if (auto* label = static_cast<QLabel*>(impl().widget.data())) {
    label->setText(Shown(text, multiline_));
  }
}

void StaticText::SetTextColor(Color color) {
  textColor_ = color;
  ApplyLook();
}
void StaticText::SetAlignment(int alignment) {
  alignment_ = alignment;
  ApplyLook();
}
void StaticText::SetMultiline(bool multiline) {
  multiline_ = multiline;
  ApplyLook();
  SetText(text_);
}
void StaticText::SetTransparent(bool transparent) {
  transparent_ = transparent;
  ApplyLook();
}
void StaticText::SetSelectable(bool selectable) {
  selectable_ = selectable;
  ApplyLook();
}

void StaticText::ApplyLook() {
  auto* label = static_cast<LabelWidget*>(impl().widget.data());
  if (!label) return;
  Qt::Alignment align = alignment_ == 1 ? Qt::AlignHCenter : alignment_ == 2 ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(align | (multiline_ ? Qt::AlignTop : Qt::AlignVCenter));
  label->setWordWrap(multiline_);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, gui::ToQColor(textColor_));
  label->setPalette(palette);
  label->SetOpaque(!transparent_);
  label->setTextInteractionFlags(selectable_ ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

}  // namespace qrv
