#pragma once

#include <string>
#include <vector>

namespace qrv {

// A message box with up to three buttons. ShowModal waits (handling events) and answers the
// index of the pressed button in Buttons() order, or -1 when the box was dismissed. DialogHooks
// answers first in tests. The message and explanation are plain text; a user's text they quote is
// marked (platform/text/QuotedText.h), so that a box too small for it shortens it, not the words.
class MessageDialog {
public:
  std::string title;
  std::string message;
  std::string explanation;
  std::string actionButton = "OK";
  std::string cancelButton;     // "" for none
  std::string alternateButton;  // "" for none
  // The button that Esc and the frame's close button press, as an index into Buttons(); -1 leaves
  // it to the box: its cancel button, or its one button when it has only one (with neither, Esc
  // and the close button do nothing).
  int escapeButton = -1;

  // The buttons shown, the default (action) first.
  std::vector<std::string> Buttons() const;
  int ShowModal();

  // The framework's MsgBox: the text with an OK button.
  static void MsgBox(const std::string& text);
};

}  // namespace qrv
