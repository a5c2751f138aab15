#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/HtmlBuilder.h"

namespace qrv {

class bplist;

// A property list from a backup as a page shows it: its HTML rendering cut at
// PageCut::kPageBytes (bplist::private_AsHTMLNoBody with a limit), and when it was cut, the line
// that says how many of its entries are not shown in full and what saves the whole list.
namespace PlistPage {

// What the property-list screen's Export does: it saves the file, not the page.
inline constexpr std::string_view kExportSavesTheFile = "Export saves the whole file";

// The style block and the list's first part, for a page of the program, then, when the list was
// cut, the line "(12 entries not shown in full; Export saves the whole file)", without what saves
// the list when `savedBy` is empty (nothing on the page does). Raises what the rendering raises (a
// list without a document).
std::string Fragment(const bplist& list, std::string_view savedBy);
// The same, with the count of the entries it does not show in full (0 when it shows the list whole).
HtmlPart FragmentPart(const bplist& list, std::string_view savedBy);

// The same as a page of its own (html, head and body, as bplist::private_AsHTML), the line at the
// end of its body.
std::string Document(const bplist& list, std::string_view savedBy);

}  // namespace PlistPage

}  // namespace qrv
