#pragma once

// Private to src/platform/xml: the shared state behind the XML classes and the guarded entry
// points into libxml2 and libxslt. Nothing outside this folder includes it. It names the
// libraries' types only through forward declarations, so it pulls in none of their headers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct _xmlDoc;
struct _xmlError;
struct _xmlNode;
struct _xmlXPathContext;

namespace qrv::detail {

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

// The text up to its first NUL byte, as a C string holds it.
inline std::string_view UpToNul(std::string_view text) {
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
  return nul != nullptr
             ? text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()))
             : text;
}

// A new node of that type (libxml2's xmlElementType) in `doc`, linked to nothing, every other
// field empty. Raises XmlException when memory runs out.
_xmlNode* NewBareNode(int type, _xmlDoc* doc);
// Gives `element`, which has no children, one text child holding `text` (which holds no NUL
// byte), stored as a parse in compact mode stores it: inside the node when it is short. `shared`:
// the text is owned by the document's dictionary and is referred to, not copied.
void AddTextChild(_xmlNode* element, std::string_view text, bool shared);

// Links an unparented `child` as the last child of `parent`, and does nothing else: no namespace
// is reconciled and no change is counted.
void LinkLast(_xmlNode* parent, _xmlNode* child);

// XmlNode::SetAttribute on an element.
void SetElementAttribute(_xmlNode* element, const std::string& name, const std::string& value);

// Parses XML text held in memory. The encoding comes from the byte-order mark or the XML
// declaration (UTF-8 when neither says otherwise). No network, no DTD loading, no entity
// substitution; a document that declares entities is refused outright. keepWhitespace false drops
// whitespace-only text between elements. asCopied parses as XmlDocument::LoadXmlAsCopied
// describes, whatever keepWhitespace says. Returns the new document, or nullptr with `failure`
// filled in.
_xmlDoc* ParseXmlText(const char* data, std::size_t size, bool keepWhitespace, XmlParseFailure& failure,
                      bool asCopied = false);

// Runs an XSLT 1.0 stylesheet, given as text, over `input` and returns the result as the
// stylesheet's xsl:output asks. The stylesheet may read no file and touch no network. `input` is
// not changed (a stylesheet that strips whitespace works on a copy). Raises XmlException when the
// stylesheet does not parse or compile, or the transformation fails.
std::string ApplyStylesheet(_xmlDoc* input, const std::string& stylesheet);

// One libxml2 document and the nodes that have been taken out of it.
//
// Every node wrapper and every node list holds a shared reference to the XmlDocData of the tree
// its nodes live in, so the libxml2 document is freed only when nothing can reach it any more.
// A node that is not in the tree (made by CreateElement or ImportNode, or removed from its
// parent) is the root of a detached subtree; those roots are remembered here. A detached subtree
// is freed as soon as no wrapper and no list refers to any node in it, and in any case together
// with the document. To tell, each node counts the wrappers and lists that refer to it (kept in
// the node's _private field, which libxml2 and libxslt leave to the application).
class XmlDocData {
public:
  explicit XmlDocData(_xmlDoc* doc);
  ~XmlDocData();
  XmlDocData(const XmlDocData&) = delete;
  XmlDocData& operator=(const XmlDocData&) = delete;

  _xmlDoc* Doc() const { return doc_; }

  // A wrapper or list starts or stops referring to `node`.
  void Retain(_xmlNode* node);
  void Release(_xmlNode* node);

  // `node` was just made in this document and belongs to no tree yet.
  void AdoptDetached(_xmlNode* node);
  // Takes `node` out of its parent; it becomes a detached root (or is freed at once when nothing
  // refers to it). Namespace references into the old ancestors are kept valid.
  void Detach(_xmlNode* node);
  // `node` is about to be linked under a new parent: it stops being a detached root (when it was
  // one) and leaves its present parent (when it has one).
  void PrepareToLink(_xmlNode* node);
  // Links an unparented `child` under `parent`, before `before` or, when that is nullptr, last.
  // Adjacent text nodes are not merged: every node keeps its identity.
  void Link(_xmlNode* parent, _xmlNode* child, _xmlNode* before);

  // Child access with a cursor, so that walking the children by index costs one step per call
  // rather than a walk from the first child each time.
  int ChildCount(_xmlNode* parent);
  _xmlNode* ChildAt(_xmlNode* parent, int index);
  // Any change of the tree's shape calls this; it invalidates the cursor.
  void Changed() { ++version_; }
  // A number no other tree and no earlier state of this one had: it changes whenever a node of
  // the tree may have been freed (see XmlDocument::NodeGeneration).
  std::uint64_t Generation() const { return generation_; }

  // A reusable XPath context for this document (made on first use).
  _xmlXPathContext* XPathContext();

private:
  void FreeIfUnreferenced(_xmlNode* root);
  void NewGeneration();

  _xmlDoc* doc_;
  std::uint64_t generation_ = 0;
  _xmlXPathContext* xpath_ = nullptr;
  std::unordered_set<_xmlNode*> detached_;
  std::uint64_t version_ = 0;
  struct Cursor {
    _xmlNode* parent = nullptr;
    std::uint64_t version = 0;
    int count = -1;  // -1: not counted yet
    int index = -1;  // -1: no position yet
    _xmlNode* child = nullptr;
  } cursor_;
};

}  // namespace qrv::detail
