#include "ui/navigation/PageCut.h"

#include "platform/text/HtmlBuilder.h"

namespace qrv::PageCut {

std::string Line(std::string_view said) {
  HtmlBuilder line;
  line.Raw("<p class=\"cut\">").Text(said).Raw("</p>");
  return line.Take();
}

}  // namespace qrv::PageCut
