/*
 * Puts quoted texts between two marks inside a message and takes such a message apart again. Mark
 * first drops the isolate controls a text brings along, so between its two marks no other one can
 * occur. Parts relies on this: it pairs each opening mark with the next closing one by plain
 * search.
 */
#include "platform/text/QuotedText.h"

namespace qrv::QuotedText {

namespace {

// The bidirectional isolate controls: LRI, RLI, FSI and PDI, U+2066 to U+2069, each E2 81 A6..A9.
constexpr std::size_t kControlBytes = 3;

// `at` must not lie past the end, or the subtraction wraps; the length test comes first so that no
// byte behind the text is read.
bool IsolateControlAt(std::string_view text, std::size_t at) {
  return text.size() - at >= kControlBytes && static_cast<unsigned char>(text[at]) == 0xE2 &&
         static_cast<unsigned char>(text[at + 1]) == 0x81 &&
         static_cast<unsigned char>(text[at + 2]) >= 0xA6 && static_cast<unsigned char>(text[at + 2]) <= 0xA9;
}

}  // namespace

std::string Mark(std::string_view text) {
  std::string marked;
  marked.reserve(text.size() + kOpen.size() + kClose.size());
  marked += kOpen;
  std::size_t from = 0;
  for (std::size_t at = text.find('\xE2'); at != std::string_view::npos; at = text.find('\xE2', at + 1)) {
    if (!IsolateControlAt(text, at)) continue;
    marked += text.substr(from, at - from);
    from = at + kControlBytes;
    // The loop's step adds one more, so the search goes on right behind the control.
    at += kControlBytes - 1;
  }
  marked += text.substr(from);
  marked += kClose;
  return marked;
}

std::string Unmarked(std::string_view message) {
  std::string plain;
  plain.reserve(message.size());
  std::size_t from = 0;
  for (std::size_t at = message.find('\xE2'); at != std::string_view::npos;
       at = message.find('\xE2', at + 1)) {
    // Only the two marks are dropped here; an LRI or RLI in the message stays.
    if (message.substr(at, kOpen.size()) != kOpen && message.substr(at, kClose.size()) != kClose) continue;
    plain += message.substr(from, at - from);
    from = at + kControlBytes;
    at += kControlBytes - 1;
  }
  plain += message.substr(from);
  return plain;
}

bool Quotes(std::string_view message) { return message.find(kOpen) != std::string_view::npos; }

// The parts are views into `message`, so its storage has to outlive them.
std::vector<Part> Parts(std::string_view message) {
  std::vector<Part> parts;
  const auto own = [&](std::string_view words) {
    if (!words.empty()) parts.push_back({words, false});
  };
  std::size_t from = 0;
  while (from < message.size()) {
    const std::size_t open = message.find(kOpen, from);
    if (open == std::string_view::npos) break;
    const std::size_t close = message.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) break;
    own(message.substr(from, open - from));
    // Pushed even when empty, unlike the message's own words.
    parts.push_back({message.substr(open + kOpen.size(), close - open - kOpen.size()), true});
    from = close + kClose.size();
  }
  own(message.substr(from));
  return parts;
}

}  // namespace qrv::QuotedText
