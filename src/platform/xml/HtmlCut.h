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

}  // namespace qrv::HtmlCut
