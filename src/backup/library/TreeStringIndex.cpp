#include "backup/library/TreeStringIndex.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/text/Strings.h"
#include "platform/xml/XmlNodeList.h"

namespace qrv {

namespace {

// The element's text when every child is text (its string value then), else nothing.
bool TextOf(XmlNodeHandle element, std::string& text) {
  text.clear();
  for (XmlNodeHandle c = element.FirstChild(); c; c = c.NextSibling()) {
    if (!c.IsText()) return false;
    text.append(c.Content());
  }
  return true;
}

std::size_t HashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

constexpr auto kByHash = [](const auto& a, const auto& b) { return a.hash < b.hash; };

}  // namespace

void TreeStringIndex::Build(const XmlDocument& document) {
  entries_.clear();
  usable_ = true;
  std::string text;
  // Depth first in document order, without recursion: a tree may nest deeply.
  std::vector<XmlNodeHandle> pending;
  if (XmlNodeHandle root = document.DocumentElementHandle()) pending.push_back(root);
  while (!pending.empty()) {
    const XmlNodeHandle node = pending.back();
    pending.pop_back();
    if (!node.IsElement()) continue;
    if (node.ElementName() == "string") {
      if (TextOf(node, text)) {
        entries_.push_back({HashOf(text), node});
      } else {
        // Its string value could equal a text and come before the element indexed for it.
        usable_ = false;
      }
      continue;
    }
    const std::size_t from = pending.size();
    for (XmlNodeHandle c = node.FirstChild(); c; c = c.NextSibling()) pending.push_back(c);
    // Children are taken from the back: reversed, the first child comes first.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
  }
  // Stable: the elements of one hash stay in document order, so the first that holds a text is
  // the first one of the document.
  std::stable_sort(entries_.begin(), entries_.end(), kByHash);
}

bool TreeStringIndex::Follow(const XmlDocumentPtr& document) {
  if (document_.lock() == document && generation_ == document->NodeGeneration()) return false;
  Build(*document);
  document_ = document;
  generation_ = document->NodeGeneration();
  revision_.reset();
  return true;
}

XmlNodeHandle TreeStringIndex::Scan(const std::string& text, bool& settled) const {
  settled = usable_;
  if (!usable_) return {};
  const std::size_t hash = HashOf(text);
  const auto [from, to] = std::equal_range(entries_.begin(), entries_.end(), Entry{hash, {}}, kByHash);
  std::string now;
  for (auto it = from; it != to; ++it) {
    const bool read = TextOf(it->element, now);
    if (read && now == text) return it->element;
    // Unreadable, or not another text of the same hash: the element's text changed since it was
    // indexed.
    if (!read || HashOf(now) != hash) settled = false;
  }
  return {};
}

XmlNodePtr TreeStringIndex::Find(const XmlDocumentPtr& document, const std::string& text) {
  if (!document) return nullptr;
  Follow(document);
  bool settled = false;
  const XmlNodeHandle found = Scan(text, settled);
  return found ? document->NodeFor(found) : nullptr;
}

XmlNodePtr TreeStringIndex::Lookup(const bplist& tree, const std::string& text) {
  const XmlDocumentPtr& document = tree.xmlplist;
  if (!document) return nullptr;
  const bool fresh = Follow(document);
  if (revision_ != tree.Revision()) {
    // Written through the list since the index was made (or made without knowing the list): texts
    // may have been added or changed.
    if (!fresh) Build(*document);
    revision_ = tree.Revision();
  }
  bool settled = false;
  if (const XmlNodeHandle found = Scan(text, settled)) return document->NodeFor(found);
  if (settled) return nullptr;
  ++searches_;
  XmlNodeListPtr matches = tree.DoXQL(document->DocumentElement(), "//string[.=" + XPathLiteral(text) + "]");
  return matches && matches->Length() > 0 ? matches->Item(0) : nullptr;
}

}  // namespace qrv
