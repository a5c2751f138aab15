/*
 * Hands a box's text to the installed services or, without any, to the log; one process-wide
 * pointer decides which.
 */
#include "log/MessageBoxServices.h"

#include "log/Logging.h"

namespace qrv {

namespace {

// Returns the pointer by reference, so that Install can assign through it.
MessageBoxServices*& Slot() {
  static MessageBoxServices* installed = nullptr;
  return installed;
}

}  // namespace

void MessageBoxServices::ShowMsgBox(const std::string& text) {
  if (MessageBoxServices* services = Slot()) {
    services->MsgBox(text);
  } else {
    Logging::WriteLog(text, Logging::kLevelAlways);
  }
}

void MessageBoxServices::Install(MessageBoxServices* services) { Slot() = services; }

MessageBoxServices* MessageBoxServices::Installed() { return Slot(); }

}  // namespace qrv
