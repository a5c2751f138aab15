#pragma once

#include <cstdint>
#include <string_view>

// How much of one text the window lays out. A text read from a backup (a device's name, a
// contact's, a line of a database) can be a million characters on one line, and measuring,
// eliding or breaking it into lines costs in proportion to its length, again on every paint or
// layout. Whatever lays out such a text therefore takes only a bounded first part of it, what a
// screen can show, and the cost stays the same whatever the backup holds. Characters are counted
// as Len counts them (code points).
namespace qrv::TextBound {

// Of a text shown on one line: its first kLine characters. That is several times what the widest
// screen shows on a line in the smallest type the window uses, so a text cut there is still wider
// than anything it is drawn into and shows shortened at its edge just as it would whole.
inline constexpr std::int64_t kLine = 4096;

// Of a text broken into lines (a label, an alert, a tip): its first kBlock characters, more than
// a screen holds and more than an alert's whole message (8 KB).
inline constexpr std::int64_t kBlock = 16384;

// Of a word in a text that wraps: the graphemes after which the word may break, wherever it meets
// the edge. A word longer than any line (a hash, a path, a name of a million letters) would
// otherwise be cut off; a shorter one moves to the next line whole.
inline constexpr std::int64_t kLongWord = 16;

// What ends a text shown shortened: "…" (U+2026).
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

}  // namespace qrv::TextBound
