/*
 * Turns a whole document, or one node of it, into markup appended to a single string. WriteMarkup
 * chooses the form and drives a Writer, which walks the tree through its parent and sibling links
 * and writes tags, escaped text and any namespace declarations still needed. scopes_ lists the
 * namespace bindings in force and marks_ its size before each open element, so closing an element
 * cuts the list back. The bindings point into the document's data, which must therefore stay
 * unchanged during the writing.
 */
#include "platform/xml/XmlWriter.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qrv::detail {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Digits come out lowest first and are then appended backwards: 0xE9 is stored as '9', 'E' and
// written as "&#xE9;". Eight places hold any 32-bit value, and the do loop gives zero its one
// digit.
void AppendHexReference(std::string& out, std::uint32_t code) {
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kHex[code & 0xF];
    code >>= 4;
  } while (code != 0);
  out += "&#x";
  while (n > 0) out.push_back(digits[--n]);
  out.push_back(';');
}

// The length of the valid UTF-8 sequence at `text[at]` and its code point; 0 when it is not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  std::size_t size;
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    code = b0 & 0x07u;
  } else if (b0 >= 0xE0) {
    // Bytes 0xF5 to 0xFF also arrive here, having failed the first test; size 0 marks them as no
    // lead byte.
    size = b0 <= 0xEF ? 3 : 0;
    code = b0 & 0x0Fu;
  } else if (b0 >= 0xC2) {
    size = 2;
    code = b0 & 0x1Fu;
  } else {
    // ASCII, continuation bytes, and 0xC0 and 0xC1, which could only begin overlong forms.
    return 0;
  }
  if (size == 0 || at + size > text.size()) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for C3 A9, 0x03 shifted by six, with 0x29 added, gives
    // 0xE9.
    code = (code << 6) | (b & 0x3Fu);
  }
  return size;
}

class Writer {
public:
  Writer(const XmlDocData& data, std::string& out, bool attributeReferences)
      : data_(data), out_(out), attributeReferences_(attributeReferences) {}

  // Namespaces declared around `node` where it stands, so that it is written as it reads there.
  void EnterScopeOf(NodeId node) {
    std::vector<NodeId> ancestors;
    for (NodeId p = data_.Parent(node); p != 0; p = data_.Parent(p)) ancestors.push_back(p);
    // Outermost ancestor first, so that the nearest binding ends up last, where Bound looks first.
    // These bindings are only recorded, not written, so a prefix declared further up gets no xmlns
    // in the output.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
      for (NodeId a = data_.FirstAttribute(*it); a != 0; a = data_.Next(a)) {
        if (data_.Kind(a) == NodeKind::Namespace) Bind(data_.NameOfNode(a).qualified, data_.At(a).u.text);
      }
    }
  }

  // Walks without recursion, so depth costs no call stack. The outer loop writes a node and goes
  // down to its first child; the inner loop goes to the next sibling or, when there is none,
  // climbs and writes the parent's end tag.
  void Tree(NodeId top) {
    NodeId n = top;
    for (;;) {
      if (data_.Kind(n) == NodeKind::Element) {
        OpenTag(n);
        if (const NodeId first = data_.FirstChild(n)) {
          out_.push_back('>');
          n = first;
          continue;
        }
        out_ += "/>";
        // An element without children ends here, so its bindings must go now; otherwise its next
        // sibling would take them as declared and omit its own.
        scopes_.resize(marks_.back());
        marks_.pop_back();
      } else {
        Leaf(n);
      }
      for (;;) {
        // Tested before Next, so the siblings of `top` are never written. It also ends the walk
        // once the climb has written the end tag of `top` itself.
        if (n == top) return;
        if (const NodeId next = data_.Next(n)) {
          n = next;
          break;
        }
        n = data_.Parent(n);
        out_ += "</";
        out_ += data_.NameOfNode(n).qualified;
        out_.push_back('>');
        scopes_.resize(marks_.back());
        marks_.pop_back();
      }
    }
  }

  void Declaration() {
    out_ += "<?xml version=";
    Quoted(data_.version.empty() ? std::string_view("1.0") : std::string_view(data_.version));
    out_ += " encoding=\"UTF-8\"";
    // Any value other than 0 or 1 leaves the standalone part out.
    if (data_.standalone == 0) out_ += " standalone=\"no\"";
    if (data_.standalone == 1) out_ += " standalone=\"yes\"";
    out_ += "?>\n";
  }

  void Attribute(NodeId attr) {
    out_ += data_.NameOfNode(attr).qualified;
    out_ += "=\"";
    AttributeText(data_.Text(attr));
    out_.push_back('"');
  }

private:
  void Bind(std::string_view prefix, const char* uri) { scopes_.emplace_back(prefix, uri); }

  // Whether `prefix` is bound to `uri` where the writing stands.
  bool Bound(std::string_view prefix, const char* uri) const {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      // The innermost binding of the prefix decides, even when its namespace differs, because it
      // hides those further out. The names are compared as text, not as pointers.
      if (it->first == prefix) return XmlDocData::TextView(it->second) == XmlDocData::TextView(uri);
    }
    return false;
  }

  // Declares `prefix` as `uri` on the element being written, unless that is in scope already.
  void Declare(std::string_view prefix, const char* uri) {
    if (Bound(prefix, uri)) return;
    out_ += prefix.empty() ? " xmlns" : " xmlns:";
    out_ += prefix;
    out_ += "=\"";
    AttributeText(XmlDocData::TextView(uri));
    out_.push_back('"');
    // Recorded at once, so a second attribute with the same prefix on this element does not repeat
    // the declaration.
    Bind(prefix, uri);
  }

  // Leaves the tag unclosed, as Tree decides between ">" and "/>". The mark is taken before any
  // binding is added, and the element's own namespace nodes are written first, so that Declare
  // finds them and adds only what is still undeclared.
  void OpenTag(NodeId element) {
    marks_.push_back(scopes_.size());
    const XmlDocData::NameEntry& name = data_.NameOfNode(element);
    out_.push_back('<');
    out_ += name.qualified;
    for (NodeId a = data_.FirstAttribute(element); a != 0; a = data_.Next(a)) {
      if (data_.Kind(a) != NodeKind::Namespace) continue;
      const std::string_view prefix = data_.NameOfNode(a).qualified;
      out_ += prefix.empty() ? " xmlns" : " xmlns:";
      out_ += prefix;
      out_ += "=\"";
      AttributeText(data_.Text(a));
      out_.push_back('"');
      Bind(prefix, data_.At(a).u.text);
    }
    if (name.uri != nullptr) Declare(name.prefix, name.uri);
    for (NodeId a = data_.FirstAttribute(element); a != 0; a = data_.Next(a)) {
      if (data_.Kind(a) != NodeKind::Attribute) continue;
      const XmlDocData::NameEntry& attrName = data_.NameOfNode(a);
      // An attribute without a prefix is in no namespace, whatever the default one is, so a
      // declaration would not help it. Declare writes a whole attribute with its leading space, so
      // it must run before this attribute is begun.
      if (attrName.uri != nullptr && !attrName.prefix.empty()) Declare(attrName.prefix, attrName.uri);
      out_.push_back(' ');
      Attribute(a);
    }
  }

  // Writes a node that has no end tag. Comment and instruction text goes out unescaped, since
  // parsers expand no references there and escaping would change the content.
  void Leaf(NodeId node) {
    switch (data_.Kind(node)) {
      case NodeKind::Text:
        Text(data_.Text(node));
        break;
      case NodeKind::CData:
        CData(data_.Text(node));
        break;
      case NodeKind::Comment:
        out_ += "<!--";
        out_ += data_.Text(node);
        out_ += "-->";
        break;
      case NodeKind::ProcessingInstruction:
        out_ += "<?";
        out_ += data_.NameOfNode(node).qualified;
        if (!data_.Text(node).empty()) {
          out_.push_back(' ');
          out_ += data_.Text(node);
        }
        out_ += "?>";
        break;
      case NodeKind::EntityRef:
        out_.push_back('&');
        out_ += data_.NameOfNode(node).qualified;
        out_.push_back(';');
        break;
      case NodeKind::DocumentType:
        DocumentType(node);
        break;
      case NodeKind::Attribute:
        Attribute(node);
        break;
      default:
        break;
    }
  }

  void DocumentType(NodeId node) {
    out_ += "<!DOCTYPE ";
    out_ += data_.NameOfNode(node).qualified;
    // The identifiers are kept in a side table keyed by node; without an entry only the name is
    // written.
    auto found = data_.documentTypes.find(node);
    if (found != data_.documentTypes.end()) {
      const XmlDocData::DocumentTypeInfo& info = found->second;
      if (info.hasPublic) {
        out_ += " PUBLIC ";
        Quoted(info.publicId);
        if (info.hasSystem) {
          out_.push_back(' ');
          Quoted(info.systemId);
        }
      } else if (info.hasSystem) {
        out_ += " SYSTEM ";
        Quoted(info.systemId);
      }
    }
    out_.push_back('>');
  }

  // A literal in the quotes that it does not hold.
  void Quoted(std::string_view text) {
    if (text.find('"') == std::string_view::npos) {
      out_.push_back('"');
      out_ += text;
      out_.push_back('"');
    } else if (text.find('\'') == std::string_view::npos) {
      out_.push_back('\'');
      out_ += text;
      out_.push_back('\'');
    } else {
      out_.push_back('"');
      for (const char c : text) {
        if (c == '"') {
          out_ += "&quot;";
        } else {
          out_.push_back(c);
        }
      }
      out_.push_back('"');
    }
  }

  void Text(std::string_view text) {
    // `from` marks the start of the text not yet copied, so plain runs are appended whole. For
    // "a<b", "a" and "&lt;" are written at index 1, `from` becomes 2, and the last append adds
    // "b".
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char* escaped;
      switch (text[i]) {
        case '<':
          escaped = "&lt;";
          break;
        case '>':
          escaped = "&gt;";
          break;
        case '&':
          escaped = "&amp;";
          break;
        // A parser turns a literal carriage return into a line feed; as a reference it survives
        // being read back.
        case '\r':
          escaped = "&#13;";
          break;
        default:
          continue;
      }
      out_.append(text.data() + from, i - from);
      out_ += escaped;
      from = i + 1;
    }
    out_.append(text.data() + from, text.size() - from);
  }

  void AttributeText(std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const char* escaped = nullptr;
      switch (c) {
        case '<':
          escaped = "&lt;";
          break;
        case '>':
          escaped = "&gt;";
          break;
        case '&':
          escaped = "&amp;";
          break;
        case '"':
          escaped = "&quot;";
          break;
        // Attribute values are normalised on reading: a literal line feed or tab would come back
        // as a space, a reference does not.
        case '\n':
          escaped = "&#10;";
          break;
        case '\r':
          escaped = "&#13;";
          break;
        case '\t':
          escaped = "&#9;";
          break;
        default:
          break;
      }
      if (escaped != nullptr) {
        out_.append(text.data() + from, i - from);
        out_ += escaped;
        from = i + 1;
      } else if (attributeReferences_ && static_cast<unsigned char>(c) >= 0x80) {
        out_.append(text.data() + from, i - from);
        std::uint32_t code = 0;
        const std::size_t size = DecodeUtf8(text, i, code);
        // The bytes C3 A9 become "&#xE9;". A byte that does not decode is written as a reference
        // to its own value, and the scan goes on at the next byte.
        AppendHexReference(out_, size > 0 ? code : static_cast<unsigned char>(c));
        // The loop adds the last step itself, so only size - 1 is added here.
        i += size > 0 ? size - 1 : 0;
        from = i + 1;
      }
    }
    out_.append(text.data() + from, text.size() - from);
  }

  // A section that holds "]]>" is written as two sections, split inside it.
  void CData(std::string_view text) {
    // Without this an empty section would vanish, as neither the loop nor the final part writes
    // anything for it.
    if (text.empty()) {
      out_ += "<![CDATA[]]>";
      return;
    }
    std::size_t start = 0;
    for (std::size_t end = text.find("]]>"); end != std::string_view::npos; end = text.find("]]>", end + 1)) {
      out_ += "<![CDATA[";
      // The "]]" stays in this section and the ">" begins the next, so neither holds the full
      // terminator. "a]]>b" becomes one section with "a]]" and one with ">b".
      out_.append(text.data() + start, end + 2 - start);
      out_ += "]]>";
      start = end + 2;
    }
    if (start < text.size()) {
      out_ += "<![CDATA[";
      out_.append(text.data() + start, text.size() - start);
      out_ += "]]>";
    }
  }

  const XmlDocData& data_;
  std::string& out_;
  const bool attributeReferences_;
  std::vector<std::pair<std::string_view, const char*>> scopes_;  // prefix, namespace
  std::vector<std::size_t> marks_;                                // scopes_ size at each open element
};

}  // namespace

// A whole document gets the declaration and a line feed after each top-level node. A single node
// gets neither, and non-ASCII characters in its attribute values become hex references when the
// document has no encoding recorded.
std::string WriteMarkup(const XmlDocData& data, NodeId node) {
  std::string out;
  if (node == XmlDocData::kDocument) {
    Writer writer(data, out, false);
    writer.Declaration();
    for (NodeId c = data.FirstChild(node); c != 0; c = data.Next(c)) {
      writer.Tree(c);
      out.push_back('\n');
    }
    return out;
  }
  Writer writer(data, out, data.encoding.empty());
  // An attribute on its own is written as name and value, with no declaration for its prefix.
  if (data.Kind(node) == NodeKind::Attribute) {
    writer.Attribute(node);
    return out;
  }
  writer.EnterScopeOf(node);
  writer.Tree(node);
  return out;
}

}  // namespace qrv::detail
