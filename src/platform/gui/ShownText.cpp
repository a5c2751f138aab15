#include "platform/gui/ShownText.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

// The first characters of a text in UTF-16, for the toolkit's grapheme rules, with the byte of
// the UTF-8 text where each UTF-16 unit's character begins (and, last, the byte after them).
struct Decoded {
  QString text;
  std::vector<std::size_t> byteAt;
  // The UTF-16 length of the first `limit` characters (the rest is the look-ahead).
  qsizetype headUnits = 0;
};

// Decodes the first `limit` characters and one more: whether the limit ends a grapheme depends on
// the character after it (a mark or a joiner continues the one before).
Decoded Decode(std::string_view text, std::int64_t limit) {
  Decoded d;
  std::size_t at = 0;
  bool longer = false;
  for (std::int64_t n = 0; n <= limit && at < text.size(); ++n) {
    if (n == limit) {
      d.headUnits = d.text.size();
      longer = true;
    }
    // A byte that starts no character is one of its own, shown as the replacement character.
    const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(text, at));
    const auto code = static_cast<char32_t>(Asc(text.substr(at, length)));
    if (QChar::requiresSurrogates(code)) {
      d.text += QChar(QChar::highSurrogate(code));
      d.text += QChar(QChar::lowSurrogate(code));
    } else {
      d.text += QChar(static_cast<char16_t>(code));
    }
    d.byteAt.resize(static_cast<std::size_t>(d.text.size()), at);
    at += length;
  }
  if (!longer) d.headUnits = d.text.size();
  d.byteAt.push_back(at);
  return d;
}

}  // namespace

std::vector<std::size_t> ShownText::GraphemeEnds(std::string_view text, std::int64_t limit) {
  std::vector<std::size_t> ends;
  if (limit < 1 || text.empty()) return ends;
  const Decoded d = Decode(text, limit);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, d.text);
  for (qsizetype p = finder.toNextBoundary(); p > 0 && p <= d.headUnits; p = finder.toNextBoundary())
    ends.push_back(d.byteAt[static_cast<std::size_t>(p)]);
  return ends;
}

std::string ShownText::Head(std::string_view text, std::int64_t limit) {
  limit = std::max<std::int64_t>(limit, 1);
  const std::size_t whole = Left(text, limit).size();
  if (whole >= text.size()) return std::string(text);
  const std::vector<std::size_t> ends = GraphemeEnds(text, limit);
  const std::size_t cut = ends.empty() ? whole : ends.back();
  std::string head(text.substr(0, cut));
  head += TextBound::kEllipsis;
  return head;
}

}  // namespace qrv
