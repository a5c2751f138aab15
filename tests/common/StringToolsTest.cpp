/*
 * Fixes the exact results of the text helpers: conversions to and from HTML, escaping for vCard
 * and SQL, pattern replacement, hashing, file names, version comparison and text width. Most
 * groups feed a table of inputs and expected texts to one function, so a new case is usually one
 * more table row. A few tests need more than a table: a real SQLite database runs the LIKE
 * fragment, and others install a translation, a measuring function or an application service. The
 * translation and the measuring function are set through static calls, so those tests take them
 * out again before they end.
 */
#include "common/StringTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MyLocalizableStrings.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/SqliteFixture.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

// One text conversion applied to one input.
struct TextCase {
  // Serves both as the test name's suffix and as the text shown when a case fails.
  const char* name;
  std::string input;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing case would be printed in GoogleTest's default form.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest accepts only letters, digits and underscores here, and each name must be unique
// within its suite.
std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; }

// --- HTMLencode ---------------------------------------------------------------------------------

class HTMLencodeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(HTMLencodeTest, EscapesAnglesAndBreaksLines) {
  EXPECT_EQ(StringTools::HTMLencode(GetParam().input), GetParam().expected);
}

// CR LF has to be taken as a unit before lone CR or LF: "one\r\ntwo" gives one break, where
// replacing the two characters separately would give two.
INSTANTIATE_TEST_SUITE_P(Cases, HTMLencodeTest,
                         ::testing::Values(TextCase{"AmpersandLeftAlone", "a<b>&c\nd", "a&lt;b&gt;&c<br/>d"},
                                           TextCase{"CrLfIsOneBreak", "one\r\ntwo\rthree",
                                                    "one<br/>two<br/>three"},
                                           TextCase{"EmptyLinesKept", "\n\n", "<br/><br/>"}),
                         CaseName);

// --- HTMLstrip ----------------------------------------------------------------------------------

class HTMLstripTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(HTMLstripTest, GivesPlainText) {
  EXPECT_EQ(StringTools::HTMLstrip(GetParam().input), GetParam().expected);
}

// An opening div gives a line feed and a closing one gives nothing, so text that starts with a div
// starts with an empty line. Of the entities used here, &nbsp; becomes an ordinary blank and &amp;
// an ampersand, while &lt;, &gt; and &quot; stay as written. A tag is removed only when it lies
// within one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HTMLstripTest,
    ::testing::Values(TextCase{"DivsBecomeLines", "<div>One</div><div>Two&nbsp;&amp;&nbsp;three</div>",
                               "\nOne\nTwo & three"},
                      TextCase{"TagsMatchInAnyCase", "x<BR>y", "x\ny"},
                      TextCase{"BreakWithAttributes", "a<br class=\"x\"/>b", "a\nb"},
                      // Tags are removed one by one; a greedy match would swallow the text between them.
                      TextCase{"EachTagAlone", "<b>bold</b> and <i>it</i>", "bold and it"},
                      TextCase{"OtherEntitiesStay", "&lt;x&gt; &quot;", "&lt;x&gt; &quot;"},
                      TextCase{"TagAcrossLinesStays", "a<span\nclass=\"x\">b", "a<span\nclass=\"x\">b"},
                      TextCase{"LineEndingsMadePlatform", "a\r\nb\rc", "a\nb\nc"}),
    CaseName);

// --- vcf_escape ---------------------------------------------------------------------------------

TEST(VcfEscapeTest, EscapesInOrderAndLogs) {
  // The app is declared before the object that installs it, so it is destroyed after it and the
  // installed services do not outlive their owner.
  test::RecordingApp development;
  development.stage = 0;
  ScopedAppServices installed(development);
  test::LogCapture log;

  // The backslash is doubled before the others add theirs, so theirs stay single.
  EXPECT_EQ(StringTools::vcf_escape("a,b;c\\d\r\ne\rf\ng"), "a\\,b\\;c\\\\d\\ne\\nf\\ng");
  // The whole list is compared, so a second console entry would fail the test as much as a missing
  // one.
  EXPECT_EQ(log.Console(), std::vector<std::string>{"StringTools.vcfEscape"});
}

// --- Like_Special -------------------------------------------------------------------------------

class LikeSpecialTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(LikeSpecialTest, SpreadsTheCharactersOverWildcards) {
  EXPECT_EQ(StringTools::Like_Special(GetParam().input), GetParam().expected);
}

// A wildcard stands before, between and after the characters, so "12" finds any text with a 1 and
// somewhere later a 2. Empty text leaves a single wildcard. The two bytes of one UTF-8 character
// must stay together, and an apostrophe is doubled for the SQL literal. The literal for that UTF-8
// case is split before the 1, since a hexadecimal escape would otherwise take the 1 as a further
// digit.
INSTANTIATE_TEST_SUITE_P(Cases, LikeSpecialTest,
                         ::testing::Values(TextCase{"Digits", "12", " LIKE '%1%2%' "},
                                           TextCase{"Empty", "", " LIKE '%' "},
                                           TextCase{"CharactersNotBytes",
                                                    "\xC3\xA9"
                                                    "1",
                                                    " LIKE '%\xC3\xA9%1%' "},
                                           TextCase{"ApostropheDoubled", "O'B", " LIKE '%O%''%B%' "}),
                         CaseName);

// The fragment is appended to a real query; the text must stay inside its string literal.
TEST(LikeSpecialSqlTest, TextWithApostropheStaysInsideTheLiteral) {
  const auto db = test::Sandbox::NewFolder("like") / "sms.db";
  test::MakeDatabase(db,
                     "CREATE TABLE message (address TEXT);"
                     "INSERT INTO message VALUES ('+1 (555) 010-2030'), ('O''Brien'),"
                     " ('OBrien'), ('5550102030');");
  // The fragment brings its own blanks and LIKE keyword, so the query can end right after the
  // column name.
  const std::string count = "SELECT count(address) FROM message WHERE address ";

  // Both the bare number and "+1 (555) 010-2030" match, because the blank, bracket and hyphen fall
  // under the wildcards between the digits.
  EXPECT_EQ(test::QueryRows(db, count + StringTools::Like_Special("5550102030")),
            std::vector<std::string>{"2"});
  // The apostrophe is itself one of the characters to find, so "OBrien" is not counted.
  EXPECT_EQ(test::QueryRows(db, count + StringTools::Like_Special("O'Brien")), std::vector<std::string>{"1"});
  // Text shaped like SQL is only a pattern: it matches no address, let alone all of them.
  EXPECT_EQ(test::QueryRows(db, count + StringTools::Like_Special("x' OR 'a'='a")),
            std::vector<std::string>{"0"});
}

// --- Grep ---------------------------------------------------------------------------------------

struct GrepCase {
  const char* name;
  std::string source;
  std::string pattern;
  std::string replacement;
  std::string expected;
};

// Shows the case by name; some of the sources hold a NUL, which would make the output hard to
// read.
void PrintTo(const GrepCase& c, std::ostream* os) { *os << c.name; }

class GrepTest : public ::testing::TestWithParam<GrepCase> {};

TEST_P(GrepTest, ReplacesEveryMatch) {
  const GrepCase& c = GetParam();
  EXPECT_EQ(StringTools::Grep(c.source, c.pattern, c.replacement), c.expected);
}

// Matching ignores case and takes the shortest run: "[a][b]" holds two matches and gives "xx",
// where a greedy pattern would give one "x". A dot does not cross a line feed. Escapes in the
// replacement are decoded too: the two characters \n become a line feed, \x00 a NUL byte, and a
// doubled backslash a single one. Texts with a NUL are built with an explicit length, or they
// would end at it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrepTest,
    ::testing::Values(
        GrepCase{"EveryMatchIgnoringCase", "Cat cat CAT", "cat", "dog", "dog dog dog"},
        GrepCase{"ShortestRun", "[a][b]", "\\[.*\\]", "x", "xx"},
        GrepCase{"DotStopsAtLineEnd", "<a\n>b<c>", "<.*>", "", "<a\n>b"},
        GrepCase{"LineFeedEscape", "a|b", "\\|", "\\n", "a\nb"},
        // The message screens hide an escaped angle bracket behind a control character and back.
        GrepCase{"HexEscapeOut", "x\\<y\\>z", "\\\\<", "\\x00", std::string("x\0y\\>z", 6)},
        GrepCase{"HexEscapeBack", std::string("x\0y", 3), "\\x00", "\\\\<", "x\\<y"},
        GrepCase{"NoMatchUnchanged", "abc", "z+", "q", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bracket is never closed. The error reaches the caller as an exception and does not pass for
// a text without matches.
TEST(GrepErrorTest, PatternThatDoesNotCompileRaises) {
  EXPECT_THROW(StringTools::Grep("abc", "(a", ""), RegExException);
}

// --- asHash, firstLine --------------------------------------------------------------------------

TEST(AsHashTest, FortyLowerCaseDigitsOfTheSha1) {
  // Empty text has a digest of its own, so an empty input does not give an empty result.
  EXPECT_EQ(StringTools::asHash(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(StringTools::asHash("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

class FirstLineTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FirstLineTest, CutsAtTheFirstLineEnding) {
  EXPECT_EQ(StringTools::firstLine(GetParam().input), GetParam().expected);
}

// The earliest ending wins, whichever kind it is: "one\rtwo\nthree" is cut at the CR. A break at
// the very start leaves an empty line, which asSafeFileName has to cope with as well.
INSTANTIATE_TEST_SUITE_P(Cases, FirstLineTest,
                         ::testing::Values(TextCase{"CrLf", "one\r\ntwo", "one"},
                                           TextCase{"LoneCr", "one\rtwo\nthree", "one"},
                                           TextCase{"NoBreak", "just one", "just one"},
                                           TextCase{"LeadingBreak", "\nafter", ""},
                                           TextCase{"Empty", "", ""}),
                         CaseName);

// --- asSafeFileName -----------------------------------------------------------------------------

class SafeFileNameTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SafeFileNameTest, GivesAUsableName) {
  EXPECT_EQ(StringTools::asSafeFileName(GetParam().input), GetParam().expected);
}

// Each unsafe character gives one underscore, so the thirteen in the second case give thirteen. An
// asterisk, a bar and UTF-8 bytes are kept. The ellipsis character turns into three stops, and
// that result counts as a name, while one or two stops do not. The fallback also applies when only
// the first line is empty, as in "\nsecond".
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileNameTest,
    ::testing::Values(TextCase{"FirstLineOnly", "What? Yes/No\r\nand more", "What_ Yes_No"},
                      TextCase{"EveryUnsafeCharacter", "?[]\\/=+<>;\",:", "_____________"},
                      TextCase{"OtherCharactersKept", "a b-c_d.e'f*g|h\xC3\xA9", "a b-c_d.e'f*g|h\xC3\xA9"},
                      TextCase{"EllipsisBecomesThreeStops", "Wait\xE2\x80\xA6", "Wait..."},
                      TextCase{"ThreeStopsAreAName", "...", "..."},
                      TextCase{"NulBecomesUnderscore", std::string("a\0b", 3), "a_b"},
                      // These could not name a file of their own: the current folder, its parent, nothing.
                      TextCase{"EmptyText", "", "Untitled"},
                      TextCase{"EmptyFirstLine", "\nsecond", "Untitled"}, TextCase{"Dot", ".", "Untitled"},
                      TextCase{"DotDot", "..", "Untitled"}),
    CaseName);

TEST(SafeFileNameFallbackTest, FallbackFollowsTheTranslation) {
  MyLocalizableStrings::SetTranslation([](std::string_view key) -> std::optional<std::string> {
    if (key == "MyLocalizableStrings.kLexUntitled") return "Sans titre/1";
    return std::nullopt;
  });
  // The result is stored first so that the translation can be removed before the check; later
  // tests then get the built-in word again.
  const std::string name = StringTools::asSafeFileName("..");
  MyLocalizableStrings::SetTranslation(nullptr);
  // The translated word is made safe like any other name.
  EXPECT_EQ(name, "Sans titre_1");
}

// --- fileextension ------------------------------------------------------------------------------

class FileExtensionTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileExtensionTest, TakesTheTextAfterTheLastStop) {
  EXPECT_EQ(StringTools::fileextension(GetParam().input), GetParam().expected);
}

// The result is a stop plus the text after the last stop. Text without a stop counts as that last
// part as a whole, so "notes" gives ".notes", and an empty result means an empty last part, as in
// "notes.". Callers cannot take an empty result as the sign of a name without a stop.
INSTANTIATE_TEST_SUITE_P(Cases, FileExtensionTest,
                         ::testing::Values(TextCase{"CaseKept", "photo.JPG", ".JPG"},
                                           TextCase{"LastOnly", "archive.tar.gz", ".gz"},
                                           TextCase{"NoStopGivesWholeName", "notes", ".notes"},
                                           TextCase{"TrailingStop", "notes.", ""}, TextCase{"Empty", "", ""}),
                         CaseName);

// --- versions -----------------------------------------------------------------------------------

struct VersionCase {
  const char* name;
  std::string a;
  std::string b;
  // How many leading fields take part; whatever follows them is ignored, and with 0 no version is
  // lower than another.
  int fields;
  // True only when a is strictly lower than b; equal versions give false.
  bool lower;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionIsLowerThanTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionIsLowerThanTest, ComparesTwoDigitFields) {
  const VersionCase& c = GetParam();
  EXPECT_EQ(StringTools::versionIsLowerThan(c.a, c.b, c.fields), c.lower);
}

// Fields compare as numbers: 3.6 is below 3.10 since 6 is less than 10, and 3.45.1 is not below
// 3.6 since 45 is more than 6, though text order would say the opposite in both cases. A missing
// third field counts as 0, so 3.6 is below 3.6.1. Only two digits of a field count: the 100 in
// "3.100" is read as 00, which puts it below 3.2.
INSTANTIATE_TEST_SUITE_P(Cases, VersionIsLowerThanTest,
                         ::testing::Values(VersionCase{"HigherMajor", "4.0", "3.2", 2, false},
                                           VersionCase{"FieldsAreNumbersNotText", "3.6", "3.10", 2, true},
                                           VersionCase{"ThirdField", "3.1.3", "3.1.10", 3, true},
                                           VersionCase{"Equal", "3.6.0", "3.6.0", 3, false},
                                           VersionCase{"OnlyFirstNFieldsCount", "3.6.1", "3.6.9", 2, false},
                                           VersionCase{"MissingFieldIsZero", "3.6", "3.6.1", 3, true},
                                           VersionCase{"LongFieldKeepsLastTwoDigits", "3.100", "3.2", 2,
                                                       true},
                                           VersionCase{"LetterEndsTheNumber", "3.5b2.1", "3.5.1", 3, true},
                                           VersionCase{"NoFields", "1", "2", 0, false},
                                           VersionCase{"DatabaseLibraryCheck", "3.45.1", "3.6", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class ParseVersionTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParseVersionTest, GivesSixDigits) {
  EXPECT_EQ(StringTools::parseVersion(GetParam().input), GetParam().expected);
}

// Three fields of two digits always give six characters, with zeros for missing fields: "10"
// becomes 10, 00, 00. The fixed width lets results be compared as text as long as no field needs
// more than two digits.
INSTANTIATE_TEST_SUITE_P(Cases, ParseVersionTest,
                         ::testing::Values(TextCase{"ThreeFields", "3.1.2", "030102"},
                                           TextCase{"OneField", "10", "100000"},
                                           TextCase{"Empty", "", "000000"},
                                           TextCase{"FourthFieldIgnored", "1.2.3.4", "010203"}),
                         CaseName);

// The window layer installs the real measurement (covered by its own tests); here only what
// this function adds: the arguments go through and the fraction is dropped.
TEST(GetTextWidthTest, DropsTheFractionOfTheInstalledMeasure) {
  std::string seen;
  StringTools::setTextWidthMeasure([&](std::string_view text, std::string_view font, std::int64_t size) {
    seen = std::string(text) + "|" + std::string(font) + "|" + std::to_string(size);
    return 41.97;
  });
  EXPECT_EQ(StringTools::getTextWidth("Messages", "System", 13), 41);
  EXPECT_EQ(seen, "Messages|System|13");
  // The lambda refers to the local string, so it has to be removed before this test returns.
  StringTools::setTextWidthMeasure(nullptr);
  EXPECT_THROW(StringTools::getTextWidth("Messages", "System", 13), UnsupportedOperationException)
      << "no guessed width without a measurement";
}

TEST(AsStringTest, UpperCaseWords) {
  EXPECT_EQ(StringTools::asString(true), "TRUE");
  EXPECT_EQ(StringTools::asString(false), "FALSE");
}

}  // namespace
}  // namespace qrv
