#pragma once

// Private to src/platform/xml: the tree of one document, kept as a table of small fixed-size
// records rather than as one allocation per node.
//
// A node is 24 bytes: its links (parent, next sibling, previous sibling) as 32-bit numbers into
// the table, its kind and name in one word, and either its first child and first attribute
// (elements and the document) or its text (every other kind). Names are kept once in the
// document and referred to by number; texts live in large blocks the document owns, each with
// its length in front of it and a NUL byte after it. A document of a million values costs a few
// dozen bytes per value, where a general-purpose tree costs hundreds.
//
// Numbers, not pointers: 0 is no node, 1 is the document node. The number of a freed node is
// given to the next new node, so a number names a node only while that node lives (see
// Generation). Sibling lists are circular through the previous-sibling link: the first child's
// previous sibling is the last child, which makes appending and finding the last child one step.
//
// Lifetime. Nodes are freed when they are taken out of the tree and nothing refers to them any
// more (see Retain), or with the whole table. A text that a node no longer uses stays in its
// block until the document goes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/text/Strings.h"

namespace qrv::detail {

using NodeId = std::uint32_t;
using NameId = std::uint32_t;

enum class NodeKind : std::uint8_t {
  Free = 0,
  Element,
  Attribute,
  Text,
  CData,
  EntityRef,
  ProcessingInstruction,
  Comment,
  Document,
  DocumentType,
  // A namespace declaration of an element, kept among its attributes but never presented as one.
  Namespace,
};

// The text up to its first NUL byte, as a C string holds it.
inline std::string_view UpToNul(std::string_view text) {
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
  return nul != nullptr
             ? text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()))
             : text;
}

class XmlDocData {
public:
  static constexpr NodeId kNone = 0;
  static constexpr NodeId kDocument = 1;

  // Plain data without initialisers: a block of them is taken from the system untouched, and
  // its pages cost memory only once NewNode fills their records.
  struct Node {
    NodeId parent;
    NodeId next;
    NodeId prev;  // circular: the first child's is the last child
    std::uint32_t kindName;
    union {
      struct {
        NodeId first;
        NodeId attributes;  // the first attribute or namespace declaration
      } box;
      const char* text;  // see TextSize; never nullptr for a kind that has a text
    } u;

    NodeKind Kind() const { return static_cast<NodeKind>(kindName >> 28); }
    NameId Name() const { return kindName & 0x0FFFFFFFu; }
  };

  // A name as elements and attributes carry it: "prefix:local" with the namespace it was bound
  // to where it was parsed. A name without a namespace has no prefix, even when it holds a colon.
  struct NameEntry {
    std::string_view qualified;
    std::string_view local;
    std::string_view prefix;
    const char* uri = nullptr;  // nullptr: no namespace
  };

  struct DocumentTypeInfo {
    std::string publicId;
    std::string systemId;
    bool hasPublic = false;
    bool hasSystem = false;
  };

  XmlDocData();
  ~XmlDocData();
  XmlDocData(const XmlDocData&) = delete;
  XmlDocData& operator=(const XmlDocData&) = delete;

  // ---- nodes ----

  Node& At(NodeId id) {
    const unsigned block = BlockOf(id);
    return blocks_[block][id - BlockStart(block)];
  }
  const Node& At(NodeId id) const {
    const unsigned block = BlockOf(id);
    return blocks_[block][id - BlockStart(block)];
  }
  NodeKind Kind(NodeId id) const { return At(id).Kind(); }
  // Elements and the document hold children.
  bool HoldsChildren(NodeId id) const {
    const NodeKind kind = Kind(id);
    return kind == NodeKind::Element || kind == NodeKind::Document;
  }
  bool HasText(NodeId id) const { return !HoldsChildren(id); }
  // One past the highest node number in use or freed: the size of a table indexed by node.
  NodeId Limit() const { return next_; }

  // A new node linked to nothing; for the kinds that hold a text, the empty text.
  NodeId NewNode(NodeKind kind, NameId name = 0);

  NodeId Parent(NodeId id) const { return At(id).parent; }
  NodeId FirstChild(NodeId id) const { return HoldsChildren(id) ? At(id).u.box.first : kNone; }
  NodeId LastChild(NodeId id) const {
    const NodeId first = FirstChild(id);
    return first != kNone ? At(first).prev : kNone;
  }
  NodeId Next(NodeId id) const { return At(id).next; }
  NodeId Previous(NodeId id) const;
  // The first attribute (or namespace declaration) of an element.
  NodeId FirstAttribute(NodeId id) const {
    return Kind(id) == NodeKind::Element ? At(id).u.box.attributes : kNone;
  }

  // ---- names ----

  // The number of a name; `uri` is its namespace (nullptr: none), `prefixSize` how much of the
  // qualified name is its prefix (not counting the colon; 0: none).
  NameId InternName(std::string_view qualified, const char* uri = nullptr, std::size_t uriSize = 0,
                    std::size_t prefixSize = 0);
  // A name as it stands in another document, kept in this one.
  NameId ImportName(const XmlDocData& from, NameId name);
  const NameEntry& NameOf(NameId name) const { return names_[name]; }
  const NameEntry& NameOfNode(NodeId id) const { return names_[At(id).Name()]; }
  void Rename(NodeId id, NameId name);
  // The number of elements in the document's tree named `local` without a prefix or namespace.
  std::size_t CountElementsNamed(std::string_view local) const;

  // ---- texts ----

  static std::size_t TextSize(const char* text) {
    std::uint32_t size;
    std::memcpy(&size, text - sizeof size, sizeof size);
    return size;
  }
  static std::string_view TextView(const char* text) { return {text, TextSize(text)}; }
  std::string_view Text(NodeId id) const {
    return HasText(id) ? TextView(At(id).u.text) : std::string_view();
  }
  // A copy of `text` in the document's storage (length in front, NUL after).
  const char* StoreText(std::string_view text);
  void SetText(NodeId id, std::string_view text) { At(id).u.text = StoreText(text); }
  // A text already in this document's storage, used once more.
  void ShareText(NodeId id, const char* stored) { At(id).u.text = stored; }
  static const char* EmptyText();

  // ---- links ----

  // Links an unlinked `child` under `parent`, before `before` (a child of `parent`) or, when
  // that is kNone, last. Attributes and namespace declarations go to the element's attributes.
  void Link(NodeId parent, NodeId child, NodeId before = kNone);
  // Takes a node out of its parent's list; it keeps its own children.
  void Unlink(NodeId id);

  // ---- the document ----

  std::string version = "1.0";
  std::string encoding;  // as the text declared it; "" when it did not
  int standalone = -1;   // -1: not said, 0: no, 1: yes
  std::unordered_map<NodeId, DocumentTypeInfo> documentTypes;

  // ---- lifetime (wrappers and lists) ----

  // A wrapper or list starts or stops referring to `node`.
  void Retain(NodeId node);
  void Release(NodeId node);
  // `node` was just made in this document and belongs to no tree yet.
  void AdoptDetached(NodeId node);
  // Takes `node` out of its parent; it becomes a detached root (or is freed at once when nothing
  // refers to it).
  void Detach(NodeId node);
  // `node` is about to be linked under a new parent: it stops being a detached root (when it was
  // one) and leaves its present parent (when it has one).
  void PrepareToLink(NodeId node);

  // A copy of `node` of the document `from` (which may be this one), linked to nothing; with its
  // descendants when `deep`, with its attributes in any case.
  NodeId Copy(const XmlDocData& from, NodeId node, bool deep);

  // Child access with a cursor, so that walking the children by index costs one step per call
  // rather than a walk from the first child each time.
  int ChildCount(NodeId parent);
  NodeId ChildAt(NodeId parent, int index);
  // Any change of the tree's shape calls this; it invalidates the cursor.
  void Changed() { ++version_; }
  // A number no other tree and no earlier state of this one had: it changes whenever a node of
  // the tree may have been freed (see XmlDocument::NodeGeneration).
  std::uint64_t Generation() const { return generation_; }

  // The root of the tree `node` is in: the document, or a detached root.
  NodeId Top(NodeId node) const;

  // Bytes held by nodes, names and texts; for tests and measurements.
  std::size_t BytesHeld() const;

private:
  static constexpr unsigned kFirstBlockShift = 6;  // 64 nodes in the first block, doubling
  static unsigned BlockOf(NodeId id) {
    const std::uint32_t units = (id >> kFirstBlockShift) + 1;
    return 31u - static_cast<unsigned>(__builtin_clz(units));
  }
  static NodeId BlockStart(unsigned block) { return ((NodeId{1} << block) - 1) << kFirstBlockShift; }

  void NewGeneration();
  void FreeTree(NodeId root);
  bool AnyReferenced(NodeId root) const;
  void FreeIfUnreferenced(NodeId root);

  // The blocks of nodes and texts. A large block of many nodes or texts is taken straight from
  // the kernel in huge pages (one fault and one TLB entry for 2 MiB instead of 512 of each); a
  // block of one large text (`single`), written once and read through, and smaller blocks come
  // from the system allocator.
  struct Memory {
    void* at;
    std::size_t bytes;
    bool huge;
  };
  void* TakeMemory(std::size_t bytes, bool single = false);
  std::vector<Memory> memory_;

  std::vector<Node*> blocks_;
  NodeId next_ = 0;
  std::vector<NodeId> free_;

  std::vector<NameEntry> names_;
  // Looked up where a name lies, without a copy.
  std::unordered_map<std::string, NameId, TextHash, std::equal_to<>> nameIndex_;

  // Text storage: blocks of growing size, and large texts in blocks of their own.
  char* textAt_ = nullptr;
  std::size_t textLeft_ = 0;
  std::size_t textBlockSize_ = 1024;
  std::size_t textBytes_ = 0;

  std::unordered_map<NodeId, std::uint32_t> references_;
  std::unordered_set<NodeId> detached_;
  std::uint64_t generation_ = 0;
  std::uint64_t version_ = 0;
  struct Cursor {
    NodeId parent = 0;
    std::uint64_t version = 0;
    int count = -1;  // -1: not counted yet
    int index = -1;  // -1: no position yet
    NodeId child = 0;
  } cursor_;
};

}  // namespace qrv::detail
