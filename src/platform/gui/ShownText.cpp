#include "platform/gui/ShownText.h"

#include <QChar>
#include <algorithm>
#include <optional>
#include <utility>

#include "platform/text/Graphemes.h"
#include "platform/text/QuotedText.h"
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

// The bytes of the text's first `count` characters (all of it when it has fewer), counted as Len
// counts them: a byte that starts no character is one.
std::size_t PrefixBytes(std::string_view text, std::int64_t count) {
  std::size_t at = 0;
  for (std::int64_t n = 0; n < count && at < text.size(); ++n)
    at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
  return at;
}

// The characters of the text, counting no further than `most`.
std::int64_t CountUpTo(std::string_view text, std::int64_t most) {
  std::int64_t n = 0;
  for (std::size_t at = 0; n < most && at < text.size(); ++n)
    at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
  return n;
}

// A message that quotes texts, as it is shortened: its own words whole and each quoted text cut to
// a number of graphemes. Each quoted text's places to cut are read within `limit` characters.
class QuotingMessage {
public:
  QuotingMessage(std::string_view message, std::int64_t limit) {
    for (const QuotedText::Part& part : QuotedText::Parts(message)) {
      Run run{part.text, part.quoted, {}, {0}, true};
      if (part.quoted) {
        run.ends = Graphemes::Ends(part.text, limit);
        run.whole = part.text.empty() || (!run.ends.empty() && run.ends.back() >= part.text.size());
        // Cut only after a grapheme that is no blank: "…" follows the last word shown.
        std::size_t previous = 0;
        for (const std::size_t end : run.ends) {
          run.cuts.push_back(BlankAt(part.text, previous) ? run.cuts.back() : end);
          previous = end;
        }
        most_ = std::max(most_, static_cast<std::int64_t>(run.ends.size()));
        ++quoted_;
      } else {
        ownCharacters_ += CountUpTo(part.text, limit + 1);
      }
      runs_.push_back(std::move(run));
    }
  }

  // The characters of the message's own words and marks, counting no further than the limit + 1.
  std::int64_t OwnCharacters() const { return ownCharacters_ + 2 * quoted_; }
  // The most graphemes a quoted text has within the limit: the message as it stands, each quoted
  // text whole or at the limit, with that many.
  std::int64_t Most() const { return most_; }
  // Whether every quoted text is whole within the limit.
  bool Whole() const {
    return std::all_of(runs_.begin(), runs_.end(), [](const Run& run) { return run.whole; });
  }

  // The message with each quoted text whole when it has at most `graphemes` graphemes within the
  // limit, else its longest start of at most that many that ends with no blank, followed by "…".
  std::string With(std::int64_t graphemes) const {
    std::string shown;
    for (const Run& run : runs_) {
      if (!run.quoted) {
        shown += run.text;
        continue;
      }
      shown += QuotedText::kOpen;
      const auto count = static_cast<std::int64_t>(run.ends.size());
      if (run.whole && count <= graphemes) {
        shown += run.text;
      } else {
        shown += run.text.substr(0, run.cuts[static_cast<std::size_t>(std::min(graphemes, count))]);
        shown += TextBound::kEllipsis;
      }
      shown += QuotedText::kClose;
    }
    return shown;
  }

private:
  struct Run {
    std::string_view text;
    bool quoted = false;
    std::vector<std::size_t> ends;
    // cuts[n]: the bytes of the longest start of at most n graphemes that ends with no blank.
    std::vector<std::size_t> cuts;
    bool whole = true;
  };
  std::vector<Run> runs_;
  std::int64_t ownCharacters_ = 0;
  std::int64_t quoted_ = 0;
  std::int64_t most_ = 0;
};

// What Fitted finds within a reach of the text: the text shown, and whether no start there was
// too long (the longest fit, or there was none to try), so that a longer one beyond may fit too.
struct Found {
  std::string shown;
  bool allFit = false;
};

// Fitted within the first `limit` characters.
Found FittedWithin(std::string_view text, std::int64_t limit,
                   const std::function<bool(std::string_view shown)>& fits) {
  const std::size_t whole = PrefixBytes(text, limit);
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

// Fitted for any text: its longest start that fits.
std::string FittedFromTheEnd(std::string_view text, std::int64_t limit,
                             const std::function<bool(std::string_view shown)>& fits) {
  // The starts are searched within a growing reach: a room that holds a line or two costs the
  // layout of a few hundred characters, not of the whole bound, however long the text. The search
  // goes further whenever the longest start it may show within the reach fits, whatever character
  // ends the reach: a blank there (no start shown ends in one before "…") or one inside a
  // grapheme leaves that start shorter than the reach's first part.
  for (std::int64_t reach = std::min(limit, kFirstReach);; reach = std::min(limit, reach * kReachGrowth)) {
    Found found = FittedWithin(text, reach, fits);
    const bool further = found.allFit && reach < limit && PrefixBytes(text, reach) < text.size();
    if (!further) return std::move(found.shown);
  }
}

// Head for a message that quotes texts: its own words whole, the quoted texts sharing what they
// leave of the limit, each within its share with its "…". nullopt when the own words leave no
// character for each quoted text: the message is cut as any text.
std::optional<std::string> HeadKeepingWords(std::string_view text, std::int64_t limit) {
  const std::vector<QuotedText::Part> parts = QuotedText::Parts(text);
  std::int64_t own = 0;
  std::int64_t quoted = 0;
  for (const QuotedText::Part& part : parts) {
    if (part.quoted) {
      ++quoted;
      own += 2;  // its marks
    } else {
      own += CountUpTo(part.text, limit + 1);
    }
  }
  if (quoted == 0 || limit - own < quoted) return std::nullopt;
  const std::int64_t share = (limit - own) / quoted;
  std::string head;
  for (const QuotedText::Part& part : parts) {
    if (!part.quoted) {
      head += part.text;
      continue;
    }
    head += QuotedText::kOpen;
    if (CountUpTo(part.text, share + 1) <= share) {
      head += part.text;
    } else {
      head += share > 1 ? ShownText::Head(part.text, share - 1) : std::string(TextBound::kEllipsis);
    }
    head += QuotedText::kClose;
  }
  return head;
}

// Fitted for a message that quotes texts: its own words kept whole, the quoted texts shortened
// alike, each to as many graphemes as the room holds. When its own words with every quoted text
// down to "…" do not fit, that message is shortened from its end, as any text. nullopt when its
// own words alone are more than the limit: the message is shortened as any text.
std::optional<std::string> FittedKeepingWords(std::string_view text, std::int64_t limit,
                                              const std::function<bool(std::string_view shown)>& fits) {
  const QuotingMessage message(text, limit);
  if (message.OwnCharacters() > limit) return std::nullopt;
  const std::int64_t most = message.Most();
  // The most graphemes that fit: `fit` does, `tooLong` does not (most + 1: not tried yet).
  std::int64_t tooLong = most + 1;
  if (message.Whole()) {
    if (fits(text)) return std::string(text);
    tooLong = most;
  }
  std::string shortest = message.With(0);
  if (!fits(shortest)) return FittedFromTheEnd(shortest, limit, fits);
  std::int64_t fit = 0;
  // A room of a line or two is found among short texts first, each next try eight times as long.
  for (std::int64_t reach = kFirstReach / 4; reach < tooLong; reach *= kReachGrowth) {
    if (!fits(message.With(reach))) {
      tooLong = reach;
      break;
    }
    fit = reach;
  }
  if (tooLong > most) {
    if (fits(message.With(most))) return message.With(most);
    tooLong = most;
  }
  while (tooLong - fit > 1) {
    const std::int64_t mid = fit + (tooLong - fit) / 2;
    if (fits(message.With(mid))) {
      fit = mid;
    } else {
      tooLong = mid;
    }
  }
  return message.With(fit);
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
  const std::size_t whole = PrefixBytes(text, limit);
  if (whole >= text.size()) return std::string(text);
  // Only a quoted text that starts within the limit can be shortened for the words: one that starts
  // further on follows more of the message's own words than the limit.
  if (QuotedText::Quotes(text.substr(0, whole))) {
    if (std::optional<std::string> head = HeadKeepingWords(text, limit)) return std::move(*head);
  }
  const std::vector<std::size_t> ends = Graphemes::Ends(text, limit);
  const std::size_t cut = ends.empty() ? whole : ends.back();
  std::string head(text.substr(0, cut));
  head += TextBound::kEllipsis;
  return head;
}

std::string ShownText::Fitted(std::string_view text, std::int64_t limit,
                              const std::function<bool(std::string_view shown)>& fits) {
  limit = std::max<std::int64_t>(limit, 1);
  if (QuotedText::Quotes(text.substr(0, PrefixBytes(text, limit)))) {
    if (std::optional<std::string> shown = FittedKeepingWords(text, limit, fits)) return std::move(*shown);
  }
  return FittedFromTheEnd(text, limit, fits);
}

}  // namespace qrv
