#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlNode.h"

namespace qrv {

// An XML document. It is itself the document node of its tree (an XmlNode of type Document):
// its children are the document element and any comments or processing instructions around it,
// it can be the context of XQL, and the Parent of the document element is this very object.
//
// Always held by a shared pointer (std::make_shared<XmlDocument>()): the nodes it hands out refer
// back to it.
//
// Loading. LoadXml and LoadXmlFile replace what the document holds with the parsed text. Input is
// treated as untrusted: nothing is fetched from the network or the file system (a DOCTYPE's DTD
// is not loaded), entities are never expanded, and a document that declares entities is refused;
// nesting deeper than 256 elements is refused. A failed load raises XmlException (with the
// parser's message and line, and libxml2's error code as its ErrorNumber), sets ParseError, and
// leaves the previous content as it was. Nodes of content that a later load replaced stay valid
// as long as they are held, as nodes of that earlier tree.
//
// Whitespace. PreserveWhitespace (false in a new document) decides, for each later load, whether
// whitespace-only text between elements is kept as text nodes. Whitespace inside text, and the
// text of an element that holds only whitespace (<string> </string>), is always kept.
class XmlDocument : public XmlNode {
public:
  // An empty document: no document element, no declaration node.
  XmlDocument();
  ~XmlDocument() override;

  bool PreserveWhitespace() const { return preserveWhitespace_; }
  void PreserveWhitespace(bool value) { preserveWhitespace_ = value; }

  // Parses `text` (encoded as its byte-order mark or XML declaration says, UTF-8 otherwise).
  void LoadXml(const std::string& text);
  // Parses `text` into the document that LoadXml, whitespace not preserved, makes of the text's
  // identity copy (the text as an identity stylesheet writes it out), in one parse: character-data
  // sections become text, joined with the text around them; whitespace-only text (from references
  // and sections too) is kept where that load keeps it (under xml:space="preserve", as an
  // element's only child, after text, in an element whose first child is text, or holding a
  // carriage return, which the copy writes as a reference) and dropped elsewhere; a document type
  // is left out, and the declaration is version 1.0 and not standalone. A reference to an
  // undeclared entity is refused, as the copy would not load. PreserveWhitespace does not apply.
  // Failures as LoadXml.
  void LoadXmlAsCopied(const std::string& text);
  // Reads a file and parses it like LoadXml. Raises IOException when the file cannot be read.
  void LoadXmlFile(const std::string& path);

  // The outcome of the last load: ParseError is true after a failed one; LastError is libxml2's
  // error code (0 after a successful load or in a new document) and LastErrorMessage its text.
  bool ParseError() const { return lastError_ != 0; }
  int LastError() const { return lastError_; }
  const std::string& LastErrorMessage() const { return lastErrorMessage_; }

  // New nodes of this document, not yet in its tree.
  XmlNodePtr CreateElement(const std::string& name);
  // The text is stored exactly as given (a literal "&apos;" stays as it is).
  XmlNodePtr CreateTextNode(const std::string& text);
  XmlNodePtr CreateComment(const std::string& text);
  // A copy of a node of any document (this one included), owned by this document and not yet in
  // its tree: with all its descendants when `deep`, otherwise with its attributes only. Raises
  // XmlException for a document or document-type node.
  XmlNodePtr ImportNode(const XmlNodePtr& node, bool deep);

  // The document element, or nil.
  XmlNodePtr DocumentElement() const;

  // ---- Large trees without a wrapper per node (see XmlNodeHandle) ----

  // Changes whenever a node of the document may have been freed, or its content was replaced by
  // a load: handles taken while it had one value are valid while it keeps that value. No two
  // documents, and no two states of one document, share a value.
  std::uint64_t NodeGeneration() const;
  // The handle of the document element; nil when there is none.
  XmlNodeHandle DocumentElementHandle() const;
  // A wrapper of a node of this document, given by its handle (nil for a nil handle). Raises
  // XmlException for a node of another document.
  XmlNodePtr NodeFor(XmlNodeHandle handle) const;
  // Appends to `parent`, an element of this document, a new element `name` holding `text` as its
  // one text child (no child for an empty text), and gives its handle. The name is kept once in
  // the document's dictionary, as a parse keeps it; the text is stored exactly as given, as
  // CreateTextNode stores it, up to a NUL byte. Raises XmlException for an invalid name or a parent
  // that is no element of this document.
  XmlNodeHandle AppendElement(XmlNodeHandle parent, std::string_view name, std::string_view text);
  // As XmlNode::SetAttribute, on the element `element` of this document.
  void SetAttribute(XmlNodeHandle element, const std::string& name, const std::string& value);
  using XmlNode::SetAttribute;
  // The number of elements named `name` (no namespace prefix) in the document's tree, as the
  // query "//name" counts them; nodes made but not in the tree are not counted. One pass over the
  // nodes in the order they are stored: a walk of a large tree in document order meets them
  // scattered in memory.
  std::size_t CountElementsNamed(std::string_view name) const;

  // Runs an XSLT 1.0 stylesheet, given as text, over this document and returns the result as
  // text, written as the stylesheet's xsl:output says (an identity stylesheet with indent="yes"
  // gives the document pretty-printed). The stylesheet may read no file (document() is refused)
  // and touch no network. Raises XmlException when the stylesheet is not valid or the
  // transformation fails.
  std::string Transform(const std::string& xslt) const;
  // Called for each text (and character-data) node that an element holds, with the element's
  // qualified name: what it leaves in `text` is what the stylesheet reads there.
  using TextRewrite = std::function<void(std::string_view element, std::string& text)>;
  // Transform, with the texts of elements as `rewrite` leaves them, for a text form that differs
  // from the one the document holds: the document itself is not changed.
  std::string Transform(const std::string& xslt, const TextRewrite& rewrite) const;

private:
  void Load(const char* data, std::size_t size, bool asCopied = false);

  friend class XmlTreeBuilder;

  std::vector<std::string> validNames_;  // element names AppendElement found valid lately
  bool preserveWhitespace_ = false;
  int lastError_ = 0;
  std::string lastErrorMessage_;
};

}  // namespace qrv
