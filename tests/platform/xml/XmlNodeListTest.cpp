#include "platform/xml/XmlNodeList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlTestSupport.h"

namespace qrv {
namespace {

// A property list with nested dictionaries, a key holding both quote characters, and the
// attributes queries look for.
const std::string kTree =
    "<plist version=\"1.0\"><dict>"
    "<key>Name</key><string>Phone</string>"
    "<key>It's \"quoted\"</key><string>both</string>"
    "<key>a</key><dict>"
    "<key>b</key><dict><key>c</key><string UID=\"3\">deep</string></dict>"
    "<key>z</key><array><string restore=\"Y\">s1</string><string>s2</string></array>"
    "</dict>"
    "<key>b</key><string>not under a</string>"
    "</dict></plist>";

using test::Parsed;

// Each selected node as "name" or, for one with a text value, "name=value".
std::vector<std::string> Describe(const XmlNodeListPtr& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->Length(); ++i) {
    XmlNodePtr node = list->Item(i);
    const std::string value = node->Value();
    out.push_back(value.empty() ? node->Name() : node->Name() + "=" + value);
  }
  return out;
}

using Names = std::vector<std::string>;

TEST(XmlNodeListQuery, FromTheDocument) {
  auto doc = Parsed(kTree);
  const struct {
    std::string xpath;
    Names want;
  } cases[] = {
      {"/plist/dict", {"dict"}},
      {"//dict", {"dict", "dict", "dict"}},
      {"//*[@UID='3']", {"string=deep"}},
      {"//*[@restore='Y']", {"string=s1"}},
      {"//array/string", {"string=s1", "string=s2"}},
      {"//string[.='both']", {"string=both"}},
      {"//key[.='a']/following-sibling::*/key[.='b']", {"key=b"}},
      {"//key[.='a']/following-sibling::*[1]/key", {"key=b", "key=z"}},
      {"/plist/dict/key[translate(., 'NAME', 'name')='name']/following-sibling::*[1]", {"string=Phone"}},
      {"//nothing", {}},
      {"/", {"#document"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xpath);
    EXPECT_EQ(Describe(doc->XQL(c.xpath)), c.want);
  }
}

TEST(XmlNodeListQuery, FromAContextNode) {
  auto doc = Parsed(kTree);
  XmlNodePtr top = doc->XQL("/plist/dict")->Item(0);
  XmlNodePtr a = doc->XQL("//key[.='a']/following-sibling::*[1]")->Item(0);
  const struct {
    XmlNodePtr context;
    std::string xpath;
    Names want;
  } cases[] = {
      // Descendant strings and child dicts, together in document order.
      {a, ".//string|dict", {"dict", "string=deep", "string=s1", "string=s2"}},
      {a, ".//string[@restore='Y']", {"string=s1"}},
      {a, "key", {"key=b", "key=z"}},
      {a, "key[text()='b']/following-sibling::*[1]/string", {"string=deep"}},
      {top, "key[text()='b']/following-sibling::*[1]", {"string=not under a"}},
      {top, "dict/dict/string", {"string=deep"}},
      // An absolute path ignores the context.
      {a, "/plist/dict/key[1]", {"key=Name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xpath);
    EXPECT_EQ(Describe(c.context->XQL(c.xpath)), c.want);
  }
}

TEST(XmlNodeListQuery, KeyNamesQuotedAsLiterals) {
  auto doc = Parsed(kTree);
  XmlNodePtr top = doc->DocumentElement()->FirstChild();
  for (const std::string& name : {std::string("Name"), std::string("It's \"quoted\"")}) {
    SCOPED_TRACE(name);
    XmlNodeListPtr keys = top->XQL("key[text()=" + XPathLiteral(name) + "]");
    ASSERT_EQ(keys->Length(), 1);
    EXPECT_EQ(keys->Item(0)->Value(), name);
  }
  // A name that merely resembles one does not match.
  EXPECT_EQ(top->XQL("key[text()=" + XPathLiteral("It's \"quoted") + "]")->Length(), 0);
}

TEST(XmlNodeListQuery, InvalidExpressionsRaise) {
  auto doc = Parsed(kTree);
  for (const char* xpath : {"", "//", "//[", "key[text()='a]", "foo(", "1 +", "@@x", "nosuchfunction(.)",
                            "count(//key)", "string(/)", "1 = 1"}) {
    SCOPED_TRACE(xpath);
    EXPECT_THROW(doc->XQL(xpath), XmlException);
  }
  EXPECT_EQ(doc->XQL("//key")->Length(), 7);  // the document can still be queried
}

TEST(XmlNodeListItems, OutlastChangesOfTheTree) {
  auto doc = Parsed(kTree);
  XmlNodeListPtr strings = doc->XQL("//array/string");
  ASSERT_EQ(strings->Length(), 2);
  XmlNodePtr array = strings->Item(0)->Parent();
  array->RemoveChild(array->FirstChild());
  array->Parent()->RemoveChild(array);
  array.reset();

  // The list does not follow the change, and its nodes stay valid.
  EXPECT_EQ(strings->Length(), 2);
  EXPECT_EQ(strings->Item(0)->Value(), "s1");
  EXPECT_EQ(strings->Item(0)->Parent(), nullptr);
  EXPECT_EQ(strings->Item(1)->Parent()->Name(), "array");
  EXPECT_EQ(doc->XQL("//array/string")->Length(), 0);
  EXPECT_TRUE(strings->Item(1)->SameNode(strings->Item(1)));

  for (int bad : {-1, 2}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(strings->Item(bad), OutOfBoundsException);
  }

  // The list keeps its document alive.
  doc.reset();
  EXPECT_EQ(strings->Item(1)->OwnerDocument()->XQL("//key")->Length(), 7);
}

}  // namespace
}  // namespace qrv

namespace qrv {
namespace {

// The language beyond the program's own queries: every axis, positions counted along the axis,
// the core functions (texts counted in characters, not bytes), comparisons of each kind of value
// and names in namespaces.
TEST(XmlNodeListQuery, AxesFunctionsAndComparisons) {
  auto doc = Parsed(
      "<r xmlns:p=\"urn:p\"><a n=\"1\" m=\"x\"><b>one</b><b>two</b></a>"
      "<a n=\"2\"><b>thr\xC3\xA9\xC3\xA9</b><!--c--><?pi data?></a>"
      "<p:q p:at=\"v\"><c>  lots   of  space </c></p:q><d xmlns=\"urn:d\"/></r>");
  const struct {
    std::string xpath;
    Names want;
  } cases[] = {
      // Positions follow the axis: backwards on reverse axes, per parent after "//".
      {"//b[1]", {"b=one", "b=thr\xC3\xA9\xC3\xA9"}},
      {"/descendant::b[1]", {"b=one"}},
      {"(//b)[last()]", {"b=thr\xC3\xA9\xC3\xA9"}},
      {"//b[.='two']/preceding-sibling::*", {"b=one"}},
      {"//b[.='two']/ancestor::*[1]", {"a"}},
      {"//b[.='two']/ancestor-or-self::*", {"r", "a", "b=two"}},
      {"//b[.='two']/following::*", {"a", "b=thr\xC3\xA9\xC3\xA9", "p:q", "c=  lots   of  space ", "d"}},
      {"//c/preceding::b", {"b=one", "b=two", "b=thr\xC3\xA9\xC3\xA9"}},
      {"//a[2]/child::node()", {"b=thr\xC3\xA9\xC3\xA9", "#comment=c", "pi=data"}},
      {"//a/@*", {"n=1", "m=x", "n=2"}},
      {"//@n/..", {"a", "a"}},
      {"//a[@n > 1]", {"a"}},
      {"//a[@m]/self::a[b]", {"a"}},
      {"//processing-instruction('pi')", {"pi=data"}},
      {"//comment()", {"#comment=c"}},
      // Functions.
      {"//a[count(b) = 2]/b[position() = last()]", {"b=two"}},
      {"//b[string-length(.) = 5]", {"b=thr\xC3\xA9\xC3\xA9"}},
      {"//b[substring(., 2, 2) = 'hr']", {"b=thr\xC3\xA9\xC3\xA9"}},
      {"//b[translate(., 'ot', 'OT') = 'TwO']", {"b=two"}},
      {"//c[normalize-space() = 'lots of space']", {"c=  lots   of  space "}},
      {"//b[contains(., 'w') or starts-with(., 'on')]", {"b=one", "b=two"}},
      {"//b[substring-before(., 'o') = 'tw' and substring-after(., 'w') = 'o']", {"b=two"}},
      {"//a[sum(@n) = 2 and round(1.5) = 2 and floor(-0.5) = -1 and ceiling(0.2) = 1]", {"a"}},
      {"//a[concat(@n, '-', @m) = '1-x']", {"a"}},
      {"//a[not(@m)]", {"a"}},
      {"//b[boolean(following-sibling::b)]", {"b=one"}},
      {"//a[number(@n) + 1 = 3 and @n * 2 = 4 and 7 mod @n = 1 and @n div 4 = 0.5]", {"a"}},
      {"//a[string(@n) = '2' and -@n = -2]", {"a"}},
      // Comparisons: node-sets against node-sets, numbers, strings and Booleans.
      {"//a[b = //b[. = 'two']]", {"a"}},
      {"//a[b != 'one']", {"a", "a"}},
      {"//a[@n = true()]", {"a", "a"}},
      {"//a[@missing = false()]", {"a", "a"}},
      {"//a[@n >= 2]", {"a"}},
      {"//a[2 > @n]", {"a"}},
      // Names: a name without a prefix means no namespace; "xml" is the one prefix known.
      {"//*[local-name() = 'q']", {"p:q"}},
      {"//*[namespace-uri() = 'urn:p']/@*[name() = 'p:at']", {"p:at=v"}},
      {"//d", {}},
      {"//*[local-name() = 'd' and namespace-uri() = 'urn:d']", {"d"}},
      {"//*[lang('en')]", {}},
      {"id('x')", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xpath);
    EXPECT_EQ(Describe(doc->XQL(c.xpath)), c.want);
  }
  for (const char* xpath : {"//p:q", "$v", "//b[", "child::", "foo::b", "concat('a')", "1 + 2", "//a | 1"}) {
    SCOPED_TRACE(xpath);
    EXPECT_THROW(doc->XQL(xpath), XmlException);
  }
}

// Queries keep document order across the places their nodes come from, also after the tree was
// rearranged, and find nodes in a subtree that was taken out of the tree from a node inside it.
TEST(XmlNodeListQuery, DocumentOrderAfterChangesAndInDetachedSubtrees) {
  auto doc = Parsed("<r><x><i n=\"1\"/></x><y><i n=\"2\"/></y></r>");
  XmlNodePtr r = doc->DocumentElement();
  r->AppendChild(r->FirstChild());  // y, then x
  EXPECT_EQ(Describe(doc->XQL("//i/@n")), (Names{"n=2", "n=1"}));
  EXPECT_EQ(Describe(doc->XQL("//x/i | //y/i")), (Names{"i", "i"}));
  EXPECT_EQ(doc->XQL("//x/i | //y/i")->Item(0)->GetAttribute("n"), "2");

  XmlNodePtr y = r->RemoveChild(r->FirstChild());
  EXPECT_EQ(Describe(y->XQL(".//@n")), (Names{"n=2"}));
  EXPECT_EQ(Describe(y->XQL("//@n")), (Names{"n=1"}));  // "/" is the document, not the subtree
  EXPECT_EQ(y->XQL("..")->Length(), 0);
}

}  // namespace
}  // namespace qrv
