#pragma once

// Private to src/platform/xml: the guarded entry points into libxml2 and libxslt, and the
// attribute helpers the node classes share. Nothing outside this folder includes it. It names
// the libraries' types only through forward declarations, so it pulls in none of their headers.
//
// libxml2 reads the text (its parser, with every defence against hostile input) and runs XSLT;
// the tree itself is our own table (XmlDocData): the parser's events are turned into its nodes
// directly, and a stylesheet runs on a libxml2 copy of the tree made for that run only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocData.h"

struct _xmlError;

namespace qrv::detail {

// libxml2's codes for a file that cannot be read, and for a failure it gives no code of its own.
extern const int kXmlIoLoadError;
extern const int kXmlInternalError;

// Initialises libxml2 and libxslt once, with this program's safety settings: every external
// resource (DTDs, entities, stylesheet imports, document()) is refused, and XSLT may read or
// write no file and touch no network.
void EnsureXmlLibraries();

// Raises XmlException unless `name` is a valid XML name (`what` says what it would name, as in
// "element" or "attribute").
void CheckXmlName(const std::string& name, const char* what);

// Gathers what libxml2 and libxslt report while it lives, instead of letting them print to
// stderr. It installs its handlers on construction and restores the previous ones on
// destruction; captures nest.
class XmlErrorCapture {
public:
  struct Entry {
    int code = 0;
    int level = 0;  // 1 warning, 2 error, 3 fatal (libxml2's levels); 2 for libxslt's messages
    int line = 0;
    int column = 0;
    std::string message;
  };

  XmlErrorCapture();
  ~XmlErrorCapture();
  XmlErrorCapture(const XmlErrorCapture&) = delete;
  XmlErrorCapture& operator=(const XmlErrorCapture&) = delete;

  void Add(Entry entry);
  // Text that arrives piecemeal through the printf-style channels; a line is an entry.
  void AddText(const std::string& text);
  const std::vector<Entry>& Entries() const { return entries_; }

  // The most severe entry (the first of equal severity), or nullptr.
  const Entry* Worst() const;
  // "message (line L, column C)" of the worst entry, or `fallback` when nothing was reported.
  std::string Describe(const std::string& fallback) const;

private:
  using StructuredHandler = void (*)(void*, _xmlError*);
  using TextHandler = void (*)(void*, const char*, ...);

  std::vector<Entry> entries_;
  std::string pending_;
  StructuredHandler savedStructured_;
  void* savedStructuredContext_;
  TextHandler savedGeneric_;
  void* savedGenericContext_;
  TextHandler savedXslt_;
  void* savedXsltContext_;
};

struct XmlParseFailure {
  int code = 0;
  std::string message;
};

// Parses XML text held in memory into a new tree. The encoding comes from the byte-order mark or
// the XML declaration (UTF-8 when neither says otherwise). No network, no DTD loading, no entity
// substitution; a document that declares entities is refused outright, and so is one nested
// deeper than XmlTreeBuilder::kMaxDepth. keepWhitespace false drops whitespace-only text between
// elements. asCopied parses as XmlDocument::LoadXmlAsCopied describes, whatever keepWhitespace
// says. Returns the new tree, or nullptr with `failure` filled in.
std::shared_ptr<XmlDocData> ParseXmlText(const char* data, std::size_t size, bool keepWhitespace,
                                         XmlParseFailure& failure, bool asCopied = false);

// Runs an XSLT 1.0 stylesheet, given as text, over the document `input` and returns the result as
// the stylesheet's xsl:output asks. The stylesheet may read no file and touch no network. `input`
// is not changed: the stylesheet runs on a copy made for it, in which the text of each text and
// character-data node that an element holds is as `rewrite` (when given) leaves it, called with
// the element's qualified name. Raises XmlException when the stylesheet does not parse or compile,
// or the transformation fails.
std::string ApplyStylesheet(const XmlDocData& input, const std::string& stylesheet,
                            const std::function<void(std::string_view, std::string&)>& rewrite = {});

// The attribute of `element` whose qualified name is `name`; 0 when there is none.
NodeId FindAttribute(const XmlDocData& data, NodeId element, std::string_view name);
// XmlNode::SetAttribute on an element: the value is stored as given (up to a NUL byte).
void SetElementAttribute(XmlDocData& data, NodeId element, const std::string& name, const std::string& value);

}  // namespace qrv::detail
