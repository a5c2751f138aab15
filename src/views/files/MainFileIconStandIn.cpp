// The picture of a file-tree row as the navigation sees it, until the file listing is built.
#include "platform/xml/XmlNode.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

PicturePtr Main::util_GetFileTreeNodeIcon(const std::shared_ptr<XmlNode>& node) {
  if (node && node->Name() == "dict") return mainsupport::AppPicture("foldericon");
  return mainsupport::AppPicture("fileicon");
}

}  // namespace qrv
