#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qrv {

// What a dialog, message box or print job is about to ask the user, or a question that window
// code has drawn itself and now waits on (Alert, PopUpMenu).
struct DialogRequest {
  enum class Kind { SaveFile, OpenFile, SelectFolder, Message, Print, Alert, PopUpMenu };
  Kind kind = Kind::Message;
  std::string title;
  std::string prompt;         // prompt text, or the message of a message box
  std::string explanation;    // a message box's second text
  std::string suggestedName;  // save dialogs
  std::string initialFolder;
  std::vector<std::string> extensions;  // file filters, without dots; empty for any file
  // A message box's buttons, the default first; an alert's captions, and a pop-up menu's rows,
  // in the order they are shown.
  std::vector<std::string> buttons;
  // An alert with an entry field: the text the field starts with.
  std::optional<std::string> fieldText;
};

// The user's answer: a path ("" when cancelled) or the index of the button pressed (-1 cancelled).
// For an alert or a pop-up menu the button or row may be named instead by its text (choice), and
// an alert's entry field may be given the text typed into it.
struct DialogAnswer {
  DialogAnswer() = default;
  DialogAnswer(std::string answerPath, int answerButton = -1)
      : path(std::move(answerPath)), button(answerButton) {}
  // An alert's caption or a pop-up menu's row, by its text.
  static DialogAnswer Choose(std::string caption, std::optional<std::string> typed = std::nullopt) {
    DialogAnswer answer;
    answer.choice = std::move(caption);
    answer.fieldText = std::move(typed);
    return answer;
  }

  // An alert or pop-up menu closed with Esc: no caption, no row.
  static DialogAnswer Escape() {
    DialogAnswer answer;
    answer.escaped = true;
    return answer;
  }

  std::string path;
  int button = -1;
  std::string choice;
  bool escaped = false;
  std::optional<std::string> fieldText;
};

// The test hook that every dialog, message box and print job consults before it shows: when it
// answers, nothing shows and its answer counts as the user's. Opening URLs, files and folders
// has its own recorder (DesktopServices::SetOpenerForTesting).
class DialogHooks {
public:
  using Hook = std::function<std::optional<DialogAnswer>(const DialogRequest& request)>;
  // An empty function removes the hook.
  static void SetHookForTesting(Hook hook);
  static std::optional<DialogAnswer> Ask(const DialogRequest& request);

  // For window code that draws a question itself: offers it to the hook once it is on screen.
  // Answers the index (into request.buttons) of the caption or row the hook chose, with the
  // alert's field text when the answer gives one; the caller treats it exactly as that button
  // pressed or that row chosen; index -1 when the answer is Escape(). nullopt when no hook
  // answers (or it answers with neither a choice, a button nor Esc): the user is to answer.
  // InvalidArgumentException when the hook names a caption or row that is not offered, or a
  // button index outside them: the test is wrong, and waiting for a user would hang it.
  struct Choice {
    int index = -1;                        // -1: closed with Esc
    std::optional<std::string> fieldText;  // an alert's field, when the answer gave it
  };
  static std::optional<Choice> OfferChoice(const DialogRequest& request);
};

}  // namespace qrv
