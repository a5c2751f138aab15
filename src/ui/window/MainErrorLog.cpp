#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/library/qrvDevice.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/TextBound.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DelayTimer.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/MainPageTemplate.h"
#include "ui/navigation/PageCut.h"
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

// What the page's lines say the report's Export does with it.
constexpr std::string_view kSavedBy = "Export > HTML saves the whole report";

// How much less a list is given when it is rendered again: where the rendering stops moves by a
// few bytes (a character, a closing tag) with its limit.
constexpr std::size_t kRenderSlack = 256;

// What a report is made of, taken when it is shown: the page shows its first part, and Export >
// HTML writes the same report whole. The preferences are read when the report is made; the log
// lines when it is first made, after what making it logs.
struct ReportParts {
  std::string status;
  std::string mail;
  std::optional<std::string> navigation;  // the navigation document's text; nullopt: none
  bool device = false;                    // a device is current
  std::shared_ptr<bplist> deviceInfo;     // its information list; nullptr: none
  std::optional<std::vector<std::string>> log;
};

// The line after a part cut short: how many of its `one`s are not shown in full, and what saves
// them.
std::string Line(std::int64_t leftOut, std::string_view one, std::string_view many) {
  return PageCut::Line(leftOut, one, many, std::string("not shown in full; ").append(kSavedBy));
}

// A property list as our own writer renders it: the writer escapes every key and value, so its
// output goes in as it is. Only its first part is shown, within `limit` bytes with the line that
// says how many of its entries it leaves out (a device's information list is the backup's to
// fill). A list without a document (a preference file that neither loaded nor could be reset) is
// left out, and logged when `logged`, so that the report still comes out.
void AppendList(HtmlBuilder& report, const bplist& list, std::string_view what, std::size_t limit,
                bool logged) {
  try {
    const bool bounded = limit != kNoLimit;
    const std::size_t lineRoom = bounded ? Line(std::numeric_limits<std::int64_t>::max(), "", "").size() : 0;
    // The rendering's own limit is on its values: its style block, its document and the tags of
    // the values it is inside come on top, so a list that still passes the room is rendered again
    // with less, a few times at most.
    std::size_t values = PageCut::Less(limit, lineRoom);
    HtmlPart part = list.private_AsHTML(values);
    for (int again = 0; bounded && again < 3 && part.html.size() + lineRoom > limit; ++again) {
      values = PageCut::Less(values, part.html.size() + lineRoom - limit + kRenderSlack);
      part = list.private_AsHTML(values);
    }
    if (bounded && part.html.size() + lineRoom > limit) {
      report.Raw(Line(1, "list", "lists"));
      return;
    }
    if (part.leftOut > 0) {
      // Inside the body, which the rendering ends with.
      constexpr std::string_view kEnd = "</body></html>";
      const std::size_t at = part.html.ends_with(kEnd) ? part.html.size() - kEnd.size() : part.html.size();
      part.html.insert(at, Line(part.leftOut, "entry", "entries"));
    }
    report.Raw(part.html);
  } catch (const std::exception& e) {
    if (logged) Logging::WriteFailure("app.showLog: " + std::string(what) + " left out", e);
  }
}

// Appends the text as HtmlBuilder::Lines does, each line end a "<br/>", as far as the report
// has room within `limit` (a line cut short is cut on a character and ends with an ellipsis);
// answers how many of its lines are not shown in full.
std::int64_t AppendLines(HtmlBuilder& report, std::string_view text, std::size_t limit) {
  if (limit == kNoLimit) {
    report.Lines(text);
    return 0;
  }
  constexpr std::string_view kBreak = "<br/>";
  const std::size_t room = PageCut::Less(limit, TextBound::kEllipsis.size());
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const bool whole = report.TextWithin(line, room);
    if (whole && end == std::string_view::npos) break;
    if (whole && report.str().size() + kBreak.size() <= room) {
      report.Raw(kBreak);
      // CR LF is one line ending.
      start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
      continue;
    }
    report.Raw(TextBound::kEllipsis);
    std::int64_t left = whole ? 0 : 1;
    for (std::size_t at = end; at != std::string_view::npos; at = text.find_first_of("\r\n", at + 1)) {
      if (text[at] == '\r' || at == 0 || text[at - 1] != '\r') ++left;
    }
    return left;
  }
  return 0;
}

// The report within `limitBytes` of HTML, its lines included (kNoLimit: whole). Its parts share
// the bound so that none crowds out the log, which is what a report is read for: the status at
// most a 64th, each list and the navigation at most an eighth, the device's list a quarter, and
// the log lines what is left, shared out evenly, a line's room unused going to the lines after it.
// What is missing is logged the first time, which takes the log lines.
std::string Report(ReportParts& parts, std::size_t limitBytes) {
  const bool first = !parts.log;
  const bool bounded = limitBytes != kNoLimit;
  const auto share = [&](std::size_t part) { return bounded ? limitBytes / part : kNoLimit; };
  const std::size_t lineRoom = bounded ? Line(std::numeric_limits<std::int64_t>::max(), "", "").size() : 0;
  std::int64_t linesCut = 0;
  HtmlBuilder report;
  report.Raw("<b>QRV ERROR LOG </b><br/>");
  {
    HtmlBuilder status;
    if (!status.TextWithin(parts.status, PageCut::Less(share(64), TextBound::kEllipsis.size())))
      status.Raw(TextBound::kEllipsis);
    report.Html(status);
  }
  report.Raw(" ").Raw(kPlatformTag).Raw("<br/>");
  if (!parts.mail.empty()) {
    report.Raw("<A href='mailto:").Attr(parts.mail).Raw("'>Please copy and email to developer</A>");
  }
  report.Raw(kParagraph);
  report.Raw("<b>PREFS</b>").Raw(kParagraph).Raw("(your QRV preferences)").Raw(kParagraph);
  if (bplist* prefs = mainsupport::Prefs()) {
    AppendList(report, *prefs, "preferences", share(8), first);
  } else if (first) {
    Logging::WriteLog("app.showLog: no preferences", Logging::kLevelAlways);
  }
  report.Raw("<b>NAV</b>").Raw(kParagraph).Raw("(This shows where you where at)").Raw(kParagraph);
  if (parts.navigation) {
    HtmlBuilder navigation;
    linesCut += AppendLines(navigation, *parts.navigation, share(8));
    report.Html(navigation).Raw(kParagraph);
  } else if (first) {
    Logging::WriteLog("app.showLog: no navigation document", Logging::kLevelAlways);
  }
  if (parts.device) {
    report.Raw("<b>DEV</b>").Raw(kParagraph).Raw("(device info and software versions)").Raw(kParagraph);
    if (parts.deviceInfo) AppendList(report, *parts.deviceInfo, "device info", share(4), first);
    report.Raw(kParagraph);
  }
  report.Raw("<b>LOG</b>").Raw(kParagraph).Raw("(a list of QRV internal actions)").Raw(kParagraph);
  if (first) parts.log.emplace(Logging::LogHistory().begin(), Logging::LogHistory().end());
  const std::vector<std::string>& log = *parts.log;
  // The log's room: the bound less what the parts above took and the room of the closing line.
  std::size_t logRoom =
      bounded ? PageCut::Less(PageCut::Less(limitBytes, report.str().size()), lineRoom) : kNoLimit;
  for (std::size_t i = 0; i < log.size(); ++i) {
    HtmlBuilder line;
    if (i > 0) line.Raw("<br/>").Raw(mainsupport::kEndOfLine);
    const std::size_t room = bounded ? logRoom / (log.size() - i) : kNoLimit;
    linesCut += AppendLines(line, log[i], room);
    report.Html(line);
    if (bounded) logRoom = PageCut::Less(logRoom, line.str().size());
  }
  if (linesCut > 0) report.Raw(Line(linesCut, "line", "lines"));
  return report.Take();
}

std::string SupportEmail(ShellServices* shell) {
  return shell != nullptr ? shell->InfoKey("QRVSupportEmail") : std::string();
}

}  // namespace

// A report must come out even when the state it describes is broken: a part that cannot be
// read is left out (and logged) instead of raising inside the unhandled-exception route.
void Main::ShowLog(bool exportOnly) {
  Logging::WriteLog("app.showLog", Logging::kLevelAlways);
  auto parts = std::make_shared<ReportParts>();
  parts->status = StatusText2->Text();
  parts->mail = SupportEmail(ShellServices::Installed());
  if (navXML) parts->navigation = navXML->ToString();
  parts->device = m_CurrentQRVDevice != nullptr;
  if (m_CurrentQRVDevice) parts->deviceInfo = m_CurrentQRVDevice->info;

  if (exportOnly) {
    // Saved without being shown, and whole: the screen in view keeps its page for its own exports.
    try {
      Export_HTML(
          MainPageTemplate::Assemble(MainPageTemplate::Text(), "Error Log", Report(*parts, kNoLimit)));
    } catch (const std::exception& e) {
      Logging::WriteFailure("app.showLog: the report was not saved", e);
    }
    return;
  }
  NavTitle->SetLabel("Error Log");
  // The log page is a screen of its own: nothing of the screen it replaces is exported as it. The
  // page shows the report's first part; Export > HTML writes it whole.
  ReplaceShown({.screen = screens::Find(screens::kErrorLog),
                .state = std::string(screens::kErrorLog),
                .wholeFragment = [parts] { return Report(*parts, kNoLimit); },
                .exportable = true});
  ShowPage(Report(*parts, PageCut::kPageBytes));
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
