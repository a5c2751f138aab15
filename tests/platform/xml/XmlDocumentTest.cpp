/*
 * Checks how an XmlDocument is built, loaded, imported into and transformed, mainly by comparing
 * ToString() with exact expected text. Loads that must fail go through ExpectRefused, which
 * serializes the document first, runs the load, then checks that the content is unchanged and that
 * the exception agrees with LastError and LastErrorMessage. Several tests take a node before a
 * load, an import or a transformation and read it again afterwards, so the order of those
 * statements is what they test. Input files are written into folders from test::Sandbox, and the
 * text constants here are shared by tests far apart.
 */
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/Sandbox.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNodeList.h"
#include "platform/xml/XmlTestSupport.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// ToString() puts this ahead of the tree, even for an empty document. The line end belongs to it,
// so expected texts are simply appended.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Holds four texts that are not blank (Name, Phone, Apps, one) and nine blank ones between the
// tags. Tests below depend on both numbers and on the element order, so a change here reaches
// their expected values.
const std::string kPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "  <key>Name</key>\n"
    "  <string>Phone</string>\n"
    "  <key>Apps</key>\n"
    "  <array>\n"
    "    <string>one</string>\n"
    "  </array>\n"
    "</dict>\n"
    "</plist>\n";

using test::Parsed;
using test::ParsedKeepingWhitespace;

// Puts `depth` start tags before as many end tags: Nested(2) is "<a><a></a></a>". The number of
// "a" elements is therefore also the depth of the innermost one.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// Expects `load` to be refused with XmlException, to leave the document as it was and to report
// the failure through ParseError/LastError; returns the exception's message.
template <typename Load>
std::string ExpectRefused(XmlDocument& doc, Load load) {
  // Must be taken before load() runs, as it is the only record of the earlier content.
  const std::string before = doc.ToString();
  std::string message;
  try {
    load();
    // Does not end the function, so the checks below still run and show what state the accepted
    // load left behind.
    ADD_FAILURE() << "the load was accepted";
  } catch (const XmlException& e) {
    message = e.Message();
    // Only XmlException is caught. Any other type leaves this helper and fails the calling test,
    // so loads that end in an IOException cannot be checked through it.
    EXPECT_EQ(e.ErrorNumber(), doc.LastError());
  }
  EXPECT_TRUE(doc.ParseError());
  EXPECT_NE(doc.LastError(), 0);
  EXPECT_EQ(doc.LastErrorMessage(), message);
  EXPECT_FALSE(message.empty());
  // Compares the serialized text, so it shows that the content is equal, not that the node objects
  // are the same.
  EXPECT_EQ(doc.ToString(), before);
  return message;
}

// --- A new document -----------------------------------------------------------------------------

TEST(XmlDocumentNew, IsAnEmptyDocumentNode) {
  auto doc = std::make_shared<XmlDocument>();
  EXPECT_EQ(doc->Type(), XmlNodeType::Document);
  EXPECT_EQ(doc->Name(), "#document");
  EXPECT_EQ(doc->DocumentElement(), nullptr);
  EXPECT_EQ(doc->FirstChild(), nullptr);
  EXPECT_EQ(doc->ChildCount(), 0);
  EXPECT_EQ(doc->OwnerDocument(), nullptr);
  EXPECT_EQ(doc->Parent(), nullptr);
  EXPECT_FALSE(doc->PreserveWhitespace());
  EXPECT_FALSE(doc->ParseError());
  EXPECT_EQ(doc->LastError(), 0);
  EXPECT_EQ(doc->ToString(), kDeclaration);
}

TEST(XmlDocumentNew, BuildsATreeFromCreatedNodes) {
  auto doc = std::make_shared<XmlDocument>();
  XmlNodePtr main = doc->CreateElement("Main");
  // A created node belongs to the document but is not in its tree yet.
  EXPECT_EQ(doc->ChildCount(), 0);
  // A node without a parent can still name its document: ownership comes with creation, the place
  // in the tree only with AppendChild.
  EXPECT_EQ(main->Parent(), nullptr);
  EXPECT_EQ(main->OwnerDocument().get(), doc.get());

  doc->AppendChild(doc->CreateComment(" made here "));
  doc->AppendChild(main);
  XmlNodePtr item = main->AppendChild(doc->CreateElement("item"));
  item->SetAttribute("restore", "Y");
  // The text is taken literally, not as markup. "&apos;" is six plain characters here, so its "&"
  // is escaped on output as "&amp;apos;", while quotes in a text stay as they are.
  item->AppendChild(doc->CreateTextNode("it's <fine> & \"so\" &apos;"));

  EXPECT_TRUE(doc->DocumentElement()->SameNode(main));
  EXPECT_EQ(main->Parent().get(), doc.get());  // the document is its own node object
  // A line end follows each node at the top level, the comment and Main, but none is added inside
  // Main, where it would become part of the content.
  EXPECT_EQ(doc->ToString(), kDeclaration +
                                 "<!-- made here -->\n"
                                 "<Main><item restore=\"Y\">"
                                 "it's &lt;fine&gt; &amp; \"so\" &amp;apos;"
                                 "</item></Main>\n");
  // An element's Value is the text below it with the escapes undone, so it equals what went into
  // CreateTextNode.
  EXPECT_EQ(item->Value(), "it's <fine> & \"so\" &apos;");

  // What was written reads back as the same text.
  auto again = Parsed(doc->ToString());
  EXPECT_EQ(again->DocumentElement()->FirstChild()->Value(), "it's <fine> & \"so\" &apos;");
}

TEST(XmlDocumentNew, CreateElementRefusesNamesThatAreNotXmlNames) {
  auto doc = std::make_shared<XmlDocument>();
  // Digits and "-" may stand in a name but not begin it; blanks, angle brackets and "&" may not
  // occur at all, and a name cannot be empty.
  for (const char* name : {"", "1key", "a b", "<a>", "a>", "-a", "a&b"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(doc->CreateElement(name), XmlException);
  }
  // "x:y" passes although no namespace is declared for "x": the form of the name is checked, not
  // its prefix. The last name has letters outside ASCII.
  for (const char* name : {"key", "_a", "a-b.c_d", "x:y", "\xC3\xA9t\xC3\xA9"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(doc->CreateElement(name)->Name(), name);
  }
}

// --- Loading ------------------------------------------------------------------------------------

TEST(XmlDocumentLoad, ReplacesTheContentAndKeepsOldNodesUsable) {
  auto doc = Parsed(kPlist);
  EXPECT_FALSE(doc->ParseError());
  XmlNodePtr oldRoot = doc->DocumentElement();
  // The load drops the blanks between elements, so the first child of plist is dict and the first
  // child of dict is the key element, whose text is "Name".
  XmlNodePtr oldName = oldRoot->FirstChild()->FirstChild();
  ASSERT_EQ(oldRoot->Name(), "plist");
  EXPECT_EQ(oldName->Value(), "Name");

  doc->LoadXml("<other><x/></other>");
  EXPECT_EQ(doc->DocumentElement()->Name(), "other");
  EXPECT_EQ(doc->ChildCount(), 1);
  EXPECT_EQ(doc->ToString(), kDeclaration + "<other><x/></other>\n");

  // Nodes of the replaced content still work, as nodes of that earlier tree.
  EXPECT_EQ(oldName->Value(), "Name");
  // Up from key to dict to plist: the replaced tree is still whole above the node, not just the
  // node itself.
  EXPECT_EQ(oldName->Parent()->Parent()->Name(), "plist");
  EXPECT_EQ(oldRoot->ChildCount(), 1);
  EXPECT_FALSE(oldRoot->SameNode(doc->DocumentElement()));
  // They belong to another tree now: moving one in takes an import.
  EXPECT_THROW(doc->DocumentElement()->AppendChild(oldName), XmlException);
  // The import makes a copy owned by this document, which AppendChild then accepts. The old key
  // stays where it was in the earlier tree.
  doc->DocumentElement()->AppendChild(doc->ImportNode(oldName, true));
  EXPECT_EQ(doc->ToString(), kDeclaration + "<other><x/><key>Name</key></other>\n");
}

TEST(XmlDocumentLoad, MalformedTextRaisesAndKeepsThePreviousContent) {
  // Each text breaks a different rule. In "bad UTF-8", C3 announces a two-byte character but 28
  // cannot continue one. The NUL case gives its length, 10, because a string made from the bare
  // literal would end at the NUL and test only "<a>x".
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not XML", "just some words"},
      {"unclosed", "<a><b></b>"},
      {"crossed", "<a><b></a></b>"},
      {"two document elements", "<a/><b/>"},
      {"repeated attribute", "<a x='1' x='2'/>"},
      {"stray ampersand", "<a>fish & chips</a>"},
      {"bad UTF-8", "<a>\xC3\x28</a>"},
      {"NUL", std::string("<a>x\0y</a>", 10)},
      {"truncated", kPlist.substr(0, kPlist.size() / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case: an error left by the case before would let the ParseError and
    // LastError checks pass on their own.
    auto doc = Parsed(kPlist);
    ExpectRefused(*doc, [&] { doc->LoadXml(c.text); });
    EXPECT_EQ(doc->DocumentElement()->Name(), "plist");
  }
}

TEST(XmlDocumentLoad, ErrorNamesTheLineAndAGoodLoadClearsIt) {
  auto doc = Parsed("<ok/>");
  // The mistake shows only at "</a>", on the third line, where "b" is still open; the line
  // reported is that one, not the second, where "b" began.
  const std::string message = ExpectRefused(*doc, [&] { doc->LoadXml("<a>\n<b>\n</a>"); });
  EXPECT_NE(message.find("line 3"), std::string::npos) << message;

  doc->LoadXml("<fine/>");
  EXPECT_FALSE(doc->ParseError());
  EXPECT_EQ(doc->LastError(), 0);
  EXPECT_EQ(doc->LastErrorMessage(), "");
}

TEST(XmlDocumentLoad, DecodesAsTheTextDeclares) {
  // "é😀" in every form; the tree always holds UTF-8.
  const std::string want = "\xC3\xA9\xF0\x9F\x98\x80";
  // Each ASCII character is followed by a zero byte. The emoji U+1F600 is a surrogate pair: less
  // 0x10000 it is 0xF600, which gives D83D and DE00, stored low byte first as 3D D8 00 DE.
  static const char kUtf16le[] = "\xFF\xFE<\0s\0>\0\xE9\0\x3D\xD8\x00\xDE<\0/\0s\0>\0";
  // The size comes from the array because the text is full of zero bytes. One is taken off for the
  // terminator the compiler adds; the zero before it is the second half of the last ">".
  const std::string utf16le(kUtf16le, sizeof kUtf16le - 1);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"UTF-8, no declaration", "<s>" + want + "</s>"},
      {"UTF-8 with byte-order mark", "\xEF\xBB\xBF<s>" + want + "</s>"},
      {"character references", "<s>&#xE9;&#x1F600;</s>"},
      {"UTF-16LE with byte-order mark", utf16le},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parsed(c.text)->DocumentElement()->Value(), want);
  }
  // A lone E9 is not valid UTF-8, so this loads only if the declared encoding is obeyed. The one
  // byte comes out as the two UTF-8 bytes of U+00E9.
  EXPECT_EQ(Parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><s>\xE9</s>")->DocumentElement()->Value(),
            "\xC3\xA9");
}

TEST(XmlDocumentLoad, NonBmpCharactersRoundTripInUtf8) {
  // Outside the Basic Multilingual Plane: a musical symbol, an emoji, a CJK extension character.
  const std::string text = "\xF0\x9D\x84\x9E \xF0\x9F\x98\x80 \xF0\xA0\x80\x8B";
  auto doc = Parsed("<s name=\"" + text + "\">" + text + "</s>");
  const std::string out = doc->ToString();
  // The four-byte characters must come out as raw bytes, in the attribute as in the text, and not
  // as numeric references such as "&#x1F600;".
  EXPECT_EQ(out, kDeclaration + "<s name=\"" + text + "\">" + text + "</s>\n");
  auto again = Parsed(out);
  EXPECT_EQ(again->DocumentElement()->Value(), text);
  EXPECT_EQ(again->DocumentElement()->GetAttribute("name"), text);
}

TEST(XmlDocumentLoad, AllowsTextNodesOfTwentyMegabytes) {
  // A property list's data can be that large; libxml2's own limit for a text node is 10 MB.
  for (bool lines : {true, false}) {
    SCOPED_TRACE(lines ? "in lines" : "one line");
    // 20,971,527 bytes, about twice the limit named above.
    std::string data(20 * 1024 * 1024 + 7, 'A');
    if (lines) {
      // Lines of 76 letters and a line end: bytes 76, 153, 230 and so on become "\n".
      for (std::size_t i = 76; i < data.size(); i += 77) data[i] = '\n';
    }
    auto doc = Parsed("<plist><dict><key>blob</key><data>" + data + "</data></dict></plist>");
    XmlNodePtr blob = doc->XQL("//data")->Item(0);
    // The whole text must be one node. Code that reads only the first child would otherwise get
    // just a part of the data.
    EXPECT_EQ(blob->ChildCount(), 1);
    EXPECT_EQ(blob->Value().size(), data.size());
    EXPECT_EQ(blob->Value(), data);
  }
}

TEST(XmlDocumentLoad, NestingDeeperThan256ElementsIsRefused) {
  // One document serves both loops, so each refusal below must leave the 256 levels of the last
  // good load in place.
  auto doc = std::make_shared<XmlDocument>();
  for (int depth : {1, 200, 256}) {
    SCOPED_TRACE(depth);
    doc->LoadXml(Nested(depth));
    // Each level holds one "a", so the number of matches is the depth and shows that no level was
    // lost.
    EXPECT_EQ(doc->XQL("//a")->Length(), depth);
  }
  // 257 is the first depth over the limit. 100,000 shows that far deeper input gets the same
  // orderly refusal instead of exhausting the stack.
  for (int depth : {257, 300, 100000}) {
    SCOPED_TRACE(depth);
    ExpectRefused(*doc, [&] { doc->LoadXml(Nested(depth)); });
  }
}

TEST(XmlDocumentLoad, PreserveWhitespaceGovernsTheFollowingLoads) {
  const std::string text =
      "<dict>\n  <key>a</key>\n  <string> </string>\n  <string>  two  words\n</string>\n</dict>";
  auto doc = std::make_shared<XmlDocument>();
  doc->LoadXml(text);
  XmlNodePtr dict = doc->DocumentElement();
  // Only the two keys' worth of blanks between elements is gone: key, string and string remain.
  ASSERT_EQ(dict->ChildCount(), 3);
  // Whitespace inside text, and an element holding only whitespace, are always kept.
  EXPECT_EQ(dict->Child(1)->Value(), " ");
  EXPECT_EQ(dict->Child(2)->Value(), "  two  words\n");
  EXPECT_EQ(dict->ToString(), "<dict><key>a</key><string> </string><string>  two  words\n</string></dict>");

  doc->PreserveWhitespace(true);
  EXPECT_EQ(doc->DocumentElement()->ChildCount(), 3);  // the loaded content is not touched
  doc->LoadXml(text);
  dict = doc->DocumentElement();
  // The three elements plus four blank texts: one before each element and one before the end tag.
  ASSERT_EQ(dict->ChildCount(), 7);
  EXPECT_TRUE(dict->FirstChild()->IsWhitespaceText());
  EXPECT_EQ(dict->FirstChild()->Value(), "\n  ");
  EXPECT_EQ(dict->ToString(), text);

  doc->PreserveWhitespace(false);
  doc->LoadXml(text);
  EXPECT_EQ(doc->DocumentElement()->ChildCount(), 3);
}

TEST(XmlDocumentLoad, FromAFile) {
  const fs::path folder = test::Sandbox::NewFolder("xml-load");
  test::WriteFile(folder / "good.plist", kPlist);
  test::WriteFile(folder / "bad.plist", "<plist><dict></plist>");

  auto doc = std::make_shared<XmlDocument>();
  doc->LoadXmlFile((folder / "good.plist").string());
  EXPECT_EQ(doc->DocumentElement()->Name(), "plist");
  EXPECT_FALSE(doc->ParseError());

  // The dict is still open when "</plist>" comes, so the file is read without trouble and fails as
  // XML.
  ExpectRefused(*doc, [&] { doc->LoadXmlFile((folder / "bad.plist").string()); });

  // A file that cannot be read is an IOException; the content stays and the load counts as failed.
  for (const fs::path& path : {folder / "missing.plist", folder}) {
    SCOPED_TRACE(path.string());
    // The second path is the folder itself: it exists but cannot be read as a file, and must be
    // reported like one that is missing.
    EXPECT_THROW(doc->LoadXmlFile(path.string()), IOException);
    EXPECT_TRUE(doc->ParseError());
    EXPECT_NE(doc->LastErrorMessage().find(path.string()), std::string::npos);
    EXPECT_EQ(doc->DocumentElement()->Name(), "plist");
  }
}

// --- Untrusted input ----------------------------------------------------------------------------

TEST(XmlDocumentSafety, EntityBombIsRefusedAtItsDeclaration) {
  // Ten levels of ten: expanded, this would be 10^10 copies of "lol".
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
  // Each level is ten references to the level below: lol1 stands for 10 copies of lol0, lol2 for
  // 100, and lol10 for ten thousand million.
  for (int i = 1; i <= 10; ++i) {
    bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) bomb += "&lol" + std::to_string(i - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<lolz>&lol10;</lolz>";

  auto doc = Parsed("<before/>");
  const std::string message = ExpectRefused(*doc, [&] { doc->LoadXml(bomb); });
  // lol0 is the first entity declared and harmless in itself. Its name in the message shows that
  // the load stopped there, before any reference was expanded.
  EXPECT_NE(message.find("lol0"), std::string::npos) << message;
  EXPECT_EQ(doc->DocumentElement()->Name(), "before");
}

TEST(XmlDocumentSafety, ExternalEntitiesAreNeitherReadNorExpanded) {
  const fs::path folder = test::Sandbox::NewFolder("xml-secret");
  const fs::path secret = folder / "secret.txt";
  test::WriteFile(secret, "TOP-SECRET-CONTENT");
  const std::string url = "file://" + secret.string();

  // The parameter entity aside, several cases never use their entity in the content, and the last
  // one is internal and harmless. They must fail too: the declaration is what is refused, not the
  // use.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"system file", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"},
      {"sandbox file", "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\">]><r>&x;</r>"},
      {"in an attribute default",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\"><!ATTLIST r a CDATA \"&x;\">]><r/>"},
      {"parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><r/>"},
      {"network", "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>"},
      {"unparsed", "<!DOCTYPE r [<!NOTATION n SYSTEM \"n\"><!ENTITY x SYSTEM \"" + url + "\" NDATA n>]><r/>"},
      {"declared but unused", "<!DOCTYPE r [<!ENTITY x \"harmless\">]><r/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Parsed("<before/>");
    const std::string message = ExpectRefused(*doc, [&] { doc->LoadXml(c.text); });
    // The message is searched as well as the tree, since a parser's message can quote the text it
    // was reading. "root:" is how a line of /etc/passwd usually begins.
    EXPECT_EQ(message.find("TOP-SECRET"), std::string::npos) << message;
    EXPECT_EQ(message.find("root:"), std::string::npos) << message;
  }
}

TEST(XmlDocumentSafety, AnExternalDtdIsNeverFetched) {
  // The usual property-list declaration names a DTD on the network: it loads without it.
  auto doc = Parsed(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>");
  EXPECT_EQ(doc->DocumentElement()->Name(), "plist");
  EXPECT_EQ(doc->DocumentElement()->GetAttribute("version"), "1.0");

  // A DTD that is within reach, and would be noticed if read: its entity would either be
  // refused or expanded, and its attribute default would appear.
  const fs::path folder = test::Sandbox::NewFolder("xml-dtd");
  test::WriteFile(folder / "trap.dtd", "<!ENTITY leak \"LEAKED\">\n<!ATTLIST r injected CDATA \"yes\">\n");
  // XML allows a parser that skips an external DTD to accept a reference to an entity it has not
  // seen declared, so this loads where an undeclared entity without any DTD would be an error.
  doc = Parsed("<!DOCTYPE r SYSTEM \"file://" + (folder / "trap.dtd").string() + "\"><r>&leak;</r>");
  const std::string out = doc->ToString();
  EXPECT_EQ(out.find("LEAKED"), std::string::npos) << out;
  // GetAttribute answers "" for an attribute that is not there. Had the DTD been read, its default
  // "yes" would stand here.
  EXPECT_EQ(doc->DocumentElement()->GetAttribute("injected"), "");
  // The unknown entity stays a reference.
  ASSERT_EQ(doc->DocumentElement()->ChildCount(), 1);
  EXPECT_EQ(doc->DocumentElement()->FirstChild()->Type(), XmlNodeType::EntityReference);
  EXPECT_NE(out.find("<r>&leak;</r>"), std::string::npos) << out;
}

// --- Importing ----------------------------------------------------------------------------------

TEST(XmlDocumentImport, CopiesDeepOrShallowIntoTheTargetDocument) {
  auto source = Parsed("<r><item UID=\"3\" kind=\"x\"><name>one</name><!--c--></item></r>");
  XmlNodePtr item = source->DocumentElement()->FirstChild();
  // A document built from scratch, so the copies cannot lean on the parsed source's storage.
  auto target = std::make_shared<XmlDocument>();
  target->AppendChild(target->CreateElement("list"));

  XmlNodePtr deep = target->ImportNode(item, true);
  // Without the deep flag the children stay behind, but the attributes come along, as the text
  // compared below shows.
  XmlNodePtr shallow = target->ImportNode(item, false);
  EXPECT_EQ(deep->OwnerDocument().get(), target.get());
  EXPECT_EQ(deep->Parent(), nullptr);
  EXPECT_EQ(deep->ToString(), "<item UID=\"3\" kind=\"x\"><name>one</name><!--c--></item>");
  EXPECT_EQ(shallow->ToString(), "<item UID=\"3\" kind=\"x\"/>");

  // The copies are the target's: they go into its tree, and changing them leaves the source be.
  target->DocumentElement()->AppendChild(deep);
  target->DocumentElement()->AppendChild(shallow);
  deep->SetAttribute("UID", "4");
  deep->FirstChild()->Value("changed");
  // The query starts from the target's tree, so it finds the name only if the appended node is the
  // imported one and both changes reached it.
  EXPECT_EQ(target->XQL("//item[@UID='4']/name")->Item(0)->Value(), "changed");
  EXPECT_EQ(item->ToString(), "<item UID=\"3\" kind=\"x\"><name>one</name><!--c--></item>");
  EXPECT_THROW(source->DocumentElement()->AppendChild(deep), XmlException);

  // The copies outlive the source document.
  XmlNodePtr text = target->ImportNode(item->FirstChild()->FirstChild(), false);
  // Both handles are dropped. A node can keep its tree usable after the document has moved on, so
  // `item` alone might hide a copy that still leans on the source.
  item.reset();
  source.reset();
  EXPECT_EQ(text->Type(), XmlNodeType::Text);
  EXPECT_EQ(text->Value(), "one");
  EXPECT_EQ(target->DocumentElement()->ToString(),
            "<list><item UID=\"4\" kind=\"x\"><name>changed</name><!--c--></item>"
            "<item UID=\"3\" kind=\"x\"/></list>");
}

TEST(XmlDocumentImport, CarriesNamespacesAlong) {
  // The copied element relies on declarations that stand on "r", outside the part copied: the
  // prefix "x" for its name and attribute, and the default namespace for "b". The copy has to
  // bring them with it.
  auto source = Parsed("<r xmlns:x=\"urn:x\" xmlns=\"urn:d\"><x:a x:at=\"1\"><b/></x:a></r>");
  auto target = Parsed("<t/>");
  XmlNodePtr copy = target->ImportNode(source->DocumentElement()->FirstChild(), true);
  target->DocumentElement()->AppendChild(copy);
  source.reset();
  // Reparsing proves every prefix in use is declared.
  auto again = Parsed(target->ToString());
  XmlNodePtr a = again->DocumentElement()->FirstChild();
  EXPECT_EQ(a->Name(), "x:a");
  EXPECT_EQ(a->GetAttribute("x:at"), "1");
  EXPECT_EQ(a->FirstChild()->Name(), "b");
}

TEST(XmlDocumentImport, RefusesNilAndDocuments) {
  auto doc = Parsed("<r/>");
  // The DOCTYPE is there to give a document type node to import; the DTD it names is not needed
  // for the load.
  auto other = Parsed("<!DOCTYPE o SYSTEM \"o.dtd\"><o/>");
  EXPECT_THROW(doc->ImportNode(nullptr, true), NilObjectException);
  EXPECT_THROW(doc->ImportNode(other, true), XmlException);
  // A document is refused even as a source for itself, and without the deep flag as well.
  EXPECT_THROW(doc->ImportNode(doc, false), XmlException);
  XmlNodePtr doctype = other->FirstChild();
  ASSERT_EQ(doctype->Type(), XmlNodeType::DocumentType);
  EXPECT_THROW(doc->ImportNode(doctype, true), XmlException);
  // A node of the same document is copied too.
  XmlNodePtr copy = doc->ImportNode(doc->DocumentElement(), true);
  EXPECT_FALSE(copy->SameNode(doc->DocumentElement()));
  EXPECT_THROW(doc->AppendChild(copy), XmlException);  // still a second document element
}

// --- Transforming -------------------------------------------------------------------------------

const std::string kIdentity =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "  <xsl:output method=\"xml\" indent=\"yes\"/>\n"
    "  <xsl:template match=\"@*|node()\">\n"
    "    <xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>\n"
    "  </xsl:template>\n"
    "</xsl:stylesheet>\n";

TEST(XmlDocumentTransform, IdentityWithIndentPrettyPrints) {
  auto doc = Parsed(kPlist);
  const std::string before = doc->ToString();
  // The declaration names no encoding because the stylesheet's output element sets none, so
  // kDeclaration does not fit here. The load dropped the source's blanks, so the indentation seen
  // is the stylesheet's own.
  EXPECT_EQ(doc->Transform(kIdentity),
            "<?xml version=\"1.0\"?>\n"
            "<plist version=\"1.0\">\n"
            "  <dict>\n"
            "    <key>Name</key>\n"
            "    <string>Phone</string>\n"
            "    <key>Apps</key>\n"
            "    <array>\n"
            "      <string>one</string>\n"
            "    </array>\n"
            "  </dict>\n"
            "</plist>\n");
  EXPECT_EQ(doc->ToString(), before);
}

TEST(XmlDocumentTransform, StripSpaceLeavesTheSourceAndItsNodesAlone) {
  // The blanks are kept on purpose: without them strip-space would have nothing to remove and the
  // test would prove nothing.
  auto doc = ParsedKeepingWhitespace(kPlist);
  XmlNodePtr blank = doc->DocumentElement()->FirstChild();
  ASSERT_TRUE(blank->IsWhitespaceText());
  const std::string before = doc->ToString();
  const std::string out = doc->Transform(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output method=\"text\"/><xsl:strip-space elements=\"*\"/>"
      "<xsl:template match=\"/\"><xsl:value-of select=\"count(//text())\"/></xsl:template>"
      "</xsl:stylesheet>");
  // Name, Phone, Apps and one. With the nine blank texts still counted the answer would be 13, so
  // the stripping did take place, though not in the document itself.
  EXPECT_EQ(out, "4");
  EXPECT_EQ(doc->ToString(), before);
  // The node was taken before the transformation. Had the stripping worked on the document's own
  // tree, it would have been removed from under this handle.
  EXPECT_EQ(blank->Value(), "\n");
  EXPECT_TRUE(blank->Parent()->SameNode(doc->DocumentElement()));
}

// The stylesheet reads each element's texts (character data too) as the rewrite leaves them,
// told the element's qualified name; attributes, comments and the document stay as they are.
TEST(XmlDocumentTransform, TextsReachTheStylesheetAsTheRewriteLeavesThem) {
  auto doc = Parsed("<r a=\"x\"><k>one</k><p:k xmlns:p=\"urn:p\">two<![CDATA[three]]></p:k><!--x--></r>");
  const std::string before = doc->ToString();
  std::vector<std::string> seen;
  const std::string out = doc->Transform(kIdentity, [&](std::string_view element, std::string& text) {
    seen.push_back(std::string(element) + ":" + text);
    // Compares the qualified name, so "p:k" is left alone although its local name is also "k". The
    // new text has angle brackets to show below that it is escaped as text and not read as markup.
    if (element == "k") text = "<" + text + ">";
  });
  // In document order, and the CDATA section arrives apart from the text before it, under the same
  // element name. The attribute and the comment are not offered.
  EXPECT_EQ(seen, (std::vector<std::string>{"k:one", "p:k:two", "p:k:three"}));
  EXPECT_NE(out.find("<r a=\"x\">"), std::string::npos) << out;
  EXPECT_NE(out.find("<k>&lt;one&gt;</k>"), std::string::npos) << out;
  // The search begins at ">" because the start tag also carries the namespace declaration.
  EXPECT_NE(out.find(">twothree</p:k>"), std::string::npos) << out;
  EXPECT_NE(out.find("<!--x-->"), std::string::npos) << out;
  EXPECT_EQ(doc->ToString(), before);
}

TEST(XmlDocumentTransform, LaterQueriesStillFollowDocumentOrder) {
  auto doc = Parsed("<r><i n=\"1\"/><i n=\"2\"/><i n=\"3\"/></r>");
  EXPECT_NE(doc->Transform(kIdentity).find("<i n=\"3\"/>"), std::string::npos);
  XmlNodePtr r = doc->DocumentElement();
  // Appending a node that is already in the tree moves it. Any order worked out during the
  // transformation is now out of date: item 1 was first and is last.
  r->AppendChild(r->FirstChild());  // 2 3 1
  XmlNodeListPtr picked = doc->XQL("//i[@n='1'] | //i[@n='3']");
  ASSERT_EQ(picked->Length(), 2);
  // A union comes back in document order, not in the order its parts are written, so 3 precedes 1
  // after the move.
  EXPECT_EQ(picked->Item(0)->GetAttribute("n"), "3");
  EXPECT_EQ(picked->Item(1)->GetAttribute("n"), "1");
}

TEST(XmlDocumentTransform, TheStylesheetReachesNoFile) {
  const fs::path folder = test::Sandbox::NewFolder("xslt");
  const fs::path secret = folder / "secret.xml";
  test::WriteFile(secret, "<secret>TOP-SECRET-CONTENT</secret>");
  const std::string url = "file://" + secret.string();
  const fs::path written = folder / "written.xml";

  // `top` goes in first because XSLT wants xsl:import ahead of the other top-level elements. The
  // version can be set because xsl:document, used to write a file, belongs to XSLT 1.1.
  auto stylesheet = [](const std::string& top, const std::string& body, const std::string& version = "1.0") {
    return "<xsl:stylesheet version=\"" + version + "\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" +
           top + "<xsl:output method=\"text\"/><xsl:template match=\"/\">" + body +
           "</xsl:template></xsl:stylesheet>";
  };
  const struct {
    const char* name;
    std::string xslt;
  } cases[] = {
      {"document() of a system file",
       stylesheet("", "<xsl:copy-of select=\"document('file:///etc/passwd')\"/>")},
      {"document() of a reachable file", stylesheet("", "<xsl:copy-of select=\"document('" + url + "')\"/>")},
      {"document() relative", stylesheet("", "<xsl:copy-of select=\"document('secret.xml')\"/>")},
      {"include", stylesheet("<xsl:include href=\"" + url + "\"/>", "x")},
      {"import", stylesheet("<xsl:import href=\"" + url + "\"/>", "x")},
      {"writing a file",
       stylesheet("", "<xsl:document href=\"" + written.string() + "\">x</xsl:document>", "1.1")},
  };
  auto doc = Parsed("<r/>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    try {
      out = doc->Transform(c.xslt);
    } catch (const XmlException& e) {
      // A case may raise or may simply yield nothing. Either is accepted, and whichever text comes
      // out is searched for the files' content.
      out = e.Message();
    }
    EXPECT_EQ(out.find("TOP-SECRET"), std::string::npos) << out;
    EXPECT_EQ(out.find("root:"), std::string::npos) << out;
  }
  // The folder exists, so the stylesheet's write would have left this file had it been carried
  // out.
  EXPECT_FALSE(fs::exists(written));
}

TEST(XmlDocumentTransform, InvalidStylesheetsRaise) {
  const std::string ns = "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"";
  // The cases fail at different stages: while the stylesheet is parsed, while it is compiled, or
  // while it runs. The terminating message is a valid stylesheet that stops itself.
  const struct {
    const char* name;
    std::string xslt;
  } cases[] = {
      {"empty", ""},
      {"not well-formed", "<xsl:stylesheet " + ns + " version=\"1.0\">"},
      {"not a stylesheet", "<plist/>"},
      {"bad XPath", "<xsl:stylesheet " + ns +
                        " version=\"1.0\"><xsl:template match=\"/\"><xsl:value-of "
                        "select=\"//[\"/></xsl:template></xsl:stylesheet>"},
      {"unknown function", "<xsl:stylesheet " + ns +
                               " version=\"1.0\"><xsl:template match=\"/\"><xsl:value-of "
                               "select=\"nosuch(.)\"/></xsl:template></xsl:stylesheet>"},
      {"terminating message", "<xsl:stylesheet " + ns +
                                  " version=\"1.0\"><xsl:template match=\"/\"><xsl:message "
                                  "terminate=\"yes\">stop</xsl:message></xsl:template>"
                                  "</xsl:stylesheet>"},
      {"entity in the stylesheet",
       "<!DOCTYPE s [<!ENTITY e \"x\">]><xsl:stylesheet " + ns + " version=\"1.0\"/>"},
  };
  // Shared by the cases, so anything a failed transformation left behind would show in the next
  // case or in the checks after the loop.
  auto doc = Parsed(kPlist);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(doc->Transform(c.xslt), XmlException);
  }
  // The document is fine afterwards, and so is the next transformation.
  EXPECT_EQ(doc->DocumentElement()->Name(), "plist");
  EXPECT_NE(doc->Transform(kIdentity).find("  <dict>"), std::string::npos);
}

}  // namespace
}  // namespace qrv
