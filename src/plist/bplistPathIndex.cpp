#include "plist/bplistPathIndex.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace qrv {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text the query compares a key by: its first text child (none: ""), as text() gives it.
std::string_view KeyText(XmlNodeHandle key) {
  for (XmlNodeHandle c = key.FirstChild(); c; c = c.NextSibling()) {
    if (c.IsText()) return c.Content();
  }
  return {};
}

std::size_t HashOfLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return std::hash<std::string_view>()(lowered);
}

// A "key" element whose text, its ASCII letters lower-cased, is `name`.
bool IsKeyNamed(XmlNodeHandle node, std::string_view name) {
  if (!node.IsElementNamed("key")) return false;
  const std::string_view text = KeyText(node);
  return text.size() == name.size() && std::equal(text.begin(), text.end(), name.begin(),
                                                  [](char a, char b) { return AsciiLower(a) == b; });
}

XmlNodeHandle NextElement(XmlNodeHandle node) {
  for (XmlNodeHandle s = node.NextSibling(); s; s = s.NextSibling()) {
    if (s.IsElement()) return s;
  }
  return {};
}

bool IsInside(XmlNodeHandle node, XmlNodeHandle ancestor) {
  for (XmlNodeHandle p = node.ParentElement(); p; p = p.ParentElement()) {
    if (p == ancestor) return true;
  }
  return false;
}

}  // namespace

// One look-up: which keys stand at the end of a chain of the names, remembered per element so
// that many candidates in one large dictionary scan it once, not once each.
class bplistPathIndex::Search {
public:
  explicit Search(const std::vector<std::string>& names) : names_(names) {}

  // Whether `key`, named names_[level], is selected by the query's steps up to that name.
  bool Selected(XmlNodeHandle key, std::size_t level) {
    if (level == 0) return true;
    const XmlNodeHandle holder = key.ParentElement();
    return holder && Preceded(holder, level - 1);
  }

private:
  struct Place {
    XmlNodeHandle node;
    std::size_t level;
    bool operator==(const Place& other) const { return node == other.node && level == other.level; }
  };
  struct PlaceHash {
    std::size_t operator()(const Place& p) const { return p.node.Hash() * 31 + p.level; }
  };

  // Whether an element before `node` among its siblings is a key named names_[level] that the
  // steps up to that name select.
  bool Preceded(XmlNodeHandle node, std::size_t level) {
    if (const auto known = preceded_.find({node, level}); known != preceded_.end()) return known->second;
    bool found = false;
    for (XmlNodeHandle s = node.PreviousSibling(); s; s = s.PreviousSibling()) {
      if (!s.IsElement()) continue;
      if (IsKeyNamed(s, names_[level]) && Selected(s, level)) {
        found = true;
        break;
      }
      // An element already answered for says the same for everything before it.
      if (const auto known = preceded_.find({s, level}); known != preceded_.end()) {
        found = known->second;
        break;
      }
    }
    preceded_.emplace(Place{node, level}, found);
    return found;
  }

  const std::vector<std::string>& names_;
  std::unordered_map<Place, bool, PlaceHash> preceded_;
};

void bplistPathIndex::Clear() {
  keys_.clear();
  keys_.shrink_to_fit();
  built_ = false;
  generation_ = 0;
  revision_ = 0;
}

void bplistPathIndex::Build(const XmlDocument& doc) {
  keys_.clear();
  // Depth first in document order, without recursion: a tree may nest deeply.
  std::vector<XmlNodeHandle> pending;
  if (XmlNodeHandle root = doc.DocumentElementHandle()) pending.push_back(root);
  while (!pending.empty()) {
    const XmlNodeHandle node = pending.back();
    pending.pop_back();
    if (node.IsElementNamed("key")) keys_.push_back({HashOfLowered(KeyText(node)), node});
    const std::size_t from = pending.size();
    for (XmlNodeHandle c = node.FirstChild(); c; c = c.NextSibling()) {
      if (c.IsElement()) pending.push_back(c);
    }
    // Children are taken from the back: reversed, the first child comes first.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
  }
  // Stable: keys of one hash stay in document order, which decides between several matches.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
  built_ = true;
  generation_ = doc.NodeGeneration();
}

XmlNodeHandle bplistPathIndex::Find(const XmlDocument& doc, std::uint64_t revision,
                                    const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (!built_ || generation_ != doc.NodeGeneration() || revision_ != revision) {
    Build(doc);
    revision_ = revision;
  }
  const std::string& last = names.back();
  const std::size_t hash = std::hash<std::string_view>()(last);
  const auto [from, to] = std::equal_range(keys_.begin(), keys_.end(), Entry{hash, {}},
                                           [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
  Search search(names);
  // The query gives its nodes in document order: the value after the first selected key, unless
  // a selected key nested inside that key (only in a malformed list) has a value, which comes
  // earlier still.
  XmlNodeHandle chosen;
  for (auto it = from; it != to; ++it) {
    const XmlNodeHandle key = it->key;
    if (chosen && !IsInside(key, chosen)) break;
    if (!IsKeyNamed(key, last) || !NextElement(key) || !search.Selected(key, names.size() - 1)) continue;
    chosen = key;
  }
  return chosen ? NextElement(chosen) : XmlNodeHandle();
}

}  // namespace qrv
