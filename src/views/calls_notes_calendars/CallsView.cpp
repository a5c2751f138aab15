#include "views/calls_notes_calendars/CallsView.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "backup/index/QRVAddressBook.h"
#include "common/MyLocalizableStrings.h"
#include "common/PageDates.h"
#include "common/iPhoneDate.h"
#include "export/RecordText.h"
#include "platform/text/Escaping.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "ui/navigation/PageCut.h"

namespace qrv::CallsView {

namespace L = MyLocalizableStrings;

Kind KindOf(std::int64_t flags, std::int64_t duration) {
  if (flags == 5) return Kind::Out;
  return duration != 0 ? Kind::In : Kind::Missed;
}

std::string SecondsToMinutes(std::int64_t seconds) { return RecordText::SecondsToMinutes(seconds); }

std::string NameOf(const std::string& display, const std::string& address, const std::string& number) {
  // A person whose only name is the number shows it with the blank that joins first and last.
  const std::string name = Trim(display);
  return name == address || name == number ? L::kNotFound() : display;
}

std::string DateText(const std::string& phoneDate) {
  const iPhoneDate date(phoneDate);
  return date.LongDate() + " " + date.LongTime();
}

std::string Box(const CallEntry& call, const std::string& name, const std::string& number, Minutes minutes) {
  const Kind kind = KindOf(call.flags, call.duration);
  const char* box = kind == Kind::Out  ? "<div class=\"call_out\">"
                    : kind == Kind::In ? "<div class=\"call_in\">"
                                       : "<div class=\"call_missed\">";
  const std::string label = kind == Kind::Out  ? L::kOutLabel()
                            : kind == Kind::In ? L::kInLabel()
                                               : L::kMissedLabel();
  HtmlBuilder html;
  html.Raw(box).Raw("<div class='call_date'>").Text(DateText(call.date)).Raw("</div>");
  html.Raw("\t<div class='call_name'>").Text(name).Raw("</div>");
  html.Raw("\t<div class='call_name'>").Text(number).Raw("</div>");
  html.Raw("\t<div class='call_minutes'>")
      .Text(minutes == Minutes::Labelled ? label + " " + SecondsToMinutes(call.duration)
                                         : SecondsToMinutes(call.duration))
      .Raw("</div></div>");
  return html.Take();
}

std::string Page(const std::vector<CallEntry>& calls, const NameFor& nameFor, const Progress& progress,
                 Minutes minutes, std::size_t limitBytes) {
  constexpr std::string_view kLeftOut = "not shown; Export All saves them all as text";
  std::string page;
  page.reserve(std::min(calls.size() * 256, limitBytes));
  // The room kept for the line after the boxes, which says how many calls are not shown (no more
  // than the history has).
  const std::size_t lineRoom =
      limitBytes == kNoLimit
          ? 0
          : PageCut::Line(static_cast<std::int64_t>(calls.size()), "call", "calls", kLeftOut).size();
  // A name or number as the page shows it: escaped, and no longer than a quarter of the page, so
  // that a box always has room for both; one cut short ends with an ellipsis.
  const std::size_t partyBytes = limitBytes == kNoLimit ? kNoLimit : limitBytes / 4;
  const auto shown = [partyBytes](const std::string& text) {
    HtmlBuilder html;
    if (!html.TextWithin(text, partyBytes - std::min(partyBytes, TextBound::kEllipsis.size())))
      html.Raw(TextBound::kEllipsis);
    return html.Take();
  };
  // What Box writes, with what the rows share made once: the labels (a translation's), the zone,
  // each day's text, each party's name and number, all escaped once; a row adds its time of day
  // and duration, which are digits and need no escaping.
  const auto labelled = [minutes](const std::string& label) {
    return minutes == Minutes::Labelled ? EscapeForHtmlText(label + " ") : std::string();
  };
  const std::string outLabel = labelled(L::kOutLabel());
  const std::string inLabel = labelled(L::kInLabel());
  const std::string missedLabel = labelled(L::kMissedLabel());
  PageDates dates;
  std::int64_t day = 0;
  std::string dayText;  // the day's long date and a blank, escaped
  // A history holds few numbers many times over: each is formatted and named once.
  std::unordered_map<std::string, std::pair<std::string, std::string>> parties;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (progress && !progress(i, calls.size())) break;
    const CallEntry& call = calls[i];
    auto party = parties.find(call.address);
    if (party == parties.end()) {
      std::string number = QRVAddressBook::Util_FormatPhone(call.address);
      std::string name = NameOf(nameFor(call.address), call.address, number);
      party = parties.emplace(call.address, std::make_pair(shown(name), shown(number))).first;
    }
    const PageDates::Reading reading = dates.Read(call.date);
    if (dayText.empty() || reading.day != day) {
      day = reading.day;
      dayText = EscapeForHtmlText(dates.LongDate(reading) + " ");
    }
    const std::size_t mark = page.size();
    const Kind kind = KindOf(call.flags, call.duration);
    page += kind == Kind::Out  ? "<div class=\"call_out\">"
            : kind == Kind::In ? "<div class=\"call_in\">"
                               : "<div class=\"call_missed\">";
    page += "<div class='call_date'>";
    page += dayText;
    PageDates::AppendLongTime(page, reading);
    page += "</div>\t<div class='call_name'>";
    page += party->second.first;
    page += "</div>\t<div class='call_name'>";
    page += party->second.second;
    page += "</div>\t<div class='call_minutes'>";
    page += kind == Kind::Out ? outLabel : kind == Kind::In ? inLabel : missedLabel;
    page += SecondsToMinutes(call.duration);
    page += "</div></div>";
    // A box goes in whole only, leaving room for the line unless nothing follows it.
    const bool last = i + 1 == calls.size();
    if (page.size() > (last ? limitBytes : limitBytes - std::min(limitBytes, lineRoom))) {
      page.resize(mark);
      page += PageCut::Line(static_cast<std::int64_t>(calls.size() - i), "call", "calls", kLeftOut);
      break;
    }
  }
  return page;
}

}  // namespace qrv::CallsView
