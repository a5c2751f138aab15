#include "platform/gui/MessageDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <string_view>

#include "platform/gui/DialogHooks.h"
#include "platform/gui/GuiInternals.h"
#include "platform/gui/ShownText.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

QString Shown(std::string_view text) { return gui::Q(ShownText::Breakable(text, TextBound::kLongWord)); }

// The box's second text, as plain text: its label, made with the first such text, would follow
// markup and open links.
void SetExplanation(QMessageBox& box, const QString& text) {
  box.setInformativeText(text);
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
}

// Gives the box its texts, kept on its screen. A message can quote a backup's text of any length:
// a word wider than the box breaks between its graphemes, and the message, then the explanation,
// is shortened (the texts it quotes first, each ended by "…") until the box, with room for the
// frame's title bar, fits the screen's room. The box works out its size only as it shows, so it is
// shown once where nobody sees it, to be measured; the search lays out about as much text as the
// box shows.
void SetTextsOnScreen(QMessageBox& box, const std::string& message, const std::string& explanation) {
  const QScreen* screen = box.screen();
  if (!screen) {
    box.setText(Shown(ShownText::Head(message, TextBound::kBlock)));
    if (!explanation.empty()) SetExplanation(box, Shown(ShownText::Head(explanation, TextBound::kBlock)));
    return;
  }
  const QRect room = screen->availableGeometry();
  const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const auto fits = [&] { return box.width() <= room.width() && box.height() + titleBar <= room.height(); };
  box.setAttribute(Qt::WA_DontShowOnScreen, true);
  box.show();
  const auto fitMessage = [&] {
    const std::string shown = ShownText::Fitted(message, TextBound::kBlock, [&](std::string_view candidate) {
      box.setText(Shown(candidate));
      return fits();
    });
    box.setText(Shown(shown));
  };
  fitMessage();
  if (!explanation.empty()) {
    const std::string shownExplanation =
        ShownText::Fitted(explanation, TextBound::kBlock, [&](std::string_view candidate) {
          SetExplanation(box, Shown(candidate));
          return fits();
        });
    SetExplanation(box, Shown(shownExplanation));
    // The box lays its texts out anew with a second one: when the message no longer fits beside
    // it, the message gives way.
    if (!fits()) fitMessage();
  }
  box.hide();
  box.setAttribute(Qt::WA_DontShowOnScreen, false);
}

}  // namespace

std::vector<std::string> MessageDialog::Buttons() const {
  std::vector<std::string> buttons{actionButton.empty() ? "OK" : actionButton};
  if (!cancelButton.empty()) buttons.push_back(cancelButton);
  if (!alternateButton.empty()) buttons.push_back(alternateButton);
  return buttons;
}

int MessageDialog::ShowModal() {
  const auto buttons = Buttons();
  DialogRequest request;
  request.kind = DialogRequest::Kind::Message;
  request.title = title;
  request.prompt = message;
  request.explanation = explanation;
  request.buttons = buttons;
  if (auto answer = DialogHooks::Ask(request)) {
    return answer->button >= 0 && answer->button < static_cast<int>(buttons.size()) ? answer->button : -1;
  }
  gui::EnsureToolkit();
  QMessageBox box;
  // A message can quote a backup's text: plain text, never markup for the box to follow.
  box.setWindowTitle(gui::Title(ShownText::Head(title, TextBound::kLine)));
  box.setTextFormat(Qt::PlainText);
  std::vector<QAbstractButton*> made;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const auto role = i == 0                            ? QMessageBox::AcceptRole
                      : i == 1 && !cancelButton.empty() ? QMessageBox::RejectRole
                                                        : QMessageBox::DestructiveRole;
    made.push_back(box.addButton(gui::Q(buttons[i]), role));
  }
  box.setDefaultButton(static_cast<QPushButton*>(made.front()));
  if (escapeButton >= 0 && escapeButton < static_cast<int>(made.size()))
    box.setEscapeButton(made[static_cast<std::size_t>(escapeButton)]);
  SetTextsOnScreen(box, message, explanation);
  gui::RunDialog(box);
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (box.clickedButton() == made[i]) return static_cast<int>(i);
  }
  return -1;
}

void MessageDialog::MsgBox(const std::string& text) {
  MessageDialog dialog;
  dialog.message = text;
  dialog.ShowModal();
}

}  // namespace qrv
