#include "plist/bplist.h"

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

// The first four letters of an element's name, lower-cased: how a value's kind is told.
std::string KindOf(const XmlNodePtr& element) { return Lowercase(Left(element->Name(), 4)); }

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

std::string bplist::Util_Escape(std::string_view text) { return EscapeForKeyText(text); }

std::string bplist::Util_UnEscape(std::string_view text) {
  if (text.find('&') == std::string_view::npos) {
    return std::string(text);
  }
  // Two apostrophes in a row stay two: nothing escapes an apostrophe by doubling it, so folding
  // them would only lose one from a text that really holds two (and a binary save would keep the
  // loss).
  std::string s = CIReplaceAll(text, "&amp;", "&");
  s = CIReplaceAll(s, "&apos;", "'");
  s = CIReplaceAll(s, "&quot;", "\"");
  s = CIReplaceAll(s, "&lt;", "<");
  s = CIReplaceAll(s, "&gt;", ">");
  return s;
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

std::string bplist::Util_GetDataFromPath(const std::string& path) {
  std::vector<std::string> parts = Split(path, "/");
  for (std::string& part : parts) {
    part = Lowercase(part);
    if (part == "*") {
      part = "/";
    } else {
      // The name goes in as an XPath literal of its own, so apostrophes and quotes in file
      // names are matched, not parsed.
      part = "key[translate(text(),'ABCDEFGHIJKLMNOPQRSTUVWXYZ','abcdefghijklmnopqrstuvwxyz')=" +
             XPathLiteral(part) + "]/following-sibling::*";
    }
    Application::YieldToNextThread();
  }
  XmlNodeListPtr found = DoXQL(xmlplist, Join(parts, "/"));
  if (!found || found->Length() == 0) {
    return path;
  }
  XmlNodePtr first = found->Item(0)->FirstChild();
  if (!first) {
    throw NilObjectException("bplist.Util_GetDataFromPath: the value found is empty");
  }
  return first->Value();
}

// --- Key search ----------------------------------------------------------------------------------

namespace {

// The document's root dictionary, as the query "/plist/dict" finds it, without running a query:
// this is the first step of every key path.
XmlNodePtr RootDictOf(const XmlDocumentPtr& doc) {
  XmlNodePtr plist = doc->DocumentElement();
  if (plist && plist->Name() == "plist") {
    for (XmlNodePtr child = plist->FirstChild(); child; child = child->NextSibling()) {
      if (child->Type() == XmlNodeType::Element && child->Name() == "dict") {
        return child;
      }
    }
  }
  return nullptr;
}

bool IsElementNamed(const XmlNodePtr& node, const char* name) {
  return node && node->Type() == XmlNodeType::Element && node->Name() == name;
}

}  // namespace

XmlNodePtr bplist::FindKeyNode(const XmlNodePtr& node, const std::string& name) const {
  XmlNodeListPtr found = DoXQL(node, "key[text()=" + XPathLiteral(name) + "]");
  if (!found) {
    throw XmlException("key query failed");
  }
  return found->Length() > 0 ? found->Item(0) : nullptr;
}

XmlNodePtr bplist::KeySearch(const XmlNodePtr& start, const std::string& path, bool create) const {
  // One name per round; a leading "/" (also one left after a "//") goes back to the root
  // dictionary. Dictionaries are searched through the key index, any other element by a query
  // for its key children.
  std::string state;
  try {
    if (!start) {
      if (!path.empty() && path[0] == '/') {
        state = "Attempting XQL /plist/dict";
        DoXQL(start, "/plist/dict");
      }
      throw NilObjectException("no document");
    }
    XmlNodePtr node = start;
    std::string rest = Util_Escape(path);
    std::string callPath = path;
    if ((rest.empty() || rest[0] != '/') && node->Type() == XmlNodeType::Document) {
      rest = "/" + rest;
    }
    std::string dictPath;  // the names that lead from the root to `node`, each after a "/"
    while (true) {
      if (!rest.empty() && rest[0] == '/') {
        Logging::WriteLog("bplist.keySearch+" + callPath, Logging::kLevelTrace);
        state = "Attempting XQL /plist/dict";
        XmlDocumentPtr doc = node->Type() == XmlNodeType::Document
                                 ? std::dynamic_pointer_cast<XmlDocument>(node)
                                 : node->OwnerDocument();
        if (doc && doc == xmlplist) {
          doc->PreserveWhitespace(true);
          node = RootDictOf(doc);
        } else {
          XmlNodeListPtr found = DoXQL(node, "/plist/dict");
          node = found && found->Length() > 0 ? found->Item(0) : nullptr;
        }
        if (!node) {
          throw XmlException("no root dictionary");
        }
        rest.erase(0, 1);
        callPath = rest;
        dictPath.clear();
        continue;
      }
      const std::size_t slash = rest.find('/');
      const bool more = slash != std::string::npos;
      const std::string name = rest.substr(0, slash);
      state = "Attempting XQL key[text()='" + name + "']";
      const bool isDict = IsElementNamed(node, "dict");
      XmlNodePtr keyNode = isDict ? keyIndex_.Find(dictPath, node, name) : FindKeyNode(node, name);
      XmlNodePtr value;
      if (!keyNode) {
        if (!create) {
          return nullptr;
        }
        if (!isDict) {
          // A key inside a string or an array would no longer be a property list.
          state = "Key not found. Refusing to create a key inside <" + node->Name() + ">";
          throw TypeMismatchException("not a dictionary");
        }
        state = "Key not found. Creating Key";
        XmlDocumentPtr doc = node->OwnerDocument();
        XmlNodePtr key = doc->CreateElement("key");
        if (!name.empty()) {
          key->Value(name);
        }
        node->AppendChild(key);
        state = more ? "Creating Sibling as Dict" : "Creating Sibling as Undefined";
        value = node->AppendChild(doc->CreateElement(more ? "dict" : "undefined"));
        keyIndex_.Appended(dictPath, node, name, key);
      } else {
        state = "Key found. Fetching sibling";
        value = keyNode->NextSibling();
        if (!value) {
          throw NilObjectException("a key without a value");
        }
        if (value->Type() != XmlNodeType::Element) {
          value = value->NextSibling();
          if (!value) {
            return nullptr;
          }
        }
      }
      if (more) {
        state = "Recursing";
        dictPath += "/" + name;
        rest.erase(0, slash + 1);
        callPath = rest;
        node = value;
        continue;
      }
      state = "Returning Node";
      return value;
    }
  } catch (const std::exception& e) {
    std::string line = "!EXCEPTION bplist.keySearch failed. Last state: " + state;
    if (origfile) {
      line += " > " + origfile->NativePath();
    }
    Logging::WriteFailure(line, e);
    return nullptr;
  }
}

// --- Reading and writing values ------------------------------------------------------------------

Variant bplist::Key(const std::string& path, bool nodeWanted) const {
  try {
    Logging::WriteLog("\tbplist.key GET " + path, Logging::kLevelTrace);
    XmlNodePtr value = KeySearch(xmlplist, path, false);
    if (!value) {
      return Variant(std::string(kNotFound));
    }
    if (nodeWanted) {
      return Variant(value);
    }
    return AsVariant(value);
  } catch (const std::exception& e) {
    Logging::WriteFailure("bplist.key GET failed. Returning Nil", e);
    return Variant();
  }
}

Variant bplist::AsVariant(const XmlNodePtr& element) const {
  try {
    const std::string kind = KindOf(element);
    if (kind == "dict" || kind == "arra") {
      return Variant(element);
    }
    if (kind == "fals") {
      return Variant(false);
    }
    if (kind == "true") {
      return Variant(true);
    }
    XmlNodePtr first = element->FirstChild();
    if (!first) {
      return Variant();
    }
    const std::string text = first->Value();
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
        "bplist.AsVariant could not convert a <" + (element ? element->Name() : std::string()) + ">", e);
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

void bplist::ShapeValueElement(const XmlNodePtr& element, const Variant& value) const {
  if (value.Type() == Variant::TypeBoolean) {
    element->Name(value.BooleanValue() ? "true" : "false");
    if (XmlNodePtr first = element->FirstChild()) {
      element->RemoveChild(first);
    }
    return;
  }
  std::string name;
  std::string text;
  switch (value.Type()) {
    case Variant::TypeString:
      name = "string";
      text = Util_Escape(value.StringValue());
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
      name = "date";
      text = PlistCalendar::Text(f);
      break;
    }
    case Variant::TypeInt32:
      name = "integer";
      text = Str(value.IntegerValue());
      break;
    case Variant::TypeInt64:
      name = "real";
      text = Str(value.Int64Value());
      break;
    case Variant::TypeDouble:
      name = "real";
      text = Str(value.DoubleValue());
      break;
    default: {
      std::shared_ptr<BinaryStream> stream = value.As<BinaryStream>();
      if (!stream) {
        throw TypeMismatchException("bplist: a value of this kind cannot be stored");
      }
      stream->Position(0);
      name = "data";
      text = EncodeBase64(stream->Read(stream->Length()), 76);
      break;
    }
  }
  element->Name(name);
  XmlNodePtr first = element->FirstChild();
  first->Value(text);
}

void bplist::SetKey(const std::string& path, const Variant& value) {
  // The trace gives a stream's size without the brackets ValueText puts around it.
  const std::shared_ptr<BinaryStream> stream = value.As<BinaryStream>();
  Logging::WriteLog("\tbplist.key SET " + path + ", " +
                        (stream ? std::to_string(stream->Length()) + " bytes" : ValueText(value)),
                    Logging::kLevelAlways);
  try {
    XmlNodePtr element = KeySearch(xmlplist, path, true);
    if (!element) {
      throw NilObjectException("no value element");
    }
    if (XmlNodePtr node = value.As<XmlNode>()) {
      XmlNodePtr copy = xmlplist->ImportNode(node, true);
      element->Parent()->ReplaceChild(copy, element);
      return;
    }
    const bool storable = value.Type() == Variant::TypeBoolean || value.Type() == Variant::TypeString ||
                          value.Type() == Variant::TypeDate || value.IsNumeric() ||
                          value.As<BinaryStream>() != nullptr;
    if (!storable) {
      throw TypeMismatchException("bplist: a value of this kind cannot be stored");
    }
    const std::string kind = KindOf(element);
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
    if (value.Type() != Variant::TypeBoolean) {
      currentnode = element;
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("!EXCEPTION bplist.key SET " + path + "=" + ValueText(value), e);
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
