/*
 * Gives callers an object for one node of a document: a node number together with shared ownership
 * of the tree it indexes and of the document object. Reading goes straight to the tree data, and
 * each node number found on the way is turned into a wrapper by Wrap and Make. Changes to the
 * child list are checked in full first, then PrepareToLink, Link and Detach do the work, so a
 * refused change leaves the tree as it was. Several wrappers may stand for one node, so identity
 * is a matter for SameNode, not for comparing pointers.
 */
#include "platform/xml/XmlNode.h"

#include <memory>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocData.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"
#include "platform/xml/XmlPath.h"
#include "platform/xml/XmlSupport.h"
#include "platform/xml/XmlWriter.h"

namespace qrv {

namespace {

using detail::NodeId;
using detail::NodeKind;
using detail::XmlDocData;

bool IsTextLike(NodeKind kind) { return kind == NodeKind::Text || kind == NodeKind::CData; }

const char* KindName(NodeKind kind) {
  switch (kind) {
    case NodeKind::Element:
      return "element";
    case NodeKind::Attribute:
      return "attribute";
    case NodeKind::Text:
      return "text";
    case NodeKind::CData:
      return "CDATA";
    case NodeKind::EntityRef:
      return "entity reference";
    case NodeKind::ProcessingInstruction:
      return "processing instruction";
    case NodeKind::Comment:
      return "comment";
    case NodeKind::Document:
      return "document";
    case NodeKind::DocumentType:
      return "document type";
    default:
      return "declaration";
  }
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

XmlNode::XmlNode(Key, std::shared_ptr<XmlDocument> owner, std::shared_ptr<detail::XmlDocData> data,
                 std::uint32_t node)
    : owner_(std::move(owner)), data_(std::move(data)), node_(node != 0 ? node : XmlDocData::kDocument) {
  // While the wrapper lives, this reference keeps the node from being freed when it is taken out
  // of the tree.
  data_->Retain(node_);
}

// The reference is given back while data_ still holds the tree; the members are destroyed only
// after this body.
XmlNode::~XmlNode() {
  if (data_) data_->Release(node_);
}

// The old number is released in the old tree before data_ is replaced, since it means nothing in
// the new one. The old tree goes with that assignment unless other wrappers or lists share it.
void XmlNode::Rebind(std::shared_ptr<detail::XmlDocData> data, std::uint32_t node) {
  data_->Release(node_);
  data_ = std::move(data);
  node_ = node != 0 ? node : XmlDocData::kDocument;
  data_->Retain(node_);
}

// The document node is answered with the XmlDocument itself, but only while that object still
// holds this tree. After a load, going up from a node of the replaced content ends in a plain
// wrapper of the old document node, because owner->data_ is by then the new tree.
XmlNodePtr XmlNode::Make(const std::shared_ptr<XmlDocument>& owner,
                         const std::shared_ptr<detail::XmlDocData>& data, std::uint32_t node) {
  if (node == 0 || data->Kind(node) == NodeKind::Namespace) return nullptr;
  if (node == XmlDocData::kDocument && owner && owner->data_ == data) return owner;
  return std::make_shared<XmlNode>(Key(), owner, data, node);
}

XmlNodePtr XmlNode::Wrap(std::uint32_t node) const { return Make(DocumentObject(), data_, node); }

// Needs the document to be held by a shared pointer, as shared_from_this has nothing to share
// otherwise.
std::shared_ptr<XmlDocument> XmlNode::DocumentObject() const {
  if (owner_) return owner_;
  // Only the XmlDocument itself has no owner.
  return std::static_pointer_cast<XmlDocument>(std::const_pointer_cast<Object>(shared_from_this()));
}

// ---- identity and kind -----------------------------------------------------------------------

std::string XmlNode::Name() const {
  switch (data_->Kind(node_)) {
    case NodeKind::Element:
    case NodeKind::Attribute:
    case NodeKind::ProcessingInstruction:
    case NodeKind::EntityRef:
    case NodeKind::DocumentType:
      return std::string(data_->NameOfNode(node_).qualified);
    case NodeKind::Text:
      return "#text";
    case NodeKind::CData:
      return "#cdata-section";
    case NodeKind::Comment:
      return "#comment";
    case NodeKind::Document:
      return "#document";
    default:
      return "";
  }
}

void XmlNode::Name(const std::string& name) {
  const NodeKind kind = data_->Kind(node_);
  if (kind != NodeKind::Element) {
    throw XmlException(std::string("A ") + KindName(kind) + " node cannot be renamed");
  }
  detail::CheckXmlName(name, "element");
  // The element keeps its namespace, and with it its prefix.
  const XmlDocData::NameEntry& old = data_->NameOfNode(node_);
  if (old.uri != nullptr && !old.prefix.empty()) {
    // The given name is the local part: with the prefix "x", renaming to "item" interns "x:item"
    // with a prefix size of 1, the colon not counted. `old` refers into the name table, which
    // InternName may enlarge, so it must not be read after that call.
    const std::string qualified = std::string(old.prefix) + ":" + name;
    data_->Rename(node_,
                  data_->InternName(qualified, old.uri, XmlDocData::TextSize(old.uri), old.prefix.size()));
  } else if (old.uri != nullptr) {
    data_->Rename(node_, data_->InternName(name, old.uri, XmlDocData::TextSize(old.uri), 0));
  } else {
    data_->Rename(node_, data_->InternName(name));
  }
}

XmlNodeType XmlNode::Type() const {
  switch (data_->Kind(node_)) {
    case NodeKind::Element:
      return XmlNodeType::Element;
    case NodeKind::Attribute:
      return XmlNodeType::Attribute;
    case NodeKind::Text:
      return XmlNodeType::Text;
    case NodeKind::CData:
      return XmlNodeType::CData;
    case NodeKind::EntityRef:
      return XmlNodeType::EntityReference;
    case NodeKind::ProcessingInstruction:
      return XmlNodeType::ProcessingInstruction;
    case NodeKind::Comment:
      return XmlNodeType::Comment;
    case NodeKind::Document:
      return XmlNodeType::Document;
    case NodeKind::DocumentType:
      return XmlNodeType::DocumentType;
    default:
      return XmlNodeType::Other;
  }
}

// An empty text counts as whitespace; a character-data section does not, whatever it holds.
bool XmlNode::IsWhitespaceText() const {
  if (data_->Kind(node_) != NodeKind::Text) return false;
  for (const char c : data_->Text(node_)) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// The tree is compared too, since the same number names unrelated nodes in different trees.
bool XmlNode::SameNode(const XmlNodePtr& other) const {
  return other && other->node_ == node_ && other->data_ == data_;
}

XmlDocumentPtr XmlNode::OwnerDocument() const {
  if (node_ == XmlDocData::kDocument) return nullptr;
  return owner_;
}

// ---- navigation ------------------------------------------------------------------------------

namespace {

// Attributes and namespace declarations are chained through the same links as children, so without
// this test NextSibling of an attribute would give the next attribute.
bool HasSiblings(NodeKind kind) {
  return kind != NodeKind::Attribute && kind != NodeKind::Namespace && kind != NodeKind::Document;
}

}  // namespace

XmlNodePtr XmlNode::FirstChild() const { return Wrap(data_->FirstChild(node_)); }

XmlNodePtr XmlNode::LastChild() const { return Wrap(data_->LastChild(node_)); }

XmlNodePtr XmlNode::NextSibling() const {
  if (!HasSiblings(data_->Kind(node_))) return nullptr;
  return Wrap(data_->Next(node_));
}

XmlNodePtr XmlNode::PreviousSibling() const {
  if (!HasSiblings(data_->Kind(node_))) return nullptr;
  return Wrap(data_->Previous(node_));
}

XmlNodePtr XmlNode::Parent() const {
  if (node_ == XmlDocData::kDocument) return nullptr;
  return Wrap(data_->Parent(node_));
}

// const covers the wrapper only: counting and indexing children use the cursor kept in the shared
// tree, so they may write to it.
int XmlNode::ChildCount() const { return data_->HoldsChildren(node_) ? data_->ChildCount(node_) : 0; }

XmlNodePtr XmlNode::Child(int index) const {
  const NodeId child = data_->HoldsChildren(node_) ? data_->ChildAt(node_, index) : 0;
  // 0 stands both for a node that cannot hold children and for an index without a child; a text
  // node thus reports "(0 children)".
  if (child == 0) {
    throw OutOfBoundsException("Child index " + std::to_string(index) + " is out of range (" +
                               std::to_string(ChildCount()) + " children)");
  }
  return Wrap(child);
}

// ---- changing the tree -----------------------------------------------------------------------

void XmlNode::CheckNewChild(const XmlNode& child, const XmlNode* replacing) const {
  const NodeKind kind = data_->Kind(node_);
  if (!data_->HoldsChildren(node_)) {
    throw XmlException(std::string("A ") + KindName(kind) + " node cannot hold children");
  }
  // Must come before the child's kind is looked up below, which reads its number in this tree's
  // table.
  if (child.data_ != data_) {
    throw XmlException("The node belongs to another document; import it first (ImportNode)");
  }
  const NodeKind childKind = data_->Kind(child.node_);
  switch (childKind) {
    case NodeKind::Element:
    case NodeKind::Text:
    case NodeKind::CData:
    case NodeKind::Comment:
    case NodeKind::ProcessingInstruction:
    case NodeKind::EntityRef:
      break;
    default:
      throw XmlException(std::string("A ") + KindName(childKind) + " node cannot be a child");
  }
  // Climbs from this node to its root. Linking a node under itself or a descendant would close a
  // ring, and walks up the parents would not end.
  for (NodeId p = node_; p != 0; p = data_->Parent(p)) {
    if (p == child.node_) throw XmlException("A node cannot be put inside itself");
  }
  if (kind == NodeKind::Document) {
    if (IsTextLike(childKind) || childKind == NodeKind::EntityRef) {
      throw XmlException("The document cannot hold text");
    }
    if (childKind == NodeKind::Element) {
      // Two elements do not count against the limit of one: the child itself, so the document
      // element can be moved among its siblings, and the one ReplaceChild is about to take out.
      for (NodeId c = data_->FirstChild(node_); c != 0; c = data_->Next(c)) {
        if (data_->Kind(c) == NodeKind::Element && c != child.node_ &&
            (replacing == nullptr || c != replacing->node_)) {
          throw XmlException("The document already has a document element");
        }
      }
    }
  }
}

void XmlNode::CheckIsChild(const XmlNodePtr& child, const char* what) const {
  if (!child) throw NilObjectException(std::string("The ") + what + " is nil");
  const NodeKind kind = child->data_->Kind(child->node_);
  // An attribute also has the element as its parent, so the parent alone does not prove a child;
  // the kind is tested as well.
  if (child->data_ != data_ || data_->Parent(child->node_) != node_ || kind == NodeKind::Attribute ||
      kind == NodeKind::Namespace) {
    throw XmlException(std::string("The ") + what + " is not a child of this node");
  }
}

XmlNodePtr XmlNode::AppendChild(const XmlNodePtr& child) {
  if (!child) throw NilObjectException("The node to append is nil");
  CheckNewChild(*child, nullptr);
  // Takes the child from wherever it is now, so appending a node that is already a child moves it
  // to the end.
  data_->PrepareToLink(child->node_);
  data_->Link(node_, child->node_);
  return child;
}

XmlNodePtr XmlNode::InsertBefore(const XmlNodePtr& child, const XmlNodePtr& reference) {
  if (!child) throw NilObjectException("The node to insert is nil");
  if (!reference) return AppendChild(child);
  CheckIsChild(reference, "reference node");
  CheckNewChild(*child, nullptr);
  // Inserting a node before itself changes nothing; going on would unlink the very node that marks
  // the place.
  if (child->node_ == reference->node_) return child;
  data_->PrepareToLink(child->node_);
  data_->Link(node_, child->node_, reference->node_);
  return child;
}

// The caller's wrapper still refers to the node, so Detach leaves it alive as a detached root that
// can be linked again.
XmlNodePtr XmlNode::RemoveChild(const XmlNodePtr& child) {
  CheckIsChild(child, "node to remove");
  data_->Detach(child->node_);
  return child;
}

XmlNodePtr XmlNode::ReplaceChild(const XmlNodePtr& newChild, const XmlNodePtr& oldChild) {
  if (!newChild) throw NilObjectException("The replacement node is nil");
  CheckIsChild(oldChild, "node to replace");
  if (newChild->node_ == oldChild->node_) return oldChild;
  CheckNewChild(*newChild, oldChild.get());
  data_->PrepareToLink(newChild->node_);
  // The old child marks the place until the new one is linked. Replacing b by c among a, b, c
  // gives a, b, then a, c, b, and after the Detach a, c.
  data_->Link(node_, newChild->node_, oldChild->node_);
  data_->Detach(oldChild->node_);
  return oldChild;
}

// ---- values and attributes -------------------------------------------------------------------

std::string XmlNode::Value() const {
  switch (data_->Kind(node_)) {
    case NodeKind::Text:
    case NodeKind::CData:
    case NodeKind::Comment:
    case NodeKind::ProcessingInstruction:
    case NodeKind::Attribute:
      return std::string(data_->Text(node_));
    case NodeKind::Element:
      // Only the first text directly under the element is read: <a>x<b/>y</a> gives "x", and text
      // inside b is not looked at.
      for (NodeId c = data_->FirstChild(node_); c != 0; c = data_->Next(c)) {
        if (IsTextLike(data_->Kind(c))) return std::string(data_->Text(c));
      }
      return "";
    default:
      return "";
  }
}

// A replaced text keeps its space until the document goes, so setting values over and over makes
// the storage grow.
void XmlNode::Value(const std::string& text) {
  const NodeKind kind = data_->Kind(node_);
  switch (kind) {
    case NodeKind::Text:
    case NodeKind::CData:
    case NodeKind::Comment:
    case NodeKind::ProcessingInstruction:
    case NodeKind::Attribute:
      // Stored as is, up to a NUL byte, as a C string would hold it.
      data_->SetText(node_, detail::UpToNul(text));
      return;
    case NodeKind::Element: {
      // Later texts stay: setting "z" on <a>x<b/>y</a> gives <a>z<b/>y</a>. A character-data
      // section that is overwritten remains one.
      for (NodeId c = data_->FirstChild(node_); c != 0; c = data_->Next(c)) {
        if (IsTextLike(data_->Kind(c))) {
          data_->SetText(c, detail::UpToNul(text));
          return;
        }
      }
      // With no text to overwrite, the new one goes in front: <a><b/></a> becomes <a>z<b/></a>. In
      // an element without children FirstChild is 0, which Link takes as "last".
      const NodeId created = data_->NewNode(NodeKind::Text);
      data_->SetText(created, detail::UpToNul(text));
      data_->Link(node_, created, data_->FirstChild(node_));
      return;
    }
    default:
      throw XmlException(std::string("A ") + KindName(kind) + " node has no value to set");
  }
}

// A missing attribute and an empty one both give "".
std::string XmlNode::GetAttribute(const std::string& name) const {
  if (data_->Kind(node_) != NodeKind::Element) return "";
  const NodeId attr = detail::FindAttribute(*data_, node_, name);
  return attr != 0 ? std::string(data_->Text(attr)) : "";
}

void XmlNode::SetAttribute(const std::string& name, const std::string& value) {
  detail::SetElementAttribute(*data_, node_, name, value);
}

void XmlNode::RemoveAttribute(const std::string& name) {
  if (data_->Kind(node_) != NodeKind::Element) return;
  if (const NodeId attr = detail::FindAttribute(*data_, node_, name)) {
    // Freed at once unless a wrapper still holds it.
    data_->Detach(attr);
  }
}

// ---- output and queries ----------------------------------------------------------------------

std::string XmlNode::ToString() const { return detail::WriteMarkup(*data_, node_); }

// The numbers found are meaningful only in this tree, so the list is given the tree and the
// document along with them.
XmlNodeListPtr XmlNode::XQL(const std::string& xpath) const {
  std::vector<std::uint32_t> nodes = detail::SelectNodes(*data_, node_, xpath);
  return std::make_shared<XmlNodeList>(Key(), DocumentObject(), data_, std::move(nodes));
}

}  // namespace qrv
