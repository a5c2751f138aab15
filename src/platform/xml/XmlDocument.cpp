#include "platform/xml/XmlDocument.h"

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/files/BinaryStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlSupport.h"

namespace qrv {

namespace {

const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

struct DocDeleter {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocHolder = std::unique_ptr<xmlDoc, DocDeleter>;

std::shared_ptr<detail::XmlDocData> NewEmptyData() {
  detail::EnsureXmlLibraries();
  DocHolder doc(xmlNewDoc(X("1.0")));
  if (!doc) throw XmlException("Out of memory");
  auto data = std::make_shared<detail::XmlDocData>(doc.get());
  static_cast<void>(doc.release());  // the XmlDocData owns it now
  return data;
}

}  // namespace

XmlDocument::XmlDocument() : XmlNode(Key(), nullptr, NewEmptyData(), nullptr) {}

XmlDocument::~XmlDocument() = default;

// ---- loading ---------------------------------------------------------------------------------

void XmlDocument::LoadXml(const std::string& text) { Load(text.data(), text.size()); }

void XmlDocument::LoadXmlAsCopied(const std::string& text) { Load(text.data(), text.size(), true); }

void XmlDocument::LoadXmlFile(const std::string& path) {
  auto fail = [&](const char* fallback) {
    const int error = errno;
    // The load failed, so the outcome says so; the content stays as it was.
    lastError_ = XML_IO_LOAD_ERROR;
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
    errno = 0;
    fail("it cannot be read");
  }
  Load(text.data(), text.size());
}

void XmlDocument::Load(const char* data, std::size_t size, bool asCopied) {
  detail::XmlParseFailure failure;
  DocHolder doc(detail::ParseXmlText(data, size, preserveWhitespace_, failure, asCopied));
  if (!doc) {
    lastError_ = failure.code != 0 ? failure.code : XML_ERR_INTERNAL_ERROR;
    lastErrorMessage_ = failure.message;
    throw XmlException(lastErrorMessage_, lastError_);
  }
  auto fresh = std::make_shared<detail::XmlDocData>(doc.get());
  static_cast<void>(doc.release());  // the XmlDocData owns it now
  // Wrappers of the old content keep the old tree alive through their own reference to it.
  Rebind(std::move(fresh), nullptr);
  lastError_ = 0;
  lastErrorMessage_.clear();
}

// ---- new nodes -------------------------------------------------------------------------------

namespace {

// Hands a node just made in `data`'s document to a wrapper; the node is a detached root until it
// is put into the tree, and is freed with the document if the wrapper cannot be made.
xmlNodePtr Adopt(detail::XmlDocData& data, xmlNodePtr node) {
  if (node == nullptr) throw XmlException("Out of memory");
  try {
    data.AdoptDetached(node);
  } catch (...) {
    xmlFreeNode(node);
    throw;
  }
  return node;
}

}  // namespace

XmlNodePtr XmlDocument::CreateElement(const std::string& name) {
  detail::CheckXmlName(name, "element");
  return Wrap(Adopt(*Data(), xmlNewDocNode(Data()->Doc(), nullptr, X(name), nullptr)));
}

XmlNodePtr XmlDocument::CreateTextNode(const std::string& text) {
  // xmlNewDocText stores the text as it is; only xmlNewDocNode's content would parse references.
  return Wrap(Adopt(*Data(), xmlNewDocText(Data()->Doc(), X(text))));
}

XmlNodePtr XmlDocument::CreateComment(const std::string& text) {
  return Wrap(Adopt(*Data(), xmlNewDocComment(Data()->Doc(), X(text))));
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
  // 1: the node with its attributes and all descendants; 2: with its attributes only.
  // Namespaces in use are declared afresh on the copy where its new place lacks them.
  xmlNodePtr copy = xmlDocCopyNode(node->Node(), Data()->Doc(), deep ? 1 : 2);
  return Wrap(Adopt(*Data(), copy));
}

// ---- the tree and its output -----------------------------------------------------------------

XmlNodePtr XmlDocument::DocumentElement() const { return Wrap(xmlDocGetRootElement(Data()->Doc())); }

std::string XmlDocument::Transform(const std::string& xslt) const {
  return detail::ApplyStylesheet(Data()->Doc(), xslt);
}

}  // namespace qrv
