#include "platform/text/Graphemes.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv::Graphemes {

namespace {

struct CloseBreaks {
  void operator()(UBreakIterator* breaks) const { ubrk_close(breaks); }
};

// ICU's grapheme rules, built once per thread: opening them reads their tables again each time.
UBreakIterator& Breaks() {
  thread_local std::unique_ptr<UBreakIterator, CloseBreaks> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, CloseBreaks> opened(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_FAILURE(status) || !opened)
      throw RuntimeException(std::string("no grapheme rules: ") + u_errorName(status));
    return opened;
  }();
  return *breaks;
}

// The bytes of `count` characters of the text from byte `at` on (fewer where the text ends).
std::size_t Skip(std::string_view text, std::size_t at, std::int64_t count) {
  for (std::int64_t n = 0; n < count && at < text.size(); ++n)
    at += std::max<std::size_t>(1, Utf8SequenceLength(text, at));
  return at;
}

// The rules, set on the bytes [0, size) of `text`; its places are byte offsets into them.
class Walk {
public:
  Walk(std::string_view text, std::size_t size) : breaks_(Breaks()) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&utext_, text.data(), static_cast<int64_t>(size), &status);
    ubrk_setUText(&breaks_, &utext_, &status);
    if (U_FAILURE(status)) throw RuntimeException(std::string("no grapheme walk: ") + u_errorName(status));
  }
  ~Walk() { utext_close(&utext_); }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // The next end after the last one asked for (the first after the start at first); -1 at the end.
  std::int64_t Next() { return ubrk_next(&breaks_); }
  // The first end after byte `at`; -1 when there is none.
  std::int64_t Following(std::size_t at) { return ubrk_following(&breaks_, static_cast<int32_t>(at)); }

private:
  UBreakIterator& breaks_;
  UText utext_ = UTEXT_INITIALIZER;
};

}  // namespace

std::vector<std::size_t> Ends(std::string_view text, std::int64_t limit) {
  std::vector<std::size_t> ends;
  if (limit < 1 || text.empty()) return ends;
  const std::size_t head = Skip(text, 0, limit);
  // One character more: whether the limit's character ends a grapheme depends on the next.
  const std::size_t read = Skip(text, head, 1);
  Walk walk(text, read);
  for (std::int64_t end = walk.Next(); end > 0 && static_cast<std::size_t>(end) <= head; end = walk.Next())
    ends.push_back(static_cast<std::size_t>(end));
  return ends;
}

std::size_t EndFrom(std::string_view text, std::size_t from, std::size_t at, std::int64_t reach) {
  if (at >= text.size()) return text.size();
  if (at <= from) return from;
  const std::size_t last = Skip(text, at, std::max<std::int64_t>(reach, 1));
  const std::string_view part = text.substr(from, Skip(text, last, 1) - from);
  Walk walk(part, part.size());
  const std::int64_t end = walk.Following(at - from - 1);
  if (end < 0 || from + static_cast<std::size_t>(end) > last) return last;
  return from + static_cast<std::size_t>(end);
}

}  // namespace qrv::Graphemes
