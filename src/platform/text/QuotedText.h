#pragma once

#include <string>
#include <string_view>
#include <vector>

// A user's text (a device's name, a file's, a folder's path) as a message of ours quotes it.
//
// The quoted text is set between Unicode's first-strong isolate (FSI, U+2068) and pop directional
// isolate (PDI, U+2069). Isolated, it takes its own direction without lending it to the message:
// an Arabic name first in an English sentence would otherwise make the whole paragraph right to
// left (".Resync to see the latest data"). The marks also tell what may be shortened where a
// message does not fit: the quoted texts first, the message's own words only when they alone do
// not fit (ShownText::Head and Fitted). Both marks are invisible.
namespace qrv::QuotedText {

inline constexpr std::string_view kOpen = "\xE2\x81\xA8";   // FSI, U+2068
inline constexpr std::string_view kClose = "\xE2\x81\xA9";  // PDI, U+2069

// The text between the marks. Its own isolate controls (U+2066 to U+2069) are left out: a PDI of
// its own would close the isolate early, and an initiator left open would take the closing mark
// for its own, so that the message after it became part of the quoted text. Its embeddings and
// overrides (U+202A to U+202E) stay: the closing mark ends them.
std::string Mark(std::string_view text);

// A run of a message: its own words, or a text it quotes (without the marks).
struct Part {
  std::string_view text;
  bool quoted = false;
};

// The message's runs in order, its own words and the texts it quotes; runs of its own words are
// never empty. An opening mark without a closing one after it belongs to the message's own words.
// Reads the whole message.
std::vector<Part> Parts(std::string_view message);

// The message without the marks, as its reader would copy it.
std::string Unmarked(std::string_view message);

// Whether the message quotes a text: it holds an opening mark (a quick test before Parts).
bool Quotes(std::string_view message);

}  // namespace qrv::QuotedText
