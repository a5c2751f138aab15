#include "app/App.h"
#include "log/Logging.h"

namespace qrv {

void App::Event_Open() { Logging::WriteLog("App.Open", Logging::kLevelAlways); }

void App::Event_Close() { Logging::WriteLog("App.Close", Logging::kLevelAlways); }

bool App::Event_UnhandledException(const std::exception&) {
  Logging::WriteLog("!APP.UNHANDLEDEXCEPTIONApp.UnhandledException", Logging::kLevelAlways);
  return true;
}

}  // namespace qrv
