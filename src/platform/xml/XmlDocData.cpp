/*
 * Keeps a document's nodes, names and texts in memory that grows in blocks and goes back to the
 * system when the document is destroyed. Nodes refer to one another by id, names are interned once
 * and texts are laid one after another, so the blocks stay where they are while more are taken.
 * Link and Unlink keep the sibling lists. Reference counts and the set of detached roots together
 * decide when a tree outside the document is freed and its ids go to later nodes. Indexed child
 * access remembers its last place, which holds while the parent and version_ stay the same.
 */
#include "platform/xml/XmlDocData.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/runtime/Exceptions.h"

namespace qrv::detail {

namespace {

// The empty text: its length (0) in front, its NUL after.
alignas(4) const char kEmptyText[8] = {0, 0, 0, 0, 0, 0, 0, 0};

// A text whose record reaches this size gets a block of its own, so the rest of the shared block
// is not abandoned for it.
constexpr std::size_t kLargeText = 16 * 1024;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMaxTextBlock = kHugePage;

// With the address sanitizer every block comes from the system allocator, where the sanitizer
// sees it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHugePages = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHugePages = false;
#else
constexpr bool kHugePages = true;
#endif
#else
constexpr bool kHugePages = true;
#endif

bool InHugePages(std::size_t bytes) { return kHugePages && bytes >= kHugePage; }
// Works because the page size is a power of two: 3 MiB becomes 4 MiB, and 2 MiB stays 2 MiB.
std::size_t RoundedToHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// `bytes` (a multiple of the huge page size) of fresh memory aligned to a huge page, which the
// kernel is asked to back with huge pages.
void* MapHugePages(std::size_t bytes) {
  // One huge page more than needed guarantees an aligned start inside the mapping. For 2 MiB
  // mapped at 3 MiB the range is 3 to 7 MiB: the block starts at 4, and the parts from 3 to 4 and
  // from 6 to 7 are unmapped below.
  void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + bytes + kHugePage;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  // Only advice: without huge pages the block works the same.
  static_cast<void>(madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE));
  return reinterpret_cast<void*>(aligned);
}

// Tells which member of the node's union is in use: u.text for these kinds, u.box for the others.
// A Free node counts as holding text, so node 0 gets the empty text.
bool HoldsText(NodeKind kind) { return kind != NodeKind::Element && kind != NodeKind::Document; }

}  // namespace

// Points past the four length bytes, the same layout StoreText gives a stored text.
const char* XmlDocData::EmptyText() { return kEmptyText + 4; }

// Slot 0 of both tables must be taken before anything else, because 0 in a link or a name means
// none. The document node follows, ahead of any other node.
XmlDocData::XmlDocData() {
  NewGeneration();
  names_.push_back(NameEntry{});  // name 0: no name
  NewNode(NodeKind::Free);        // node 0: no node
  const NodeId document = NewNode(NodeKind::Document);
  static_cast<void>(document);
}

// Blocks are released whole, without visiting nodes or texts. The record holds the size asked for,
// so a mapped block is rounded up again here to the size that was really mapped.
XmlDocData::~XmlDocData() {
  for (const Memory& block : memory_) {
    if (block.huge) {
      munmap(block.at, RoundedToHugePages(block.bytes));
    } else {
      ::operator delete(block.at);
    }
  }
}

void* XmlDocData::TakeMemory(std::size_t bytes, bool single) {
  memory_.reserve(memory_.size() + 1);  // so that the block is always recorded once taken
  // A huge page's fault can wait for the kernel to gather 2 MiB of free memory, which a text
  // copied in once (a name of megabytes) does not win back.
  const bool huge = !single && InHugePages(bytes);
  void* at = huge ? MapHugePages(RoundedToHugePages(bytes)) : ::operator new(bytes);
  memory_.push_back(Memory{at, bytes, huge});
  return at;
}

void XmlDocData::NewGeneration() {
  // One atomic counter serves all documents, so two documents never share a generation number,
  // even when they are built on different threads.
  static std::atomic<std::uint64_t> last{0};
  generation_ = ++last;
}

// ---- nodes -----------------------------------------------------------------------------------

NodeId XmlDocData::NewNode(NodeKind kind, NameId name) {
  NodeId id;
  // Ids of freed nodes are used again first, the latest freed before the others, so an id kept
  // past its node's end may come to name a different node.
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    if (next_ == 0xFFFFFFF0u) throw XmlException("A document of too many nodes");
    id = next_;
    const unsigned block = BlockOf(id);
    if (block >= blocks_.size()) {
      // Block b holds 2^(b + kFirstBlockShift) nodes, twice as many as the one before. Old blocks
      // are never moved, so a Node reference stays valid while further nodes are made.
      const std::size_t size = std::size_t{1} << (block + kFirstBlockShift);
      static_assert(std::is_trivially_default_constructible_v<Node>);
      blocks_.reserve(blocks_.size() + 1);
      blocks_.push_back(static_cast<Node*>(TakeMemory(size * sizeof(Node))));  // left uninitialised
    }
    // Advanced after the block is secured: if taking memory throws, the id has not been used up.
    ++next_;
  }
  Node& node = At(id);
  node.parent = node.next = node.prev = 0;
  // The kind sits in the top four bits and the name in the lower 28: kind 3 with name 5 gives
  // 0x30000005. InternName's limit keeps a name from spilling into the kind.
  node.kindName = (static_cast<std::uint32_t>(kind) << 28) | name;
  if (HoldsText(kind)) {
    node.u.text = EmptyText();
  } else {
    node.u.box.first = 0;
    node.u.box.attributes = 0;
  }
  return id;
}

// The first node of a list keeps the last one in its prev, so prev alone would lead from the first
// back to the last. Comparing with the head of the right list, attributes and namespaces or
// children, tells the two apart.
NodeId XmlDocData::Previous(NodeId id) const {
  const Node& node = At(id);
  if (node.parent == kNone) return kNone;
  const Node& parent = At(node.parent);
  const NodeKind kind = node.Kind();
  const NodeId first = (kind == NodeKind::Attribute || kind == NodeKind::Namespace) ? parent.u.box.attributes
                                                                                    : parent.u.box.first;
  return first == id ? kNone : node.prev;
}

NodeId XmlDocData::Top(NodeId node) const {
  while (At(node).parent != kNone) node = At(node).parent;
  return node;
}

// ---- names -----------------------------------------------------------------------------------

std::size_t XmlDocData::CountElementsNamed(std::string_view local) const {
  std::vector<NameId> wanted;
  for (NameId name = 0; name < names_.size(); ++name) {
    const NameEntry& entry = names_[name];
    if (entry.uri == nullptr && entry.prefix.empty() && entry.local == local) wanted.push_back(name);
  }
  if (wanted.empty()) return 0;
  // Only what is in the tree counts: its ancestors lead to the document. Each node's verdict is
  // kept once found, so a deep tree costs one step a node, not one a node and level.
  constexpr std::uint8_t kUnknown = 0;
  constexpr std::uint8_t kInTree = 1;
  constexpr std::uint8_t kOutside = 2;
  std::vector<std::uint8_t> verdicts(next_, kUnknown);
  verdicts[kDocument] = kInTree;
  std::vector<NodeId> chain;
  std::size_t count = 0;
  for (NodeId id = kDocument + 1; id < next_; ++id) {
    const Node& node = At(id);
    if (node.Kind() != NodeKind::Element ||
        std::find(wanted.begin(), wanted.end(), node.Name()) == wanted.end()) {
      continue;
    }
    chain.clear();
    NodeId up = id;
    // Climbs until a node with a known verdict or past a root without a parent. If node 9 lies
    // under 7, 3 and the document, the first climb settles 9, 7 and 3; a later match 12 under 7
    // then takes one step.
    while (up != kNone && verdicts[up] == kUnknown) {
      chain.push_back(up);
      up = At(up).parent;
    }
    const std::uint8_t verdict = up == kNone ? kOutside : verdicts[up];
    for (const NodeId passed : chain) verdicts[passed] = verdict;
    if (verdict == kInTree) ++count;
  }
  return count;
}

NameId XmlDocData::InternName(std::string_view qualified, const char* uri, std::size_t uriSize,
                              std::size_t prefixSize) {
  if (uri == nullptr) {
    // Nearly every name a tree is built with is known already: found without making a key.
    if (const auto known = nameIndex_.find(qualified); known != nameIndex_.end()) return known->second;
  }
  std::string key(qualified);
  if (uri != nullptr) {
    // With a URI the key also holds the URI and the prefix length: "a:b" with URI "u" and prefix
    // length 1 gives "a:b", 0x01, "u", 0x01, "1". Names that look alike but differ in namespace or
    // in where the prefix ends thus get different ids, and an empty URI differs from a null one.
    key.push_back('\x01');
    key.append(uri, uriSize);
    key.push_back('\x01');
    key.append(std::to_string(prefixSize));
  }
  auto found = nameIndex_.find(key);
  if (found != nameIndex_.end()) return found->second;
  if (names_.size() >= 0x0FFFFFFFu) throw XmlException("A document of too many names");
  NameEntry entry;
  const char* stored = StoreText(qualified);
  entry.qualified = std::string_view(stored, qualified.size());
  if (uri != nullptr) {
    entry.uri = StoreText(std::string_view(uri, uriSize));
    // "a:b" with prefix length 1 splits into "a" and "b", the + 1 skipping the colon. Both are
    // views into the stored text, which lives as long as the document. A length of 0, or one that
    // leaves no room for a local part, makes the whole name local.
    if (prefixSize > 0 && prefixSize < qualified.size()) {
      entry.prefix = entry.qualified.substr(0, prefixSize);
      entry.local = entry.qualified.substr(prefixSize + 1);
    } else {
      entry.local = entry.qualified;
    }
  } else {
    entry.local = entry.qualified;
  }
  const auto id = static_cast<NameId>(names_.size());
  names_.push_back(entry);
  nameIndex_.emplace(std::move(key), id);
  return id;
}

// A name's id has meaning just within its own document, so a name from another one is interned
// here again from its text, URI and prefix length. Name 0 stands for no name in both.
NameId XmlDocData::ImportName(const XmlDocData& from, NameId name) {
  if (&from == this) return name;
  const NameEntry& entry = from.NameOf(name);
  if (name == 0) return 0;
  return InternName(entry.qualified, entry.uri, entry.uri != nullptr ? TextSize(entry.uri) : 0,
                    entry.prefix.size());
}

void XmlDocData::Rename(NodeId id, NameId name) {
  Node& node = At(id);
  node.kindName = (node.kindName & 0xF0000000u) | name;
}

// ---- texts -----------------------------------------------------------------------------------

const char* XmlDocData::StoreText(std::string_view text) {
  if (text.empty()) return EmptyText();
  if (text.size() > static_cast<std::size_t>(UINT32_MAX) - 16) throw XmlException("A text too large");
  // Four bytes of length, the text and its NUL, rounded up to a multiple of four so that the next
  // record's length is aligned too: a text of 5 bytes takes 12.
  const std::size_t need = (sizeof(std::uint32_t) + text.size() + 1 + 3) & ~std::size_t{3};
  char* at;
  if (need >= kLargeText) {
    at = static_cast<char*>(TakeMemory(need, true));  // the block being filled stays where it was
  } else {
    // What is left of the old block stays unused. The fields change after TakeMemory returns, so
    // if it throws, the old block can still be filled.
    if (need > textLeft_) {
      while (textBlockSize_ < need) textBlockSize_ *= 2;
      textAt_ = static_cast<char*>(TakeMemory(textBlockSize_));
      textLeft_ = textBlockSize_;
      textBytes_ += textBlockSize_;
      textBlockSize_ = std::min(textBlockSize_ * 2, kMaxTextBlock);
    }
    at = textAt_;
    textAt_ += need;
    textLeft_ -= need;
  }
  if (need >= kLargeText) textBytes_ += need;
  const auto size = static_cast<std::uint32_t>(text.size());
  std::memcpy(at, &size, sizeof size);
  std::memcpy(at + sizeof size, text.data(), text.size());
  at[sizeof size + text.size()] = 0;
  return at + sizeof size;
}

// ---- links -----------------------------------------------------------------------------------

void XmlDocData::Link(NodeId parent, NodeId child, NodeId before) {
  // The child must be in no list yet, which PrepareToLink sees to, since its old links are
  // overwritten here. `before`, when given, must be in the list that the child's kind selects. In
  // each list the first node's prev names the last and the last node's next is kNone, so appending
  // needs no walk.
  Node& c = At(child);
  Node& p = At(parent);
  const NodeKind kind = c.Kind();
  NodeId& first =
      (kind == NodeKind::Attribute || kind == NodeKind::Namespace) ? p.u.box.attributes : p.u.box.first;
  c.parent = parent;
  if (first == kNone) {
    first = child;
    c.prev = child;
    c.next = kNone;
  } else if (before == kNone) {
    const NodeId last = At(first).prev;
    At(last).next = child;
    c.prev = last;
    c.next = kNone;
    At(first).prev = child;
  } else {
    Node& b = At(before);
    c.next = before;
    // When `before` is the first node, its prev is the last one, and the child inherits that as
    // the new first. Otherwise it is the ordinary left neighbour.
    c.prev = b.prev;
    if (first == before) {
      first = child;
    } else {
      At(b.prev).next = child;
    }
    b.prev = child;
  }
  Changed();
}

void XmlDocData::Unlink(NodeId id) {
  Node& c = At(id);
  if (c.parent == kNone) return;
  Node& p = At(c.parent);
  const NodeKind kind = c.Kind();
  NodeId& first =
      (kind == NodeKind::Attribute || kind == NodeKind::Namespace) ? p.u.box.attributes : p.u.box.first;
  if (first == id) {
    first = c.next;
    // The new first node takes over the link to the last: removing A from A, B, C sets B's prev to
    // C, and removing A from A, B sets it to B itself.
    if (c.next != kNone) At(c.next).prev = c.prev;
  } else {
    At(c.prev).next = c.next;
    if (c.next != kNone) {
      At(c.next).prev = c.prev;
    } else {
      At(first).prev = c.prev;  // the new last
    }
  }
  c.parent = c.next = c.prev = kNone;
  Changed();
}

// ---- lifetime --------------------------------------------------------------------------------

void XmlDocData::Retain(NodeId node) {
  if (node == kDocument) return;
  ++references_[node];
}

void XmlDocData::Release(NodeId node) {
  if (node == kDocument) return;
  auto found = references_.find(node);
  if (found == references_.end()) return;
  if (--found->second > 0) return;
  references_.erase(found);
  // With nothing detached there is no tree to free, so the climb to the root is saved. Otherwise
  // the root must be found, as the reference just dropped may have been to a node deep inside a
  // detached tree.
  if (detached_.empty()) return;
  const NodeId top = Top(node);
  if (top != kDocument) FreeIfUnreferenced(top);
}

// Registers a root without a parent, so that a later Release can free it. It is not freed here
// even when nothing refers to it yet.
void XmlDocData::AdoptDetached(NodeId node) {
  detached_.insert(node);
  Changed();
}

// The node is entered in detached_ first because FreeIfUnreferenced acts on nothing else. With no
// reference into the tree it is freed before this returns, and its id must not be used afterwards.
void XmlDocData::Detach(NodeId node) {
  if (At(node).parent == kNone) return;
  Unlink(node);
  detached_.insert(node);
  NewGeneration();
  FreeIfUnreferenced(node);
}

void XmlDocData::PrepareToLink(NodeId node) {
  if (At(node).parent == kNone) {
    detached_.erase(node);
  } else {
    Unlink(node);
  }
  Changed();
}

// One reference to any node of the tree, an attribute included, keeps the whole tree. The list of
// pending nodes replaces recursion, so a deep tree cannot exhaust the stack.
bool XmlDocData::AnyReferenced(NodeId root) const {
  if (references_.empty()) return false;
  std::vector<NodeId> pending{root};
  while (!pending.empty()) {
    const NodeId id = pending.back();
    pending.pop_back();
    if (references_.count(id) != 0) return true;
    if (Kind(id) == NodeKind::Element) {
      for (NodeId a = At(id).u.box.attributes; a != kNone; a = At(a).next) pending.push_back(a);
      for (NodeId c = At(id).u.box.first; c != kNone; c = At(c).next) pending.push_back(c);
    }
  }
  return false;
}

void XmlDocData::FreeIfUnreferenced(NodeId root) {
  auto found = detached_.find(root);
  if (found == detached_.end() || AnyReferenced(root)) return;
  detached_.erase(found);
  FreeTree(root);
  Changed();
  NewGeneration();
}

void XmlDocData::FreeTree(NodeId root) {
  std::vector<NodeId> pending{root};
  while (!pending.empty()) {
    const NodeId id = pending.back();
    pending.pop_back();
    Node& node = At(id);
    if (node.Kind() == NodeKind::Element) {
      // The children are listed before this node's links are cleared, and their own links are
      // still whole because they are taken from the list later.
      for (NodeId a = node.u.box.attributes; a != kNone; a = At(a).next) pending.push_back(a);
      for (NodeId c = node.u.box.first; c != kNone; c = At(c).next) pending.push_back(c);
    } else if (node.Kind() == NodeKind::DocumentType) {
      // The entry has to go with the node, or a later node given the same id would find it.
      documentTypes.erase(id);
    }
    node.kindName = 0;
    node.parent = node.next = node.prev = 0;
    free_.push_back(id);
  }
}

// ---- copies ----------------------------------------------------------------------------------

NodeId XmlDocData::Copy(const XmlDocData& from, NodeId node, bool deep) {
  // Pairs of (node of `from`, copy in this document) still to fill in.
  struct Step {
    NodeId source;
    NodeId copy;
  };
  auto copyOne = [&](NodeId source) {
    const Node& s = from.At(source);
    const NodeId made = NewNode(s.Kind(), ImportName(from, s.Name()));
    if (HoldsText(s.Kind())) {
      SetText(made, TextView(from.At(source).u.text));
    }
    if (s.Kind() == NodeKind::DocumentType) {
      if (auto info = from.documentTypes.find(source); info != from.documentTypes.end()) {
        documentTypes[made] = info->second;
      }
    }
    return made;
  };
  // The copy of the top node has no parent and is not entered in detached_: linking or adopting it
  // is left to the caller.
  const NodeId top = copyOne(node);
  std::vector<Step> pending{{node, top}};
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (from.Kind(step.source) != NodeKind::Element) continue;
    for (NodeId a = from.At(step.source).u.box.attributes; a != kNone; a = from.At(a).next) {
      Link(step.copy, copyOne(a));
    }
    // A shallow copy of an element still carries its attributes and namespaces, copied just above;
    // its children are what it leaves out.
    if (!deep && step.source == node) continue;
    for (NodeId c = from.At(step.source).u.box.first; c != kNone; c = from.At(c).next) {
      const NodeId made = copyOne(c);
      Link(step.copy, made);
      pending.push_back({c, made});
    }
  }
  return top;
}

// ---- indexed children ------------------------------------------------------------------------

int XmlDocData::ChildCount(NodeId parent) {
  if (cursor_.parent == parent && cursor_.version == version_ && cursor_.count >= 0) {
    return cursor_.count;
  }
  int count = 0;
  for (NodeId child = FirstChild(parent); child != kNone; child = At(child).next) ++count;
  // A cursor that still fits keeps its place from ChildAt and gains the count; a stale one is
  // replaced, as its child may have moved.
  if (cursor_.parent != parent || cursor_.version != version_) cursor_ = Cursor{parent, version_};
  cursor_.count = count;
  return count;
}

NodeId XmlDocData::ChildAt(NodeId parent, int index) {
  if (index < 0) return kNone;
  if (cursor_.parent != parent || cursor_.version != version_) cursor_ = Cursor{parent, version_};
  if (cursor_.count >= 0 && index >= cursor_.count) return kNone;

  // Start from whichever known place is nearest: the first child, the cursor or the last child.
  NodeId cur = FirstChild(parent);
  // With 100 children counted and the cursor at 40, index 45 is reached from the cursor in 5
  // steps, and index 97 from the last child in 2 steps back.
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
    cur = LastChild(parent);
    at = cursor_.count - 1;
  }
  while (cur != kNone && at < index) {
    cur = At(cur).next;
    ++at;
  }
  while (cur != kNone && at > index) {
    cur = Previous(cur);
    --at;
  }
  // Reached when the count was unknown and the index lies past the end; the cursor keeps its
  // earlier place.
  if (cur == kNone) return kNone;
  cursor_.index = index;
  cursor_.child = cur;
  return cur;
}

// Counts node and text blocks at their full size, filled or not. The name index, the reference
// counts and the rounding of mapped blocks are left out.
std::size_t XmlDocData::BytesHeld() const {
  std::size_t nodes = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) nodes += (std::size_t{1} << (b + kFirstBlockShift));
  return nodes * sizeof(Node) + textBytes_ + names_.size() * sizeof(NameEntry);
}

}  // namespace qrv::detail
