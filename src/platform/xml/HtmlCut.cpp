#include "platform/xml/HtmlCut.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "platform/text/Graphemes.h"

namespace qrv::HtmlCut {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Elements without content or end tag.
constexpr std::array<std::string_view, 18> kVoid = {
    "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",
    "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr"};
// Elements whose content is text up to their own end tag (plain text: to the page's end): a "<" in
// them starts no tag.
constexpr std::array<std::string_view, 9> kRawText = {"iframe", "noembed",  "noframes", "plaintext", "script",
                                                      "style",  "textarea", "title",    "xmp"};
// The longest character reference a page engine knows ("&CounterClockwiseContourIntegral;"), with
// room to spare: a cut looks no further back than this for the "&" of one it would split.
constexpr std::size_t kLongestReference = 40;
// A UTF-8 character holds at most three bytes after its first.
constexpr std::size_t kMostFollowingBytes = 3;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsReferenceByte(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '#'; }
bool IsFollowingByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view name) {
  std::string lowered(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

template <std::size_t N>
bool Among(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::any_of(names.begin(), names.end(),
                     [name](std::string_view known) { return SameName(name, known); });
}

// What one piece of markup does to the elements open.
struct Markup {
  enum class Effect { None, Open, Close };
  std::size_t end = kNone;  // just past the piece; kNone when it does not end in the text read
  Effect effect = Effect::None;
  std::string_view name = {};
};

// Whether the "<" at `at` starts markup: a tag, an end tag, a comment or a declaration. A "<" that
// ends the text read may start one: it is taken for markup, which the text read cannot finish.
bool StartsMarkup(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size()) return true;
  const char next = text[at + 1];
  return IsLetter(next) || next == '/' || next == '!' || next == '?';
}

// The first place at or after `from` where markup starts; the text's end when none does.
std::size_t NextMarkup(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find('<', from); at != kNone; at = text.find('<', at + 1)) {
    if (StartsMarkup(text, at)) return at;
  }
  return text.size();
}

// The name of a tag whose first letter is at `at`: up to a space, "/" or ">".
std::string_view NameAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && !IsSpace(text[end]) && text[end] != '/' && text[end] != '>') ++end;
  return text.substr(at, end - at);
}

// Just past the ">" that ends a tag's attributes, which start at `at`; a quoted value may hold
// ">". `selfClosing` tells whether it ended "/>". kNone when the text read ends first.
std::size_t AttributesEnd(std::string_view text, std::size_t at, bool& selfClosing) {
  selfClosing = false;
  const std::size_t n = text.size();
  std::size_t i = at;
  while (true) {
    while (i < n && (IsSpace(text[i]) || text[i] == '/')) {
      if (text[i] == '/' && i + 1 < n && text[i + 1] == '>') {
        selfClosing = true;
        return i + 2;
      }
      ++i;
    }
    if (i >= n) return kNone;
    if (text[i] == '>') return i + 1;
    // An attribute's name: its first character is part of it whatever it is ("=" too).
    ++i;
    while (i < n && !IsSpace(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=') ++i;
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n || text[i] != '=') continue;
    ++i;
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n) return kNone;
    if (text[i] == '"' || text[i] == '\'') {
      const std::size_t close = text.find(text[i], i + 1);
      if (close == kNone) return kNone;
      i = close + 1;
    } else {
      while (i < n && !IsSpace(text[i]) && text[i] != '>') ++i;
    }
  }
}

// Just past the end tag of the raw-text element `name` whose text starts at `at`; kNone when the
// text read holds none.
std::size_t RawTextEnd(std::string_view text, std::size_t at, std::string_view name) {
  // Plain text runs to the end of the page: no end tag ends it.
  if (SameName(name, "plaintext")) return kNone;
  for (std::size_t close = text.find("</", at); close != kNone; close = text.find("</", close + 2)) {
    const std::size_t after = close + 2 + name.size();
    if (after > text.size()) return kNone;
    if (!SameName(text.substr(close + 2, name.size()), name)) continue;
    if (after < text.size() && !IsSpace(text[after]) && text[after] != '/' && text[after] != '>') continue;
    bool ignored = false;
    return AttributesEnd(text, after, ignored);
  }
  return kNone;
}

// The piece of markup that starts with the "<" at `at`.
Markup ReadMarkup(std::string_view text, std::size_t at) {
  const std::size_t n = text.size();
  if (at + 1 >= n) return {};
  const char next = text[at + 1];
  if (IsLetter(next)) {
    const std::string_view name = NameAt(text, at + 1);
    bool selfClosing = false;
    const std::size_t end = AttributesEnd(text, at + 1 + name.size(), selfClosing);
    if (end == kNone) return {};
    if (Among(name, kRawText)) return {RawTextEnd(text, end, name), Markup::Effect::None, name};
    // "/>" closes only a void element: a page engine reads "<div/>" as "<div>".
    if (Among(name, kVoid)) return {end, Markup::Effect::None, name};
    return {end, Markup::Effect::Open, name};
  }
  if (next == '/') {
    if (at + 2 >= n) return {};
    if (text[at + 2] == '>') return {at + 3};
    if (!IsLetter(text[at + 2])) {
      const std::size_t close = text.find('>', at + 2);
      return {close == kNone ? kNone : close + 1};
    }
    const std::string_view name = NameAt(text, at + 2);
    bool ignored = false;
    return {AttributesEnd(text, at + 2 + name.size(), ignored), Markup::Effect::Close, name};
  }
  if (text.substr(at, 4) == "<!--") {
    // "<!-->" and "<!--->" are whole comments too: the search starts inside the opening.
    const std::size_t close = text.find("-->", at + 2);
    return {close == kNone ? kNone : close + 3};
  }
  const std::size_t close = text.find('>', at + 1);
  return {close == kNone ? kNone : close + 1};
}

// The elements open at a place, innermost last, and the bytes their end tags take.
class OpenElements {
public:
  std::size_t EndTagBytes() const { return endTagBytes_; }
  std::size_t Depth() const { return open_.size(); }
  static std::size_t EndTagBytes(std::string_view name) { return name.size() + 3; }

  void Open(std::string_view name) {
    open_.push_back(name);
    ++counts_[Lowered(name)];
    endTagBytes_ += EndTagBytes(name);
  }

  // The bytes of end tags still needed once an end tag of `name` is read.
  std::size_t EndTagBytesAfterClosing(std::string_view name) const {
    const std::size_t at = Innermost(name);
    if (at == kNone) return endTagBytes_;
    std::size_t closed = 0;
    for (std::size_t i = at; i < open_.size(); ++i) closed += EndTagBytes(open_[i]);
    return endTagBytes_ - closed;
  }

  void Close(std::string_view name) {
    const std::size_t at = Innermost(name);
    if (at == kNone) return;
    for (std::size_t i = at; i < open_.size(); ++i) {
      --counts_[Lowered(open_[i])];
      endTagBytes_ -= EndTagBytes(open_[i]);
    }
    open_.resize(at);
  }

  std::string EndTags() const {
    std::string tags;
    tags.reserve(endTagBytes_);
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
      tags.append("</").append(Lowered(*it)).append(">");
    return tags;
  }

private:
  // Where the innermost open element of the name stands; kNone when none is open. The count of
  // each name spares the walk for an end tag that closes nothing, so that a run of them under a
  // deep nesting costs no more than the nesting itself did.
  std::size_t Innermost(std::string_view name) const {
    const auto count = counts_.find(Lowered(name));
    if (count == counts_.end() || count->second == 0) return kNone;
    for (std::size_t i = open_.size(); i > 0; --i) {
      if (SameName(open_[i - 1], name)) return i - 1;
    }
    return kNone;
  }

  std::vector<std::string_view> open_;
  std::unordered_map<std::string, std::size_t> counts_;
  std::size_t endTagBytes_ = 0;
};

// The place at or before `at` inside the text that starts at `from`, where a text may end: not
// inside a UTF-8 sequence, nor inside a character reference. `whole` is the whole fragment, whose
// byte at `at` (when there is one) tells whether `at` falls inside a sequence.
std::size_t TextCut(std::string_view whole, std::size_t from, std::size_t at) {
  for (std::size_t back = 0;
       back < kMostFollowingBytes && at > from && at < whole.size() && IsFollowingByte(whole[at]); ++back) {
    --at;
  }
  const std::size_t earliest = at - std::min(at - from, kLongestReference);
  for (std::size_t i = at; i > earliest; --i) {
    const char c = whole[i - 1];
    if (c == '&') return i - 1;
    if (!IsReferenceByte(c)) break;
  }
  return at;
}

// How far past the length of a piece TextsInPieces looks for a place where the piece may end
// before it takes the next character boundary.
constexpr std::size_t kPieceSearch = 256;
// The same in characters for a text that is no ASCII: those of four bytes fill the same bytes.
constexpr std::int64_t kPieceSearchCharacters = kPieceSearch / 4;

// Where the piece of the text [textStart, textEnd) that begins at `pieceStart` (where a grapheme
// begins) and goes on at `from` ends: the first place from there that TextsInPieces allows;
// textEnd when the text ends first.
std::size_t PieceEnd(std::string_view html, std::size_t textStart, std::size_t pieceStart, std::size_t from,
                     std::size_t textEnd) {
  const std::size_t searchEnd = std::min(textEnd, from + kPieceSearch);
  for (std::size_t at = from; at < searchEnd; ++at) {
    // A line end of CR and LF is one: a page engine reads them apart as two.
    const bool lineEnd = html[at] == '\n' && html[at - 1] == '\r';
    if (static_cast<unsigned char>(html[at]) < 0x80 && !lineEnd && TextCut(html, textStart, at) == at)
      return at;
  }
  // No ASCII character near: the first place from there where a grapheme ends, the rules reading
  // the piece from its start (a run of flags pairs its letters from the run's first), or the first
  // character boundary past the search. A character reference that starts before `from` may still
  // reach past it, and each of its ASCII characters ends a grapheme: a place inside it moves on to
  // the first grapheme end after it (a mark may sit on its ";"), or the page would show both
  // halves as they are written ("&am" and "p;").
  const std::string_view text = html.substr(0, textEnd);
  std::size_t end = Graphemes::EndFrom(text, pieceStart, from, kPieceSearchCharacters);
  while (end < textEnd && TextCut(html, textStart, end) != end) {
    std::size_t past = end + 1;
    while (past < textEnd && TextCut(html, textStart, past) != past) ++past;
    end = Graphemes::EndFrom(text, pieceStart, past, kPieceSearchCharacters);
  }
  return end;
}

// Appends the text [start, end) of the page to `out`, in pieces of at least `longest` bytes.
void AppendInPieces(std::string& out, std::string_view html, std::size_t start, std::size_t end,
                    std::size_t longest) {
  const std::size_t textStart = start;
  while (end - start > longest) {
    const std::size_t cut = PieceEnd(html, textStart, start, start + longest, end);
    if (cut >= end) break;
    out.append(html.substr(start, cut - start)).append(kPieceEnd);
    start = cut;
  }
  out.append(html.substr(start, end - start));
}

// The elements whose tags start a line in a view, and the element that stands for a character.
constexpr std::array<std::string_view, 30> kLineStarts = {
    "address",  "article", "aside",  "blockquote", "br", "center", "dd",    "div", "dl", "dt",
    "fieldset", "figure",  "footer", "form",       "h1", "h2",     "h3",    "h4",  "h5", "h6",
    "header",   "hr",      "li",     "ol",         "p",  "pre",    "table", "td",  "th", "tr"};
constexpr std::string_view kPicture = "img";

}  // namespace

std::size_t LongestWord(std::string_view html) {
  std::size_t longest = 0;
  std::size_t word = 0;
  const auto endWord = [&] {
    longest = std::max(longest, word);
    word = 0;
  };
  std::size_t at = 0;
  while (at < html.size()) {
    if (html[at] == '<' && StartsMarkup(html, at)) {
      const Markup markup = ReadMarkup(html, at);
      if (markup.end == kNone) break;
      if (Among(markup.name, kRawText) || Among(markup.name, kLineStarts)) {
        endWord();
      } else if (SameName(markup.name, kPicture)) {
        ++word;
      }
      at = markup.end;
      continue;
    }
    const std::size_t end = NextMarkup(html, at);
    for (; at < end; ++at) {
      if (IsSpace(html[at])) {
        endWord();
      } else if (!IsFollowingByte(html[at])) {
        ++word;
      }
    }
  }
  endWord();
  return longest;
}

std::string TextsInPieces(std::string_view html, std::size_t longest) {
  longest = std::max<std::size_t>(longest, 1);
  std::string out;
  out.reserve(html.size() + html.size() / longest * kPieceEnd.size());
  std::size_t at = 0;
  while (at < html.size()) {
    if (html[at] == '<' && StartsMarkup(html, at)) {
      // A piece of markup the page does not finish runs to its end, as it stands.
      const Markup markup = ReadMarkup(html, at);
      const std::size_t end = markup.end == kNone ? html.size() : markup.end;
      out.append(html.substr(at, end - at));
      at = end;
      continue;
    }
    const std::size_t end = NextMarkup(html, at);
    AppendInPieces(out, html, at, end, longest);
    at = end;
  }
  return out;
}

std::string FirstPart(std::string_view html, std::size_t limit, std::size_t maxDepth) {
  if (html.size() <= limit) return std::string(html);
  // Nothing past the limit can be kept: a piece that ends beyond it does not fit.
  const std::string_view read = html.substr(0, limit);
  OpenElements open;
  std::size_t at = 0;
  // Here the part up to `at` with its end tags fits.
  while (at < read.size()) {
    if (read[at] != '<' || !StartsMarkup(read, at)) {
      const std::size_t textEnd = NextMarkup(read, at);
      if (textEnd < read.size() && textEnd + open.EndTagBytes() <= limit) {
        at = textEnd;
        continue;
      }
      at = TextCut(html, at, std::min(textEnd, limit - open.EndTagBytes()));
      break;
    }
    const Markup markup = ReadMarkup(read, at);
    if (markup.end == kNone) break;
    std::size_t endTags = open.EndTagBytes();
    if (markup.effect == Markup::Effect::Open) endTags += OpenElements::EndTagBytes(markup.name);
    if (markup.effect == Markup::Effect::Close) endTags = open.EndTagBytesAfterClosing(markup.name);
    if (markup.end + endTags > limit) break;
    if (markup.effect == Markup::Effect::Open && open.Depth() >= maxDepth) break;
    if (markup.effect == Markup::Effect::Open) open.Open(markup.name);
    if (markup.effect == Markup::Effect::Close) open.Close(markup.name);
    at = markup.end;
  }
  std::string part(read.substr(0, at));
  part += open.EndTags();
  return part;
}

}  // namespace qrv::HtmlCut
