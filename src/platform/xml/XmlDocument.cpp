/*
 * Loads text into a document, makes new nodes for it and reaches its nodes by wrapper or by bare
 * handle. Load parses into a fresh tree and swaps it in only on success, so a failure changes the
 * recorded outcome and nothing else. New nodes are stored, registered as detached and then
 * wrapped; the caller links them later with the XmlNode methods. AppendElement instead links at
 * once and returns a handle, which keeps nothing alive.
 */
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/files/BinaryStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocData.h"
#include "platform/xml/XmlSupport.h"

namespace qrv {

namespace {

using detail::NodeId;
using detail::NodeKind;
using detail::XmlDocData;

}  // namespace

// No owner is passed, since a shared pointer to itself would keep the document alive forever;
// XmlNode::DocumentObject takes the missing owner to mean the object itself.
XmlDocument::XmlDocument() : XmlNode(Key(), nullptr, std::make_shared<XmlDocData>(), XmlDocData::kDocument) {}

XmlDocument::~XmlDocument() = default;

// ---- loading ---------------------------------------------------------------------------------

void XmlDocument::LoadXml(const std::string& text) { Load(text.data(), text.size()); }

void XmlDocument::LoadXmlAsCopied(const std::string& text) { Load(text.data(), text.size(), true); }

void XmlDocument::LoadXmlFile(const std::string& path) {
  auto fail = [&](const char* fallback) {
    // Copied first, because building the strings below may change errno; 0 means the system gave
    // no reason, and the fallback is used.
    const int error = errno;
    // The load failed, so the outcome says so; the content stays as it was.
    lastError_ = detail::kXmlIoLoadError;
    lastErrorMessage_ = "Cannot read \"" + path + "\": " + (error != 0 ? std::strerror(error) : fallback);
    throw IOException(lastErrorMessage_, error);
  };
  // Through the file layer, which opens regular files only and never waits on a pipe.
  int error = 0;
  BinaryStreamPtr in = BinaryStream::OpenFile(path, false, &error);
  errno = error;
  if (!in) fail("it cannot be opened");
  std::string text;
  try {
    text = in->Read(in->Length());
  } catch (const IOException&) {
    // errno may hold a leftover from an earlier call, so it is cleared: the message then ends in
    // "it cannot be read" and the exception carries 0.
    errno = 0;
    fail("it cannot be read");
  }
  Load(text.data(), text.size());
}

void XmlDocument::Load(const char* data, std::size_t size, bool asCopied) {
  detail::XmlParseFailure failure;
  std::shared_ptr<XmlDocData> fresh =
      detail::ParseXmlText(data, size, preserveWhitespace_, failure, asCopied);
  if (!fresh) {
    // ParseError tests for a code other than 0, so a failure that brought none is given one here.
    lastError_ = failure.code != 0 ? failure.code : detail::kXmlInternalError;
    lastErrorMessage_ = failure.message;
    throw XmlException(lastErrorMessage_, lastError_);
  }
  // Wrappers of the old content keep the old tree alive through their own reference to it.
  Rebind(std::move(fresh), XmlDocData::kDocument);
  lastError_ = 0;
  lastErrorMessage_.clear();
}

// ---- new nodes -------------------------------------------------------------------------------

XmlNodePtr XmlDocument::CreateElement(const std::string& name) {
  // Checked before the node is made, so a refused name leaves nothing behind in the table.
  detail::CheckXmlName(name, "element");
  XmlDocData& data = *Data();
  const NodeId node = data.NewNode(NodeKind::Element, data.InternName(name));
  data.AdoptDetached(node);
  return Wrap(node);
}

XmlNodePtr XmlDocument::CreateTextNode(const std::string& text) {
  XmlDocData& data = *Data();
  const NodeId node = data.NewNode(NodeKind::Text);
  data.SetText(node, detail::UpToNul(text));
  data.AdoptDetached(node);
  return Wrap(node);
}

XmlNodePtr XmlDocument::CreateComment(const std::string& text) {
  XmlDocData& data = *Data();
  const NodeId node = data.NewNode(NodeKind::Comment);
  data.SetText(node, detail::UpToNul(text));
  data.AdoptDetached(node);
  return Wrap(node);
}

XmlNodePtr XmlDocument::ImportNode(const XmlNodePtr& node, bool deep) {
  if (!node) throw NilObjectException("The node to import is nil");
  switch (node->Type()) {
    case XmlNodeType::Document:
    case XmlNodeType::DocumentType:
      throw XmlException("A document or document-type node cannot be imported");
    default:
      break;
  }
  // Each copied element keeps the namespace of its name, and markup written of it declares
  // whatever its new place lacks.
  XmlDocData& data = *Data();
  const NodeId copy = data.Copy(*node->Data(), node->Node(), deep);
  data.AdoptDetached(copy);
  return Wrap(copy);
}

// ---- the tree --------------------------------------------------------------------------------

namespace {

// Comments and processing instructions may stand in front of the element, so the children are
// searched; 0 when there is none, which Wrap turns into nil.
NodeId RootElement(const XmlDocData& data) {
  for (NodeId c = data.FirstChild(XmlDocData::kDocument); c != 0; c = data.Next(c)) {
    if (data.Kind(c) == NodeKind::Element) return c;
  }
  return 0;
}

}  // namespace

XmlNodePtr XmlDocument::DocumentElement() const { return Wrap(RootElement(*Data())); }

// ---- large trees -------------------------------------------------------------------------------

std::uint64_t XmlDocument::NodeGeneration() const { return Data()->Generation(); }

XmlNodeHandle XmlDocument::DocumentElementHandle() const {
  return XmlNodeHandle(Data().get(), RootElement(*Data()));
}

// A handle from before a load names the replaced tree, not the present one. Within a tree the
// number must still be live, because a freed number goes to the next new node; the caller compares
// NodeGeneration beforehand to know that.
XmlNodePtr XmlDocument::NodeFor(XmlNodeHandle handle) const {
  if (!handle) return nullptr;
  if (handle.data_ != Data().get()) throw XmlException("The node belongs to another document");
  return Wrap(handle.node_);
}

XmlNodeHandle XmlDocument::AppendElement(XmlNodeHandle parent, std::string_view name, std::string_view text) {
  XmlDocData& data = *Data();
  // The tree is compared before the kind is read, because a node number has meaning only in its
  // own tree's table.
  if (!parent || parent.data_ != &data || data.Kind(parent.node_) != NodeKind::Element) {
    throw XmlException("The parent is no element of this document");
  }
  if (name.size() >= INT_MAX) throw XmlException("An element name too long");
  // A tree uses few names: the last ones found valid are not checked again.
  if (std::find(validNames_.begin(), validNames_.end(), name) == validNames_.end()) {
    if (name.find('\0') != std::string_view::npos) throw XmlException("An element name holds a NUL byte");
    detail::CheckXmlName(std::string(name), "element");
    // Holds eight names and drops the one added first, not the one used least: after a to h, a
    // ninth name i pushes out a. The list keeps strings rather than name numbers, so it stays good
    // across a load.
    if (validNames_.size() == 8) validNames_.erase(validNames_.begin());
    validNames_.emplace_back(name);
  }
  const NodeId element = data.NewNode(NodeKind::Element, data.InternName(name));
  // Up to a NUL byte, as CreateTextNode takes it.
  text = detail::UpToNul(text);
  if (!text.empty()) {
    const NodeId child = data.NewNode(NodeKind::Text);
    data.SetText(child, text);
    // The text goes in first, so the element joins the tree complete. Neither node is registered
    // as detached, as both are linked before the call returns.
    data.Link(element, child);
  }
  data.Link(parent.node_, element);
  return XmlNodeHandle(&data, element);
}

void XmlDocument::SetAttribute(XmlNodeHandle element, const std::string& name, const std::string& value) {
  if (!element) throw NilObjectException("The element is nil");
  if (element.data_ != Data().get()) throw XmlException("The node belongs to another document");
  detail::SetElementAttribute(*Data(), element.node_, name, value);
}

std::size_t XmlDocument::CountElementsNamed(std::string_view name) const {
  return Data()->CountElementsNamed(name);
}

std::string XmlDocument::Transform(const std::string& xslt) const {
  return detail::ApplyStylesheet(*Data(), xslt);
}

std::string XmlDocument::Transform(const std::string& xslt, const TextRewrite& rewrite) const {
  return detail::ApplyStylesheet(*Data(), xslt, rewrite);
}

}  // namespace qrv
