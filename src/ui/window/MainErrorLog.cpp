#include <exception>
#include <string>
#include <string_view>

#include "backup/library/qrvDevice.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DelayTimer.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/MainPageTemplate.h"
#include "ui/navigation/PlistPage.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

// The system and processor the program runs on, as the developer needs them to read a report: the
// system's name in capitals, so that it stands apart from the processor's that follows it.
constexpr const char* kPlatformTag =
#if defined(__linux__)
    "LINUX"
#elif defined(__APPLE__)
    "MAC"
#else
    "UNKNOWN"
#endif
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "arm64";
#else
    "";
#endif

// Each paragraph mark of the report starts a new line of its source, so that a copied report
// reads line by line.
const std::string kParagraph = "<p>" + std::string(mainsupport::kEndOfLine);

// A property list as our own writer renders it: the writer escapes every key and value, so its
// output goes in as it is. Only its first part is shown (a device's information list is the
// backup's to fill); nothing on the log page saves the rest. A list without a document (a
// preference file that neither loaded nor could be reset) is left out and logged, so that the
// report still comes out.
void AppendList(HtmlBuilder& report, const bplist& list, std::string_view what) {
  try {
    report.Raw(PlistPage::Document(list, ""));
  } catch (const std::exception& e) {
    Logging::WriteFailure("app.showLog: " + std::string(what) + " left out", e);
  }
}

std::string SupportEmail(ShellServices* shell) {
  return shell != nullptr ? shell->InfoKey("QRVSupportEmail") : std::string();
}

}  // namespace

// A report must come out even when the state it describes is broken: a part that cannot be
// read is left out (and logged) instead of raising inside the unhandled-exception route.
void Main::ShowLog(bool exportOnly) {
  Logging::WriteLog("app.showLog", Logging::kLevelAlways);
  ShellServices* shell = ShellServices::Installed();
  HtmlBuilder report;
  report.Raw("<b>QRV ERROR LOG </b><br/>").Text(StatusText2->Text()).Raw(" ").Raw(kPlatformTag).Raw("<br/>");
  const std::string mail = SupportEmail(shell);
  if (!mail.empty()) {
    report.Raw("<A href='mailto:").Attr(mail).Raw("'>Please copy and email to developer</A>");
  }
  report.Raw(kParagraph);
  report.Raw("<b>PREFS</b>").Raw(kParagraph).Raw("(your QRV preferences)").Raw(kParagraph);
  if (bplist* prefs = mainsupport::Prefs()) {
    AppendList(report, *prefs, "preferences");
  } else {
    Logging::WriteLog("app.showLog: no preferences", Logging::kLevelAlways);
  }
  report.Raw("<b>NAV</b>").Raw(kParagraph).Raw("(This shows where you where at)").Raw(kParagraph);
  if (navXML) {
    report.Lines(navXML->ToString()).Raw(kParagraph);
  } else {
    Logging::WriteLog("app.showLog: no navigation document", Logging::kLevelAlways);
  }
  if (m_CurrentQRVDevice) {
    report.Raw("<b>DEV</b>").Raw(kParagraph).Raw("(device info and software versions)").Raw(kParagraph);
    if (m_CurrentQRVDevice->info) AppendList(report, *m_CurrentQRVDevice->info, "device info");
    report.Raw(kParagraph);
  }
  report.Raw("<b>LOG</b>").Raw(kParagraph).Raw("(a list of QRV internal actions)").Raw(kParagraph);
  const auto& history = Logging::LogHistory();
  HtmlBuilder logLines;
  for (std::size_t i = 0; i < history.size(); ++i) {
    if (i > 0) logLines.Raw("<br/>").Raw(mainsupport::kEndOfLine);
    logLines.Lines(history[i]);
  }
  report.Html(logLines);

  if (exportOnly) {
    // Saved without being shown: the screen in view keeps its page for its own exports.
    try {
      Export_HTML(MainPageTemplate::Assemble(MainPageTemplate::Text(), "Error Log", report.Take()));
    } catch (const std::exception& e) {
      Logging::WriteFailure("app.showLog: the report was not saved", e);
    }
    return;
  }
  NavTitle->SetLabel("Error Log");
  // The log page is a screen of its own: nothing of the screen it replaces is exported as it.
  ReplaceShown({.screen = screens::Find(screens::kErrorLog),
                .state = std::string(screens::kErrorLog),
                .exportable = true});
  ShowPage(report.Take());
  if (delayed) delayed->SetMode(TimerMode::Off);
  if (currentNavNode) {
    currentNavNode->Name(std::string(screens::kErrorLog));
  } else {
    Logging::WriteLog("app.showLog: no navigation node to rename", Logging::kLevelAlways);
  }
  // The action button exports the log, and says so: not what the screen before had it say (the
  // preferences' Apply, a list's Export All).
  UI_OfferAction();
}

}  // namespace qrv
