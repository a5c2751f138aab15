#pragma once

#include <string>

#include "log/Logging.h"
#include "ui/controls/DataList.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv::standin {

// The screens that are not built yet keep the shape the navigation relies on: a list screen
// empties the list and pushes its element, a page screen shows a short page and pushes
// "UI_DisplayContent" with its type and key. Each says in the log that it showed no content.

inline void ShowList(const std::string& operation, std::string_view element, const std::string& param) {
  Logging::WriteLog("Main." + operation + " " + param + ": this screen shows no items yet",
                    Logging::kLevelAlways);
  Main& window = MainWindow();
  window.Databox->DeleteAllRows();
  window.NAV_PushNode(std::string(element), "", param, false);
  window.UI_DataboxShow(true);
}

inline void ShowPage(const std::string& operation, std::string_view type, const std::string& param) {
  Logging::WriteLog("Main." + operation + " " + param + ": this page shows no content yet",
                    Logging::kLevelAlways);
  Main& window = MainWindow();
  window.ShowPage("<p></p>");
  window.NAV_PushNode(std::string(screens::kPage), std::string(type), param, false);
}

inline void NotBuilt(const std::string& operation, const std::string& param = {}) {
  Logging::WriteLog("Main." + operation + " " + param + ": not available yet", Logging::kLevelAlways);
}

}  // namespace qrv::standin
