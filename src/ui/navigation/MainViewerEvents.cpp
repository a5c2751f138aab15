// The HTML view's events: loads, the link under the pointer, links that ask for a new window.
#include "app/App.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/System.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/ImageBorder.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

void Main::MainViewer_DocumentBegin(const std::string& url) {
  (void)url;
  Logging::WriteLog("Main.MainViewer.DocumentBegin " + std::to_string(System::MemoryUsedKB()) + "KB",
                    Logging::kLevelDetail);
}

// Exported pages stay where the user may still open them; only the load is logged.
void Main::MainViewer_DocumentComplete(const std::string& url) {
  (void)url;
  Logging::WriteLog("Main.MainViewer.DocumentComplete " + std::to_string(System::MemoryUsedKB()) + "KB",
                    Logging::kLevelDetail);
}

// Links leave the program only for the web and mail; anything else is refused.
HTMLViewer* Main::MainViewer_NewWindow() {
  const std::string lower = Lowercase(CurrentURL);
  if (StartsWith(lower, "qrv://")) {
    NAV_LoadURL(CurrentURL);
  } else if (StartsWith(lower, "http://") || StartsWith(lower, "https://") || StartsWith(lower, "mailto:")) {
    DesktopServices::ShowURL(CurrentURL);
  } else if (!CurrentURL.empty()) {
    Logging::WriteLog("Main.MainViewer.NewWindow refused " + CurrentURL, Logging::kLevelAlways);
  }
  return nullptr;
}

void Main::MainViewer_StatusChanged(const std::string& status) {
  CurrentURL = status;
  if (!status.empty()) Logging::WriteLog("Main.MainViewer.StatusChanged " + status, Logging::kLevelDetail);
}

void Main::MainViewer_Error(int errorNumber, const std::string& message) {
  (void)errorNumber;
  (void)message;
  Logging::WriteLog("Main.MainViewer.Error " + std::to_string(System::MemoryUsedKB()) + "KB",
                    Logging::kLevelDetail);
}

bool Main::MainViewer_KeyDown(const std::string& key) {
  if (key == "\x1b") UI_BtnBack();
  return false;
}

}  // namespace qrv
