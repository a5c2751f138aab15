#include "PlistTestSupport.h"

#include "platform/text/Base64.h"
#include "platform/time/Date.h"
#include "platform/xml/XmlNodeList.h"

namespace qrv::test {
namespace {

const char* kSample =
    "<plist version=\"1.0\"><dict>"
    "<key>Display Name</key><string>Phone</string>"
    "<key>List</key><array><string>a</string><dict><key>a</key><string>in array</string></dict></array>"
    "<key>Sub</key><dict><key>Inner</key><integer>5</integer><key>Deeper</key><dict>"
    "<key>Leaf</key><true/></dict></dict>"
    "<key>Display Name</key><string>second of the name</string>"
    "</dict></plist>";

using KeyPathTest = PlistTest;

TEST_F(KeyPathTest, PathFormsAndMisses) {
  auto list = FromXml(kSample);
  struct Case {
    const char* path;
    Variant expected;
  } cases[] = {
      {"Display Name", "Phone"},  // the first key of a name wins
      {"/Display Name", "Phone"},
      {"//Display Name", "Phone"},
      {"Sub/Inner", 5.0},
      {"/Sub/Deeper/Leaf", true},
      {"/Sub//Display Name", "Phone"},  // "//" goes back to the root
      {"", "Not Found"},
      {"/", "Not Found"},
      {"Sub/", "Not Found"},           // names a key with an empty name
      {"List/a", "Not Found"},         // arrays cannot be stepped through
      {"/display name", "Not Found"},  // names are matched with regard to case
      {"Missing/Inner", "Not Found"},
      {"Display Name/x", "Not Found"},
  };
  for (const Case& c : cases) {
    Variant got = list->Key(c.path, false);
    EXPECT_EQ(got.Type(), c.expected.Type()) << c.path;
    EXPECT_TRUE(got == c.expected) << c.path << " gave " << got.StringValue();
  }
}

TEST_F(KeyPathTest, ValueKinds) {
  auto list = FromXml(
      "<plist version=\"1.0\"><dict>"
      "<key>int</key><integer>5</integer>"
      "<key>neg</key><integer>-9000000000</integer>"
      "<key>real</key><real>2.5</real>"
      "<key>empty</key><string></string>"
      "<key>emptydata</key><data></data>"
      "<key>data</key><data>\n  AAEC\n</data>"
      "<key>date</key><date>2010-05-03T12:34:56Z</date>"
      "<key>no</key><false/>"
      "<key>odd</key><foo>x</foo>"
      "<key>dict</key><dict/>"
      "</dict></plist>");
  EXPECT_EQ(list->Key("int", false).Type(), Variant::TypeDouble);
  EXPECT_EQ(list->Key("int", false).DoubleValue(), 5.0);
  EXPECT_EQ(list->Key("neg", false).DoubleValue(), -9000000000.0);
  EXPECT_EQ(list->Key("real", false).DoubleValue(), 2.5);
  EXPECT_TRUE(list->Key("empty", false).IsNull());
  EXPECT_TRUE(list->Key("emptydata", false).IsNull());
  EXPECT_TRUE(list->Key("odd", false).IsNull());
  EXPECT_EQ(list->Key("no", false).Type(), Variant::TypeBoolean);
  EXPECT_FALSE(list->Key("no", false).BooleanValue());

  auto stream = list->Key("data", false).As<BinaryStream>();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(stream->Read(10), Bytes({0, 1, 2}));

  auto date = list->Key("date", false).DateValue();
  ASSERT_TRUE(date);
  EXPECT_EQ(date->GMTOffset(), 0);
  EXPECT_EQ(date->SQLDateTime(), "2010-05-03 12:34:56");
  EXPECT_EQ(date->UnixSeconds(), 1272890096.0);

  // Containers give the element itself, with or without nodeWanted.
  auto dict = list->Key("dict", false).As<XmlNode>();
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->Name(), "dict");
  auto node = list->Key("int", true).As<XmlNode>();
  ASSERT_TRUE(node);
  EXPECT_EQ(node->Name(), "integer");
}

TEST_F(KeyPathTest, AssignmentBuildsAndRetypesInPlace) {
  bplist list;
  list.Key("/A/B/C") = "x";
  EXPECT_EQ(Markup(list),
            "<plist version=\"1.0\"><dict><key>A</key><dict><key>B</key><dict><key>C</key>"
            "<string>x</string></dict></dict></dict></plist>");
  EXPECT_TRUE(list.Key("/A/B/C") == "x");
  ASSERT_TRUE(list.currentnode);
  EXPECT_EQ(list.currentnode->Name(), "string");

  list.Key("n") = 5;
  list.Key("after") = "z";
  list.Key("n") = true;  // retyped where it stands
  EXPECT_NE(Markup(list).find("<key>n</key><true/><key>after</key>"), std::string::npos) << Markup(list);
  list.Key("n") = 7;
  EXPECT_NE(Markup(list).find("<key>n</key><integer>7</integer><key>after</key>"), std::string::npos);
  list.Key("n") = 8;  // a second assignment replaces, it adds no pair
  EXPECT_EQ(list.xmlplist->XQL("//key[.='n']")->Length(), 1);
  EXPECT_TRUE(list.Key("n") == 8.0);

  list.Key("big") = std::int64_t{9000000000};
  list.Key("half") = 0.5;
  EXPECT_NE(Markup(list).find("<real>9000000000</real>"), std::string::npos);
  EXPECT_NE(Markup(list).find("<real>0.5</real>"), std::string::npos);

  auto date = std::make_shared<Date>();
  date->GMTOffset(0);
  date->SQLDateTime("2011-02-03 04:05:06");
  list.Key("when") = date;
  EXPECT_NE(Markup(list).find("<date>2011-02-03T04:05:06Z</date>"), std::string::npos);

  list.Key("bytes") = std::make_shared<BinaryStream>(std::string(100, 'a'));
  auto back = list.Key("bytes", false).As<BinaryStream>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Read(1000), std::string(100, 'a'));
}

TEST_F(KeyPathTest, EscapedTextsRoundTrip) {
  bplist list;
  list.Key("it's <here>") = "a<b & \"c\"";
  EXPECT_NE(Markup(list).find("<key>it&amp;apos;s &amp;lt;here&amp;gt;</key>"), std::string::npos)
      << Markup(list);
  EXPECT_NE(Markup(list).find("<string>a&amp;lt;b &amp; &amp;quot;c&amp;quot;</string>"), std::string::npos);
  EXPECT_TRUE(list.Key("it's <here>") == "a<b & \"c\"");

  // A document parsed from XML holds the apostrophe as it is; the path finds it all the same.
  auto parsed = FromXml("<plist version=\"1.0\"><dict><key>it's</key><string>v</string></dict></plist>");
  EXPECT_TRUE(parsed->Key("it's") == "v");

  struct Case {
    const char* plain;
    const char* escaped;
  } cases[] = {{"it's <a>", "it&apos;s &lt;a&gt;"},
               {"\"q\" & r", "&quot;q&quot; & r"},
               {"&apos; typed", "&amp;apos; typed"},  // an escape typed as text stays text
               {"", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(bplist::Util_Escape(c.plain), c.escaped);
    EXPECT_EQ(bplist::Util_UnEscape(c.escaped), c.plain);
  }
  EXPECT_EQ(bplist::Util_UnEscape("a&amp;lt;b"), "a&lt;b");       // read once
  EXPECT_EQ(bplist::Util_UnEscape("don''t &APOS;"), "don''t '");  // a doubled apostrophe is text
}

TEST_F(KeyPathTest, AssignmentThroughOtherValuesIsRefused) {
  bplist list;
  list.Key("s") = "text";
  list.Key("a") = list.Key_ChildNode(Variant(1));  // any element, here an integer
  lines.clear();
  list.Key("s/inner") = "x";
  EXPECT_TRUE(LoggedStarting("!EXCEPTION bplist.keySearch failed. Last state: Key not found. Refusing"));
  EXPECT_TRUE(Logged("!EXCEPTION bplist.key SET s/inner=x"));
  EXPECT_EQ(Markup(list).find("inner"), std::string::npos);
  EXPECT_TRUE(list.Key("s") == "text");

  // A value written over a dictionary replaces it whole.
  list.Key("d/x") = 1;
  list.Key("d/y") = 2;
  list.Key("d") = "flat";
  EXPECT_TRUE(list.Key("d") == "flat");
  EXPECT_TRUE(list.Key("d/x") == "Not Found");
  EXPECT_EQ(Markup(list).find("<key>x</key>"), std::string::npos);
}

TEST_F(KeyPathTest, XmlNodeValueReplacesTheElement) {
  bplist list;
  list.Key("a") = "old";
  auto other =
      FromXml("<plist version=\"1.0\"><dict><key>in</key><array><string>q</string></array></dict></plist>");
  list.Key("a") = other->Key("in", true).As<XmlNode>();
  EXPECT_NE(Markup(list).find("<key>a</key><array><string>q</string></array>"), std::string::npos);
  EXPECT_TRUE(Logged("\tbplist.key SET a, <XML Node>"));
}

// A text of megabytes (a device's name from a backup) is stored whole; the line that announces
// the write holds its first part and its length, within what the log keeps of a line.
TEST_F(KeyPathTest, ALongTextIsStoredWholeAndAnnouncedByItsFirstPart) {
  bplist list;
  const std::string name = std::string(3 << 20, 'n');
  list.Key("/Device Name") = Variant(name);
  EXPECT_EQ(list.KeyValue("/Device Name").StringValue(), name);
  const std::string line = "\tbplist.key SET /Device Name, " + std::string(Logging::kLineBytes / 2, 'n') +
                           "\xE2\x80\xA6 [a text of 3145728 bytes]";
  EXPECT_TRUE(Logged(line));
  EXPECT_LE(line.size(), Logging::kLineBytes);
}

TEST_F(KeyPathTest, FailuresAreLoggedNotRaised) {
  // A key that is the last child of its dictionary has no value.
  auto broken = FromXml("<plist version=\"1.0\"><dict><key>lonely</key></dict></plist>");
  EXPECT_TRUE(broken->Key("lonely") == "Not Found");
  EXPECT_TRUE(Logged("!EXCEPTION bplist.keySearch failed. Last state: Key found. Fetching sibling"));

  // Without a document.
  TestPlist missing(File(Sandbox::NewFolder() / "nothing.plist"), false);
  ASSERT_FALSE(missing.xmlplist);
  lines.clear();
  EXPECT_TRUE(missing.Key("/A") == "Not Found");
  EXPECT_TRUE(Logged("!Exception bplist.DoXQL /plist/dict"));
  EXPECT_TRUE(
      LoggedStarting("!EXCEPTION bplist.keySearch failed. Last state: Attempting XQL /plist/dict > /"));
  missing.Key("A") = 1;  // changes nothing, raises nothing
  EXPECT_TRUE(LoggedStarting("!EXCEPTION bplist.key SET A=1"));

  // A root that is no dictionary.
  auto array = FromXml("<plist version=\"1.0\"><array><string>a</string></array></plist>");
  EXPECT_TRUE(array->Key("a") == "Not Found");

  EXPECT_TRUE(array->DoXQL(array->xmlplist, "//[") == nullptr);
  EXPECT_TRUE(Logged("!Exception bplist.DoXQL //["));
}

TEST_F(KeyPathTest, GetDataFromPathIgnoresCaseAndQuotes) {
  auto tree = FromXml(
      "<plist version=\"1.0\"><dict><key>Files</key><dict>"
      "<key>Library</key><dict><key>SMS</key><dict><key>sms.db</"
      "key><string>3d0d7e5fb2ce288813306e4d4636395e047a3d28</string></dict></dict>"
      "<key>Media</key><dict><key>Bob's \"Photo\".JPG</key><string>hash-of-bob</string></dict>"
      "</dict></dict></plist>");
  EXPECT_EQ(tree->Util_GetDataFromPath("*/library/sms/sms.db"), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
  EXPECT_EQ(tree->Util_GetDataFromPath("*/SMS.DB"), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
  EXPECT_EQ(tree->Util_GetDataFromPath("*/bob's \"photo\".jpg"), "hash-of-bob");
  EXPECT_EQ(tree->Util_GetDataFromPath("*/nothing.db"), "*/nothing.db");
  EXPECT_EQ(tree->Util_GetDataFromPath("/Files/Library"), "/Files/Library");
}

TEST_F(KeyPathTest, IndexFollowsChangesMadeThroughTheDocument) {
  bplist list;
  for (int i = 0; i < 1000; ++i) {
    list.Key("/Files/f" + std::to_string(i)) = "h" + std::to_string(i);
  }
  EXPECT_TRUE(list.Key("/Files/f999") == "h999");
  XmlNodePtr files = list.Key("/Files", true).As<XmlNode>();
  ASSERT_TRUE(files);

  // Removing a pair behind the index's back.
  XmlNodePtr key = files->XQL("key[.='f10']")->Item(0);
  files->RemoveChild(key->NextSibling());
  files->RemoveChild(key);
  EXPECT_TRUE(list.Key("/Files/f10") == "Not Found");

  // Appending a pair behind its back.
  XmlNodePtr newKey = list.xmlplist->CreateElement("key");
  newKey->Value("extra");
  files->AppendChild(newKey);
  XmlNodePtr newValue = list.xmlplist->CreateElement("string");
  newValue->Value("e");
  files->AppendChild(newValue);
  EXPECT_TRUE(list.Key("/Files/extra") == "e");

  // Moving a pair into another dictionary behind its back, which frees nothing.
  list.Key("/Other/x") = "y";
  XmlNodePtr other = list.Key("/Other", true).As<XmlNode>();
  XmlNodePtr moved = files->XQL("key[.='f20']")->Item(0);
  XmlNodePtr movedValue = moved->NextSibling();
  other->AppendChild(moved);
  other->AppendChild(movedValue);
  EXPECT_TRUE(list.Key("/Files/f20") == "Not Found");
  EXPECT_TRUE(list.Key("/Other/f20") == "h20");
  EXPECT_TRUE(list.Key("/Files/f21") == "h21");

  // Replacing the dictionary itself.
  list.Key("/Files") = list.Key_ChildNode(Variant("gone"));
  EXPECT_TRUE(list.Key("/Files/f1") == "Not Found");
  list.Key("/Files/f1") = "back";  // refused: /Files is a string now
  EXPECT_TRUE(list.Key("/Files") == "gone");

  list.DeleteKey("/Files");
  EXPECT_TRUE(list.Key("/Files") == "gone");
  EXPECT_TRUE(Logged("bplist.DeleteKey('/Files')"));
}

// Adding writes only where nothing is, with the write's log line, and otherwise gives what is
// there; a path through a text is refused as assignment refuses it.
TEST_F(KeyPathTest, AddKeyWritesOnlyWhereNothingIs) {
  bplist list;
  bool added = false;
  lines.clear();
  const XmlNodeHandle first = list.AddKey("/Files/Home/a'b.db", Variant("1234"), added);
  EXPECT_TRUE(added);
  EXPECT_TRUE(first.IsElementNamed("string"));
  EXPECT_TRUE(Logged("\tbplist.key SET /Files/Home/a'b.db, 1234"));
  EXPECT_TRUE(list.Key("/Files/Home/a'b.db") == "1234");
  ASSERT_TRUE(list.currentnode);
  EXPECT_EQ(list.currentnode->Handle(), first);

  lines.clear();
  EXPECT_EQ(list.AddKey("/Files/Home/a'b.db", Variant("other"), added), first);
  EXPECT_FALSE(added);
  EXPECT_TRUE(list.Key("/Files/Home/a'b.db") == "1234");
  EXPECT_TRUE(list.AddKey("/Files/Home", Variant("x"), added).IsElementNamed("dict"));
  EXPECT_FALSE(added);
  EXPECT_FALSE(LoggedStarting("\tbplist.key SET"));

  EXPECT_FALSE(list.AddKey("/Files/Home/a'b.db/inside", Variant("x"), added));
  EXPECT_FALSE(added);
  EXPECT_TRUE(Logged("\tbplist.key SET /Files/Home/a'b.db/inside, x"));
  EXPECT_TRUE(LoggedStarting("!EXCEPTION bplist.key SET /Files/Home/a'b.db/inside=x"));

  // Values that are not made at once take the setter's own way.
  EXPECT_TRUE(list.AddKey("/Empty", Variant(""), added).IsElementNamed("string"));
  EXPECT_TRUE(added);
  EXPECT_EQ(list.Key("/Empty", true).As<XmlNode>()->ToString(), "<string></string>");
}

// A walk that starts in a dictionary an earlier walk led to, with room reserved in the key index
// on the way, writes and refuses exactly what the whole walk does, and announces the whole path.
TEST_F(KeyPathTest, AddKeyFromAStartIsTheWholeWalk) {
  bplist whole;
  bplist started;
  bool added = false;
  const XmlNodeHandle folder = started.AddKey("/Files/Home/first", Variant("1"), added).ParentElement();
  whole.AddKey("/Files/Home/first", Variant("1"), added);
  started.ReserveKeys(1000);
  const std::string at = "/Files/Home/";
  for (const std::string name : {"second", "q'<\">", "first", "first/inside", "sub/deeper"}) {
    SCOPED_TRACE(name);
    bool wholeAdded = false;
    bool startedAdded = false;
    lines.clear();
    const bool wrote = static_cast<bool>(whole.AddKey(at + name, Variant("v"), wholeAdded));
    EXPECT_EQ(static_cast<bool>(started.AddKey(at + name, Variant("v"), startedAdded, Logging::kLevelAlways,
                                               {folder, at.size()})),
              wrote);
    EXPECT_EQ(startedAdded, wholeAdded);
    EXPECT_EQ(Logged("\tbplist.key SET " + at + name + ", v"), startedAdded || !wrote);
  }
  EXPECT_EQ(started.xmlplist->ToString(), whole.xmlplist->ToString());
}

// A builder that adds a key per file asks for its writes to be announced at the detail level: a
// release keeps none of those lines, a stage that keeps detail keeps each, and a write that fails
// is announced with its failure whatever the level.
TEST_F(KeyPathTest, AddKeyAnnouncesItsWriteAtTheLevelAsked) {
  class Stage : public AppServices {
  public:
    explicit Stage(int code) : code_(code) {}
    int StageCode() const override { return code_; }

  private:
    int code_;
  };
  for (const int code : {Logging::kLevelAlways, Logging::kLevelDetail}) {
    SCOPED_TRACE(code);
    Stage stage(code);
    const ScopedAppServices services(stage);
    bplist list;
    bool added = false;
    lines.clear();
    EXPECT_TRUE(list.AddKey("/Files/Home/a.db", Variant("1234"), added, Logging::kLevelDetail));
    EXPECT_TRUE(added);
    EXPECT_EQ(Logged("\tbplist.key SET /Files/Home/a.db, 1234"), code == Logging::kLevelDetail);

    lines.clear();
    EXPECT_FALSE(list.AddKey("/Files/Home/a.db/inside", Variant("x"), added, Logging::kLevelDetail));
    EXPECT_FALSE(added);
    EXPECT_TRUE(Logged("\tbplist.key SET /Files/Home/a.db/inside, x"));
    EXPECT_TRUE(LoggedStarting("!EXCEPTION bplist.key SET /Files/Home/a.db/inside=x"));
  }
}

TEST_F(KeyPathTest, KeyChildNodeAndTraces) {
  bplist list;
  XmlNodePtr node = list.Key_ChildNode(Variant("a<b"));
  EXPECT_EQ(node->ToString(), "<string>a&amp;lt;b</string>");
  EXPECT_EQ(list.Key_ChildNode(Variant(false))->ToString(), "<false/>");
  EXPECT_THROW(list.Key_ChildNode(Variant()), TypeMismatchException);
  EXPECT_THROW(list.Key_ChildNode(Variant(node)), TypeMismatchException);

  lines.clear();
  (void)list.Key("/x", false);
  EXPECT_TRUE(Logged("\tbplist.key GET /x"));
  EXPECT_TRUE(Logged("bplist.keySearch+/x"));
  list.Key("/blob") = std::make_shared<BinaryStream>(std::string("abc"));
  EXPECT_TRUE(Logged("\tbplist.key SET /blob, 3 bytes"));
}

}  // namespace
}  // namespace qrv::test
