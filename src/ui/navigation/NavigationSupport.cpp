#include "ui/navigation/NavigationSupport.h"

#include "common/StringTools.h"
#include "platform/text/Strings.h"

namespace qrv::navsupport {

bool IsSoundFile(const std::string& path) {
  const std::string extension = Uppercase(StringTools::fileextension(StringTools::firstLine(path)));
  return extension == ".M4A" || extension == ".MP3" || extension == ".AMR";
}

bool IsPreviewable(std::string_view pathOrName) {
  // One text searched for the kind, so that the thumbnails' "-PREVIEW" names count too.
  constexpr std::string_view kPreviewKinds = ".JPG.PNG.THM.PLIST.AMR.M4A.MP3-PREVIEW";
  const std::size_t slash = pathOrName.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? pathOrName : pathOrName.substr(slash + 1);
  std::string kind;
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    kind = name.substr(dot);
  } else {
    const std::size_t dash = name.rfind('-');
    kind = "-" + std::string(dash == std::string_view::npos ? name : name.substr(dash + 1));
  }
  return kind.size() >= 2 && kPreviewKinds.find(Uppercase(kind)) != std::string_view::npos;
}

}  // namespace qrv::navsupport
