#include "ui/navigation/PageCut.h"

#include <utility>

#include "platform/text/HtmlBuilder.h"

namespace qrv::PageCut {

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

}  // namespace qrv::PageCut
