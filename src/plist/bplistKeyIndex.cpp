#include "plist/bplistKeyIndex.h"

namespace qrv {

namespace {

bool SameOrBothNil(const XmlNodePtr& a, const XmlNodePtr& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return a->SameNode(b);
}

// The text a key is matched by: the key's one text child (a key without text has no name a
// path can give).
bool KeyText(const XmlNodePtr& node, std::string& text) {
  if (node->Type() != XmlNodeType::Element || node->Name() != "key") {
    return false;
  }
  XmlNodePtr child = node->FirstChild();
  if (!child || (child->Type() != XmlNodeType::Text && child->Type() != XmlNodeType::CData)) {
    return false;
  }
  text = child->Value();
  return true;
}

}  // namespace

bool bplistKeyIndex::Fresh(const Entry& entry, const XmlNodePtr& dict) {
  return entry.dict && entry.dict->SameNode(dict) && SameOrBothNil(entry.lastChild, dict->LastChild());
}

void bplistKeyIndex::Build(Entry& entry, const XmlNodePtr& dict) {
  entry.dict = dict;
  entry.keys.clear();
  std::string text;
  for (XmlNodePtr child = dict->FirstChild(); child; child = child->NextSibling()) {
    if (KeyText(child, text)) {
      entry.keys.try_emplace(text, child);  // the first key of a name wins
    }
  }
  entry.lastChild = dict->LastChild();
}

bplistKeyIndex::Entry& bplistKeyIndex::Current(const std::string& dictPath, const XmlNodePtr& dict) {
  Entry& entry = dicts_[dictPath];
  if (!Fresh(entry, dict)) {
    Build(entry, dict);
  }
  return entry;
}

XmlNodePtr bplistKeyIndex::Find(const std::string& dictPath, const XmlNodePtr& dict,
                                const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    Entry& entry = Current(dictPath, dict);
    auto it = entry.keys.find(name);
    if (it == entry.keys.end()) {
      return nullptr;
    }
    std::string text;
    XmlNodePtr parent = it->second->Parent();
    if (parent && parent->SameNode(dict) && KeyText(it->second, text) && text == name) {
      return it->second;
    }
    entry.dict.reset();  // changed behind our back: index this dictionary afresh
  }
  return nullptr;
}

void bplistKeyIndex::Appended(const std::string& dictPath, const XmlNodePtr& dict, const std::string& name,
                              const XmlNodePtr& keyNode) {
  auto it = dicts_.find(dictPath);
  if (it == dicts_.end() || !it->second.dict || !it->second.dict->SameNode(dict) ||
      !SameOrBothNil(it->second.lastChild, keyNode->PreviousSibling())) {
    return;  // not indexed, or changed meanwhile: the next Find indexes it afresh
  }
  it->second.keys.try_emplace(name, keyNode);
  it->second.lastChild = dict->LastChild();
}

}  // namespace qrv
