/*
 * Feeds test results into a REALunitResults and compares its text and XML logs with exact strings.
 * Where Python is at hand, its XML parser reads the same log, so escaping is checked by something
 * other than the code that wrote it. The other tests cover what Clear keeps, log lines shared with
 * the caller, and the listener.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "diagnostics/REALunitResults.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"

namespace qrv {
namespace {

using LogList = REALunitResults::LogList;

// Makes a new shared list on each call, so two results never share their lines by accident.
LogList Lines(std::vector<std::string> lines) {
  return std::make_shared<std::vector<std::string>>(std::move(lines));
}

// Python's parser reads the XML log and prints each result as name|passed|log;log.
std::string ParsedByPython(const std::string& xml) {
  const auto file = test::Sandbox::NewFolder("xml") / "log.xml";
  // The temporary stream is closed at the end of this statement, so Python finds the whole file.
  std::ofstream(file, std::ios::binary) << xml;
  std::string output;
  const int code = test::RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "out = [root.get('passed') + '/' + root.get('failed')]\n"
      "for r in root:\n"
      "    out.append(r.get('name') + '|' + r.get('passed') + '|' + ';'.join(l.text or '' for l in r))\n"
      "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n",
      {file.string()}, output);
  // A failed run returns Python's output in place of the result, so the failing comparison shows
  // the cause.
  return code == 0 ? output : "(python failed: " + output + ")";
}

class REALunitResultsTest : public ::testing::Test {
protected:
  REALunitResults results_;
};

TEST_F(REALunitResultsTest, StepsGiveTheseTextAndXmlLogs) {
  struct Step {
    std::string name;
    bool passed;
    std::vector<std::string> log;
  };
  const struct {
    const char* title;
    std::vector<Step> steps;
    // Heading, blank line, then the results. With no results the heading is empty and only a
    // newline is left.
    std::string text;
    // A carriage return is written as &#13; because an XML parser would turn a bare one into a
    // line feed. The bell, the stray \xff byte and U+FFFE, which is sound UTF-8 but not allowed in
    // XML, each become U+FFFD.
    std::string xml;
    // What Python prints: passed/failed first, then a line for each result, such as
    // "Main.TestScript|false|Assertion failed: a;b".
    std::string parsed;
  } cases[] = {
      {"nothing yet",
       {},
       "\n",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results passed=\"0\" failed=\"0\">\n</results>",
       "0/0"},
      {"one pass",
       {{"App.test_A", true, {}}},
       "1 test passed, 0 failed\n\nApp.test_A: Passed\n",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results passed=\"1\" failed=\"0\">\n"
       "  <result name=\"App.test_A\" passed=\"true\"/>\n</results>",
       "1/0\nApp.test_A|true|"},
      {"a failure with two lines, then two passes",
       {{"Main.TestScript", false, {"Assertion failed: a", "b"}}, {"x", true, {}}, {"y", true, {}}},
       "2 tests passed, 1 failed\n\nMain.TestScript: Failed\n  Assertion failed: a\n  b\n\nx: "
       "Passed\n\ny: Passed\n",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results passed=\"2\" failed=\"1\">\n"
       "  <result name=\"Main.TestScript\" passed=\"false\">\n    <log>Assertion failed: a</log>\n"
       "    <log>b</log>\n  </result>\n  <result name=\"x\" passed=\"true\"/>\n"
       "  <result name=\"y\" passed=\"true\"/>\n</results>",
       "2/1\nMain.TestScript|false|Assertion failed: a;b\nx|true|\ny|true|"},
      // A name with ":" and "Failed" keeps its stored outcome; markup is escaped, characters XML
      // cannot carry become U+FFFD, and the text log keeps everything as it was.
      {"names and lines that break naive logs",
       {{"A: Failed \"q\" <&>",
         true,
         {"1 < 2 && x", "bell\x07 and \xff byte", "cr\rlf", "not\xEF\xBF\xBE char"}}},
       "1 test passed, 0 failed\n\nA: Failed \"q\" <&>: Passed\n  1 < 2 && x\n"
       "  bell\x07 and \xff byte\n  cr\rlf\n  not\xEF\xBF\xBE char\n",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results passed=\"1\" failed=\"0\">\n"
       "  <result name=\"A: Failed &quot;q&quot; &lt;&amp;&gt;\" passed=\"true\">\n"
       "    <log>1 &lt; 2 &amp;&amp; x</log>\n    <log>bell\xEF\xBF\xBD and \xEF\xBF\xBD byte</log>\n"
       "    <log>cr&#13;lf</log>\n    <log>not\xEF\xBF\xBD char</log>\n  </result>\n</results>",
       "1/0\nA: Failed \"q\" <&>|true|1 < 2 && x;bell\xEF\xBF\xBD and \xEF\xBF\xBD "
       "byte;cr\rlf;not\xEF\xBF\xBD char"},
  };
  for (const auto& c : cases) {
    // A new object for each case, so no counts carry over from the one before.
    REALunitResults results;
    for (const Step& step : c.steps) results.AddTestResult(step.name, step.passed, Lines(step.log));
    EXPECT_EQ(results.GetText(), c.text) << c.title;
    EXPECT_EQ(results.GetXML(), c.xml) << c.title;
    if (test::HavePython()) {
      EXPECT_EQ(ParsedByPython(results.GetXML()), c.parsed) << c.title;
    }
  }
}

TEST_F(REALunitResultsTest, ClearForgetsResultsAndCountsButKeepsTheHeading) {
  results_.AddTestResult("a", true, Lines({}));
  results_.AddTestResult("b", false, Lines({"why"}));
  results_.Clear();
  // The text log still shows the old heading while the XML log, built from the counts, says 0 and
  // 0.
  EXPECT_EQ(results_.GetText(), "1 test passed, 1 failed\n");
  EXPECT_EQ(results_.GetXML(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<results passed=\"0\" failed=\"0\">\n"
            "</results>");
  // A null list is accepted as no lines. The heading now reads 1 passed and 0 failed, so counting
  // began again from zero.
  results_.AddTestResult("c", true, nullptr);
  EXPECT_EQ(results_.Heading(), "1 test passed, 0 failed");
}

TEST_F(REALunitResultsTest, LinesAddedToAHandedListShowInTheLogs) {
  const LogList log = Lines({"one"});
  results_.AddTestResult("a", false, log);
  // The results keep the caller's list rather than a copy, so a line added after AddTestResult
  // still appears.
  log->push_back("two");
  EXPECT_EQ(results_.GetText(), "0 tests passed, 1 failed\n\na: Failed\n  one\n  two\n");
}

TEST_F(REALunitResultsTest, TheListenerHearsEveryChange) {
  int heard = 0;
  // The listener refers to a local variable while results_ outlives the test body, so nothing may
  // change results_ after that.
  results_.SetListener([&] { ++heard; });
  results_.AddTestResult("a", true, Lines({}));
  results_.Clear();
  EXPECT_EQ(heard, 2);
}

}  // namespace
}  // namespace qrv
