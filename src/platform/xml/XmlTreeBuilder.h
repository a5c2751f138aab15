#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocument.h"

namespace qrv {

// Builds a new document in document order, element by element, straight into the tree: for a
// reader that turns another format into a large document (a property list of a million values)
// and would otherwise write XML text only to have it parsed again.
//
// Element names are registered once (Name) and then used by number, so that an element costs one
// record of the document's node table and a few links. Text is stored exactly as given, as CreateTextNode
// stores it (a literal "&apos;" stays six characters; characters XML text cannot carry are kept too), ending
// at its first NUL byte if it holds one (so a text that begins with one gives an empty text
// node). The document that Finish gives is like one LoadXml makes from the same markup, whitespace
// kept as given.
//
// Errors raise XmlException: an invalid name, a second document element, an attribute with no
// element open, Close with nothing open, nesting deeper than 256 elements (the depth LoadXml
// accepts), and Finish with elements still open or no document element.
class XmlTreeBuilder {
public:
  using NameId = std::size_t;

  // The same nesting bound as a load.
  static constexpr std::size_t kMaxDepth = 256;

  XmlTreeBuilder();
  ~XmlTreeBuilder();
  XmlTreeBuilder(const XmlTreeBuilder&) = delete;
  XmlTreeBuilder& operator=(const XmlTreeBuilder&) = delete;

  // Registers an element name; registering a name twice gives the same number.
  NameId Name(std::string_view name);

  // Starts an element as the last child of the element open now (with none open, as the
  // document element); it stays open for children until Close.
  void Open(NameId name);
  void Close();
  // A complete element holding `text` as its one text child; an empty text gives an element
  // without children.
  void Leaf(NameId name, std::string_view text);

  // A text kept once in the document for any number of text nodes: for a text that recurs (a
  // source that refers to one value from many places), so that each further use costs a node
  // but no copy. It belongs to the document being built: using it after Finish raises
  // XmlException.
  class SharedText {
  public:
    SharedText() = default;

  private:
    friend class XmlTreeBuilder;
    const char* content_ = nullptr;  // in the document's storage; nullptr: the empty text
    std::uint64_t document_ = 0;
  };
  // Raises XmlException for a text of 2 GB or more.
  SharedText Share(std::string_view text);
  void Leaf(NameId name, const SharedText& text);
  // Sets (or replaces) an attribute of the element open now; the value is stored as given.
  void Attribute(std::string_view name, std::string_view value);

  // Elements open now.
  std::size_t Depth() const { return open_.size(); }

  // Hands over the document; the builder starts afresh, with no names registered.
  XmlDocumentPtr Finish();

private:
  void StartDocument();
  std::uint32_t NewElement(NameId name);

  std::shared_ptr<detail::XmlDocData> doc_;
  std::vector<std::uint32_t> names_;  // the document's own numbers of the registered names
  std::vector<std::uint32_t> open_;
  std::uint64_t document_ = 0;  // counts the documents begun, to tell which one a text is of
};

}  // namespace qrv
