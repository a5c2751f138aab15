/*
 * Builds an XmlDocData node table directly from a sequence of calls, with no markup in between.
 * Name and Share begin a document when there is none; open_ is the stack of elements still open,
 * and new elements go under its top. names_ turns the numbers handed to callers into the
 * document's own, so both it and open_ are valid for one document only. Finish hands the table
 * over and clears this state, after which names must be registered again.
 */
#include "platform/xml/XmlTreeBuilder.h"

#include <climits>
#include <cstddef>
#include <string>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocData.h"
#include "platform/xml/XmlSupport.h"

namespace qrv {

namespace {

using detail::NodeId;
using detail::NodeKind;
using detail::XmlDocData;

// The name, when it is a valid XML name; a NUL byte would cut it short.
std::string CheckedName(std::string_view name, const char* what) {
  std::string text(name);
  if (text.find('\0') != std::string::npos) {
    throw XmlException("\"" + text + "\" is not a valid " + what + " name");
  }
  detail::CheckXmlName(text, what);
  return text;
}

}  // namespace

XmlTreeBuilder::XmlTreeBuilder() = default;

XmlTreeBuilder::~XmlTreeBuilder() = default;

// The document is made when the first name or text is registered.
void XmlTreeBuilder::StartDocument() {
  open_.clear();
  names_.clear();
  doc_ = std::make_shared<XmlDocData>();
  // Finish does not reset the count, so a text shared in an earlier document never matches a later
  // one. The first document gets 1, which a default-made SharedText (0) does not match either.
  ++document_;
}

XmlTreeBuilder::NameId XmlTreeBuilder::Name(std::string_view name) {
  const std::string text = CheckedName(name, "element");
  if (!doc_) StartDocument();
  const std::uint32_t interned = doc_->InternName(text);
  // A linear search, so callers should keep the number rather than ask again for each element.
  // Registering "a", "b", "a" gives 0, 1, 0.
  for (NameId id = 0; id < names_.size(); ++id) {
    if (names_[id] == interned) return id;
  }
  names_.push_back(interned);
  return names_.size() - 1;
}

// The checks come before the node is made, so a refused element leaves the tree as it was. The
// node is linked but not put on open_; only Open does that.
std::uint32_t XmlTreeBuilder::NewElement(NameId name) {
  if (!doc_ || name >= names_.size()) throw XmlException("An element name that was never registered");
  // With 256 elements open, even a Leaf is refused, as it would be the 257th level.
  if (open_.size() >= kMaxDepth) {
    throw XmlException("Elements are nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  if (open_.empty()) {
    for (NodeId c = doc_->FirstChild(XmlDocData::kDocument); c != 0; c = doc_->Next(c)) {
      if (doc_->Kind(c) == NodeKind::Element)
        throw XmlException("A document holds only one document element");
    }
  }
  const NodeId node = doc_->NewNode(NodeKind::Element, names_[name]);
  // Linked at once: it is freed with the document whatever happens next.
  doc_->Link(open_.empty() ? XmlDocData::kDocument : open_.back(), node);
  return node;
}

void XmlTreeBuilder::Open(NameId name) {
  const std::uint32_t element = NewElement(name);
  open_.push_back(element);
}

void XmlTreeBuilder::Close() {
  if (open_.empty()) throw XmlException("No element is open");
  open_.pop_back();
}

void XmlTreeBuilder::Leaf(NameId name, std::string_view text) {
  const NodeId element = NewElement(name);
  if (!text.empty()) {
    const NodeId child = doc_->NewNode(NodeKind::Text);
    doc_->SetText(child, detail::UpToNul(text));
    doc_->Link(element, child);
  }
}

XmlTreeBuilder::SharedText XmlTreeBuilder::Share(std::string_view text) {
  if (!doc_) StartDocument();
  SharedText shared;
  shared.document_ = document_;
  if (text.empty()) return shared;
  text = detail::UpToNul(text);
  // Measured after the cut at the NUL byte, so only the part that is stored counts.
  if (text.size() >= static_cast<std::size_t>(INT_MAX)) throw XmlException("A text too large to share");
  shared.content_ = doc_->StoreText(text);
  return shared;
}

void XmlTreeBuilder::Leaf(NameId name, const SharedText& text) {
  // content_ points into one document's storage, so this must be tested before the pointer is
  // used. After Finish doc_ is null; once another document has begun, the numbers differ.
  if (!doc_ || text.document_ != document_) throw XmlException("A shared text of another document");
  const NodeId element = NewElement(name);
  if (text.content_ != nullptr) {
    const NodeId child = doc_->NewNode(NodeKind::Text);
    doc_->ShareText(child, text.content_);
    doc_->Link(element, child);
  }
}

void XmlTreeBuilder::Attribute(std::string_view name, std::string_view value) {
  if (open_.empty()) throw XmlException("No element is open to take an attribute");
  const std::string key = CheckedName(name, "attribute");
  // Goes to the innermost open element, even when that already has children. An element made by
  // Leaf is never on open_, so it cannot be given attributes here.
  detail::SetElementAttribute(*doc_, open_.back(), key, std::string(value));
}

XmlDocumentPtr XmlTreeBuilder::Finish() {
  // Both checks come before anything is handed over, so after a failed Finish the caller can close
  // or add elements and try again.
  if (!open_.empty()) throw XmlException("Elements are still open");
  bool rooted = false;
  if (doc_) {
    for (NodeId c = doc_->FirstChild(XmlDocData::kDocument); c != 0; c = doc_->Next(c)) {
      rooted = rooted || doc_->Kind(c) == NodeKind::Element;
    }
  }
  if (!rooted) throw XmlException("The document has no element");
  auto document = std::make_shared<XmlDocument>();
  document->Rebind(std::move(doc_), XmlDocData::kDocument);
  doc_.reset();
  open_.clear();
  names_.clear();
  return document;
}

}  // namespace qrv
