/*
 * Wraps PCRE2 for searching and replacing in UTF-8 text. Search and Replace both begin with
 * Compiled(), which builds the pattern anew only when the public settings differ from those it was
 * built from. Each call then makes its own match data, runs RunMatch on it and reads the byte
 * offsets that PCRE2 left there. Search copies them into a RegExMatch, while Replace joins the
 * untouched stretches of the text with the expanded replacement.
 */
#include "platform/text/RegEx.h"

// pcre2.h needs this before it is included: it decides which width of the library the plain
// function names stand for, here 8-bit units.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <utility>

#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {
namespace detail {

// A compiled pattern with the settings it was compiled from. Immutable once built, so copies of
// a RegEx may share it.
class CompiledRegEx {
public:
  CompiledRegEx(std::string pattern, const RegExOptions& options)
      : pattern_(std::move(pattern)), options_(options) {
    // The second flag lets a text with broken UTF-8 be searched; with PCRE2_UTF alone, pcre2_match
    // would return an error for it.
    std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (!options.CaseSensitive) flags |= PCRE2_CASELESS;
    // PCRE2_UNGREEDY swaps the meaning of the quantifiers, so ".*" becomes lazy and ".*?" greedy.
    if (!options.Greedy) flags |= PCRE2_UNGREEDY;
    if (options.DotMatchAll) flags |= PCRE2_DOTALL;

    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!context) throw RegExException("cannot allocate a regular expression context");
    // Decides what "." stops at and where "^" and "$" see a line ending, in place of the default
    // the library was built with.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);

    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), flags, &error,
                          &errorOffset, context.get());
    if (code_ == nullptr) {
      throw RegExException(ErrorText(error) + " at offset " + std::to_string(errorOffset) +
                           " of the pattern");
    }
    // Just-in-time compilation makes matching much faster where the platform has it; without it
    // the interpreter gives the same results.
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    std::uint32_t captures = 0;
    // Needed later to size the groups of a match and to tell which group numbers of a replacement
    // exist.
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
    groupCount_ = static_cast<int>(captures);
  }

  ~CompiledRegEx() { pcre2_code_free(code_); }
  CompiledRegEx(const CompiledRegEx&) = delete;
  CompiledRegEx& operator=(const CompiledRegEx&) = delete;

  bool IsFor(const std::string& pattern, const RegExOptions& options) const {
    return pattern == pattern_ && options == options_;
  }
  const pcre2_code* Code() const { return code_; }
  int GroupCount() const { return groupCount_; }

  static std::string ErrorText(int error) {
    std::array<PCRE2_UCHAR, 256> buf{};
    // A negative result means there is no complete message for this code, so the bare number is
    // reported instead.
    const int n = pcre2_get_error_message(error, buf.data(), buf.size());
    if (n < 0) return "regular expression error " + std::to_string(error);
    return std::string(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
  }

private:
  std::string pattern_;
  RegExOptions options_;
  // Owned by this object and freed in the destructor. When compilation fails it is null, so the
  // throwing constructor leaves nothing to free.
  pcre2_code* code_ = nullptr;
  int groupCount_ = 0;
};

}  // namespace detail

namespace {

using MatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;

// Sized from the pattern, so the offsets have a pair for the whole match and for every group;
// indexes up to 2 * GroupCount() + 1 are therefore valid.
MatchData NewMatchData(const detail::CompiledRegEx& re) {
  MatchData data(pcre2_match_data_create_from_pattern(re.Code(), nullptr), &pcre2_match_data_free);
  if (!data) throw RegExException("cannot allocate regular expression match data");
  return data;
}

// Runs one match; true on a match, false on none. Any other outcome (a match limit reached,
// for instance) raises, so a failed search is never mistaken for "no match".
bool RunMatch(const detail::CompiledRegEx& re, std::string_view subject, std::size_t offset,
              std::uint32_t options, pcre2_match_data* data) {
  // The whole subject goes in together with an offset, not a shortened view, so that look-behinds
  // and "^" still see what stands before the offset.
  const int rc = pcre2_match(re.Code(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                             options, data, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw RegExException(detail::CompiledRegEx::ErrorText(rc));
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  if (ov[1] < ov[0]) {
    // Only \K inside a look-around can do this; it has no sensible replacement.
    throw RegExException("the pattern produced a match that ends before it starts");
  }
  return true;
}

// The byte offset after the character at `i`, with CR LF taken as one step so that Replace does
// not try a match between the two. Replace calls it only with `i` inside the text.
std::size_t NextCharacter(std::string_view s, std::size_t i) {
  if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n') return i + 2;
  ++i;
  while (i < s.size() && IsUtf8Continuation(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The replacement text as literal pieces and group references, parsed once per Replace.
struct ReplacementPiece {
  int group = -1;  // -1: literal text
  std::string text;
};

// Only one digit belongs to a group reference: "\12" becomes group 1 followed by the literal "2".
// Neighbouring literal characters are gathered into one piece, which is flushed before each
// reference to keep the order.
std::vector<ReplacementPiece> ParseReplacement(std::string_view r) {
  std::vector<ReplacementPiece> pieces;
  std::string literal;
  auto flush = [&]() {
    if (!literal.empty()) pieces.push_back({-1, std::move(literal)});
    // The string was moved from, so its content is unspecified until it is cleared.
    literal.clear();
  };
  for (std::size_t i = 0; i < r.size(); ++i) {
    const char c = r[i];
    const bool hasNext = i + 1 < r.size();
    if ((c == '\\' || c == '$') && hasNext && r[i + 1] >= '0' && r[i + 1] <= '9') {
      flush();
      pieces.push_back({r[i + 1] - '0', {}});
      ++i;
    } else if (c == '\\' && hasNext) {
      const char e = r[++i];
      switch (e) {
        case 'n':
          literal += '\n';
          break;
        case 'r':
          literal += '\r';
          break;
        case 't':
          literal += '\t';
          break;
        case 'x':
          // `i` stands on the "x" here. "\x41" gives 4 * 16 + 1 = 65, the letter A; without two
          // hexadecimal digits the "x" is kept and what follows is read as usual.
          if (i + 2 < r.size() && HexValue(r[i + 1]) >= 0 && HexValue(r[i + 2]) >= 0) {
            AppendUtf8(literal, static_cast<unsigned>(HexValue(r[i + 1]) * 16 + HexValue(r[i + 2])));
            i += 2;
          } else {
            literal += 'x';
          }
          break;
        default:
          literal += e;
          break;  // "\\" gives a backslash, "\$" a dollar, and so on
      }
    } else {
      // A backslash at the very end also lands here and stands for itself.
      literal += c;
    }
  }
  flush();
  return pieces;
}

// The group number is compared with the count before its offsets are read, since a replacement may
// name a group beyond the end of the offset table.
void AppendExpansion(std::string& out, const std::vector<ReplacementPiece>& pieces, std::string_view subject,
                     pcre2_match_data* data, int groupCount) {
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  for (const auto& p : pieces) {
    if (p.group < 0) {
      out += p.text;
    } else if (p.group <= groupCount && ov[2 * p.group] != PCRE2_UNSET) {
      out.append(subject.substr(ov[2 * p.group], ov[2 * p.group + 1] - ov[2 * p.group]));
    }
  }
}

}  // namespace

// --- RegExMatch ---------------------------------------------------------------------------------

RegExMatch::RegExMatch(std::vector<Group> groups) : groups_(std::move(groups)) {}

int RegExMatch::SubExpressionCount() const { return static_cast<int>(groups_.size()); }

const RegExMatch::Group& RegExMatch::At(int i) const {
  if (i < 0 || i >= SubExpressionCount()) {
    throw OutOfBoundsException("sub-expression " + std::to_string(i) + " of " +
                               std::to_string(SubExpressionCount()));
  }
  return groups_[static_cast<std::size_t>(i)];
}

std::string RegExMatch::SubExpressionString(int i) const { return At(i).text; }

std::int64_t RegExMatch::SubExpressionStartB(int i) const { return At(i).startB; }

// --- RegEx --------------------------------------------------------------------------------------

RegEx::RegEx() = default;
RegEx::~RegEx() = default;
RegEx::RegEx(const RegEx&) = default;
RegEx& RegEx::operator=(const RegEx&) = default;

// SearchPattern and Options are public and can change between two calls, so they are compared on
// every use.
const detail::CompiledRegEx& RegEx::Compiled() {
  if (!compiled_ || !compiled_->IsFor(SearchPattern, Options)) {
    compiled_.reset();  // a pattern that fails to compile leaves nothing stale behind
    compiled_ = std::make_shared<const detail::CompiledRegEx>(SearchPattern, Options);
  }
  return *compiled_;
}

std::shared_ptr<RegExMatch> RegEx::Search(std::string_view target, std::int64_t startB) {
  const detail::CompiledRegEx& re = Compiled();
  if (startB < 0) startB = 0;
  // A start equal to the length is allowed, because a pattern such as "$" can still match the
  // empty end.
  if (startB > static_cast<std::int64_t>(target.size())) return nullptr;
  auto offset = static_cast<std::size_t>(startB);
  while (offset < target.size() && IsUtf8Continuation(static_cast<unsigned char>(target[offset]))) ++offset;

  MatchData data = NewMatchData(re);
  if (!RunMatch(re, target, offset, 0, data.get())) return nullptr;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
  std::vector<RegExMatch::Group> groups(static_cast<std::size_t>(re.GroupCount()) + 1);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Skipped groups keep their defaults, offset -1 and an empty text.
    if (ov[2 * g] == PCRE2_UNSET) continue;
    groups[g].startB = static_cast<std::int64_t>(ov[2 * g]);
    groups[g].text = std::string(target.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
  }
  return std::make_shared<RegExMatch>(std::move(groups));
}

std::string RegEx::Replace(std::string_view target) {
  const detail::CompiledRegEx& re = Compiled();
  const std::vector<ReplacementPiece> pieces = ParseReplacement(ReplacementPattern);
  MatchData data = NewMatchData(re);
  // Fetched once: the offsets lie inside the match data, and each RunMatch overwrites them in
  // place.
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());

  std::string out;
  std::size_t copied = 0;  // target[0, copied) is already in `out`
  std::size_t offset = 0;
  std::uint32_t flags = 0;
  // The end itself is included, so that an empty match there is replaced too.
  while (offset <= target.size()) {
    if (!RunMatch(re, target, offset, flags, data.get())) {
      if (flags == 0) break;
      // No non-empty match where the last empty one was: move on by one character.
      flags = 0;
      if (offset >= target.size()) break;
      offset = NextCharacter(target, offset);
      continue;
    }
    const std::size_t begin = ov[0];
    const std::size_t end = ov[1];
    out.append(target.substr(copied, begin - copied));
    AppendExpansion(out, pieces, target, data.get(), re.GroupCount());
    copied = end;
    if (!Options.ReplaceAllMatches) break;
    offset = end;
    // After an empty match the same place is tried again, but only for a match that is not empty
    // and starts right there. For "x*" on "ab", the retry at 0 fails, the offset moves to 1, and
    // "a" is copied ahead of the next replacement because `copied` stayed at 0.
    flags = begin == end ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
  }
  out.append(target.substr(copied));
  return out;
}

}  // namespace qrv
