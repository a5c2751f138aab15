#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qrv::Graphemes {

// Where what shows as one character ends: a grapheme cluster as Unicode's rules tell it (a letter
// with its marks, a flag's two letters, an emoji sequence held by joiners, a CR LF). A text is
// cut, broken or divided only at such a place, or a mark sits apart from its letter and a flag
// falls apart into two letters.
//
// Characters are counted as Len counts them (code points); a byte that starts no UTF-8 character
// is a character of its own. Only the first `limit` + 1 characters of a text are read: whether a
// grapheme ends after the limit's character depends on the character after it.

// The byte lengths of the text's starts that end a grapheme within its first `limit` characters,
// shortest first. The whole text's length is among them when it has at most `limit` characters.
// Nothing for an empty text or a limit below 1.
std::vector<std::size_t> Ends(std::string_view text, std::int64_t limit);

// The first place at or after byte `at` where a grapheme of `text` ends, read from `from` (a
// character boundary at or before `at`, where a grapheme starts) and no further than `reach`
// characters past `at`; `text.size()` when the text ends first, and the first character boundary
// past the reach when no grapheme ends within it (one "grapheme" of thousands of marks).
std::size_t EndFrom(std::string_view text, std::size_t from, std::size_t at, std::int64_t reach);

}  // namespace qrv::Graphemes
