#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrv {

// The first part of a text that the window lays out (platform/text/TextBound.h says why and how
// much). Characters are counted as Len counts them (code points); a text is cut only where a
// grapheme ends, so what shows as one character (a letter with its marks, a flag, an emoji
// sequence joined into one picture) is kept whole or left out whole. Only the first limit + 1
// characters of a text are ever read, however long it is.
class ShownText {
public:
  // The text whole when it has at most `limit` characters; else its longest start that ends a
  // grapheme within its first `limit` characters, followed by "…" (a start that holds no grapheme
  // end, one grapheme of more than `limit` characters, is cut after `limit` characters). A limit
  // below 1 counts as 1.
  static std::string Head(std::string_view text, std::int64_t limit);

  // The byte lengths of the text's starts that end a grapheme within its first `limit`
  // characters, shortest first: where the text can be cut. The whole text's length is among them
  // when it has at most `limit` characters. A byte that starts no UTF-8 character counts as a
  // character of its own, as Len counts it.
  static std::vector<std::size_t> GraphemeEnds(std::string_view text, std::int64_t limit);
};

}  // namespace qrv
