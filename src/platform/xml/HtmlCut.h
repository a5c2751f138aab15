#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The first part of an HTML fragment that fits a number of bytes, cut where a page engine reads
// the part as it read the same bytes in the whole: between two tags, comments or texts, or inside
// a text between two of its characters (never inside a UTF-8 sequence or an escape such as
// "&amp;"); then the end tags of the elements the part leaves open, innermost first.
//
// A scanner over the bytes, not a parsed tree: it reads no more than the first `limit` bytes of a
// fragment of any length; the part is the fragment's own bytes (a tree written back would rewrite
// them: names in another case, escapes and quotes of its own, elements it implied); and the
// elements open at the cut are a list, never a recursion, however deep they nest.
//
// What it reads as markup, as a page engine does:
// - a start tag "<name ...>" whose quoted attribute values may hold ">"; it opens an element unless
//   the element is void ("br", "img", "hr", "input"...), also when written "<name/>";
// - an end tag "</name ...>" closes the innermost open element of its name (in any letter case) and
//   every element opened inside it; one that names no open element changes nothing;
// - a comment "<!-- ... -->", a declaration "<!...>" or "<?...>": kept whole or not at all;
// - a script, style sheet, text area or title: its start tag, its text and its end tag are kept
//   whole or not at all;
// - any other "<" is text, as is everything between.
// Elements are closed as they nest in the text: an element the engine ended already (a paragraph
// ended by the next) gets an end tag that closes nothing of what follows the part.
namespace qrv::HtmlCut {

// The fragment itself when it holds no more than `limit` bytes. Otherwise its first part up to the
// last of the places described above before the first piece (tag, comment, text) that would take
// the part with the end tags of the elements it leaves open past `limit` bytes, or open an element
// inside `maxDepth` open ones; then those end tags (names in lower case): at most `limit` bytes in
// all. A tag that does not end within `limit` bytes ends the part before it.
std::string FirstPart(std::string_view html, std::size_t limit, std::size_t maxDepth);

// The empty comment that ends each piece of a text TextsInPieces divides.
inline constexpr std::string_view kPieceEnd = "<!---->";

// The page with every text of it (between two pieces of markup, as above) longer than `longest`
// bytes divided into pieces of at least `longest` bytes, each ended by kPieceEnd: the page engine
// reads the pieces as one text, but lays out each apart. Its layout of a text of some tens of
// thousands of characters runs the text's last line on past the page's edge, however the style
// sheet lets a line break. A piece ends before the first character, from `longest` bytes on, that
// is ASCII and no part of a character reference, or else that begins a character of its own (no
// mark, joiner or other part of the character before it, as Unicode's grapheme clusters tell) and
// stands in no character reference; a text without such a place within a few hundred bytes ends
// its piece on the first character boundary after them. Tags, comments, scripts, style sheets, text areas and
// titles stay as they are; a page without a text that long comes back byte for byte. Reads the page once.
std::string TextsInPieces(std::string_view html, std::size_t longest);

// The characters of the page's longest word, as a view breaks its lines: the characters between
// two blanks (space, tab, line feed, carriage return, form feed) of its texts, a character
// reference counted as the characters it is written with, read on across the markup that goes on
// in a line (a picture counts as one character; a link, a bold text or a comment as none) and
// ended by the markup that starts a line (a break, a paragraph, a division, a heading, a list's
// item, a table's cell or row, a rule), as by a script, a style sheet, a title or a text area.
// Reads the page once.
std::size_t LongestWord(std::string_view html);

}  // namespace qrv::HtmlCut
