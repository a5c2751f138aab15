#pragma once

#include <string>

#include "platform/runtime/DesktopServices.h"

namespace qrv {

// What the window does when the desktop could not show a page the program handed it (a page saved
// for the browser, a help page): an alert names the page, which the person can then open
// themselves; why it was not shown goes to the log. `page` is the page's path; empty, the path the
// handler was given.
DesktopServices::Failed PageNotShownAlert(const std::string& page = {});

}  // namespace qrv
