#include "ui/navigation/PageCut.h"

#include <cstddef>
#include <utility>

#include "platform/text/HtmlBuilder.h"
#include "platform/xml/HtmlCut.h"

namespace qrv::PageCut {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes the page template adds to a part as it writes each "<br>", in any letter case, "<br/>"
// (MainPageTemplate::Assemble).
std::size_t BreaksGrowth(std::string_view part) {
  std::size_t breaks = 0;
  for (std::size_t at = part.find('<'); at != std::string_view::npos; at = part.find('<', at + 1)) {
    if (at + 3 < part.size() && LowerAscii(part[at + 1]) == 'b' && LowerAscii(part[at + 2]) == 'r' &&
        part[at + 3] == '>') {
      ++breaks;
    }
  }
  return breaks;
}

}  // namespace

std::string Line(std::string_view said) {
  HtmlBuilder line;
  line.Raw("<p class=\"cut\">").Text(said).Raw("</p>");
  return line.Take();
}

std::string Line(std::int64_t leftOut, std::string_view one, std::string_view many, std::string_view rest) {
  std::string said = "(" + std::to_string(leftOut) + " ";
  said.append(leftOut == 1 ? one : many).append(" ").append(rest).append(")");
  return Line(said);
}

std::string Ended(HtmlPart part, std::string_view one, std::string_view many, std::string_view rest) {
  if (part.leftOut > 0) part.html += Line(part.leftOut, one, many, rest);
  return std::move(part.html);
}

std::optional<std::string> Net(std::string_view fragment, std::size_t bound) {
  if (fragment.size() <= bound || fragment.size() - bound <= kEndBytes) return std::nullopt;
  const std::string line = Line(kNetSaid);
  const std::size_t room = bound > line.size() ? bound - line.size() : 0;
  std::string part = HtmlCut::FirstPart(fragment, room, kNetDepth);
  // The template writes each "<br>" with one byte more. A part cut shorter by that count holds no
  // more of them than the first did, so it fits with its own.
  const std::size_t growth = BreaksGrowth(part);
  if (part.size() + growth > room) part = HtmlCut::FirstPart(fragment, room - growth, kNetDepth);
  return part + line;
}

}  // namespace qrv::PageCut
