#pragma once

#include <string_view>

#include "platform/files/FolderItem.h"
#include "platform/xml/XmlNode.h"

namespace qrv {

// The support files (style sheets, the bubble template, the default preference file, the
// pictures the pages use), built into the program as one directory document and written into
// the support folder wherever they are missing. A file that exists is never replaced, so the
// user's own changes survive every start.
//
// A directory document is XML: the root element XMLDirectory holds one "directory" element
// (attribute "name") whose "directory" and "file" children are its entries; a file's text is its
// bytes in base64.
class Payload {
public:
  Payload() = delete;

  // Writes the missing support files; the folder is the parent of the support folder, whose own
  // name is the document's root folder. NilObjectException for no folder.
  static void deploy(const FolderItemPtr& folder);

  // Writes one element of a directory document, and for a directory everything below it, into
  // the folder, creating only what is missing. Never raises: an entry that cannot be written is
  // reported and the next one goes on.
  static void putnode(const XmlNodePtr& element, const FolderItemPtr& folder);

  // The built-in document (generated at build time from the support files of the source tree).
  static std::string_view Document();
};

}  // namespace qrv
