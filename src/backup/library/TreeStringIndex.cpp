#include "backup/library/TreeStringIndex.h"

#include <algorithm>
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

}  // namespace

void TreeStringIndex::Build(const XmlDocument& document) {
  first_.clear();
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
        first_.try_emplace(text, node);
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
}

bool TreeStringIndex::Follow(const XmlDocumentPtr& document) {
  if (document_.lock() == document && generation_ == document->NodeGeneration()) return false;
  Build(*document);
  document_ = document;
  generation_ = document->NodeGeneration();
  revision_.reset();
  return true;
}

XmlNodePtr TreeStringIndex::Find(const XmlDocumentPtr& document, const std::string& text) {
  if (!document) return nullptr;
  Follow(document);
  if (!usable_) return nullptr;
  const auto found = first_.find(text);
  if (found == first_.end()) return nullptr;
  std::string now;
  if (!TextOf(found->second, now) || now != text) return nullptr;
  return document->NodeFor(found->second);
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
  if (usable_) {
    const auto found = first_.find(text);
    if (found == first_.end()) return nullptr;
    std::string now;
    if (TextOf(found->second, now) && now == text) return document->NodeFor(found->second);
  }
  ++searches_;
  XmlNodeListPtr matches = tree.DoXQL(document->DocumentElement(), "//string[.=" + XPathLiteral(text) + "]");
  return matches && matches->Length() > 0 ? matches->Item(0) : nullptr;
}

}  // namespace qrv
