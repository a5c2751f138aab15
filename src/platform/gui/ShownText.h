#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qrv {

// The first part of a text that the window lays out (platform/text/TextBound.h says why and how
// much). Characters are counted as Len counts them (code points); a text is cut only where a
// grapheme ends, so what shows as one character (a letter with its marks, a flag, an emoji
// sequence joined into one picture) is kept whole or left out whole. Only the first limit + 1
// characters of a text are ever read, however long it is. Graphemes end as platform/text/Graphemes.h
// tells.
//
// A message that quotes a user's text (platform/text/QuotedText.h) keeps its own words: where it is
// too long, the texts it quotes are shortened first, each ending with "…" inside its marks, and
// only when its own words alone are too long is it cut as any text. Such a message is searched
// through for its marks, however long.
class ShownText {
public:
  // The text whole when it has at most `limit` characters; else its longest start that ends a
  // grapheme within its first `limit` characters, followed by "…" (a start that holds no grapheme
  // end, one grapheme of more than `limit` characters, is cut after `limit` characters). A limit
  // below 1 counts as 1. A message that quotes texts keeps its own words whole where they leave a
  // character of the limit to each quoted text: the quoted texts share what is left, each
  // shortened to its share as Head shortens a text.
  static std::string Head(std::string_view text, std::int64_t limit);

  // The text shortened to the room it is shown in: the text whole when it has at most `limit`
  // characters and `fits` takes it; else its longest start that ends a grapheme, and no blank,
  // within its first `limit` characters and, followed by "…", still fits (a start without a
  // grapheme end is cut as Head cuts it); "…" alone when no start does. A start that fits must
  // have every shorter start fit too: the starts are searched by halves, within a first few
  // hundred characters, then eight times as many and so on, only while the longest start that
  // may be shown within those fits (whatever character ends them: a blank, a line end, one inside
  // a grapheme), so `fits` is asked some dozens of times at most and of texts about as long as
  // what fits. A message that quotes texts, whose own words are at most `limit` characters, keeps
  // them whole: every quoted text is shortened to the same most graphemes that fit (its places to
  // cut read within its first `limit` characters, each start ending with no blank and followed by
  // "…"), searched as the starts are; when the words with every quoted text down to "…" do not
  // fit, that message is shortened as any text.
  static std::string Fitted(std::string_view text, std::int64_t limit,
                            const std::function<bool(std::string_view shown)>& fits);

  // The text with a place to break, a zero-width space (U+200B), after each grapheme of a word of
  // more than `longWord` graphemes, from its longWord-th on but its last (a word: graphemes that
  // start with no blank). A wrapping label breaks only between words, so a word wider than any
  // label (a hash, a path, a name of a million letters) would be cut off at its edge; with these
  // it wraps where it meets the edge, and never inside a grapheme, where a mark after the space
  // would sit on the space, apart from its letter, and a flag would fall apart into two letters.
  // Reads the whole text: give it a bounded first part (Head).
  static std::string Breakable(std::string_view text, std::int64_t longWord);
};

}  // namespace qrv
