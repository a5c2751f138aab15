#include "plist/bplistKeyIndex.h"

#include <functional>

namespace qrv {

namespace {

// The text a key is matched by: the key's first child, a text (a key without text has no name
// a path can give).
bool KeyText(XmlNodeHandle node, std::string_view& text) {
  if (!node.IsElementNamed("key")) {
    return false;
  }
  XmlNodeHandle child = node.FirstChild();
  if (!child.IsText()) {
    return false;
  }
  text = child.Content();
  return true;
}

// A key of `dict` named `name`, as the document stands now.
bool IsKeyOf(XmlNodeHandle key, XmlNodeHandle dict, std::string_view name) {
  std::string_view text;
  return key.ParentElement() == dict && KeyText(key, text) && text == name;
}

}  // namespace

std::size_t bplistKeyIndex::HashOf(XmlNodeHandle dict, std::string_view name) {
  return std::hash<std::string_view>()(name) ^ (dict.Hash() * 0x9E3779B97F4A7C15ull);
}

void bplistKeyIndex::Clear() {
  doc_ = nullptr;
  generation_ = 0;
  dicts_.clear();
  slots_.clear();
  used_ = 0;
}

void bplistKeyIndex::Reserve(const XmlDocument& doc, std::size_t more) {
  Follow(doc);
  std::size_t size = slots_.empty() ? 64 : slots_.size();
  while (size < 2 * (used_ + more)) {
    size *= 2;
  }
  if (size > slots_.size()) {
    // Grown straight to its size: each doubling on the way would move every entry again.
    Grow(size);
  }
}

void bplistKeyIndex::Follow(const XmlDocument& doc) {
  if (doc_ != &doc || generation_ != doc.NodeGeneration()) {
    Clear();
    doc_ = &doc;
    generation_ = doc.NodeGeneration();
  }
}

bplistKeyIndex::Slot& bplistKeyIndex::Lookup(std::size_t hash, XmlNodeHandle dict, std::string_view name) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.key || (slot.hash == static_cast<std::uint32_t>(hash) && IsKeyOf(slot.key, dict, name))) {
      return slot;
    }
  }
}

void bplistKeyIndex::Insert(std::size_t hash, XmlNodeHandle key) {
  if (2 * (used_ + 1) > slots_.size()) {
    Grow(slots_.empty() ? 64 : 2 * slots_.size());
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].key) {
    i = (i + 1) & mask;
  }
  slots_[i] = Slot{static_cast<std::uint32_t>(hash), key};
  ++used_;
}

void bplistKeyIndex::Grow(std::size_t size) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.key) {
      std::size_t i = slot.hash & mask;
      while (slots_[i].key) {
        i = (i + 1) & mask;
      }
      slots_[i] = slot;
    }
  }
}

void bplistKeyIndex::Index(XmlNodeHandle dict) {
  // The first key of a name wins; a later one of the same name is never found. An entry that no
  // longer holds (a key moved or renamed) is simply never matched again.
  std::string_view text;
  for (XmlNodeHandle child = dict.FirstChild(); child; child = child.NextSibling()) {
    if (KeyText(child, text)) {
      const std::size_t hash = HashOf(dict, text);
      if (slots_.empty() || !Lookup(hash, dict, text).key) {
        Insert(hash, child);
      }
    }
  }
  dicts_[dict] = dict.LastChild();
}

XmlNodeHandle bplistKeyIndex::Find(const XmlDocument& doc, XmlNodeHandle dict, std::string_view name) {
  Follow(doc);
  auto indexed = dicts_.find(dict);
  if (indexed == dicts_.end() || !(indexed->second == dict.LastChild())) {
    Index(dict);
  }
  if (slots_.empty()) {
    return {};
  }
  return Lookup(HashOf(dict, name), dict, name).key;
}

void bplistKeyIndex::Appended(const XmlDocument& doc, XmlNodeHandle dict, std::string_view name,
                              XmlNodeHandle keyNode) {
  Follow(doc);
  auto indexed = dicts_.find(dict);
  if (indexed == dicts_.end() || !(indexed->second == keyNode.PreviousSibling())) {
    return;  // not indexed, or changed meanwhile: the next Find indexes it afresh
  }
  if (IsKeyOf(keyNode, dict, name)) {
    const std::size_t hash = HashOf(dict, name);
    if (slots_.empty() || !Lookup(hash, dict, name).key) {
      Insert(hash, keyNode);
    }
  }
  indexed->second = dict.LastChild();
}

}  // namespace qrv
