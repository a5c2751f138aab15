#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/HtmlBuilder.h"

// A page built from what a backup holds shows a bounded first part and says where it cut; an
// export writes everything. The bound is on the bytes of HTML a page is given: every element the
// page engine lays out takes bytes of markup, so it bounds the engine's elements as well as its
// text, whatever the shape of what is shown (many small records, one long text, deep nesting).
namespace qrv::PageCut {

// The most bytes of HTML a page shows of one thing read from a backup (a list, a record set):
// some thousands of elements. The page of a list of 60,000 dictionaries, cut here, loads about a
// second after its Preview with the program and its page engine grown by under a hundred
// megabytes (bench/plist_page_bench); whole, it took minutes and gigabytes. The page of a screen
// is its template, this and at most a line more.
inline constexpr std::size_t kPageBytes = 256 * 1024;
// The most bytes of HTML the conversation page shows: a long conversation is read in the window in
// ranges of up to 999 messages, and a range of ordinary messages shows whole. A message is a bubble
// of about 570 bytes of markup around its text, and a message of a day of its own has a date line
// of about 125 bytes more: 999 messages of 200 characters, each on a day of its own, take about
// 890 KB, and 999 of the usual 75 characters about 640 KB. One message of a page still shows at
// most kPageBytes. Shown by the page engine, such a range loads in about a second, the program
// with its engine grown by well under 300 MB (bench/screen_page_bench).
inline constexpr std::size_t kRangeBytes = 1024 * 1024;
// Room past a page's bound for what ends a screen's first part: the end tags after its last record and
// the line that says what it left out.
inline constexpr std::size_t kEndBytes = 4096;

// The deepest a part the page view cut nests its elements: far deeper than any page of the program
// nests them, and as deep as the plain page view lays out in milliseconds; its layout time grows
// with the square of the depth (16,000 nested elements took seconds).
inline constexpr std::size_t kNetDepth = 1024;

// The longest text (between two pieces of markup) the page engine is given in one piece
// (HtmlCut::TextsInPieces). The engine lays out a text of some forty thousand characters and more
// with its last line run on past the page's edge, however the style sheet lets a line break: a
// word of 45,000 "n" in a block 280 pixels wide, 60,000 "i", or words of ten "n" between blanks;
// in pieces of this length none of them does.
inline constexpr std::size_t kEngineTextBytes = 8192;

// What is left of `limit` once `used` bytes are taken (none when they already take it all): the
// room a page's next part has.
constexpr std::size_t Less(std::size_t limit, std::size_t used) { return limit > used ? limit - used : 0; }

// The line the page view ends a fragment it cut with.
inline constexpr std::string_view kNetSaid =
    "(The rest of this page is not shown; Export > HTML saves it whole)";

// The line that ends a page cut short: `said` (what was left out and what saves it whole, in
// brackets) as text in a paragraph of its own.
std::string Line(std::string_view said);
// The same line said of the `leftOut` things the page does not show in full:
// "(12 entries not shown in full; Export saves the whole file)" from 12, "entry", "entries" and
// "not shown in full; Export saves the whole file".
std::string Line(std::int64_t leftOut, std::string_view one, std::string_view many, std::string_view rest);
// The fragment of a part, then, when it left anything out, the line said of what it left out.
std::string Ended(HtmlPart part, std::string_view one, std::string_view many, std::string_view rest);

// The net under every screen's own cut: the fragment of a page as the page view hands it to its
// engine, for a screen whose bound is `bound` bytes (kPageBytes, or the screen's own). nullopt when
// it holds no more than bound + kEndBytes: it goes as it is, byte for byte. Otherwise its first
// part cut between two elements or inside a text on a character, before an element nested deeper
// than kNetDepth (HtmlCut::FirstPart), every element the part opened closed, then the line said of
// kNetSaid: at most `bound` bytes in all as the page template writes it (a "<br>" as "<br/>").
// Reads about `bound` bytes of the fragment, whatever its length. A bound shorter than the line
// itself is taken as the line's length.
std::optional<std::string> Net(std::string_view fragment, std::size_t bound = kPageBytes);

}  // namespace qrv::PageCut
