#include "plist/bplist.h"

#include <optional>

#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "platform/time/Date.h"
#include "plist/PlistCalendar.h"

namespace qrv {

namespace {

constexpr double kUnixSecondsAt2001 = 978307200.0;

XmlDocumentPtr NewDocument(bool keepWhitespace) {
  auto doc = std::make_shared<XmlDocument>();
  doc->PreserveWhitespace(keepWhitespace);
  return doc;
}

}  // namespace

// --- The reference returned by Key(path) ---------------------------------------------------------

bplistKeyRef& bplistKeyRef::operator=(const bplistKeyRef& other) { return *this = other.Value(); }

bplistKeyRef& bplistKeyRef::operator=(const Variant& value) {
  list_.SetKey(path_, value);
  return *this;
}

Variant bplistKeyRef::Value() const { return list_.Key(path_, false); }

// --- Constructors --------------------------------------------------------------------------------

bplist::bplist() {
  try {
    xmlplist = NewDocument(true);
    XmlNodePtr plist = xmlplist->CreateElement("plist");
    plist->SetAttribute("version", "1.0");
    xmlplist->AppendChild(plist);
    plist->AppendChild(xmlplist->CreateElement("dict"));
    IsBinary = false;
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception bplist.constructor(nul) ", e);
  }
}

bplist::bplist(const XmlDocumentPtr& document) {
  if (!document) {
    throw NilObjectException("bplist: no document to copy");
  }
  xmlplist = NewDocument(true);
  xmlplist->LoadXml(document->ToString());
  IsBinary = false;
}

bplist::~bplist() = default;

std::string bplist::origfilePath() const { return origfile ? origfile->NativePath() : std::string(); }

// --- Escaping ------------------------------------------------------------------------------------

std::string bplist::Util_Escape(std::string_view text) {
  // Most keys and texts hold nothing to escape: copied in one piece.
  return KeyTextNeedsEscaping(text) ? EscapeForKeyText(text) : std::string(text);
}

std::string bplist::Util_UnEscape(std::string_view text) {
  // Two apostrophes in a row stay two: nothing escapes an apostrophe by doubling it, so folding
  // them would only lose one from a text that really holds two (and a save would keep the loss).
  return UnescapeKeyText(text);
}

// --- Queries -------------------------------------------------------------------------------------

XmlNodeListPtr bplist::DoXQL(const XmlNodePtr& node, const std::string& query) const {
  try {
    if (!node) {
      throw NilObjectException("no node");
    }
    XmlDocumentPtr owner = node->OwnerDocument();
    if (!owner && node->Type() == XmlNodeType::Document) {
      XmlNodePtr first = node->FirstChild();
      owner = first ? first->OwnerDocument() : nullptr;
    }
    if (!owner) {
      throw NilObjectException("no document");
    }
    if (!owner->PreserveWhitespace()) {
      owner->PreserveWhitespace(true);
    }
    return node->XQL(query);
  } catch (const std::exception& e) {
    Logging::WriteFailure("!Exception bplist.DoXQL " + query, e);
    return nullptr;
  }
}

namespace {

// The names of a look-up by names at any depth ("*/a/b"), lower-cased as the query compares them;
// false for every other form, which only the query answers: a path without the leading "*" (it
// names nothing below the document itself), a "*" further on (no valid query), and names the query
// could not take as they are (a NUL byte, invalid UTF-8).
bool AnyDepthNames(const std::vector<std::string>& parts, std::vector<std::string>& names) {
  if (parts.size() < 2 || parts.front() != "*") return false;
  names.clear();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == "*" || part.find('\0') != std::string::npos || !IsValidUTF8(part)) return false;
    names.push_back(Lowercase(part));
  }
  return true;
}

// Names given as plain text, as a look-up compares them with the keys: in the escaped form in
// which key assignment and the binary reader hold key texts (escaping and the look-up's lower-casing
// of ASCII letters may come in either order: the escapes are lower case, and an "&" is escaped
// whatever the case of the name after it). `plain` gets the names as given when a key parsed from
// XML text, which holds its characters as they are, may bear them too: when escaping changed a
// name and each name reads as itself (holds no escape's text, which such a key stands for the
// character of); it is left empty otherwise.
void EscapeNames(std::vector<std::string>& names, std::vector<std::string>& plain) {
  plain.clear();
  bool changed = false;
  bool readAsThemselves = true;
  for (const std::string& name : names) {
    changed = changed || KeyTextNeedsEscaping(name);
    readAsThemselves = readAsThemselves && UnescapeKeyText(name) == name;
  }
  if (!changed) return;
  if (readAsThemselves) plain = names;
  for (std::string& name : names) name = EscapeForKeyText(name);
}

}  // namespace

std::string bplist::Util_GetDataFromPath(const std::string& path) {
  const std::vector<std::string> parts = Split(path, "/");
  std::vector<std::string> names;
  if (!xmlplist || !AnyDepthNames(parts, names)) {
    return Util_GetDataFromPathByQuery(path);
  }
  std::vector<std::string> plain;
  EscapeNames(names, plain);
  // The look-up lets the other threads run as often as the query's making does.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Application::YieldToNextThread();
  }
  // Running the query would keep the document's whitespace in later loads (DoXQL); the look-up
  // that stands for it does the same.
  if (!xmlplist->PreserveWhitespace()) {
    xmlplist->PreserveWhitespace(true);
  }
  XmlNodeHandle found = pathIndex_.Find(*xmlplist, revision_, names);
  if (!found && !plain.empty()) {
    found = pathIndex_.Find(*xmlplist, revision_, plain);
  }
  if (!found) {
    return path;
  }
  return DataText(xmlplist->NodeFor(found));
}

std::string bplist::Util_GetDataFromPathByQuery(const std::string& path) {
  std::vector<std::string> parts = Split(path, "/");
  std::vector<std::string> names;
  for (std::string& part : parts) {
    part = Lowercase(part);
    if (part != "*") names.push_back(part);
  }
  std::vector<std::string> plain;
  EscapeNames(names, plain);
  // The query of the names given: each goes in as an XPath literal of its own, so apostrophes and
  // quotes in file names are matched, not parsed.
  const auto query = [&parts](const std::vector<std::string>& given) {
    std::vector<std::string> steps;
    std::size_t next = 0;
    for (const std::string& part : parts) {
      if (part == "*") {
        steps.emplace_back("/");
      } else {
        steps.push_back("key[translate(text(),'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz')=" +
                        XPathLiteral(given[next++]) + "]/following-sibling::*");
      }
      Application::YieldToNextThread();
    }
    return Join(steps, "/");
  };
  XmlNodeListPtr found = DoXQL(xmlplist, query(names));
  if ((!found || found->Length() == 0) && !plain.empty()) {
    found = DoXQL(xmlplist, query(plain));
  }
  if (!found || found->Length() == 0) {
    return path;
  }
  return DataText(found->Item(0));
}

std::string bplist::DataText(const XmlNodePtr& value) {
  XmlNodePtr first = value->FirstChild();
  if (!first) {
    throw NilObjectException("bplist.Util_GetDataFromPath: the value found is empty");
  }
  // As it is, as Key gives a string: a file tree's value is the name of a file of the backup.
  return Util_UnEscape(first->Value());
}

// --- Key search ----------------------------------------------------------------------------------

namespace {

// The document's root dictionary, as the query "/plist/dict" finds it, without running a query:
// this is the first step of every key path.
XmlNodeHandle RootDictOf(const XmlDocument& doc) {
  XmlNodeHandle plist = doc.DocumentElementHandle();
  if (plist.IsElementNamed("plist")) {
    for (XmlNodeHandle child = plist.FirstChild(); child; child = child.NextSibling()) {
      if (child.IsElementNamed("dict")) {
        return child;
      }
    }
  }
  return {};
}

// Whether trace lines are kept in this build: a key path's trace text is made only then.
bool TraceKept() { return Logging::Recorded(Logging::kLevelTrace); }

// Where a key search stands, told only in the log line of a failure.
struct SearchState {
  enum Step {
    kStarting,
    kRoot,
    kQuery,
    kRefusing,
    kCreatingKey,
    kCreatingDict,
    kCreatingUndefined,
    kFetching,
    kRecursing,
    kReturning
  } step = kStarting;
  std::string_view name;
  std::string element;

  std::string Text() const {
    switch (step) {
      case kStarting:
        return {};
      case kRoot:
        return "Attempting XQL /plist/dict";
      case kQuery:
        return "Attempting XQL key[text()='" + std::string(name) + "']";
      case kRefusing:
        return "Key not found. Refusing to create a key inside <" + element + ">";
      case kCreatingKey:
        return "Key not found. Creating Key";
      case kCreatingDict:
        return "Creating Sibling as Dict";
      case kCreatingUndefined:
        return "Creating Sibling as Undefined";
      case kFetching:
        return "Key found. Fetching sibling";
      case kRecursing:
        return "Recursing";
      case kReturning:
        return "Returning Node";
    }
    return {};
  }
};

}  // namespace

std::string bplist::NameOf(XmlNodeHandle node) const {
  // A name without a prefix is read where it lies; a prefixed one as the wrapper gives it.
  if (node.IsElementNamed(node.ElementName())) {
    return std::string(node.ElementName());
  }
  return xmlplist->NodeFor(node)->Name();
}

std::string bplist::KindOf(XmlNodeHandle element) const { return Lowercase(Left(NameOf(element), 4)); }

XmlNodeHandle bplist::FindKeyNode(XmlNodeHandle node, std::string_view name) const {
  XmlNodeListPtr found =
      DoXQL(xmlplist->NodeFor(node), "key[text()=" + XPathLiteral(std::string(name)) + "]");
  if (!found) {
    throw XmlException("key query failed");
  }
  // The node stays in the tree when the list goes.
  return found->Length() > 0 ? found->Item(0)->Handle() : XmlNodeHandle();
}

void bplist::ReserveKeys(std::size_t keys) const {
  if (xmlplist) keyIndex_.Reserve(*xmlplist, keys);
}

XmlNodeHandle bplist::KeySearch(const std::string& path, bool create, const ValueLeaf* leaf, bool* madeLeaf,
                                PendingLog* pending, KeyStart start) const {
  // One name per round; a leading "/" (also one left after a "//") goes back to the root
  // dictionary. Dictionaries are searched through the key index, any other element by a query
  // for its key children. The path is escaped once; the names are read where they lie in it.
  SearchState state;
  std::string escaped;
  std::string_view rest = path;
  try {
    if (!xmlplist) {
      if (!path.empty() && path[0] == '/') {
        state.step = SearchState::kRoot;
        DoXQL(nullptr, "/plist/dict");
      }
      throw NilObjectException("no document");
    }
    XmlDocument& doc = *xmlplist;
    const bool started = start.dict && start.at < path.size() && start.dict.IsElementNamed("dict");
    if (started) {
      rest = rest.substr(start.at);
    }
    if (KeyTextNeedsEscaping(rest)) {
      escaped = EscapeForKeyText(rest);
      rest = escaped;
    }
    // A path without a leading "/" starts at the root all the same.
    bool rootFirst = !started && (rest.empty() || rest[0] != '/');
    std::size_t at = 0;
    bool first = !started;
    XmlNodeHandle node = started ? start.dict : XmlNodeHandle();
    if (started && TraceKept()) {
      Logging::WriteLog("bplist.keySearch+" + path, Logging::kLevelTrace);
    }
    while (true) {
      if (rootFirst || (at < rest.size() && rest[at] == '/')) {
        // The trace names the path as given, and after a "//" what is left of it.
        if (TraceKept()) {
          Logging::WriteLog("bplist.keySearch+" + (first ? path : std::string(rest.substr(at))),
                            Logging::kLevelTrace);
        }
        first = false;
        state.step = SearchState::kRoot;
        doc.PreserveWhitespace(true);
        node = RootDictOf(doc);
        if (!node) {
          throw XmlException("no root dictionary");
        }
        if (!rootFirst) {
          ++at;
        }
        rootFirst = false;
        continue;
      }
      const std::size_t slash = rest.find('/', at);
      const bool more = slash != std::string::npos;
      const std::string_view name = rest.substr(at, more ? slash - at : std::string::npos);
      state.step = SearchState::kQuery;
      state.name = name;
      const bool isDict = node.IsElementNamed("dict");
      XmlNodeHandle keyNode = isDict ? keyIndex_.Find(doc, node, name) : FindKeyNode(node, name);
      if (!keyNode && !escaped.empty()) {
        // A key parsed from XML text (a file this program wrote among them) holds its characters
        // as they are: the name is looked for in that form too, where that text reads as the name
        // (it holds no escape as text, which would read as the character it names).
        const std::string plain = UnescapeKeyText(name);
        if (plain != name && UnescapeKeyText(plain) == plain) {
          keyNode = isDict ? keyIndex_.Find(doc, node, plain) : FindKeyNode(node, plain);
        }
      }
      XmlNodeHandle value;
      if (!keyNode) {
        if (!create) {
          return {};
        }
        if (pending != nullptr && !pending->written) {
          Logging::WriteLog(pending->line, pending->level);
          pending->written = true;
        }
        if (!isDict) {
          // A key inside a string or an array would no longer be a property list.
          state.step = SearchState::kRefusing;
          state.element = NameOf(node);
          throw TypeMismatchException("not a dictionary");
        }
        state.step = SearchState::kCreatingKey;
        ++revision_;
        XmlNodeHandle key = doc.AppendElement(node, "key", name);
        state.step = more ? SearchState::kCreatingDict : SearchState::kCreatingUndefined;
        if (!more && leaf != nullptr) {
          // The value the caller is about to write, made as it will be.
          value = doc.AppendElement(node, leaf->name, leaf->text);
          *madeLeaf = true;
        } else {
          value = doc.AppendElement(node, more ? "dict" : "undefined", {});
        }
        keyIndex_.Appended(doc, node, name, key);
      } else {
        state.step = SearchState::kFetching;
        value = keyNode.NextSibling();
        if (!value) {
          throw NilObjectException("a key without a value");
        }
        if (!value.IsElement()) {
          value = value.NextSibling();
          if (!value) {
            return {};
          }
        }
      }
      if (more) {
        state.step = SearchState::kRecursing;
        at = slash + 1;
        node = value;
        continue;
      }
      state.step = SearchState::kReturning;
      return value;
    }
  } catch (const std::exception& e) {
    std::string line = "!EXCEPTION bplist.keySearch failed. Last state: " + state.Text();
    if (origfile) {
      line += " > " + origfile->NativePath();
    }
    Logging::WriteFailure(line, e);
    return {};
  }
}

// --- Reading and writing values ------------------------------------------------------------------

Variant bplist::Key(const std::string& path, bool nodeWanted) const {
  try {
    const XmlNodeHandle value = KeyHandle(path);
    if (!value) {
      return Variant(std::string(kNotFound));
    }
    if (nodeWanted) {
      return Variant(xmlplist->NodeFor(value));
    }
    return AsVariant(value);
  } catch (const std::exception& e) {
    Logging::WriteFailure("bplist.key GET failed. Returning Nil", e);
    return Variant();
  }
}

XmlNodeHandle bplist::KeyHandle(const std::string& path) const {
  if (TraceKept()) {
    Logging::WriteLog("\tbplist.key GET " + path, Logging::kLevelTrace);
  }
  return KeySearch(path, false, nullptr, nullptr, nullptr);
}

Variant bplist::AsVariant(XmlNodeHandle element) const {
  try {
    const std::string kind = KindOf(element);
    if (kind == "dict" || kind == "arra") {
      return Variant(xmlplist->NodeFor(element));
    }
    if (kind == "fals") {
      return Variant(false);
    }
    if (kind == "true") {
      return Variant(true);
    }
    XmlNodeHandle first = element.FirstChild();
    if (!first) {
      return Variant();
    }
    // A text is un-escaped from where the document holds it: a backup's text (a device's name)
    // can be megabytes.
    if (kind == "stri" && first.IsText()) {
      return Variant(Util_UnEscape(first.Content()));
    }
    const std::string text =
        first.IsText() ? std::string(first.Content()) : xmlplist->NodeFor(first)->Value();
    if (kind == "stri") {
      return Variant(Util_UnEscape(text));
    }
    if (kind == "real" || kind == "inte") {
      return Variant(Val(text));
    }
    if (kind == "data") {
      return Variant(std::make_shared<BinaryStream>(DecodeBase64(text)));
    }
    if (kind == "date") {
      const PlistCalendar::Fields fields = PlistCalendar::ParseLoose(text);
      auto date = std::make_shared<Date>();
      date->GMTOffset(0);
      date->UnixSeconds(kUnixSecondsAt2001 + static_cast<double>(PlistCalendar::SecondsFrom2001(fields)));
      return Variant(date);
    }
  } catch (const std::exception& e) {
    // A value that cannot be converted reads as nothing.
    Logging::WriteFailure(
        "bplist.AsVariant could not convert a <" + (element ? NameOf(element) : std::string()) + ">", e);
  }
  return Variant();
}

namespace {

std::string ValueText(const Variant& value) {
  if (value.As<XmlNode>()) {
    return "<XML Node>";
  }
  if (auto stream = value.As<BinaryStream>()) {
    return "<" + std::to_string(stream->Length()) + " bytes>";
  }
  try {
    return value.StringValue();
  } catch (const std::exception&) {
    return "<object>";
  }
}

}  // namespace

bplist::ValueLeaf bplist::LeafOf(const Variant& value) {
  ValueLeaf leaf;
  switch (value.Type()) {
    case Variant::TypeBoolean:
      leaf.name = value.BooleanValue() ? "true" : "false";
      break;
    case Variant::TypeString:
      leaf.name = "string";
      leaf.text = Util_Escape(*value.HeldText());
      break;
    case Variant::TypeDate: {
      std::shared_ptr<Date> date = value.DateValue();
      PlistCalendar::Fields f;
      f.year = date->Year();
      f.month = date->Month();
      f.day = date->Day();
      f.hour = date->Hour();
      f.minute = date->Minute();
      f.second = date->Second();
      leaf.name = "date";
      leaf.text = PlistCalendar::Text(f);
      break;
    }
    case Variant::TypeInt32:
      leaf.name = "integer";
      leaf.text = Str(value.IntegerValue());
      break;
    case Variant::TypeInt64:
      leaf.name = "real";
      leaf.text = Str(value.Int64Value());
      break;
    case Variant::TypeDouble:
      leaf.name = "real";
      leaf.text = Str(value.DoubleValue());
      break;
    default: {
      std::shared_ptr<BinaryStream> stream = value.As<BinaryStream>();
      if (!stream) {
        throw TypeMismatchException("bplist: a value of this kind cannot be stored");
      }
      stream->Position(0);
      leaf.name = "data";
      leaf.text = EncodeBase64(stream->Read(stream->Length()), 76);
      break;
    }
  }
  return leaf;
}

void bplist::ShapeValueElement(const XmlNodePtr& element, const Variant& value) const {
  const ValueLeaf leaf = LeafOf(value);
  element->Name(leaf.name);
  if (value.Type() == Variant::TypeBoolean) {
    if (XmlNodePtr first = element->FirstChild()) {
      element->RemoveChild(first);
    }
    return;
  }
  XmlNodePtr first = element->FirstChild();
  first->Value(leaf.text);
}

void bplist::SetKey(const std::string& path, const Variant& value, int logLevel) {
  static_cast<void>(SetKeyAt(path, value, logLevel));
}

namespace {

// The line that announces a write; a stream is given by its size, without the brackets ValueText
// puts around it.
std::string SetLine(const std::string& path, const Variant& value) {
  const std::shared_ptr<BinaryStream> stream = value.As<BinaryStream>();
  std::string line = "\tbplist.key SET " + path + ", ";
  if (stream) return line + std::to_string(stream->Length()) + " bytes";
  // A backup's value (a device's name) can be megabytes, and the log keeps no more than
  // Logging::kLineBytes of a line: a long text is copied no further than its first half of that,
  // and how long it is follows within the line.
  constexpr std::size_t kShown = Logging::kLineBytes / 2;
  if (const std::string* text = value.HeldText(); text && text->size() > kShown) {
    return line.append(CutOnCharacter(*text, kShown))
        .append("\xE2\x80\xA6 [a text of " + std::to_string(text->size()) + " bytes]");
  }
  return line + ValueText(value);
}

}  // namespace

std::optional<bplist::ValueLeaf> bplist::PlainLeaf(const Variant& value) {
  // A plain value with a text (or a Boolean) is made at once where the search creates its key;
  // an empty text keeps the empty text node that shaping an element in place gives it.
  const Variant::Kind type = value.Type();
  if (type == Variant::TypeBoolean || type == Variant::TypeString || type == Variant::TypeDate ||
      type == Variant::TypeInt32 || type == Variant::TypeInt64 || type == Variant::TypeDouble) {
    ValueLeaf leaf = LeafOf(value);
    if (!leaf.text.empty() || type == Variant::TypeBoolean) {
      return leaf;
    }
  }
  return std::nullopt;
}

XmlNodeHandle bplist::AddKey(const std::string& path, const Variant& value, bool& added, int logLevel,
                             KeyStart start) {
  added = false;
  std::optional<ValueLeaf> leaf;
  try {
    leaf = PlainLeaf(value);
  } catch (const std::exception& e) {
    Logging::WriteFailure("!EXCEPTION bplist.key SET " + path + "=" + ValueText(value), e);
    return {};
  }
  if (!leaf) {
    if (XmlNodeHandle there = KeyHandle(path)) {
      return there;
    }
    const XmlNodeHandle written = SetKeyAt(path, value);
    added = static_cast<bool>(written);
    return written;
  }
  // One search: it finds the value that is there, or announces the write and makes the value. A
  // line that the build's stage does not keep is not even made.
  const bool kept = Logging::Recorded(logLevel);
  PendingLog pending{kept ? SetLine(path, value) : std::string(), !kept, logLevel};
  bool made = false;
  const XmlNodeHandle found = KeySearch(path, true, &*leaf, &made, &pending, start);
  if (made) {
    added = true;
    if (value.Type() != Variant::TypeBoolean) {
      currentnode = xmlplist->NodeFor(found);
    }
    return found;
  }
  if (!found) {
    // Nothing there and nothing written: reported as SetKey reports it, whatever the level.
    if (!pending.written || !kept) {
      Logging::WriteLog(kept ? pending.line : SetLine(path, value), Logging::kLevelAlways);
    }
    Logging::WriteFailure("!EXCEPTION bplist.key SET " + path + "=" + ValueText(value),
                          NilObjectException("no value element"));
  }
  return found;
}

XmlNodeHandle bplist::SetKeyAt(const std::string& path, const Variant& value, int logLevel) {
  const std::shared_ptr<BinaryStream> stream = value.As<BinaryStream>();
  if (Logging::Recorded(logLevel)) Logging::WriteLog(SetLine(path, value), logLevel);
  ++revision_;
  try {
    const std::optional<ValueLeaf> leaf = PlainLeaf(value);
    const Variant::Kind type = value.Type();
    bool made = false;
    const XmlNodeHandle found = KeySearch(path, true, leaf ? &*leaf : nullptr, &made, nullptr);
    if (!found) {
      throw NilObjectException("no value element");
    }
    if (made) {
      if (type != Variant::TypeBoolean) {
        currentnode = xmlplist->NodeFor(found);
      }
      return found;
    }
    XmlNodePtr element = xmlplist->NodeFor(found);
    if (XmlNodePtr node = value.As<XmlNode>()) {
      XmlNodePtr copy = xmlplist->ImportNode(node, true);
      element->Parent()->ReplaceChild(copy, element);
      return copy->Handle();
    }
    const bool storable = type == Variant::TypeBoolean || type == Variant::TypeString ||
                          type == Variant::TypeDate || value.IsNumeric() || stream != nullptr;
    if (!storable) {
      throw TypeMismatchException("bplist: a value of this kind cannot be stored");
    }
    const std::string kind = KindOf(found);
    if (kind == "dict" || kind == "arra") {
      // A value written over a dictionary or an array replaces it whole, in its place.
      XmlNodePtr fresh = xmlplist->CreateElement("undefined");
      element->Parent()->ReplaceChild(fresh, element);
      element = fresh;
    }
    if (element->Name() == "undefined" || !element->FirstChild()) {
      element->AppendChild(xmlplist->CreateTextNode("undefined"));
    }
    ShapeValueElement(element, value);
    if (type != Variant::TypeBoolean) {
      currentnode = element;
    }
    return element->Handle();
  } catch (const std::exception& e) {
    Logging::WriteFailure("!EXCEPTION bplist.key SET " + path + "=" + ValueText(value), e);
    return {};
  }
}

XmlNodePtr bplist::Key_ChildNode(const Variant& value) const {
  if (value.As<XmlNode>()) {
    throw TypeMismatchException("bplist.Key_ChildNode: an XML node is no value");
  }
  auto doc = NewDocument(true);
  XmlNodePtr element = doc->CreateElement("undefined");
  doc->AppendChild(element);
  element->AppendChild(doc->CreateTextNode("undefined"));
  ShapeValueElement(element, value);
  return element;
}

void bplist::DeleteKey(const std::string& path) {
  Logging::WriteLog("bplist.DeleteKey('" + path + "')", Logging::kLevelAlways);
  // The path is tried as a query, which never names a key's pair: nothing is removed.
  DoXQL(xmlplist, path);
}

void bplist::Util_InitDB() {
  xmldb = std::make_shared<Database>();
  xmldb->SQLExecute("CREATE table plist(parent_id INTEGER,key TEXT, type TEXT, value TEXT)");
}

}  // namespace qrv
