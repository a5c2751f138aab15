#pragma once

#include <string>
#include <string_view>

namespace qrv {

// What the navigation's files share.
namespace navsupport {

// Whether a file-tree path names a sound, which the preview plays instead of showing.
bool IsSoundFile(const std::string& path);

// Whether the file viewers can preview a file, judged by its own name: the text after the last
// "/" of a file-tree path (a name alone is its own). The name's kind is the text after its last
// "."; the file is previewable when that kind, in any letter case, is one of JPG, PNG, THM, PLIST,
// AMR, M4A, MP3 and MP3-PREVIEW. A name without "." never is, and a dot in a folder's name never
// counts.
bool IsPreviewable(std::string_view pathOrName);

}  // namespace navsupport

}  // namespace qrv
