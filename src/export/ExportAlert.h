#pragma once

#include <string>

namespace qrv {

class Main;

// The one alert of an export that failed: "Export", then what failed and why, with the one button
// OK; it beeps, as every alert does. The exports write nothing that failed, so the alert is all
// the person learns of it.
void ExportAlert(Main& window, const std::string& what);

}  // namespace qrv
