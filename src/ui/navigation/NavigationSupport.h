#pragma once

#include <string>
#include <string_view>

namespace qrv {

// What the navigation's files share.
namespace navsupport {

// Whether a file-tree path names a sound, which the preview plays instead of showing.
bool IsSoundFile(const std::string& path);

// Whether the file viewers can preview a file, judged by its own name: the text after the last
// "/" of a file-tree path (a name alone is its own). The name's kind is "." and the text after its
// last "."; in a name without ".", "-" and the text after its last "-" (the whole name when it has
// no "-" either). The file is previewable when its kind is at least two characters long and, in
// capitals, occurs anywhere in ".JPG.PNG.THM.PLIST.AMR.M4A.MP3-PREVIEW". That is a search for a part
// of the text, not a lookup in a list: ".jpg", ".MP3-PREVIEW", "-preview" and even ".p" qualify,
// ".JPEG", "." and "-README" do not. A dot in a folder's name never counts.
bool IsPreviewable(std::string_view pathOrName);

}  // namespace navsupport

}  // namespace qrv
