#include "platform/gui/MessageDialog.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/gui/DialogHooks.h"
#include "platform/gui/GuiInternals.h"
#include "platform/gui/ShownText.h"
#include "platform/text/TextBound.h"

namespace qrv {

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
  // The box lays out only the first part of each text: a message can quote a backup's text.
  box.setWindowTitle(gui::Q(ShownText::Head(title, TextBound::kLine)));
  box.setText(gui::Q(ShownText::Head(message, TextBound::kBlock)));
  box.setInformativeText(gui::Q(ShownText::Head(explanation, TextBound::kBlock)));
  std::vector<QAbstractButton*> made;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const auto role = i == 0                            ? QMessageBox::AcceptRole
                      : i == 1 && !cancelButton.empty() ? QMessageBox::RejectRole
                                                        : QMessageBox::DestructiveRole;
    made.push_back(box.addButton(gui::Q(buttons[i]), role));
  }
  box.setDefaultButton(static_cast<QPushButton*>(made.front()));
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
