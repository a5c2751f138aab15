#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Object.h"

namespace qrv {

namespace detail {
class CompiledRegEx;
}

// How a RegEx matches. The defaults are the framework's: letters match regardless of case,
// quantifiers take the shortest run that lets the match succeed (".*" is lazy, ".*?" greedy),
// "." does not match a line ending, and Replace changes only the first match.
struct RegExOptions {
  bool CaseSensitive = false;
  bool Greedy = false;
  bool DotMatchAll = false;
  bool ReplaceAllMatches = false;

  bool operator==(const RegExOptions&) const = default;
};

// One match of a RegEx search: the whole match (sub-expression 0) and its groups, copied out of
// the searched text, so the match outlives it.
class RegExMatch : public Object {
public:
  struct Group {
    std::int64_t startB = -1;  // 0-based byte offset in the searched text; -1 when unset
    std::string text;
  };

  explicit RegExMatch(std::vector<Group> groups);

  // The whole match plus the pattern's groups (so at least 1).
  int SubExpressionCount() const;
  // The text of sub-expression i ("" for a group that took no part in the match).
  // An index outside 0 .. SubExpressionCount()-1 raises OutOfBoundsException.
  std::string SubExpressionString(int i) const;
  // 0-based byte offset where sub-expression i starts in the searched text; -1 for a group
  // that took no part in the match. Out-of-range indexes raise OutOfBoundsException.
  std::int64_t SubExpressionStartB(int i) const;

private:
  const Group& At(int i) const;

  std::vector<Group> groups_;
};

// A regular expression (Perl-compatible syntax, UTF-8 text).
//
// Line endings are CR, LF and CR LF alike ("." matches none of them unless DotMatchAll). Bytes
// of the searched text that are not UTF-8 never match anything but do not make a search fail.
// The pattern is compiled when first used after SearchPattern or Options changed; a pattern
// that does not compile raises RegExException with the engine's message and offset.
//
// Replacement text: \0 .. \9 and $0 .. $9 stand for the whole match and groups 1 to 9 (an unset
// or missing group gives ""); \n, \r and \t for line feed, carriage return and tab; \xHH (two
// hexadecimal digits) for the character with that code (U+0000 to U+00FF, written as UTF-8);
// \\ for a backslash; a backslash before any other character gives that character itself
// ("\$1" is the text $1). "$" before anything but a digit is itself.
class RegEx : public Object {
public:
  RegEx();
  ~RegEx() override;
  RegEx(const RegEx&);
  RegEx& operator=(const RegEx&);

  std::string SearchPattern;
  std::string ReplacementPattern;
  RegExOptions Options;

  // The first match at or after the 0-based byte offset startB (a negative start counts as 0;
  // a start inside a character moves to the next character), or nil when there is none or the
  // start is past the end.
  std::shared_ptr<RegExMatch> Search(std::string_view target, std::int64_t startB = 0);
  // The target with the first match (every match, with ReplaceAllMatches) replaced by the
  // expanded ReplacementPattern. After an empty match the next search starts one character
  // further on, so "x*" on "ab" with ReplaceAllMatches and "-" gives "-a-b-".
  std::string Replace(std::string_view target);

private:
  const detail::CompiledRegEx& Compiled();

  std::shared_ptr<const detail::CompiledRegEx> compiled_;
};

}  // namespace qrv
