#pragma once

#include <string>
#include <string_view>

// Escaping text for the place it goes. Each place needs its own set of characters: too few and
// the text breaks the markup around it (or lets backup content inject tags), too many and the
// user reads entity names. So each function is named for where its result goes:
//
//   text of a backup shown in a page ........................ EscapeForHtmlText (the default)
//   a value inside a quoted HTML attribute, or in the message
//   markup's image tags ..................................... EscapeForHtmlAttribute
//   key and string texts held in a property-list document ... EscapeForKeyText
//   the same, from the bytes of a binary list's ASCII string . EscapeForKeyTextFromLatin1
//     (and back, where a list is shown or written out: UnescapeKeyText)
//   text that may already hold entities, shown as lines ..... EscapeForHtmlLinesKeepingEntities
//
// and back: DecodeHtmlReferences reads the references of HTML text as characters.
//
// XML element text needs no function here: the XML layer writes "&", "<" and ">" as entities
// when it saves a document. All of them work byte by byte on UTF-8: no byte of a multi-byte
// character is one of the escaped ASCII characters, so such characters pass unchanged.
namespace qrv {

// For the content of an HTML element: "&", "<" and ">" become "&amp;", "&lt;" and "&gt;".
// Quotes need no escape outside a tag. Use this for any backup text put into a page.
std::string EscapeForHtmlText(std::string_view text);

// For a quoted HTML attribute value: "&", "\"", "'", "<", ">" and "\" become "&amp;", "&quot;",
// "&#39;", "&lt;", "&gt;" and "&#92;". Both quotes, so neither kind can end the value; the
// backslash too, because the message markup writes its tags as "\<img ...\>" and turns "\<" and
// "\>" back into brackets when it shows them, so a name ending in "\" could otherwise make a tag.
// Also safe (if wordier) in element content.
std::string EscapeForHtmlAttribute(std::string_view text);

// The escaped form in which a property-list document holds key and string texts in memory: "'",
// "\"", "<" and ">" become "&apos;", "&quot;", "&lt;" and "&gt;", and an "&" becomes "&amp;" only
// where un-escaping would otherwise read it as the start of an escape: before "apos;", "quot;",
// "lt;" or "gt;" (in any letter case), or before "amp;" that one of those or another "amp;"
// follows. So an escape typed as text ("&apos;") is told from the character it names, while every
// other "&" stays as it is ("Tom & Jerry", "R&amp;D" are held as they read). UnescapeKeyText gives
// back exactly the text given here, whatever it holds. Escaping an escaped text again escapes its
// ampersands: a key path is escaped once, from the text a caller gives. Not for HTML: an "&" of
// the text would stay bare there.
std::string EscapeForKeyText(std::string_view text);
// Whether EscapeForKeyText changes the text, without making the escaped copy.
bool KeyTextNeedsEscaping(std::string_view text);

// EscapeForKeyText of bytes that should be ASCII, written into `out` (cleared first; its buffer
// is reused, since a large list has many such strings). A byte above 0x7F is no ASCII and was not
// written by a sound writer: it is read as Latin-1, so that the result is always valid UTF-8.
void EscapeForKeyTextFromLatin1(std::string_view bytes, std::string& out);

// The text a key or string text of a property-list document stands for, in one pass from the
// left: "&apos;", "&quot;", "&lt;" and "&gt;" (in any letter case) become the characters they
// name, "&amp;" becomes "&" where one of those names or another "amp;" follows it (as
// EscapeForKeyText writes it), and everything else stays, so UnescapeKeyText(EscapeForKeyText(t))
// is t for every t. An "&amp;" before other text is the text's own (EscapeForKeyText never writes
// one there): a file named "Tom &amp; Jerry.txt" keeps its name wherever it leaves the document.
// Text parsed from an XML file is read the same way; see bplist for what that means there.
std::string UnescapeKeyText(std::string_view text);

// For text that may already carry HTML entities and is shown as lines: "<" and ">" become
// "&lt;" and "&gt;", and every line ending (CR, LF or CR LF) "<br/>". The ampersand stays, so an
// entity in the text shows as its character, and so does an "&lt;" that the user typed: not for
// plain backup text, which goes through EscapeForHtmlText.
std::string EscapeForHtmlLinesKeepingEntities(std::string_view text);

// The character references of HTML decoded once, as a page shows them: "&lt;", "&gt;",
// "&quot;", "&apos;", "&amp;", "&nbsp;" (a plain space) and numeric ones ("&#60;", "&#x3C;")
// naming a character that may stand in text (no NUL, surrogate or code beyond U+10FFFF);
// anything else (another entity, a bad number, a reference without its ";") stays as written.
// Once: "&amp;lt;" is "&lt;".
std::string DecodeHtmlReferences(std::string_view text);

}  // namespace qrv
