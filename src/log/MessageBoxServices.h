#pragma once

#include <string>

namespace qrv {

// The native message box, for the layers that cannot see the window's services (the
// property-list engine sits below common/). MainServices is one: the window, and a test fake,
// installing itself as MainServices installs itself here too. With none installed (the batch run,
// which has no window; programs of the lower layers alone) a box's text only goes to the log.
class MessageBoxServices {
public:
  virtual ~MessageBoxServices() = default;

  // A native modal message box, outside the window's own alerts.
  virtual void MsgBox(const std::string& text) = 0;

  // Shows the text in the installed services' box; logs it (kLevelAlways) when none is installed.
  static void ShowMsgBox(const std::string& text);
  // Installs services that outlive their installation; nullptr goes back to the log alone. Not
  // owning.
  static void Install(MessageBoxServices* services);
  static MessageBoxServices* Installed();
};

}  // namespace qrv
