#include "platform/gui/StaticText.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTextLayout>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/gui/ControlWidget.h"
#include "platform/gui/ShownText.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

// An opaque label fills the rows of its text, the label's whole width, with the window's
// background: its text reads on the window's colour whatever lies beneath, and a label that
// overlaps the edge of a control beyond its text (a field just below, by a pixel) leaves that
// edge in view.
//
// What the label lays out of its text is a bounded first part (a label can hold a backup's name
// of any length): of a line for a label of one line. A wrapping label shows the lines its height
// holds: a text that needs more is shortened to the lines that fit, the last ending with "…",
// never cut through a line at the label's foot; it is fitted again when the label's size or font
// changes.
class LabelWidget final : public gui::EventWidget<QLabel> {
public:
  using EventWidget::EventWidget;
  void SetOpaque(bool opaque) {
    opaque_ = opaque;
    update();
  }
  void SetShown(const std::string& text, bool wraps) {
    wraps_ = wraps;
    head_ = ShownText::Head(text, wraps ? TextBound::kBlock : TextBound::kLine);
    Fit();
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    if (opaque_) {
      const QRect text =
          style()->itemTextRect(fontMetrics(), contentsRect(), Flags(), isEnabled(), this->text());
      QPainter painter(this);
      painter.fillRect(QRect(0, text.top(), width(), text.height()) & rect(),
                       palette().brush(backgroundRole()));
    }
    QLabel::paintEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    EventWidget::resizeEvent(event);
    if (wraps_ && event->size() != event->oldSize()) Fit();
  }
  void changeEvent(QEvent* event) override {
    EventWidget::changeEvent(event);
    if (wraps_ && event->type() == QEvent::FontChange) Fit();
  }

private:
  // As the label's painter lays out its text.
  int Flags() const { return static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0); }

  void Fit() {
    if (!wraps_) {
      setText(gui::Q(head_));
      return;
    }
    const QRect room = contentsRect();
    // A label not yet given its size shows its text as it is; it is fitted once it has one.
    if (room.width() <= 0 || room.height() <= 0) {
      setText(gui::Q(ShownText::Breakable(head_, TextBound::kLongWord)));
      return;
    }
    const QFontMetrics metrics(font());
    const QRect unbounded(0, 0, room.width(), std::numeric_limits<int>::max() / 2);
    // A line fits when it stands on the label: its baseline within the label, as a label sized
    // for a type of smaller descent shows its lines (the status line holds two lines of its type
    // so, their descenders a pixel or two short).
    const int descent = metrics.descent();
    const std::string shown =
        ShownText::Fitted(head_, TextBound::kBlock + 1, [&](std::string_view candidate) {
          const QString laidOut = gui::Q(ShownText::Breakable(candidate, TextBound::kLongWord));
          return metrics.boundingRect(unbounded, Flags(), laidOut).height() - descent <= room.height();
        });
    setText(gui::Q(ShownText::Breakable(shown, TextBound::kLongWord)));
  }

  bool opaque_ = false;
  bool wraps_ = false;
  // The text's first part that the label lays out.
  std::string head_;
};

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
  if (auto* label = static_cast<LabelWidget*>(impl().widget.data())) label->SetShown(text, multiline_);
}

std::vector<std::string> StaticText::ShownLines() const {
  const auto* label = static_cast<const QLabel*>(impl().widget.data());
  if (!label) return {};
  QString text = label->text();
  if (!label->wordWrap()) return {gui::S(text)};
  // As the label's painter lays the text out: a line end breaks the line, a carriage return is a
  // blank, each line sits a leading below the one before, on a whole pixel.
  text.replace(QChar('\r'), QChar(' '));
  text.replace(QChar('\n'), QChar::LineSeparator);
  QTextLayout layout(text, label->font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  const QRect room = label->contentsRect();
  const qreal leading = QFontMetricsF(label->font()).leading();
  std::vector<std::string> lines;
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room.width());
    y = std::ceil(y + leading);
    if (y >= room.height()) break;
    QString shown = text.mid(line.textStart(), line.textLength());
    shown.remove(QChar::LineSeparator);
    lines.push_back(gui::S(shown));
    y += line.height();
  }
  layout.endLayout();
  return lines;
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
