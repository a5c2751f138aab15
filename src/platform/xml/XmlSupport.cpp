#include "platform/xml/XmlSupport.h"

#include <libxml/SAX2.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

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

const int kXmlIoLoadError = XML_IO_LOAD_ERROR;
const int kXmlInternalError = XML_ERR_INTERNAL_ERROR;

namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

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

namespace {

constexpr int kMaxDepth = static_cast<int>(XmlTreeBuilder::kMaxDepth);

// The parse in progress: libxml2's parser reads the text and reports what it finds; these
// handlers make the nodes of our own tree from it. Text is gathered here and made into one node
// per run of character data (libxml2 reports it in pieces).
struct SaxState {
  xmlParserCtxtPtr ctxt = nullptr;
  std::shared_ptr<XmlDocData> data;
  std::vector<NodeId> open;        // the elements open now
  std::vector<signed char> space;  // per open element, as libxml2 keeps xml:space (see Blank)
  std::string text;
  bool keepWhitespace = false;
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

NodeId Holder(const SaxState& state) {
  return state.open.empty() ? XmlDocData::kDocument : state.open.back();
}

bool IsPlainText(const XmlDocData& data, NodeId node) {
  return node != 0 && data.Kind(node) == NodeKind::Text;
}

// Whether a load of the identity copy keeps the run of text gathered now: all but whitespace-only
// text that the copy's load takes for indentation between elements (a carriage return goes out
// as a reference, which that rule never sees). `atEndTag`: the run ends the element.
bool KeptAsCopied(const SaxState& state, bool atEndTag) {
  if (state.text.find_first_not_of(" \t\n") != std::string::npos) return true;
  if (state.open.empty()) return true;
  const XmlDocData& data = *state.data;
  if (state.space.back() == 1) return true;
  const NodeId node = state.open.back();
  if (data.FirstChild(node) == 0) return atEndTag;
  return IsPlainText(data, data.LastChild(node)) || IsPlainText(data, data.FirstChild(node));
}

void Flush(SaxState* state, bool atEndTag = false) {
  if (state->text.empty()) return;
  if (!state->asCopied || KeptAsCopied(*state, atEndTag)) {
    XmlDocData& data = *state->data;
    const NodeId node = data.NewNode(NodeKind::Text);
    data.SetText(node, state->text);
    data.Link(Holder(*state), node);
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

// When whitespace is not kept: whether this piece of whitespace stands between elements and is
// dropped. The rule is libxml2's own for its "no blanks" option: kept under xml:space="preserve",
// after other text in the same element, as an element's only content, beside a text child, in an
// element the internal DTD declares mixed, and where the text goes on past the piece.
bool Blank(const SaxState& state, const xmlChar* ch, int len) {
  if (state.open.empty()) return false;
  const signed char space = state.space.back();
  if (space == 1 || space == -2) return false;
  for (int i = 0; i < len; ++i) {
    if (ch[i] != 0x20 && ch[i] != 0x9 && ch[i] != 0xA && ch[i] != 0xD) return false;
  }
  if (!state.text.empty()) return false;  // the text before it is the element's last child
  const XmlDocData& data = *state.data;
  const NodeId node = state.open.back();
  xmlParserCtxtPtr ctxt = state.ctxt;
  if (ctxt->myDoc != nullptr && ctxt->myDoc->intSubset != nullptr) {
    const std::string name(data.NameOfNode(node).local);
    const int mixed = xmlIsMixedElement(ctxt->myDoc, X(name.c_str()));
    if (mixed == 0) return true;
    if (mixed == 1) return false;
  }
  // What follows the piece: libxml2 hands most pieces where they stand in its input, some before
  // it has moved past them; others it copied, after moving past them.
  const xmlParserInputPtr input = ctxt->input;
  if (input == nullptr || input->cur == nullptr) return false;
  const bool inPlace = input->base != nullptr && ch >= input->base && ch + len <= input->end;
  const xmlChar* next = inPlace ? ch + len : input->cur;
  if (next[0] != '<' && next[0] != 0xD) return false;
  const NodeId first = data.FirstChild(node);
  if (first == 0 && next[0] == '<' && next[1] == '/') return false;
  if (first != 0 && (IsPlainText(data, data.LastChild(node)) || IsPlainText(data, first))) return false;
  return true;
}

void OnCharactersUnguarded(void* ctx, const xmlChar* ch, int len) {
  SaxState* state = OwnState(ctx);
  if (state == nullptr) return;
  if (!state->keepWhitespace && !state->asCopied) {
    if (Blank(*state, ch, len)) return;
    if (!state->space.empty() && state->space.back() == -1) state->space.back() = -2;
  }
  Append(state, ch, len);
}

// A name as the parser reports it: local part, prefix and the namespace the prefix is bound to.
NameId NameOf(XmlDocData& data, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
              std::string& scratch) {
  if (prefix != nullptr) {
    scratch.assign(C(prefix));
    scratch.push_back(':');
    scratch.append(C(localname));
  } else {
    scratch.assign(C(localname));
  }
  if (uri == nullptr) return data.InternName(scratch);
  return data.InternName(scratch, C(uri), std::strlen(C(uri)),
                         prefix != nullptr ? std::strlen(C(prefix)) : 0);
}

// An attribute value the parser copied because it held references: character references are
// decoded there except for "&#38;" (an ampersand), and a reference to an entity nobody declared
// stands as it was written; such a reference has no text.
std::string DecodeAttributeValue(const xmlChar* value, const xmlChar* end) {
  std::string out;
  out.reserve(static_cast<std::size_t>(end - value));
  for (const xmlChar* p = value; p < end; ++p) {
    if (*p != '&') {
      out.push_back(static_cast<char>(*p));
      continue;
    }
    const xmlChar* semi = p + 1;
    while (semi < end && *semi != ';') ++semi;
    if (semi >= end) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
      break;
    }
    const std::string ref(reinterpret_cast<const char*>(p + 1), static_cast<std::size_t>(semi - p - 1));
    if (!ref.empty() && ref[0] == '#') {
      unsigned long code = 0;
      const bool hex = ref.size() > 1 && ref[1] == 'x';
      code = std::strtoul(ref.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
      xmlChar buffer[8];
      const int size = xmlCopyCharMultiByte(buffer, static_cast<int>(code));
      if (size > 0) out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    } else if (ref == "lt") {
      out.push_back('<');
    } else if (ref == "gt") {
      out.push_back('>');
    } else if (ref == "amp") {
      out.push_back('&');
    } else if (ref == "quot") {
      out.push_back('"');
    } else if (ref == "apos") {
      out.push_back('\'');
    }
    p = semi;
  }
  return out;
}

void OnStartElementNsUnguarded(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                               int nbNamespaces, const xmlChar** namespaces, int nbAttributes,
                               int nbDefaulted, const xmlChar** attributes) {
  SaxState* state = OwnState(ctx);
  if (state == nullptr) return;
  Flush(state);
  // libxml2's own limit lets one level more through (and moves with its version and options);
  // this one is exact, and the same that the tree builder keeps.
  if (static_cast<int>(state->open.size()) >= kMaxDepth) {
    Refuse(ctx, "Elements are nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return;
  }
  XmlDocData& data = *state->data;
  std::string scratch;
  const NodeId element = data.NewNode(NodeKind::Element, NameOf(data, localname, prefix, uri, scratch));
  data.Link(Holder(*state), element);
  for (int i = 0; i < nbNamespaces; ++i) {
    const xmlChar* nsPrefix = namespaces[2 * i];
    const xmlChar* nsUri = namespaces[2 * i + 1];
    const NodeId decl =
        data.NewNode(NodeKind::Namespace, data.InternName(nsPrefix != nullptr ? C(nsPrefix) : ""));
    data.SetText(decl, nsUri != nullptr ? C(nsUri) : "");
    data.Link(element, decl);
  }
  // Attributes the DTD would add by default are not added: no DTD is taken as adding anything.
  signed char space = state->space.empty() ? static_cast<signed char>(-1) : state->space.back();
  if (space == -2) space = -1;
  for (int i = 0; i < nbAttributes - nbDefaulted; ++i) {
    const xmlChar** a = attributes + 5 * i;
    const NodeId attr = data.NewNode(NodeKind::Attribute, NameOf(data, a[0], a[1], a[2], scratch));
    // The parser hands the value where it stands in the text, ending at its quote, unless it had
    // to copy it to resolve references; a copy ends at a NUL byte.
    const std::string_view raw(C(a[3]), static_cast<std::size_t>(a[4] - a[3]));
    if (*a[4] == 0 && raw.find('&') != std::string_view::npos) {
      data.SetText(attr, UpToNul(DecodeAttributeValue(a[3], a[4])));
    } else {
      data.SetText(attr, raw);
    }
    data.Link(element, attr);
    if (a[1] != nullptr && std::strcmp(C(a[1]), "xml") == 0 && std::strcmp(C(a[0]), "space") == 0) {
      const std::string_view value = data.Text(attr);
      if (value == "preserve") space = 1;
      if (value == "default") space = 0;
    }
  }
  state->open.push_back(element);
  state->space.push_back(space);
}

void OnEndElementNsUnguarded(void* ctx, const xmlChar* /*localname*/, const xmlChar* /*prefix*/,
                             const xmlChar* /*uri*/) {
  SaxState* state = OwnState(ctx);
  if (state == nullptr || state->open.empty()) return;
  Flush(state, true);
  state->open.pop_back();
  state->space.pop_back();
}

void OnCommentUnguarded(void* ctx, const xmlChar* value) {
  SaxState* state = OwnState(ctx);
  if (state == nullptr || state->ctxt->inSubset != 0) return;  // the DTD's own comments are not kept
  Flush(state);
  XmlDocData& data = *state->data;
  const NodeId node = data.NewNode(NodeKind::Comment);
  data.SetText(node, value != nullptr ? C(value) : "");
  data.Link(Holder(*state), node);
}

void OnProcessingInstructionUnguarded(void* ctx, const xmlChar* target, const xmlChar* value) {
  SaxState* state = OwnState(ctx);
  if (state == nullptr || state->ctxt->inSubset != 0) return;
  Flush(state);
  XmlDocData& data = *state->data;
  const NodeId node =
      data.NewNode(NodeKind::ProcessingInstruction, data.InternName(target != nullptr ? C(target) : ""));
  data.SetText(node, value != nullptr ? C(value) : "");
  data.Link(Holder(*state), node);
}

void OnCDataUnguarded(void* ctx, const xmlChar* value, int len) {
  SaxState* state = OwnState(ctx);
  if (state == nullptr) return;
  if (state->asCopied) {
    Append(state, value, len);  // the copy holds the section as text
    return;
  }
  Flush(state);
  XmlDocData& data = *state->data;
  const NodeId node = data.NewNode(NodeKind::CData);
  data.SetText(node, UpToNul(std::string_view(C(value), static_cast<std::size_t>(len > 0 ? len : 0))));
  data.Link(Holder(*state), node);
}

void OnReferenceUnguarded(void* ctx, const xmlChar* name) {
  SaxState* state = OwnState(ctx);
  if (state == nullptr) return;
  if (state->asCopied) {
    // The copy has no document type, so nothing declares the entity there.
    Refuse(ctx, std::string("Entity '") + (name != nullptr ? C(name) : "") + "' not defined");
    return;
  }
  Flush(state);
  XmlDocData& data = *state->data;
  const NodeId node = data.NewNode(NodeKind::EntityRef, data.InternName(name != nullptr ? C(name) : ""));
  data.Link(Holder(*state), node);
}

void OnInternalSubsetUnguarded(void* ctx, const xmlChar* name, const xmlChar* externalId,
                               const xmlChar* systemId) {
  // libxml2's own record of the declaration answers which elements the DTD declares mixed.
  xmlSAX2InternalSubset(ctx, name, externalId, systemId);
  SaxState* state = OwnState(ctx);
  if (state == nullptr || state->asCopied) return;  // the copy is written without it
  XmlDocData& data = *state->data;
  const NodeId node = data.NewNode(NodeKind::DocumentType, data.InternName(name != nullptr ? C(name) : ""));
  XmlDocData::DocumentTypeInfo info;
  info.hasPublic = externalId != nullptr;
  info.hasSystem = systemId != nullptr;
  if (externalId != nullptr) info.publicId = C(externalId);
  if (systemId != nullptr) info.systemId = C(systemId);
  data.documentTypes[node] = std::move(info);
  data.Link(XmlDocData::kDocument, node);
}

void OnEndDocumentUnguarded(void* ctx) {
  if (SaxState* state = OwnState(ctx)) Flush(state);
  xmlSAX2EndDocument(ctx);
}

// Entities are where the dangers of untrusted XML live (exponential expansion, reading local
// files); no document this program reads declares any, so a declaration refuses the document.
void OnEntityDecl(void* ctx, const xmlChar* name, int /*type*/, const xmlChar* /*publicId*/,
                  const xmlChar* /*systemId*/, xmlChar* /*content*/) {
  Refuse(ctx,
         std::string("Entity declarations are not accepted: '") + (name != nullptr ? C(name) : "") + "'");
}

void OnUnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar* /*publicId*/,
                          const xmlChar* /*systemId*/, const xmlChar* /*notation*/) {
  OnEntityDecl(ctx, name, 0, nullptr, nullptr, nullptr);
}

// The handlers run inside libxml2's parser: a failure to make a node (out of memory, a table
// full) stops the parse as a refusal instead of unwinding through it.
template <typename Handler, typename... Args>
void Guarded(Handler handler, void* ctx, Args... args) {
  try {
    handler(ctx, args...);
  } catch (const std::exception& e) {
    Refuse(ctx, e.what());
  }
}

void OnCharacters(void* ctx, const xmlChar* ch, int len) { Guarded(OnCharactersUnguarded, ctx, ch, len); }
void OnStartElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                      int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                      const xmlChar** attributes) {
  Guarded(OnStartElementNsUnguarded, ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
          nbDefaulted, attributes);
}
void OnEndElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
  Guarded(OnEndElementNsUnguarded, ctx, localname, prefix, uri);
}
void OnComment(void* ctx, const xmlChar* value) { Guarded(OnCommentUnguarded, ctx, value); }
void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* value) {
  Guarded(OnProcessingInstructionUnguarded, ctx, target, value);
}
void OnCData(void* ctx, const xmlChar* value, int len) { Guarded(OnCDataUnguarded, ctx, value, len); }
void OnReference(void* ctx, const xmlChar* name) { Guarded(OnReferenceUnguarded, ctx, name); }
void OnInternalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
  Guarded(OnInternalSubsetUnguarded, ctx, name, externalId, systemId);
}
void OnEndDocument(void* ctx) { Guarded(OnEndDocumentUnguarded, ctx); }

struct ParserContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

struct DocDeleter {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocHolder = std::unique_ptr<xmlDoc, DocDeleter>;

}  // namespace

std::shared_ptr<XmlDocData> ParseXmlText(const char* data, std::size_t size, bool keepWhitespace,
                                         XmlParseFailure& failure, bool asCopied) {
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
  // lift libxml2's own nesting limit and its other safety limits). Whitespace is judged here
  // (see Blank), so the parser reports all of it.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET);

  SaxState state;
  state.ctxt = ctxt.get();
  state.data = std::make_shared<XmlDocData>();
  state.keepWhitespace = keepWhitespace;
  state.asCopied = asCopied;
  ctxt->_private = &state;
  xmlSAXHandlerPtr sax = ctxt->sax;
  sax->characters = OnCharacters;
  // The same function for both tells libxml2 to report all whitespace as text.
  sax->ignorableWhitespace = OnCharacters;
  sax->startElementNs = OnStartElementNs;
  sax->endElementNs = OnEndElementNs;
  sax->comment = OnComment;
  sax->processingInstruction = OnProcessingInstruction;
  sax->cdataBlock = OnCData;
  sax->reference = OnReference;
  sax->internalSubset = OnInternalSubset;
  sax->endDocument = OnEndDocument;
  sax->entityDecl = OnEntityDecl;
  sax->unparsedEntityDecl = OnUnparsedEntityDecl;
  sax->externalSubset = nullptr;  // never load an external DTD

  xmlParseDocument(ctxt.get());

  // libxml2's own document holds only the declaration's facts (and a DTD's declarations).
  DocHolder doc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  ctxt->_private = nullptr;
  const bool ok = doc != nullptr && ctxt->wellFormed != 0 && !state.refused;
  if (ok) {
    XmlDocData& tree = *state.data;
    if (asCopied) {
      // The copy is written with a declaration of its own.
      tree.version = "1.0";
      tree.standalone = -1;
    } else {
      tree.version = doc->version != nullptr ? C(doc->version) : "1.0";
      tree.standalone = doc->standalone;
    }
    tree.encoding = doc->encoding != nullptr ? C(doc->encoding) : "";
    return std::move(state.data);
  }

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

namespace {

void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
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

std::string Terminated(std::string_view text) { return std::string(text); }

// The namespace `element` (already in its tree) names `prefix` with: the one in scope when it
// binds the prefix to `uri`, otherwise a new declaration on the element.
xmlNsPtr NamespaceFor(xmlDocPtr doc, xmlNodePtr element, std::string_view prefix, const char* uri) {
  const std::string p(prefix);
  const xmlChar* wanted = prefix.empty() ? nullptr : X(p.c_str());
  xmlNsPtr ns = xmlSearchNs(doc, element, wanted);
  if (ns != nullptr && ns->href != nullptr && std::strcmp(C(ns->href), uri) == 0) return ns;
  return xmlNewNs(element, X(uri), wanted);
}

// A libxml2 copy of the document `data`, for libxslt to work on, the texts of elements as
// `rewrite` (when given) leaves them.
xmlDocPtr ToLibxml(const XmlDocData& data,
                   const std::function<void(std::string_view, std::string&)>& rewrite) {
  DocHolder doc(xmlNewDoc(X(data.version.c_str())));
  if (!doc) throw XmlException("Out of memory");
  doc->standalone = data.standalone;
  if (!data.encoding.empty()) doc->encoding = xmlStrdup(X(data.encoding.c_str()));
  struct Step {
    NodeId node;
    xmlNodePtr parent;
  };
  std::vector<Step> pending;
  for (NodeId c = data.LastChild(XmlDocData::kDocument); c != 0; c = data.Previous(c)) {
    pending.push_back({c, reinterpret_cast<xmlNodePtr>(doc.get())});
  }
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    const NodeId node = step.node;
    std::string text = Terminated(data.Text(node));
    const NodeKind kind = data.Kind(node);
    if (rewrite && (kind == NodeKind::Text || kind == NodeKind::CData)) {
      const NodeId parent = data.Parent(node);
      if (data.Kind(parent) == NodeKind::Element) rewrite(data.NameOfNode(parent).qualified, text);
    }
    const XmlDocData::NameEntry& name = data.NameOfNode(node);
    xmlNodePtr made = nullptr;
    switch (kind) {
      case NodeKind::Element: {
        const std::string local(name.uri != nullptr ? name.local : name.qualified);
        made = xmlNewDocNode(doc.get(), nullptr, X(local.c_str()), nullptr);
        if (made == nullptr) throw XmlException("Out of memory");
        LinkLast(step.parent, made);
        for (NodeId a = data.FirstAttribute(node); a != 0; a = data.Next(a)) {
          if (data.Kind(a) != NodeKind::Namespace) continue;
          const std::string prefix(data.NameOfNode(a).qualified);
          const std::string uri(data.Text(a));
          xmlNewNs(made, X(uri.c_str()), prefix.empty() ? nullptr : X(prefix.c_str()));
        }
        if (name.uri != nullptr) xmlSetNs(made, NamespaceFor(doc.get(), made, name.prefix, name.uri));
        for (NodeId a = data.FirstAttribute(node); a != 0; a = data.Next(a)) {
          if (data.Kind(a) != NodeKind::Attribute) continue;
          const XmlDocData::NameEntry& attrName = data.NameOfNode(a);
          const std::string value(data.Text(a));
          xmlNsPtr ns = nullptr;
          std::string local(attrName.qualified);
          if (attrName.uri != nullptr && !attrName.prefix.empty()) {
            ns = NamespaceFor(doc.get(), made, attrName.prefix, attrName.uri);
            local = std::string(attrName.local);
          }
          if (xmlNewNsProp(made, ns, X(local.c_str()), X(value.c_str())) == nullptr) {
            throw XmlException("Out of memory");
          }
        }
        for (NodeId c = data.LastChild(node); c != 0; c = data.Previous(c)) pending.push_back({c, made});
        continue;
      }
      case NodeKind::Text:
        made = xmlNewDocText(doc.get(), X(text.c_str()));
        break;
      case NodeKind::CData:
        made = xmlNewCDataBlock(doc.get(), X(text.c_str()), static_cast<int>(text.size()));
        break;
      case NodeKind::Comment:
        made = xmlNewDocComment(doc.get(), X(text.c_str()));
        break;
      case NodeKind::ProcessingInstruction: {
        const std::string target(name.qualified);
        made = xmlNewDocPI(doc.get(), X(target.c_str()), text.empty() ? nullptr : X(text.c_str()));
        break;
      }
      case NodeKind::EntityRef: {
        const std::string entity(name.qualified);
        made = xmlNewReference(doc.get(), X(entity.c_str()));
        break;
      }
      case NodeKind::DocumentType: {
        // Linked in its place by libxml2 itself.
        const std::string dtdName(name.qualified);
        auto info = data.documentTypes.find(node);
        const XmlDocData::DocumentTypeInfo none;
        const XmlDocData::DocumentTypeInfo& i = info != data.documentTypes.end() ? info->second : none;
        if (xmlCreateIntSubset(doc.get(), X(dtdName.c_str()), i.hasPublic ? X(i.publicId.c_str()) : nullptr,
                               i.hasSystem ? X(i.systemId.c_str()) : nullptr) == nullptr) {
          throw XmlException("Out of memory");
        }
        continue;
      }
      default:
        continue;
    }
    if (made == nullptr) throw XmlException("Out of memory");
    LinkLast(step.parent, made);
  }
  return doc.release();
}

}  // namespace

std::string ApplyStylesheet(const XmlDocData& input, const std::string& stylesheet,
                            const std::function<void(std::string_view, std::string&)>& rewrite) {
  EnsureXmlLibraries();
  XmlParseFailure failure;
  std::shared_ptr<XmlDocData> styleTree = ParseXmlText(stylesheet.data(), stylesheet.size(), true, failure);
  if (!styleTree) {
    throw XmlException("The stylesheet is not well-formed: " + failure.message, failure.code);
  }
  xmlDocPtr styleDoc = ToLibxml(*styleTree, {});
  styleTree.reset();

  XmlErrorCapture capture;
  xsltStylesheetPtr style = xsltParseStylesheetDoc(styleDoc);
  if (style == nullptr) {
    xmlFreeDoc(styleDoc);  // not taken over when compiling fails
    throw XmlException("The stylesheet is not valid: " + capture.Describe("it does not compile"));
  }
  std::unique_ptr<xsltStylesheet, void (*)(xsltStylesheetPtr)> styleGuard(style, xsltFreeStylesheet);

  // The stylesheet works on a copy made for it alone: whatever it does to its source (strip
  // space, number the nodes) touches nothing of ours.
  DocHolder source(ToLibxml(input, rewrite));
  std::unique_ptr<xsltTransformContext, void (*)(xsltTransformContextPtr)> ctxt(
      xsltNewTransformContext(style, source.get()), xsltFreeTransformContext);
  if (!ctxt) throw XmlException("Out of memory");
  xsltSetCtxtSecurityPrefs(g_forbidAll, ctxt.get());

  xmlDocPtr result = xsltApplyStylesheetUser(style, source.get(), nullptr, nullptr, nullptr, ctxt.get());
  DocHolder resultGuard(result);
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

// ---- attributes ------------------------------------------------------------------------------

NodeId FindAttribute(const XmlDocData& data, NodeId element, std::string_view name) {
  for (NodeId a = data.FirstAttribute(element); a != 0; a = data.Next(a)) {
    if (data.Kind(a) == NodeKind::Attribute && data.NameOfNode(a).qualified == name) return a;
  }
  return 0;
}

void SetElementAttribute(XmlDocData& data, NodeId element, const std::string& name,
                         const std::string& value) {
  if (data.Kind(element) != NodeKind::Element) {
    throw XmlException("Only an element has attributes");
  }
  if (const NodeId attr = FindAttribute(data, element, name)) {
    // Replaces the value; the attribute node itself (and any wrapper of it) stays.
    data.SetText(attr, UpToNul(value));
    return;
  }
  CheckXmlName(name, "attribute");
  const NodeId attr = data.NewNode(NodeKind::Attribute, data.InternName(name));
  data.SetText(attr, UpToNul(value));
  data.Link(element, attr);
}

}  // namespace qrv::detail
