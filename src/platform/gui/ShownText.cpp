#include "platform/gui/ShownText.h"

#include <QChar>
#include <algorithm>
#include <utility>

#include "platform/text/Graphemes.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

// Whether the character at byte `at` is a blank (a space, a tab, a line end, any Unicode space).
bool BlankAt(std::string_view text, std::size_t at) {
  const std::size_t length = Utf8SequenceLength(text, at);
  return length > 0 && QChar::isSpace(static_cast<char32_t>(Asc(text.substr(at, length))));
}

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// The first reach of Fitted's search, and how much each next one goes further.
constexpr std::int64_t kFirstReach = 256;
constexpr std::int64_t kReachGrowth = 8;

// What Fitted finds within a reach of the text: the text shown, and whether no start there was
// too long (the longest fit, or there was none to try), so that a longer one beyond may fit too.
struct Found {
  std::string shown;
  bool allFit = false;
};

// Fitted within the first `limit` characters.
Found FittedWithin(std::string_view text, std::int64_t limit,
                   const std::function<bool(std::string_view shown)>& fits) {
  const std::size_t whole = Left(text, limit).size();
  if (whole >= text.size() && fits(text)) return {std::string(text), true};
  std::vector<std::size_t> ends = Graphemes::Ends(text, limit);
  // The whole text did not fit, so neither does it with "…" after it.
  if (!ends.empty() && ends.back() >= text.size()) ends.pop_back();
  if (ends.empty() && whole < text.size()) ends.push_back(whole);
  // "…" follows the last word shown, not a blank after it.
  std::erase_if(ends, [&, previous = std::size_t{0}](std::size_t end) mutable {
    const bool afterBlank = BlankAt(text, previous);
    previous = end;
    return afterBlank;
  });
  const auto shortened = [&](std::size_t end) {
    std::string shown(text.substr(0, end));
    shown += TextBound::kEllipsis;
    return shown;
  };
  // The longest start that fits, by halves: ends[fit] fits (or fit is -1), ends[tooLong] does not.
  std::ptrdiff_t fit = -1;
  auto tooLong = static_cast<std::ptrdiff_t>(ends.size());
  while (tooLong - fit > 1) {
    const std::ptrdiff_t mid = fit + (tooLong - fit) / 2;
    if (fits(shortened(ends[static_cast<std::size_t>(mid)]))) {
      fit = mid;
    } else {
      tooLong = mid;
    }
  }
  return {shortened(fit < 0 ? 0 : ends[static_cast<std::size_t>(fit)]),
          tooLong == static_cast<std::ptrdiff_t>(ends.size())};
}

}  // namespace

std::string ShownText::Breakable(std::string_view text, std::int64_t longWord) {
  const std::vector<std::size_t> ends = Graphemes::Ends(text, static_cast<std::int64_t>(text.size()));
  std::string shown;
  shown.reserve(text.size() + text.size() / 2);
  std::int64_t run = 0;  // the graphemes of the word so far
  std::size_t start = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    run = BlankAt(text, start) ? 0 : run + 1;
    shown += text.substr(start, ends[i] - start);
    start = ends[i];
    const bool wordGoesOn = i + 1 < ends.size() && !BlankAt(text, start);
    if (run >= longWord && wordGoesOn) shown += kZeroWidthSpace;
  }
  shown += text.substr(start);
  return shown;
}

std::string ShownText::Head(std::string_view text, std::int64_t limit) {
  limit = std::max<std::int64_t>(limit, 1);
  const std::size_t whole = Left(text, limit).size();
  if (whole >= text.size()) return std::string(text);
  const std::vector<std::size_t> ends = Graphemes::Ends(text, limit);
  const std::size_t cut = ends.empty() ? whole : ends.back();
  std::string head(text.substr(0, cut));
  head += TextBound::kEllipsis;
  return head;
}

std::string ShownText::Fitted(std::string_view text, std::int64_t limit,
                              const std::function<bool(std::string_view shown)>& fits) {
  limit = std::max<std::int64_t>(limit, 1);
  // The starts are searched within a growing reach: a room that holds a line or two costs the
  // layout of a few hundred characters, not of the whole bound, however long the text. The search
  // goes further whenever the longest start it may show within the reach fits, whatever character
  // ends the reach: a blank there (no start shown ends in one before "…") or one inside a
  // grapheme leaves that start shorter than the reach's first part.
  for (std::int64_t reach = std::min(limit, kFirstReach);; reach = std::min(limit, reach * kReachGrowth)) {
    Found found = FittedWithin(text, reach, fits);
    const bool further = found.allFit && reach < limit && Left(text, reach).size() < text.size();
    if (!further) return std::move(found.shown);
  }
}

}  // namespace qrv
