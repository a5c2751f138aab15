#include "platform/xml/XmlSupport.h"

#include <libxml/SAX2.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlArena.h"
#include "platform/xml/XmlTreeBuilder.h"

namespace qrv::detail {

namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

xsltSecurityPrefsPtr g_forbidAll = nullptr;

// Every external resource is refused: documents are parsed from memory, DTDs are never loaded,
// entities are refused before they could be used, and stylesheets are self-contained.
xmlParserInputPtr RefuseExternalResource(const char* /*url*/, const char* /*id*/, xmlParserCtxtPtr /*ctxt*/) {
  return nullptr;
}

std::string TrimMessage(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

void OnStructuredError(void* user, xmlErrorPtr error) {
  auto* capture = static_cast<XmlErrorCapture*>(user);
  if (capture == nullptr || error == nullptr) return;
  XmlErrorCapture::Entry entry;
  entry.code = error->code;
  entry.level = static_cast<int>(error->level);
  entry.line = error->line;
  entry.column = error->int2;
  entry.message = TrimMessage(error->message);
  capture->Add(std::move(entry));
}

void OnTextError(void* user, const char* format, ...) {
  auto* capture = static_cast<XmlErrorCapture*>(user);
  if (capture == nullptr || format == nullptr) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  char small[512];
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (needed >= 0 && static_cast<size_t>(needed) < sizeof small) {
    text.assign(small, static_cast<size_t>(needed));
  } else if (needed >= 0) {
    text.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, copy);
    text.resize(static_cast<size_t>(needed));
  }
  va_end(copy);
  capture->AddText(text);
}

// ---- parsing ---------------------------------------------------------------------------------

// Text is gathered here and handed to libxml2 as one piece per run of character data. libxml2
// appends text in small chunks and refuses to grow a text node past 10,000,000 bytes that way
// (without its "huge" option, which would also lift its other safety limits); a property list's
// base64 data easily exceeds that. One piece per run also saves the repeated reallocation.
struct SaxState {
  xmlParserCtxtPtr ctxt = nullptr;
  std::string text;
  int depth = 0;  // elements open at this point
  bool asCopied = false;
  bool refused = false;
  std::string refusal;
};

// The state of the parse we started; nullptr for a nested parse libxml2 runs on its own context.
SaxState* OwnState(void* ctx) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  auto* state = static_cast<SaxState*>(ctxt->_private);
  return (state != nullptr && state->ctxt == ctxt) ? state : nullptr;
}

void Refuse(void* ctx, const std::string& why) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  if (auto* state = static_cast<SaxState*>(ctxt->_private); state != nullptr && !state->refused) {
    state->refused = true;
    const int line = ctxt->input != nullptr ? ctxt->input->line : 0;
    state->refusal = why + " (line " + std::to_string(line) + ")";
  }
  xmlStopParser(ctxt);
}

// Whether a load of the identity copy keeps the run of text gathered now: all but whitespace-only
// text that libxml2 takes for indentation between elements, by its own rule, applied to the whole
// run as the copy writes it out (a carriage return goes out as a reference, which the rule never
// sees). `atEndTag`: the run ends the element.
bool KeptAsCopied(const SaxState& state, bool atEndTag) {
  if (state.text.find_first_not_of(" \t\n") != std::string::npos) return true;
  xmlNodePtr node = state.ctxt->node;
  if (node == nullptr || xmlNodeGetSpacePreserve(node) == 1) return true;
  if (node->children == nullptr) return atEndTag;
  return node->last->type == XML_TEXT_NODE || node->children->type == XML_TEXT_NODE;
}

void Flush(SaxState* state, bool atEndTag = false) {
  if (state->text.empty()) return;
  if (!state->asCopied || KeptAsCopied(*state, atEndTag)) {
    xmlSAX2Characters(state->ctxt, X(state->text.data()), static_cast<int>(state->text.size()));
  }
  state->text.clear();
  if (state->text.capacity() > (1u << 20)) state->text.shrink_to_fit();
}

void Append(SaxState* state, const xmlChar* ch, int len) {
  if (len <= 0) return;
  if (state->text.size() > static_cast<size_t>(INT_MAX - len)) {
    Refuse(state->ctxt, "A text node is too large");
    return;
  }
  state->text.append(reinterpret_cast<const char*>(ch), static_cast<size_t>(len));
}

void OnCharacters(void* ctx, const xmlChar* ch, int len) {
  if (SaxState* state = OwnState(ctx)) {
    Append(state, ch, len);
    return;
  }
  xmlSAX2Characters(ctx, ch, len);
}

// Called, when whitespace is not kept, for whitespace that libxml2 judges to stand between
// elements. libxml2 keeps such whitespace when it follows text in the same element; the text of
// the current run is not in the tree yet, so that case is decided here.
void OnIgnorableWhitespace(void* ctx, const xmlChar* ch, int len) {
  SaxState* state = OwnState(ctx);
  if (state != nullptr && !state->text.empty()) Append(state, ch, len);
}

// libxml2's own limit lets one level more through (and moves with its version and options);
// this one is exact, and the same that the tree builder keeps.
constexpr int kMaxDepth = static_cast<int>(XmlTreeBuilder::kMaxDepth);

void OnStartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                      int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                      const xmlChar** attributes) {
  if (SaxState* state = OwnState(ctx)) {
    Flush(state);
    if (++state->depth > kMaxDepth) {
      Refuse(ctx, "Elements are nested deeper than " + std::to_string(kMaxDepth) + " levels");
      return;
    }
  }
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                        attributes);
}

void OnEndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  if (SaxState* state = OwnState(ctx)) {
    Flush(state, true);
    --state->depth;
  }
  xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

void OnComment(void* ctx, const xmlChar* value) {
  if (SaxState* state = OwnState(ctx)) Flush(state);
  xmlSAX2Comment(ctx, value);
}

void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  if (SaxState* state = OwnState(ctx)) Flush(state);
  xmlSAX2ProcessingInstruction(ctx, target, data);
}

void OnCData(void* ctx, const xmlChar* value, int len) {
  SaxState* state = OwnState(ctx);
  if (state != nullptr && state->asCopied) {
    Append(state, value, len);  // the copy holds the section as text
    return;
  }
  if (state != nullptr) Flush(state);
  xmlSAX2CDataBlock(ctx, value, len);
}

void OnReference(void* ctx, const xmlChar* name) {
  SaxState* state = OwnState(ctx);
  if (state != nullptr && state->asCopied) {
    // The copy has no document type, so nothing declares the entity there.
    Refuse(ctx, std::string("Entity '") + (name != nullptr ? reinterpret_cast<const char*>(name) : "") +
                    "' not defined");
    return;
  }
  if (state != nullptr) Flush(state);
  xmlSAX2Reference(ctx, name);
}

void OnEndDocument(void* ctx) {
  if (SaxState* state = OwnState(ctx)) Flush(state);
  xmlSAX2EndDocument(ctx);
}

// Entities are where the dangers of untrusted XML live (exponential expansion, reading local
// files); no document this program reads declares any, so a declaration refuses the document.
void OnEntityDecl(void* ctx, const xmlChar* name, int /*type*/, const xmlChar* /*publicId*/,
                  const xmlChar* /*systemId*/, xmlChar* /*content*/) {
  Refuse(ctx, std::string("Entity declarations are not accepted: '") +
                  (name != nullptr ? reinterpret_cast<const char*>(name) : "") + "'");
}

void OnUnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar* /*publicId*/,
                          const xmlChar* /*systemId*/, const xmlChar* /*notation*/) {
  OnEntityDecl(ctx, name, 0, nullptr, nullptr, nullptr);
}

struct ParserContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// ---- tree helpers ----------------------------------------------------------------------------

uintptr_t RefCount(xmlNodePtr node) { return reinterpret_cast<uintptr_t>(node->_private); }

void SetRefCount(xmlNodePtr node, uintptr_t count) { node->_private = reinterpret_cast<void*>(count); }

// Document nodes are never detached, so references to them are not counted.
bool IsCounted(xmlNodePtr node) {
  return node->type != XML_DOCUMENT_NODE && node->type != XML_HTML_DOCUMENT_NODE &&
         node->type != XML_NAMESPACE_DECL;
}

// True when a wrapper or list refers to `root` or to anything inside it. Only elements hold
// children that can be reached through the wrappers (entity references, DTDs and attributes are
// presented as leaves), so only elements are descended into.
bool AnyReferenced(xmlNodePtr root) {
  if (RefCount(root) != 0) return true;
  if (root->type != XML_ELEMENT_NODE) return false;
  xmlNodePtr cur = root;
  while (true) {
    if (cur != root && RefCount(cur) != 0) return true;
    if (cur->type == XML_ELEMENT_NODE) {
      for (xmlAttrPtr attr = cur->properties; attr != nullptr; attr = attr->next) {
        if (RefCount(reinterpret_cast<xmlNodePtr>(attr)) != 0) return true;
      }
      if (cur->children != nullptr) {
        cur = cur->children;
        continue;
      }
    }
    while (cur != root && cur->next == nullptr) cur = cur->parent;
    if (cur == root) return false;
    cur = cur->next;
  }
}

void Unlink(xmlDocPtr doc, xmlNodePtr node) {
  if (node->parent == nullptr) return;
  if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
    // Also re-points namespace references into the old ancestors at copies the document keeps,
    // so the subtree stays valid wherever it goes next.
    xmlDOMWrapRemoveNode(nullptr, doc, node, 0);
  }
  if (node->parent != nullptr) xmlUnlinkNode(node);
}

// libxslt numbers the elements of the tree it transforms in document order, keeping each number
// in the element's content field (which libxml2 leaves unused for elements) so that it can sort
// node sets faster. XPath trusts those numbers ever after; once the tree changes, later queries
// would give their nodes out of document order. This takes the numbers away again.
class ElementOrderReset {
public:
  explicit ElementOrderReset(xmlDocPtr doc) : doc_(doc) {}
  ~ElementOrderReset() {
    xmlNodePtr cur = doc_ != nullptr ? doc_->children : nullptr;
    while (cur != nullptr) {
      if (cur->type == XML_ELEMENT_NODE) {
        if (reinterpret_cast<std::intptr_t>(cur->content) < 0) cur->content = nullptr;
        if (cur->children != nullptr) {
          cur = cur->children;
          continue;
        }
      }
      while (cur != nullptr && cur->next == nullptr) {
        cur = cur->parent;
        if (cur == reinterpret_cast<xmlNodePtr>(doc_)) cur = nullptr;
      }
      if (cur != nullptr) cur = cur->next;
    }
  }
  ElementOrderReset(const ElementOrderReset&) = delete;
  ElementOrderReset& operator=(const ElementOrderReset&) = delete;

private:
  xmlDocPtr doc_;
};

}  // namespace

// ---- libraries -------------------------------------------------------------------------------

void EnsureXmlLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Before libxml2 allocates anything.
    XmlArena::Install();
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalResource);
    xsltInit();
    g_forbidAll = xsltNewSecurityPrefs();
    for (xsltSecurityOption option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
      xsltSetSecurityPrefs(g_forbidAll, option, xsltSecurityForbid);
    }
    xsltSetDefaultSecurityPrefs(g_forbidAll);
  });
}

void CheckXmlName(const std::string& name, const char* what) {
  if (name.empty() || xmlValidateName(X(name.c_str()), 0) != 0) {
    throw XmlException("\"" + name + "\" is not a valid " + what + " name");
  }
}

// ---- error capture ---------------------------------------------------------------------------

XmlErrorCapture::XmlErrorCapture()
    : savedStructured_(xmlStructuredError),
      savedStructuredContext_(xmlStructuredErrorContext),
      savedGeneric_(xmlGenericError),
      savedGenericContext_(xmlGenericErrorContext),
      savedXslt_(xsltGenericError),
      savedXsltContext_(xsltGenericErrorContext) {
  xmlStructuredError = OnStructuredError;
  xmlStructuredErrorContext = this;
  xmlGenericError = OnTextError;
  xmlGenericErrorContext = this;
  xsltGenericError = OnTextError;
  xsltGenericErrorContext = this;
}

XmlErrorCapture::~XmlErrorCapture() {
  xmlStructuredError = savedStructured_;
  xmlStructuredErrorContext = savedStructuredContext_;
  xmlGenericError = savedGeneric_;
  xmlGenericErrorContext = savedGenericContext_;
  xsltGenericError = savedXslt_;
  xsltGenericErrorContext = savedXsltContext_;
}

void XmlErrorCapture::Add(Entry entry) {
  if (entries_.size() < 100) entries_.push_back(std::move(entry));
}

void XmlErrorCapture::AddText(const std::string& text) {
  pending_ += text;
  size_t end;
  while ((end = pending_.find('\n')) != std::string::npos) {
    std::string line = TrimMessage(pending_.substr(0, end).c_str());
    pending_.erase(0, end + 1);
    if (line.empty()) continue;
    Entry entry;
    entry.level = XML_ERR_ERROR;
    entry.message = std::move(line);
    Add(std::move(entry));
  }
  if (pending_.size() > 4096) pending_.erase(0, pending_.size() - 4096);
}

const XmlErrorCapture::Entry* XmlErrorCapture::Worst() const {
  const Entry* worst = nullptr;
  for (const Entry& entry : entries_) {
    if (worst == nullptr || entry.level > worst->level) worst = &entry;
  }
  return worst;
}

std::string XmlErrorCapture::Describe(const std::string& fallback) const {
  std::vector<Entry> all = entries_;
  if (std::string rest = TrimMessage(pending_.c_str()); !rest.empty()) {
    all.push_back(Entry{0, XML_ERR_ERROR, 0, 0, rest});
  }
  const Entry* worst = nullptr;
  for (const Entry& entry : all) {
    if (worst == nullptr || entry.level > worst->level) worst = &entry;
  }
  if (worst == nullptr) return fallback;
  std::string text;
  int shown = 0;
  for (const Entry& entry : all) {
    if (entry.level != worst->level || shown == 3) continue;
    if (!text.empty()) text += "; ";
    text += entry.message;
    if (entry.line > 0) {
      text += " (line " + std::to_string(entry.line);
      if (entry.column > 0) text += ", column " + std::to_string(entry.column);
      text += ")";
    }
    ++shown;
  }
  return text;
}

// ---- parsing ---------------------------------------------------------------------------------

_xmlDoc* ParseXmlText(const char* data, std::size_t size, bool keepWhitespace, XmlParseFailure& failure,
                      bool asCopied) {
  EnsureXmlLibraries();
  failure = XmlParseFailure{};
  if (size == 0) {
    failure.code = XML_ERR_DOCUMENT_EMPTY;
    failure.message = "Document is empty";
    return nullptr;
  }
  if (size > static_cast<std::size_t>(INT_MAX)) {
    failure.code = XML_ERR_NO_MEMORY;
    failure.message = "The text is too large to parse";
    return nullptr;
  }

  XmlErrorCapture capture;
  std::unique_ptr<xmlParserCtxt, ParserContextDeleter> ctxt(
      xmlCreateMemoryParserCtxt(data, static_cast<int>(size)));
  if (!ctxt) {
    failure.code = XML_ERR_NO_MEMORY;
    failure.message = "Out of memory";
    return nullptr;
  }
  // Deliberately absent: XML_PARSE_NOENT (substitute entities), XML_PARSE_DTDLOAD,
  // XML_PARSE_DTDATTR, XML_PARSE_DTDVALID, XML_PARSE_XINCLUDE and XML_PARSE_HUGE (which would
  // lift libxml2's own nesting limit and its other safety limits).
  int options = XML_PARSE_NONET | XML_PARSE_COMPACT;
  // A copy's whitespace is judged when its run ends (see KeptAsCopied), so libxml2 keeps it all.
  if (asCopied) keepWhitespace = true;
  if (!keepWhitespace) options |= XML_PARSE_NOBLANKS;
  xmlCtxtUseOptions(ctxt.get(), options);

  SaxState state;
  state.ctxt = ctxt.get();
  state.asCopied = asCopied;
  ctxt->_private = &state;
  xmlSAXHandlerPtr sax = ctxt->sax;
  sax->characters = OnCharacters;
  // The same function for both tells libxml2 to keep all whitespace.
  sax->ignorableWhitespace = keepWhitespace ? OnCharacters : OnIgnorableWhitespace;
  sax->startElementNs = OnStartElementNs;
  sax->endElementNs = OnEndElementNs;
  sax->comment = OnComment;
  sax->processingInstruction = OnProcessingInstruction;
  sax->cdataBlock = OnCData;
  sax->reference = OnReference;
  sax->endDocument = OnEndDocument;
  sax->entityDecl = OnEntityDecl;
  sax->unparsedEntityDecl = OnUnparsedEntityDecl;
  sax->externalSubset = nullptr;  // never load an external DTD

  xmlParseDocument(ctxt.get());

  xmlDocPtr doc = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  ctxt->_private = nullptr;
  const bool ok = doc != nullptr && ctxt->wellFormed != 0 && !state.refused;
  if (ok && asCopied) {
    // The copy is written with a declaration of its own and without the document type.
    if (xmlDtdPtr dtd = doc->intSubset) {
      xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
      xmlFreeDtd(dtd);
    }
    xmlFree(const_cast<xmlChar*>(doc->version));
    doc->version = xmlStrdup(X("1.0"));
    doc->standalone = -1;
  }
  if (ok) return doc;

  if (doc != nullptr) xmlFreeDoc(doc);
  if (state.refused) {
    failure.code = XML_ERR_USER_STOP;
    failure.message = state.refusal;
  } else {
    const XmlErrorCapture::Entry* worst = capture.Worst();
    failure.code = worst != nullptr && worst->code != 0 ? worst->code
                   : ctxt->errNo != 0                   ? ctxt->errNo
                                                        : XML_ERR_INTERNAL_ERROR;
    failure.message = capture.Describe("The text is not well-formed XML");
  }
  return nullptr;
}

// ---- XSLT ------------------------------------------------------------------------------------

std::string ApplyStylesheet(_xmlDoc* input, const std::string& stylesheet) {
  EnsureXmlLibraries();
  XmlParseFailure failure;
  xmlDocPtr styleDoc = ParseXmlText(stylesheet.data(), stylesheet.size(), true, failure);
  if (styleDoc == nullptr) {
    throw XmlException("The stylesheet is not well-formed: " + failure.message, failure.code);
  }

  XmlErrorCapture capture;
  xsltStylesheetPtr style = xsltParseStylesheetDoc(styleDoc);
  if (style == nullptr) {
    xmlFreeDoc(styleDoc);  // not taken over when compiling fails
    throw XmlException("The stylesheet is not valid: " + capture.Describe("it does not compile"));
  }
  std::unique_ptr<xsltStylesheet, void (*)(xsltStylesheetPtr)> styleGuard(style, xsltFreeStylesheet);

  auto newContext = [&](xmlDocPtr doc) {
    xsltTransformContextPtr ctxt = xsltNewTransformContext(style, doc);
    if (ctxt == nullptr) throw XmlException("Out of memory");
    xsltSetCtxtSecurityPrefs(g_forbidAll, ctxt);
    return ctxt;
  };
  std::unique_ptr<xsltTransformContext, void (*)(xsltTransformContextPtr)> ctxt(newContext(input),
                                                                                xsltFreeTransformContext);

  // xsl:strip-space makes libxslt remove text nodes from the source tree, which would pull nodes
  // out from under our wrappers; such a stylesheet runs on a copy.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> copy(nullptr, xmlFreeDoc);
  xmlDocPtr source = input;
  if (xsltNeedElemSpaceHandling(ctxt.get()) != 0) {
    copy.reset(xmlCopyDoc(input, 1));
    if (!copy) throw XmlException("Out of memory");
    source = copy.get();
    ctxt.reset(newContext(source));
  }

  // A copy is thrown away anyway; the caller's tree must not keep libxslt's order numbers.
  ElementOrderReset orderReset(source == input ? input : nullptr);
  xmlDocPtr result = xsltApplyStylesheetUser(style, source, nullptr, nullptr, nullptr, ctxt.get());
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> resultGuard(result, xmlFreeDoc);
  if (result == nullptr || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED) {
    throw XmlException("The transformation failed: " + capture.Describe("the stylesheet gave no result"));
  }

  xmlChar* text = nullptr;
  int length = 0;
  if (xsltSaveResultToString(&text, &length, result, style) != 0) {
    throw XmlException("The transformation's result could not be written out");
  }
  std::string out;
  if (text != nullptr) {
    out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    xmlFree(text);
  }
  return out;
}

// ---- building nodes --------------------------------------------------------------------------

namespace {

// A text this short lives inside its node, in the two pointer fields a text node leaves unused,
// as the parser stores it in its compact mode (which our loads use); libxml2 recognises such
// content wherever it frees or replaces a text.
constexpr std::size_t kInlineText = 2 * sizeof(void*);
static_assert(offsetof(xmlNode, nsDef) == offsetof(xmlNode, properties) + sizeof(void*));

}  // namespace

_xmlNode* NewBareNode(int type, _xmlDoc* doc) {
  // The arena is libxml2's allocator (see EnsureXmlLibraries), so libxml2 frees the node.
  auto* node = static_cast<xmlNodePtr>(XmlArena::AllocateZeroed(sizeof(xmlNode)));
  if (node == nullptr) throw XmlException("Out of memory");
  node->type = static_cast<xmlElementType>(type);
  node->doc = doc;
  return node;
}

void AddTextChild(_xmlNode* element, std::string_view text, bool shared) {
  xmlNodePtr node = NewBareNode(XML_TEXT_NODE, element->doc);
  node->name = xmlStringText;
  if (text.size() < kInlineText) {
    auto* inlined = reinterpret_cast<xmlChar*>(&node->properties);
    std::memcpy(inlined, text.data(), text.size());
    inlined[text.size()] = 0;
    node->content = inlined;
  } else if (shared) {
    // libxml2 never frees or overwrites a text that its document's dictionary owns.
    node->content = const_cast<xmlChar*>(reinterpret_cast<const xmlChar*>(text.data()));
  } else {
    auto* content = static_cast<xmlChar*>(xmlMalloc(text.size() + 1));
    if (content == nullptr) {
      xmlFree(node);
      throw XmlException("Out of memory");
    }
    std::memcpy(content, text.data(), text.size());
    content[text.size()] = 0;
    node->content = content;
  }
  node->parent = element;
  element->children = element->last = node;
}

void LinkLast(_xmlNode* parent, _xmlNode* child) {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last != nullptr) {
    parent->last->next = child;
  } else {
    parent->children = child;
  }
  parent->last = child;
}

// ---- XmlDocData ------------------------------------------------------------------------------

XmlDocData::XmlDocData(_xmlDoc* doc) : doc_(doc) { NewGeneration(); }

void XmlDocData::NewGeneration() {
  static std::atomic<std::uint64_t> last{0};
  generation_ = ++last;
}

XmlDocData::~XmlDocData() {
  if (xpath_ != nullptr) xmlXPathFreeContext(xpath_);
  // Detached subtrees first: freeing them may consult the document (its dictionary, its IDs).
  for (xmlNodePtr root : detached_) xmlFreeNode(root);
  detached_.clear();
  xmlFreeDoc(doc_);
}

void XmlDocData::Retain(_xmlNode* node) {
  if (IsCounted(node)) SetRefCount(node, RefCount(node) + 1);
}

void XmlDocData::Release(_xmlNode* node) {
  if (!IsCounted(node)) return;
  const uintptr_t count = RefCount(node);
  SetRefCount(node, count > 0 ? count - 1 : 0);
  if (count > 1 || detached_.empty()) return;
  xmlNodePtr top = node;
  while (top->parent != nullptr) top = top->parent;
  if (top->type == XML_DOCUMENT_NODE || top->type == XML_HTML_DOCUMENT_NODE) return;
  FreeIfUnreferenced(top);
}

void XmlDocData::AdoptDetached(_xmlNode* node) {
  detached_.insert(node);
  Changed();
}

void XmlDocData::Detach(_xmlNode* node) {
  if (node->parent == nullptr) return;
  Unlink(doc_, node);
  detached_.insert(node);
  Changed();
  NewGeneration();
  FreeIfUnreferenced(node);
}

void XmlDocData::PrepareToLink(_xmlNode* node) {
  if (node->parent == nullptr) {
    detached_.erase(node);
  } else {
    Unlink(doc_, node);
  }
  Changed();
}

void XmlDocData::Link(_xmlNode* parent, _xmlNode* child, _xmlNode* before) {
  child->parent = parent;
  if (before != nullptr) {
    child->next = before;
    child->prev = before->prev;
    if (before->prev != nullptr) {
      before->prev->next = child;
    } else {
      parent->children = child;
    }
    before->prev = child;
  } else {
    LinkLast(parent, child);
  }
  if (child->type == XML_ELEMENT_NODE) {
    // Namespace references must point at declarations in scope at the new place.
    xmlDOMWrapReconcileNamespaces(nullptr, child, 0);
  }
  Changed();
}

void XmlDocData::FreeIfUnreferenced(_xmlNode* root) {
  auto it = detached_.find(root);
  if (it == detached_.end() || AnyReferenced(root)) return;
  detached_.erase(it);
  xmlFreeNode(root);
  Changed();
  NewGeneration();
}

int XmlDocData::ChildCount(_xmlNode* parent) {
  if (cursor_.parent == parent && cursor_.version == version_ && cursor_.count >= 0) {
    return cursor_.count;
  }
  int count = 0;
  for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) ++count;
  if (cursor_.parent != parent || cursor_.version != version_) cursor_ = Cursor{parent, version_};
  cursor_.count = count;
  return count;
}

_xmlNode* XmlDocData::ChildAt(_xmlNode* parent, int index) {
  if (index < 0) return nullptr;
  if (cursor_.parent != parent || cursor_.version != version_) cursor_ = Cursor{parent, version_};
  if (cursor_.count >= 0 && index >= cursor_.count) return nullptr;

  // Start from whichever known place is nearest: the first child, the cursor or the last child.
  xmlNodePtr cur = parent->children;
  int at = 0;
  int distance = index;
  if (cursor_.index >= 0) {
    const int d = index > cursor_.index ? index - cursor_.index : cursor_.index - index;
    if (d < distance) {
      cur = cursor_.child;
      at = cursor_.index;
      distance = d;
    }
  }
  if (cursor_.count >= 0 && cursor_.count - 1 - index < distance) {
    cur = parent->last;
    at = cursor_.count - 1;
  }
  while (cur != nullptr && at < index) {
    cur = cur->next;
    ++at;
  }
  while (cur != nullptr && at > index) {
    cur = cur->prev;
    --at;
  }
  if (cur == nullptr) return nullptr;
  cursor_.index = index;
  cursor_.child = cur;
  return cur;
}

_xmlXPathContext* XmlDocData::XPathContext() {
  if (xpath_ == nullptr) {
    xpath_ = xmlXPathNewContext(doc_);
    if (xpath_ == nullptr) throw XmlException("Out of memory");
    xmlXPathContextSetCache(xpath_, 1, -1, 0);
  }
  return xpath_;
}

}  // namespace qrv::detail
