#include "ui/navigation/PlistPage.h"

#include <utility>

#include "plist/bplist.h"
#include "ui/navigation/PageCut.h"

namespace qrv::PlistPage {

namespace {

// The line for a list cut short, with what saves the whole list when something does.
std::string Cut(std::int64_t leftOut, std::string_view savedBy) {
  std::string rest = "not shown in full";
  if (!savedBy.empty()) rest.append("; ").append(savedBy);
  return PageCut::Line(leftOut, "entry", "entries", rest);
}

}  // namespace

std::string Fragment(const bplist& list, std::string_view savedBy) {
  return std::move(FragmentPart(list, savedBy).html);
}

HtmlPart FragmentPart(const bplist& list, std::string_view savedBy) {
  HtmlPart part = list.private_AsHTMLNoBody(PageCut::kPageBytes);
  if (part.leftOut > 0) part.html += Cut(part.leftOut, savedBy);
  return part;
}

std::string Document(const bplist& list, std::string_view savedBy) {
  HtmlPart part = list.private_AsHTML(PageCut::kPageBytes);
  if (part.leftOut > 0) {
    // Inside the body, which the rendering ends with.
    constexpr std::string_view kEnd = "</body></html>";
    const std::size_t at = part.html.ends_with(kEnd) ? part.html.size() - kEnd.size() : part.html.size();
    part.html.insert(at, Cut(part.leftOut, savedBy));
  }
  return std::move(part.html);
}

}  // namespace qrv::PlistPage
