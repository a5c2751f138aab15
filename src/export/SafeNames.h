#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/Strings.h"

namespace qrv::SafeNames {

// The longest file name, in bytes, that the file systems we write to accept.
inline constexpr std::size_t kMaxNameBytes = 255;

// A file name made from text out of a backup (a contact's name, a conversation title), safe to
// create inside a chosen folder and never anywhere else:
// - only the text's first line counts (it ends at the first CR or LF);
// - "/", NUL and the other control characters (C0, DEL and C1), and each of
//   ? [ ] \ = + < > ; " , : become "_"; the ellipsis character becomes three full stops;
// - a name that is then "", "." or ".." becomes "Untitled";
// - `extension` (".txt", or empty) is appended, and the whole is cut to kMaxNameBytes bytes on a
//   UTF-8 character boundary, taking the bytes from the end of the name so that the extension
//   stays. Without an `extension` argument the name's own extension (the last "." and what
//   follows, when it is short and not the whole name) is the part kept;
// - a name that the cut leaves "", "." or ".." becomes "Untitled".
// `extension` must be shorter than kMaxNameBytes; a longer one is cut like the name.
std::string SafeFileName(std::string_view text, std::string_view extension = {});

// The first `limit` bytes of the text, cut where a UTF-8 character starts (platform/text/Strings.h).
using ::qrv::CutOnCharacter;

// True for the names that are no file's: "", "." and "..".
bool IsReservedName(std::string_view name);

}  // namespace qrv::SafeNames
