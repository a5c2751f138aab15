#include "ui/navigation/PlistPage.h"

#include "plist/bplist.h"
#include "ui/navigation/PageCut.h"

namespace qrv::PlistPage {

std::string CutText(std::int64_t leftOut, std::string_view savedBy) {
  std::string text =
      "(" + std::to_string(leftOut) + (leftOut == 1 ? " entry" : " entries") + " not shown in full";
  if (!savedBy.empty()) text.append("; ").append(savedBy);
  return text + ")";
}

std::string Fragment(const bplist& list, std::string_view savedBy) {
  HtmlPart part = list.private_AsHTMLNoBody(PageCut::kPageBytes);
  if (part.leftOut > 0) part.html += PageCut::Line(CutText(part.leftOut, savedBy));
  return std::move(part.html);
}

std::string Document(const bplist& list, std::string_view savedBy) {
  HtmlPart part = list.private_AsHTML(PageCut::kPageBytes);
  if (part.leftOut > 0) {
    // Inside the body, which the rendering ends with.
    constexpr std::string_view kEnd = "</body></html>";
    const std::size_t at = part.html.ends_with(kEnd) ? part.html.size() - kEnd.size() : part.html.size();
    part.html.insert(at, PageCut::Line(CutText(part.leftOut, savedBy)));
  }
  return std::move(part.html);
}

}  // namespace qrv::PlistPage
