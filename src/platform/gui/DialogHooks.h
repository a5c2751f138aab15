#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qrv {

// What a dialog, message box or print job is about to ask the user.
struct DialogRequest {
  enum class Kind { SaveFile, OpenFile, SelectFolder, Message, Print };
  Kind kind = Kind::Message;
  std::string title;
  std::string prompt;         // prompt text, or the message of a message box
  std::string explanation;    // a message box's second text
  std::string suggestedName;  // save dialogs
  std::string initialFolder;
  std::vector<std::string> extensions;  // file filters, without dots; empty for any file
  std::vector<std::string> buttons;     // a message box's buttons, the default first
};

// The user's answer: a path ("" when cancelled) or the index of the button pressed (-1 cancelled).
struct DialogAnswer {
  std::string path;
  int button = -1;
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
};

}  // namespace qrv
