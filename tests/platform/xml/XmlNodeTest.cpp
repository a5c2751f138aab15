/*
 * Checks the XML node tree through small documents parsed from literals: reading kinds, names and
 * values, walking, editing, and writing back to markup. A test parses its text with Parsed,
 * reaches nodes from the document element or by an XQL query, changes them, and compares child
 * names, ToString output or a second parse with what it expects. Nodes are handled through shared
 * pointers to wrappers, so identity is tested with SameNode or on the dereferenced nodes. Several
 * tests hold on to nodes across changes, which makes the order of their steps part of what they
 * check.
 */
#include "platform/xml/XmlNode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"
#include "platform/xml/XmlTestSupport.h"

namespace qrv {
namespace {

using test::Parsed;

// The names of an element's children, in order, walked by sibling links.
std::vector<std::string> ChildNames(const XmlNodePtr& parent) {
  std::vector<std::string> names;
  // Goes by sibling links and not by Child(i), so a comparison with its result does not depend on
  // indexed access. The loop ends because the last child's NextSibling is null.
  for (XmlNodePtr c = parent->FirstChild(); c; c = c->NextSibling()) names.push_back(c->Name());
  return names;
}

// --- Kinds and names ----------------------------------------------------------------------------

TEST(XmlNodeKinds, TypesNamesAndValuesOfEachKind) {
  auto doc = Parsed("<!--top--><?app go?><r a=\"1\">text<![CDATA[<raw>]]><!--inner--><e/>  </r>");
  XmlNodePtr r = doc->DocumentElement();
  const struct {
    XmlNodePtr node;
    XmlNodeType type;
    std::string name;
    // For an element this is its first text child alone: r holds "text", a CDATA section and two
    // spaces, yet its value is just "text". An element without text, like e, and the document give
    // an empty string.
    std::string value;
  } cases[] = {
      {doc, XmlNodeType::Document, "#document", ""},
      {doc->Child(0), XmlNodeType::Comment, "#comment", "top"},
      {doc->Child(1), XmlNodeType::ProcessingInstruction, "app", "go"},
      {r, XmlNodeType::Element, "r", "text"},
      {r->Child(0), XmlNodeType::Text, "#text", "text"},
      {r->Child(1), XmlNodeType::CData, "#cdata-section", "<raw>"},
      {r->Child(2), XmlNodeType::Comment, "#comment", "inner"},
      {r->Child(3), XmlNodeType::Element, "e", ""},
      {r->Child(4), XmlNodeType::Text, "#text", "  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.node->Type(), c.type);
    EXPECT_EQ(c.node->Name(), c.name);
    EXPECT_EQ(c.node->Value(), c.value);
    // True for the last row only. The empty values of the document and of e must not count as
    // whitespace text.
    EXPECT_EQ(c.node->IsWhitespaceText(), c.value == "  ");
  }
  EXPECT_EQ(r->ChildCount(), 5);  // whitespace after other content is kept
}

TEST(XmlNodeKinds, RenamingAnElementKeepsItsAttributesAndChildren) {
  auto doc = Parsed("<log><entry level=\"2\"><msg>hi</msg></entry></log>");
  XmlNodePtr entry = doc->DocumentElement()->FirstChild();
  entry->Name("done");
  EXPECT_EQ(entry->Name(), "done");
  // The new name has to show in the start tag, the end tag and, below, in queries: //done/msg
  // finds the child under its renamed parent, and the old name matches nothing.
  EXPECT_EQ(doc->DocumentElement()->ToString(), "<log><done level=\"2\"><msg>hi</msg></done></log>");
  EXPECT_EQ(doc->XQL("//done/msg")->Length(), 1);
  EXPECT_EQ(doc->XQL("//entry")->Length(), 0);

  // Empty, starting with a digit, holding a space, holding a markup character. After each refusal
  // the name from the last good call must still be there.
  for (const char* bad : {"", "2x", "a b", "a>"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(entry->Name(bad), XmlException);
    EXPECT_EQ(entry->Name(), "done");
  }
  EXPECT_THROW(entry->FirstChild()->FirstChild()->Name("x"), XmlException);  // a text node
  EXPECT_THROW(doc->Name("x"), XmlException);
}

// --- Navigation ---------------------------------------------------------------------------------

TEST(XmlNodeNavigation, SiblingsParentsAndIndexedChildrenAgree) {
  auto doc = Parsed("<dict><key>a</key><string>1</string><key>b</key><integer>2</integer></dict>");
  XmlNodePtr dict = doc->DocumentElement();
  ASSERT_EQ(dict->ChildCount(), 4);
  EXPECT_EQ(ChildNames(dict), (std::vector<std::string>{"key", "string", "key", "integer"}));
  EXPECT_TRUE(dict->LastChild()->SameNode(dict->Child(3)));
  EXPECT_TRUE(dict->Child(2)->PreviousSibling()->SameNode(dict->Child(1)));
  EXPECT_EQ(dict->FirstChild()->PreviousSibling(), nullptr);
  EXPECT_EQ(dict->LastChild()->NextSibling(), nullptr);
  EXPECT_TRUE(dict->Child(1)->Parent()->SameNode(dict));
  // Raw pointers can be compared here: the parent of the document element is the very document
  // object the test holds, not a second wrapper of it.
  EXPECT_EQ(dict->Parent().get(), doc.get());
  // Leaves have no children.
  XmlNodePtr text = dict->FirstChild()->FirstChild();
  EXPECT_EQ(text->FirstChild(), nullptr);
  EXPECT_EQ(text->ChildCount(), 0);
  // Two wrappers of one node are equal as nodes, not as pointers.
  EXPECT_NE(dict->Child(0), dict->FirstChild());
  EXPECT_TRUE(*dict->Child(0) == *dict->FirstChild());

  // With four children the valid indexes are 0 to 3, so -1 and 4 are the nearest misses on either
  // side.
  for (int bad : {-1, 4, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(dict->Child(bad), OutOfBoundsException);
  }
  EXPECT_THROW(text->Child(0), OutOfBoundsException);
}

TEST(XmlNodeNavigation, IndexedAccessFollowsChangesOfTheTree) {
  // Indexed access remembers where it was; any change must be seen by the next call.
  auto doc = Parsed("<r/>");
  XmlNodePtr r = doc->DocumentElement();
  std::vector<std::string> model;
  // The fixed seed gives the same sequence on every run, so the step printed by a failing
  // assertion can be reached again.
  std::mt19937 rng(7);
  for (int step = 0; step < 400; ++step) {
    const int n = static_cast<int>(model.size());
    // 0 inserts, 1 removes, 2 and 3 read, so about half the steps are reads falling between
    // changes.
    const int op = static_cast<int>(rng() % 4);
    // An empty list forces an insertion, which also keeps the `rng() % n` of the other branches
    // from dividing by zero.
    if (op == 0 || n == 0) {
      // The step number makes each name unique, so a read from the wrong position cannot match by
      // chance.
      const std::string name = "n" + std::to_string(step);
      // Positions run from 0 to n inclusive. With n = 3, a draw of 3 is past the last child: the
      // next line then passes a null reference node, which makes InsertBefore append.
      const int at = n == 0 ? 0 : static_cast<int>(rng() % (n + 1));
      r->InsertBefore(doc->CreateElement(name), at < n ? r->Child(at) : nullptr);
      model.insert(model.begin() + at, name);
    } else if (op == 1) {
      const int at = static_cast<int>(rng() % n);
      // The lookup lands on the very node that is then removed, so a position remembered from it
      // is out of date at once.
      r->RemoveChild(r->Child(at));
      model.erase(model.begin() + at);
    } else {
      // Reads in a scattered order, the cursor's hard case.
      for (int k = 0; k < 5; ++k) {
        const int at = static_cast<int>(rng() % n);
        // ASSERT and not EXPECT: once the tree and the model disagree, later steps would only
        // repeat the failure.
        ASSERT_EQ(r->Child(at)->Name(), model[static_cast<std::size_t>(at)]) << step;
      }
    }
    ASSERT_EQ(r->ChildCount(), static_cast<int>(model.size())) << step;
  }
  EXPECT_EQ(ChildNames(r), model);
}

// --- Changing the tree --------------------------------------------------------------------------

TEST(XmlNodeTree, AppendInsertAndMove) {
  auto doc = Parsed("<r><a/><b/></r>");
  XmlNodePtr r = doc->DocumentElement();
  XmlNodePtr c = r->AppendChild(doc->CreateElement("c"));
  EXPECT_TRUE(c->Parent()->SameNode(r));
  r->InsertBefore(doc->CreateElement("first"), r->FirstChild());
  // A node already in the tree moves.
  r->AppendChild(r->Child(1));
  // Before the move the children were first, a, b, c. Child(1) was a, and appending it took it
  // from its old place, so there are still four children.
  EXPECT_EQ(ChildNames(r), (std::vector<std::string>{"first", "b", "c", "a"}));
  // The same move across parents: Child(1) is now b and the last child is a, so a leaves r and
  // goes under b.
  r->Child(1)->AppendChild(r->LastChild());
  EXPECT_EQ(r->ToString(), "<r><first/><b><a/></b><c/></r>");
  // Text nodes stay separate nodes.
  XmlNodePtr b = r->Child(1);
  b->AppendChild(doc->CreateTextNode("x"));
  b->AppendChild(doc->CreateTextNode("y"));
  EXPECT_EQ(b->ChildCount(), 3);
  // The markup puts nothing between the two texts, so only ChildCount shows that x and y are
  // separate nodes.
  EXPECT_EQ(b->ToString(), "<b><a/>xy</b>");
}

TEST(XmlNodeTree, RemovedAndReplacedNodesStayUsable) {
  auto doc = Parsed("<r><keep/><old at=\"1\"><inner>t</inner></old><x/></r>");
  XmlNodePtr r = doc->DocumentElement();
  // Taken before its parent is replaced, to show that a node already held stays valid and attached
  // inside the detached subtree.
  XmlNodePtr inner = doc->XQL("//inner")->Item(0);

  // The new node comes first and the one to replace second; the call returns the replaced node,
  // now without a parent.
  XmlNodePtr old = r->ReplaceChild(doc->CreateElement("new"), r->Child(1));
  EXPECT_EQ(old->Name(), "old");
  EXPECT_EQ(old->Parent(), nullptr);
  EXPECT_EQ(ChildNames(r), (std::vector<std::string>{"keep", "new", "x"}));
  EXPECT_EQ(old->ToString(), "<old at=\"1\"><inner>t</inner></old>");
  EXPECT_TRUE(inner->Parent()->SameNode(old));

  XmlNodePtr x = r->RemoveChild(r->LastChild());
  EXPECT_EQ(x->Parent(), nullptr);
  EXPECT_EQ(r->ChildCount(), 2);

  // Both can go back in, anywhere in their document.
  old->AppendChild(x);
  r->InsertBefore(old, r->FirstChild());
  EXPECT_EQ(r->ToString(), "<r><old at=\"1\"><inner>t</inner><x/></old><keep/><new/></r>");

  // A removed subtree outlives the last reference to its document.
  XmlNodePtr gone = r->RemoveChild(r->FirstChild());
  // From here only inner and gone are held, so whatever the checks below still read must be kept
  // alive by those two nodes.
  old.reset();
  x.reset();
  r.reset();
  doc.reset();
  EXPECT_EQ(inner->Value(), "t");
  EXPECT_EQ(gone->ToString(), "<old at=\"1\"><inner>t</inner><x/></old>");
  EXPECT_NE(gone->OwnerDocument(), nullptr);
  // The owner is still whole: what remained in the tree can be read through a detached node after
  // the test let go of the document.
  EXPECT_EQ(gone->OwnerDocument()->DocumentElement()->ToString(), "<r><keep/><new/></r>");
}

TEST(XmlNodeTree, ReplacingTheDocumentElement) {
  auto doc = Parsed("<!--c--><old/>");
  // Replacing is the way to swap the document element in one step, since appending a second one
  // beside it is refused. The comment before it stays, hence the two children below.
  XmlNodePtr old = doc->ReplaceChild(doc->CreateElement("new"), doc->DocumentElement());
  EXPECT_EQ(old->Name(), "old");
  EXPECT_EQ(doc->DocumentElement()->Name(), "new");
  EXPECT_EQ(doc->ChildCount(), 2);
}

TEST(XmlNodeTree, RefusesWhatTheTreeDoesNotAllow) {
  auto doc = Parsed("<r><a><b/></a><c>t</c></r>");
  auto other = Parsed("<o/>");
  XmlNodePtr r = doc->DocumentElement();
  XmlNodePtr a = r->FirstChild();
  XmlNodePtr b = a->FirstChild();
  XmlNodePtr text = r->LastChild()->FirstChild();
  // Taken before the refused calls, so that the comparison at the end shows that none of them left
  // a half-done change behind.
  const std::string before = doc->ToString();

  // A null argument throws NilObjectException, while a call that breaks a rule of the tree throws
  // XmlException. For InsertBefore this concerns the new node only, as a null reference node means
  // append.
  EXPECT_THROW(r->AppendChild(nullptr), NilObjectException);
  EXPECT_THROW(r->InsertBefore(nullptr, a), NilObjectException);
  EXPECT_THROW(r->RemoveChild(nullptr), NilObjectException);
  EXPECT_THROW(r->ReplaceChild(nullptr, a), NilObjectException);
  EXPECT_THROW(r->ReplaceChild(doc->CreateElement("z"), nullptr), NilObjectException);

  EXPECT_THROW(a->AppendChild(a), XmlException);      // into itself
  EXPECT_THROW(b->AppendChild(a), XmlException);      // into its descendant
  // r contains a, and a contains b, so putting r in place of b would make r its own descendant.
  EXPECT_THROW(a->ReplaceChild(r, b), XmlException);  // an ancestor in its place
  EXPECT_THROW(doc->AppendChild(doc->CreateElement("second")), XmlException);
  EXPECT_THROW(doc->InsertBefore(a, r), XmlException);  // second document element
  EXPECT_THROW(doc->AppendChild(doc->CreateTextNode("t")), XmlException);
  EXPECT_THROW(text->AppendChild(doc->CreateElement("z")), XmlException);  // text holds nothing
  EXPECT_THROW(r->AppendChild(other->DocumentElement()), XmlException);    // another document
  EXPECT_THROW(r->AppendChild(doc), XmlException);
  // b is a grandchild of r. Removing, inserting before and replacing all need a direct child.
  EXPECT_THROW(r->RemoveChild(b), XmlException);  // not its child
  EXPECT_THROW(r->InsertBefore(doc->CreateElement("z"), b), XmlException);
  EXPECT_THROW(r->ReplaceChild(doc->CreateElement("z"), b), XmlException);

  EXPECT_EQ(doc->ToString(), before);
  EXPECT_EQ(other->ToString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<o/>\n");
}

// --- Values, attributes and markup --------------------------------------------------------------

TEST(XmlNodeValues, ValuesAreSetExactlyAsGiven) {
  auto doc = Parsed("<r><s>old<b/>tail</s><empty/><!--c--></r>");
  XmlNodePtr r = doc->DocumentElement();
  XmlNodePtr s = r->Child(0);
  XmlNodePtr empty = r->Child(1);

  // The value is plain text, not markup: `&apos;` goes in as six characters, and its ampersand is
  // escaped on writing as `&amp;apos;`. Quotes need no escape in element text and stay as they
  // are.
  s->Value("&apos; <x> & \"q\"");  // the first text child changes, nothing else
  EXPECT_EQ(s->Value(), "&apos; <x> & \"q\"");
  EXPECT_EQ(s->ToString(), "<s>&amp;apos; &lt;x&gt; &amp; \"q\"<b/>tail</s>");

  empty->Value("now");  // an element without text gets a text child
  EXPECT_EQ(empty->ChildCount(), 1);
  EXPECT_EQ(empty->FirstChild()->Type(), XmlNodeType::Text);
  EXPECT_EQ(empty->ToString(), "<empty>now</empty>");

  r->Child(2)->Value(" changed ");
  EXPECT_EQ(r->Child(2)->ToString(), "<!-- changed -->");

  EXPECT_THROW(doc->Value("x"), XmlException);
  EXPECT_EQ(doc->Value(), "");

  // One escape on writing and one unescape on reading must cancel out; a second round of either
  // would alter the literal `&apos;`.
  auto again = Parsed(doc->ToString());
  EXPECT_EQ(again->DocumentElement()->FirstChild()->Value(), "&apos; <x> & \"q\"");
}

TEST(XmlNodeValues, AttributesRoundTripArbitraryText) {
  auto doc = Parsed("<nav><node name=\"a\"/></nav>");
  XmlNodePtr node = doc->DocumentElement()->FirstChild();
  // Line breaks and tabs are the hard part: an XML parser turns them into spaces in an attribute
  // value unless they were written as character references, so the second parse below fails if
  // they are written raw.
  const std::string param = "key\nWHERE date > 3 AND x < 'y' & \"z\"\r\n\ttab &apos; \xF0\x9F\x98\x80  end ";
  node->SetAttribute("param", param);
  node->SetAttribute("name", "b");  // replaces
  EXPECT_EQ(node->GetAttribute("param"), param);
  EXPECT_EQ(node->GetAttribute("name"), "b");
  EXPECT_EQ(node->GetAttribute("missing"), "");

  auto again = Parsed(doc->ToString());
  XmlNodePtr back = again->DocumentElement()->FirstChild();
  EXPECT_EQ(back->GetAttribute("param"), param);
  EXPECT_EQ(back->GetAttribute("name"), "b");

  node->RemoveAttribute("name");
  node->RemoveAttribute("missing");  // nothing happens
  EXPECT_EQ(node->GetAttribute("name"), "");
  // GetAttribute gives an empty string both for a missing attribute and for an empty one, so the
  // query is what proves that the attribute is gone.
  EXPECT_EQ(doc->XQL("//node[@name]")->Length(), 0);

  EXPECT_THROW(node->SetAttribute("a b", "x"), XmlException);
  EXPECT_THROW(node->SetAttribute("", "x"), XmlException);
  EXPECT_THROW(doc->SetAttribute("x", "y"), XmlException);
  // Only setting throws on a document; reading an attribute from it gives an empty string.
  EXPECT_EQ(doc->GetAttribute("x"), "");
}

// The declaration, the document type, sections and instructions are written as they were read;
// a section whose text came to hold "]]>" is written as two that read back as the same text.
TEST(XmlNodeValues, MarkupOfEveryKindReadsBack) {
  const std::string text =
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
      "<!DOCTYPE r PUBLIC \"-//x//r\" \"r.dtd\">\n"
      "<r a=\"caf\xC3\xA9 &quot;q&quot;\"><![CDATA[<c>]]><?go?><?go now?><!--n--></r>";
  auto doc = Parsed(text);
  // Differs from the input in two places: the declaration gains its encoding, and a newline ends
  // the document.
  EXPECT_EQ(doc->ToString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<!DOCTYPE r PUBLIC \"-//x//r\" \"r.dtd\">\n"
            "<r a=\"caf\xC3\xA9 &quot;q&quot;\"><![CDATA[<c>]]><?go?><?go now?><!--n--></r>\n");
  XmlNodePtr section = doc->DocumentElement()->FirstChild();
  ASSERT_EQ(section->Type(), XmlNodeType::CData);
  section->Value("a]]>b");
  // The split falls inside the terminator: the first section holds `a]]` and the second `>b`, so
  // neither contains `]]>`.
  EXPECT_EQ(section->ToString(), "<![CDATA[a]]]]><![CDATA[>b]]>");
  auto again = Parsed(doc->ToString());
  XmlNodePtr r = again->DocumentElement();
  // The two sections come back as two neighbouring children, so the original text is the two
  // values joined.
  EXPECT_EQ(r->Child(0)->Value() + r->Child(1)->Value(), "a]]>b");
  EXPECT_EQ(r->GetAttribute("a"), "caf\xC3\xA9 \"q\"");
  // The XML declaration is not a node, so the document type is the first child.
  EXPECT_EQ(again->FirstChild()->Type(), XmlNodeType::DocumentType);
}

TEST(XmlNodeValues, MarkupAndOwner) {
  auto doc = Parsed("<plist><dict a=\"1\"><key>k</key><string/></dict></plist>");
  XmlNodePtr dict = doc->DocumentElement()->FirstChild();
  EXPECT_EQ(dict->ToString(), "<dict a=\"1\"><key>k</key><string/></dict>");
  EXPECT_EQ(dict->FirstChild()->FirstChild()->ToString(), "k");
  EXPECT_EQ(dict->OwnerDocument().get(), doc.get());
  EXPECT_EQ(dict->FirstChild()->FirstChild()->OwnerDocument().get(), doc.get());
  // A document has no owner, so code that climbs from a node to its document must handle null when
  // it starts at the document itself.
  EXPECT_EQ(doc->OwnerDocument(), nullptr);
}

}  // namespace
}  // namespace qrv
