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
//   stays; blanks the cut leaves at the end of the name part are dropped (CutName). Without an `extension`
//   argument the name's own extension (the last "." and what follows, when it is short and not the whole
//   name) is the part kept;
// - a name that the cut leaves "", "." or ".." becomes "Untitled".
// `extension` must be shorter than kMaxNameBytes; a longer one is cut like the name.
std::string SafeFileName(std::string_view text, std::string_view extension = {});

// The first `limit` bytes of the text, cut where a UTF-8 character starts (platform/text/Strings.h).
using ::qrv::CutOnCharacter;

// A name cut to at most `limit` bytes where a character starts (CutOnCharacter), without the
// blanks the cut leaves at its end (Unicode White_Space: space, tab, no-break space, ideographic
// space...): a blank the cut ends on was typed between two words, never at a name's end, and a file
// name ending in one reads as a typing slip and is hard to type back. A name that fits is kept
// whole, blanks and all; so is the cut when blanks are all it holds (a name of blanks is a name).
std::string CutName(std::string_view name, std::size_t limit);

// The name a save dialog proposes for a backup's text of any length (a device's name, a title):
// the text whole when it fits kMaxNameBytes; else its longest start within them that ends a
// grapheme (a letter keeps its accents, a flag its two halves; a grapheme longer than the limit is
// cut where a character starts), without the blanks the cut leaves at its end, as CutName.
std::string ProposedName(std::string_view text);

// True for the names that are no file's: "", "." and "..".
bool IsReservedName(std::string_view name);

}  // namespace qrv::SafeNames
