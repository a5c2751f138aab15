/*
 * Joins "Export" and the failure text with a literal backslash and n for the window's alert.
 */
#include "export/ExportAlert.h"

#include "common/MyLocalizableStrings.h"
#include "ui/window/Main.h"

namespace qrv {

void ExportAlert(Main& window, const std::string& what) {
  window.UI_Alert("Export\\n" + what, MyLocalizableStrings::kOKButton());
}

}  // namespace qrv
