/*
 * Ties the main window's working screen to an object's lifetime.
 */
#include "export/ExportCover.h"

#include <exception>

#include "log/Logging.h"
#include "ui/window/Main.h"

namespace qrv {

ExportCover::ExportCover() { MainWindow().UI_ScreenShow(true); }

ExportCover::~ExportCover() {
  // An exception leaving a destructor would end the program, so the failure is logged instead.
  try {
    MainWindow().UI_ScreenShow(false);
  } catch (const std::exception& e) {
    Logging::WriteFailure("ExportCover: the working cover could not be taken away", e);
  }
}

}  // namespace qrv
