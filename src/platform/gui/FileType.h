#pragma once

#include <string>
#include <vector>

namespace qrv {

// A kind of file for dialog filters: a name and its extensions, written "vcf;vcard" (with or
// without dots). MacType and MacCreator are kept for the callers that set them.
struct FileType {
  std::string name;
  std::string extensions;
  std::string macType;
  std::string macCreator;

  // The extensions without dots, lower case; empty for "any file".
  std::vector<std::string> ExtensionList() const;
};

}  // namespace qrv
