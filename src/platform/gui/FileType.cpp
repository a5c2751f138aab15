/*
 * Splits a filter's extension text at semicolons and commas: "*.VCF;.vcard," gives "vcf" and
 * "vcard", the empty last piece being dropped.
 */
#include "platform/gui/FileType.h"

#include "platform/text/Strings.h"

namespace qrv {

std::vector<std::string> FileType::ExtensionList() const {
  std::vector<std::string> list;
  std::string current;
  auto flush = [&] {
    std::string e = Lowercase(Trim(current));
    while (!e.empty() && (e.front() == '.' || e.front() == '*')) e.erase(e.begin());
    if (!e.empty()) list.push_back(e);
    current.clear();
  };
  for (char c : extensions) {
    if (c == ';' || c == ',') {
      flush();
    } else {
      current += c;
    }
  }
  // The last piece need not end in a separator.
  flush();
  return list;
}

}  // namespace qrv
