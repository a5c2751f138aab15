/*
 * Sorts file-tree paths by the ending of their text, in any letter case; the two tests keep
 * separate lists, so a new sound kind that is also to be previewable belongs in both.
 */
#include "ui/navigation/NavigationSupport.h"

#include <algorithm>
#include <iterator>

#include "common/StringTools.h"
#include "platform/text/Strings.h"

namespace qrv::navsupport {

bool IsSoundFile(const std::string& path) {
  const std::string extension = Uppercase(StringTools::fileextension(StringTools::firstLine(path)));
  // The extension is compared with its dot, unlike the kinds below.
  return extension == ".M4A" || extension == ".MP3" || extension == ".AMR";
}

bool IsPreviewable(std::string_view pathOrName) {
  // The kinds the file viewers show; "-PREVIEW" counts only as the end of the kind "MP3-PREVIEW".
  constexpr std::string_view kPreviewKinds[] = {"JPG", "PNG", "THM", "PLIST",
                                                "AMR", "M4A", "MP3", "MP3-PREVIEW"};
  // The folders go first: "a.png/readme" becomes "readme", which has no kind.
  const std::size_t slash = pathOrName.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? pathOrName : pathOrName.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  // A name ending in "." gives an empty kind, which matches nothing.
  const std::string kind = Uppercase(name.substr(dot + 1));
  return std::find(std::begin(kPreviewKinds), std::end(kPreviewKinds), kind) != std::end(kPreviewKinds);
}

}  // namespace qrv::navsupport
