#include "app/App.h"
#include "backup/library/qrvDevice.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DelayTimer.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

// The system the program runs on, as the developer needs it to read a report.
constexpr const char* kPlatformTag =
#if defined(__linux__)
    "Linux"
#elif defined(__APPLE__)
    "macOS"
#else
    "Unknown"
#endif
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "arm64";
#else
    "";
#endif

// Quoted text shows as itself: its ampersands and angle brackets are escaped.
std::string Quote(const std::string& text) { return StringTools::HTMLencode(ReplaceAll(text, "&", "&amp;")); }

std::string SupportEmail(App* app) {
  if (app == nullptr || !app->info) return {};
  const Variant value = app->info->KeyValue("QRVSupportEmail");
  const std::string text = value.StringValue();
  return text == bplist::kNotFound ? std::string() : text;
}

}  // namespace

// A report must come out even when the state it describes is broken: a part that cannot be
// read is left out (and logged) instead of raising inside the unhandled-exception route.
void Main::ShowLog() {
  Logging::WriteLog("app.showLog", Logging::kLevelAlways);
  App* app = mainsupport::AppOrNull();
  std::string page = "<b>QRV ERROR LOG </b><br/>" + StatusText2->Text() + " " + kPlatformTag + "<br/>";
  const std::string mail = SupportEmail(app);
  if (!mail.empty()) {
    page += "<A href='mailto:" + Quote(mail) + "'>Please copy and email to developer</A>";
  }
  page += "<p>";
  page += "<b>PREFS</b><p>(your QRV preferences)<p>";
  if (bplist* prefs = mainsupport::Prefs()) {
    page += prefs->private_AsHTML();
  } else {
    Logging::WriteLog("app.showLog: no preferences", Logging::kLevelAlways);
  }
  page += "<b>NAV</b><p>(This shows where you where at)<p>";
  if (navXML) {
    page += Quote(navXML->ToString()) + "<p>";
  } else {
    Logging::WriteLog("app.showLog: no navigation document", Logging::kLevelAlways);
  }
  if (m_CurrentQRVDevice) {
    page += "<b>DEV</b><p>(device info and software versions)<p>";
    if (m_CurrentQRVDevice->info) page += m_CurrentQRVDevice->info->private_AsHTML();
    page += "<p>";
  }
  page += "<b>LOG</b><p>(a list of QRV internal actions)<p>";
  page = ReplaceAll(page, "<p>", std::string("<p>") + std::string(mainsupport::kEndOfLine));
  const auto& history = Logging::LogHistory();
  std::string lines;
  for (std::size_t i = 0; i < history.size(); ++i) {
    if (i > 0) lines += "<br/>" + std::string(mainsupport::kEndOfLine);
    lines += Quote(history[i]);
  }
  Content = page + lines;

  NavTitle->SetLabel("Error Log");
  Display_HTML(true, "");
  if (delayed) delayed->SetMode(TimerMode::Off);
  NavBar::RightButton(true);
  UI_DataboxState = "ErrorLog";
  if (currentNavNode) {
    currentNavNode->Name("ErrorLog");
  } else {
    Logging::WriteLog("app.showLog: no navigation node to rename", Logging::kLevelAlways);
  }
}

}  // namespace qrv
