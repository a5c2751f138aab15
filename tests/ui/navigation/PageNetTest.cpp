#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/index/QRVmdbackup.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/RepeatedText.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/text/Strings.h"
#include "ui/navigation/MainPageTemplate.h"
#include "ui/navigation/PageCut.h"
#include "ui/navigation/PageTestSupport.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// A page's content as Python's HTML reader reads it: what is wrong with it, one line each ("" when
// nothing: bytes that are no UTF-8, a tag, comment or escape cut short (left as text), an end tag
// that closes some other element than the innermost one open, an element left open, and the
// net's line anywhere but at the end, outside every element), and how deep its elements nest.
struct ContentRead {
  std::string faults;
  int deepest = 0;
};

ContentRead ReadContent(const std::string& content) {
  const fs::path file = Sandbox::NewFolder("net-content") / "content.html";
  WriteFile(file, content);
  std::string output;
  const int status = RunPython(R"PY(
import sys
from html.parser import HTMLParser

VOID = {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
        "keygen", "link", "meta", "param", "source", "track", "wbr"}
LINE = sys.argv[2]

class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.open = []
        self.deepest = 0
        self.faults = []
        self.line_at = None

    def handle_starttag(self, tag, attrs):
        if tag == "p" and ("class", "cut") in attrs:
            if self.open:
                self.faults.append("the line stands inside " + ">".join(self.open[-3:]))
            self.line_at = self.getpos()
        if tag not in VOID:
            self.open.append(tag)
            self.deepest = max(self.deepest, len(self.open))

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID:
            self.faults.append("<%s/>" % tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.faults.append("</%s> with %s open" % (tag, ">".join(self.open[-3:])))
        else:
            self.open.pop()

    def handle_data(self, data):
        if "<" in data or "&" in data:
            self.faults.append("cut short: " + repr(data[:40]))

raw = open(sys.argv[1], "rb").read()
try:
    text = raw.decode("utf-8")
except UnicodeDecodeError as e:
    print("no UTF-8:", e)
    sys.exit(0)
reader = Reader()
reader.feed(text)
reader.close()
if reader.open:
    reader.faults.append("left open: " + ">".join(reader.open[-3:]))
if not text.endswith(LINE):
    reader.faults.append("does not end with the line: " + repr(text[-80:]))
print(reader.deepest)
for fault in reader.faults[:10]:
    print(fault)
)PY",
                               {file.string(), PageCut::Line(PageCut::kNetSaid)}, output);
  EXPECT_EQ(status, 0) << output;
  const std::size_t lineEnd = output.find('\n');
  if (lineEnd == std::string::npos) return {output};
  return {output.substr(lineEnd + 1), std::atoi(output.substr(0, lineEnd).c_str())};
}

// The page view's net, with each engine: a fragment past its bound, whatever its shape, reaches
// the engine cut between elements, well formed and ended by the one line; Export > HTML writes the
// page whole.
class PageNetTest : public PageViewTest {
protected:
  // The content the page holds between the template's parts.
  static std::string ContentOf(const std::string& page, const std::string& title) {
    const std::string around = MainPageTemplate::Assemble(MainPageTemplate::Text(), title, "");
    const std::size_t before =
        MainPageTemplate::Assemble(MainPageTemplate::Text(), title, "\x01").find('\x01');
    EXPECT_GE(page.size(), around.size());
    EXPECT_EQ(page.substr(0, before), around.substr(0, before));
    return page.substr(before, page.size() - around.size());
  }

  // Whether the one page the export wrote into the support folder is the template around the
  // title and the content given, its lines ended as the platform ends them.
  ::testing::AssertionResult ExportedPage(const std::string& title, const std::string& content) {
    const std::string expected =
        ReplaceLineEndings(MainPageTemplate::Assemble(MainPageTemplate::Text(), title, content), "\n");
    const std::string exported = Exported();
    if (exported == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < exported.size() && at < expected.size() && exported[at] == expected[at]) ++at;
    return ::testing::AssertionFailure()
           << "the exported page (" << exported.size() << " bytes, not " << expected.size() << ") differs at "
           << at << ": " << exported.substr(at, 80);
  }

  // The one page the export wrote into the support folder.
  std::string Exported() {
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(resources_->SupportFolder())) {
      if (entry.path().extension() == ".html") pages.push_back(entry.path());
    }
    EXPECT_EQ(pages.size(), 1U);
    return pages.empty() ? std::string() : ReadFile(pages.front());
  }
};

TEST_P(PageNetTest, AFragmentPastTheBoundReachesTheEngineCutWellFormedWithTheLine) {
  // A shape that nests as it goes is cut where it reaches the deepest the net allows.
  const struct {
    const char* shape;
    std::string fragment;
    bool nests = false;
  } cases[] = {
      {"many small elements", Repeated("<div class='call_in'><b>Anna \xC3\x85"
                                       "berg</b> <i>555-0101</i> <a href=\"tel:5550101\">call</a></div>",
                                       12000)},
      {"one long text",
       "<div class=\"note\">" +
           Repeated("fish &amp; chips \xE2\x80\x94 caf\xC3\xA9 \xF0\x9F\x98\x80 &#233; ", 40000) + "</div>"},
      {"deep nesting", Repeated("<span>", 100000) + "deep" + Repeated("</span>", 100000), true},
      {"unclosed elements", Repeated("<p>para <b>name:</b> value<br><b>bold <i>italic ", 20000), true},
  };
  Main& w = PageWindow();
  const std::string title = "Net";
  const std::size_t around = MainPageTemplate::Assemble(MainPageTemplate::Text(), title, "").size();
  const std::string said = std::string(PageCut::kNetSaid);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    ASSERT_GT(c.fragment.size(), 3 * PageCut::kPageBytes);
    w.ReplaceShown({});
    ShowPage(w, c.fragment, title);
    const std::string& page = w.Content();
    EXPECT_LE(page.size(), around + PageCut::kPageBytes);
    const std::string content = ContentOf(page, title);
    const ContentRead read = ReadContent(content);
    EXPECT_EQ(read.faults, "");
    // The part shown is the fragment's beginning: most of the bound, or as deep as the net allows.
    if (c.nests) {
      EXPECT_EQ(read.deepest, static_cast<int>(PageCut::kNetDepth));
    } else {
      EXPECT_GT(content.size(), PageCut::kPageBytes / 2);
      EXPECT_LT(read.deepest, 10);
    }
    EXPECT_EQ(content.substr(0, 200), ReplaceAll(c.fragment.substr(0, 400), "<br>", "<br/>").substr(0, 200));
    EXPECT_TRUE(PumpUntil([&] { return w.MainViewer->PlainText().find(said) != std::string::npos; }))
        << w.MainViewer->PlainText().substr(0, 200);
  }
}

// A fragment within the bound goes to the engine as it is, its own line and all; one byte more and
// the net cuts it.
TEST_P(PageNetTest, AFragmentWithinTheBoundIsShownAsItIs) {
  const std::string screenLine =
      PageCut::Line(3, "call", "calls", "not shown; Export All saves them all as text");
  const std::string record = "<div class='call_in'>555-0101</div>";
  std::string fragment = Repeated(record, (PageCut::kPageBytes + PageCut::kEndBytes) / record.size() - 10);
  fragment += screenLine;
  fragment += std::string(PageCut::kPageBytes + PageCut::kEndBytes - fragment.size(), ' ');
  Main& w = PageWindow();
  w.ReplaceShown({});
  ShowPage(w, fragment);
  EXPECT_EQ(ContentOf(w.Content(), ""), fragment);
  ShowPage(w, fragment + " ");
  const std::string cut = ContentOf(w.Content(), "");
  EXPECT_TRUE(cut.ends_with("</div>" + PageCut::Line(PageCut::kNetSaid))) << cut.substr(cut.size() - 200);
  EXPECT_EQ(cut.find(screenLine), std::string::npos);
}

// The bound is the screen's whatever the engine: the web engine, which shows every page, lays out
// the conversation page's megabyte quickly.
class PageNetBoundsTest : public PageNetTest {};

// The net cuts at the bound of the screen on show: every page at the page bound, the conversation
// page, which shows a range of up to 999 messages whole, at its own; a page of no screen at the
// page bound. A fragment within a screen's bound (and the room for its end) goes as it is.
TEST_P(PageNetBoundsTest, TheNetCutsAtTheBoundOfTheScreenOnShow) {
  const std::string record = "<div class='call_in'><b>Anna</b> 555-0101</div>";
  const std::string oversized = Repeated(record, 3 * PageCut::kRangeBytes / record.size());
  const std::string withinRange =
      Repeated(record, (PageCut::kRangeBytes + PageCut::kEndBytes) / record.size());
  const struct {
    std::string_view screen;
    std::size_t bound;
  } cases[] = {
      {screens::kShowNote, PageCut::kPageBytes},
      {screens::kErrorLog, PageCut::kPageBytes},
      {screens::kShowConvo, PageCut::kRangeBytes},
      {"", PageCut::kPageBytes},
  };
  Main& w = PageWindow();
  const std::string line = PageCut::Line(PageCut::kNetSaid);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    const auto show = [&](const std::string& fragment) {
      w.ReplaceShown({.screen = c.screen.empty() ? nullptr : screens::Find(c.screen)});
      ShowPage(w, fragment, "Bound");
      return ContentOf(w.Content(), "Bound");
    };
    const std::string cut = show(oversized);
    EXPECT_LE(cut.size(), c.bound);
    EXPECT_GT(cut.size(), c.bound - 2 * record.size() - line.size());
    EXPECT_TRUE(cut.ends_with("</div>" + line)) << cut.substr(cut.size() - 200);
    const std::string within = show(withinRange);
    EXPECT_EQ(within == withinRange, c.bound == PageCut::kRangeBytes);
    EXPECT_EQ(within.ends_with(line), c.bound != PageCut::kRangeBytes);
  }
}

// The page the template writes a "<br>" "<br/>" in, a byte longer each: the net leaves room for
// them.
TEST(PageNetBoundTest, BreaksWrittenLongerStillFitTheBound) {
  const std::string fragment = Repeated("a<br>", 200000);
  const std::optional<std::string> cut = PageCut::Net(fragment);
  ASSERT_TRUE(cut);
  const std::string page = MainPageTemplate::Assemble("%TITLE%%CONTENT%", "", *cut);
  EXPECT_LE(page.size(), PageCut::kPageBytes);
  EXPECT_GT(page.size(), PageCut::kPageBytes * 3 / 4);
  EXPECT_TRUE(page.ends_with(PageCut::Line(PageCut::kNetSaid)));
}

// Export > HTML of a page the net cut: the file holds the fragment the page was given, whole, or
// what the screen builds whole where it says how; the page on show stays cut.
TEST_P(PageNetTest, ExportWritesTheWholePageTheNetCut) {
  const std::string fragment = Repeated("<p>a line of a page the screen did not cut</p>", 30000);
  Main& w = PageWindow();
  w.ReplaceShown({});
  ShowPage(w, fragment, "Whole");
  const std::string shown = w.Content();
  ASSERT_LT(shown.size(), fragment.size());
  w.Export_HTML();
  EXPECT_TRUE(ExportedPage("Whole", fragment));
  EXPECT_EQ(w.Content(), shown);

  // A page the screen can build whole again: that is written, and the fragment shown is not kept.
  for (const auto& entry : fs::directory_iterator(resources_->SupportFolder())) {
    if (entry.path().extension() == ".html") fs::remove(entry.path());
  }
  int built = 0;
  w.ReplaceShown({.wholeFragment = [&built] {
    ++built;
    return std::string("<p>the screen's whole page</p>");
  }});
  ShowPage(w, fragment, "Built");
  EXPECT_FALSE(w.Shown().uncutFragment);
  EXPECT_EQ(built, 0);
  w.Export_HTML();
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(ExportedPage("Built", "<p>the screen's whole page</p>"));
  EXPECT_EQ(ReadContent(ContentOf(w.Content(), "Built")).faults, "");
}

// The source information block shown above a page is written above the whole page too.
TEST_P(PageNetTest, ExportKeepsTheSourceInformationShown) {
  PageDeviceRoot root(TheTestApp());
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  const auto backup = root.AddBackup("Anna's phone", id);
  root.Harvest();
  ASSERT_NE(root.Device(id), nullptr);
  Main& w = PageWindow();
  w.SetCurrentQRVDevice(root.Device(id));
  const std::string whole = Repeated("<p>every record</p>", 20000);
  w.ReplaceShown({.wholeFragment = [whole] { return whole; },
                  .backup = std::make_shared<QRVmdbackup>(
                      FolderItem::FromPath(PageDeviceRoot::RecordPath(backup)), "")});
  {
    const AlertsAnsweredYes yes;
    ShowPage(w, "<p>the first records</p>", "Source");
  }
  const std::string content = ContentOf(w.Content(), "Source");
  ASSERT_TRUE(content.ends_with("<p>the first records</p>")) << content;
  const std::string block =
      content.substr(0, content.size() - std::string("<p>the first records</p>").size());
  ASSERT_NE(block.find(id), std::string::npos) << block;
  w.Export_HTML();
  EXPECT_TRUE(ExportedPage("Source", block + whole));
}

// The keys of the source information of an exported page as Python's HTML reader reads them:
// the texts of its key divisions, one a line, then every line that says what a page leaves out.
std::string SourceKeysWithPython(const fs::path& page) {
  std::string output;
  EXPECT_EQ(RunPython(R"PY(
import sys
from html.parser import HTMLParser

class Keys(HTMLParser):
    def __init__(self):
        super().__init__()
        self.key = False
        self.cut = False
        self.keys = []
        self.lines = []

    def handle_starttag(self, tag, attrs):
        if tag == "div" and ("class", "key") in attrs:
            self.key = True
            self.keys.append("")
        if tag == "p" and ("class", "cut") in attrs:
            self.cut = True
            self.lines.append("")

    def handle_endtag(self, tag):
        if tag == "div":
            self.key = False
        if tag == "p":
            self.cut = False

    def handle_data(self, data):
        if self.key:
            self.keys[-1] += data
        if self.cut:
            self.lines[-1] += data

reader = Keys()
reader.feed(open(sys.argv[1], encoding="utf-8").read())
reader.close()
for key in reader.keys:
    print(key)
for line in reader.lines:
    print("LINE " + line)
)PY",
                      {page.string()}, output),
            0)
      << output;
  return output;
}

// Export > HTML writes the source information whole where the page showed it cut (a backup date
// of 20,000 entries), whether the page's own fragment was whole or cut: every entry once, and no
// line that says any is not shown.
TEST_P(PageNetTest, ExportWritesTheSourceInformationWhole) {
  PageDeviceRoot root(TheTestApp());
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  constexpr int kEntries = 20000;
  const auto backup = root.AddBackupOfLongDate("Anna's phone", id, kEntries);
  root.Harvest();
  ASSERT_NE(root.Device(id), nullptr);
  Main& w = PageWindow();
  w.SetCurrentQRVDevice(root.Device(id));
  const AlertsAnsweredYes yes;
  const auto file =
      std::make_shared<QRVmdbackup>(FolderItem::FromPath(PageDeviceRoot::RecordPath(backup)), "");
  const struct {
    const char* what;
    ScreenState state;
    std::string fragment;
    std::string whole;
  } cases[] = {
      {"a whole page", {.backup = file}, "<p>the page</p>", "<p>the page</p>"},
      {"a page of a screen that builds its whole again",
       {.wholeFragment = [] { return std::string("<p>every record</p>"); }, .backup = file},
       "<p>the first records</p>",
       "<p>every record</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(resources_->SupportFolder())) {
      if (entry.path().extension() == ".html") fs::remove(entry.path());
    }
    w.ReplaceShown(c.state);
    ShowPage(w, c.fragment, "Source");
    const std::string shown = w.Content();
    ASSERT_NE(shown.find(" entries not shown in full)"), std::string::npos);
    w.Export_HTML();
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(resources_->SupportFolder())) {
      if (entry.path().extension() == ".html") pages.push_back(entry.path());
    }
    ASSERT_EQ(pages.size(), 1U);
    std::vector<std::string> keys;
    std::string lines;
    const std::string read = SourceKeysWithPython(pages[0]);
    std::size_t at = 0;
    for (std::size_t end = read.find('\n'); end != std::string::npos; end = read.find('\n', at)) {
      const std::string line = read.substr(at, end - at);
      if (line.starts_with("LINE ")) {
        lines += line + "\n";
      } else if (line.size() > 1 && line[0] == 'k') {
        keys.push_back(line);
      }
      at = end + 1;
    }
    EXPECT_EQ(lines, "");
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(kEntries));
    for (int i = 0; i < kEntries && keys.size() == kEntries; ++i) {
      if (keys[i] != "k" + std::to_string(i)) {
        ADD_FAILURE() << "entry " << i << " is " << keys[i];
        break;
      }
    }
    const std::string saved = ReadFile(pages[0]);
    EXPECT_NE(saved.find(c.whole), std::string::npos);
    EXPECT_NE(saved.find(id), std::string::npos);
    // The page on show stays as it was.
    EXPECT_EQ(w.Content(), shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, PageNetTest,
                         ::testing::Values(HTMLViewer::Engine::Web, HTMLViewer::Engine::Plain), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, PageNetBoundsTest, ::testing::Values(HTMLViewer::Engine::Web), EngineName);

}  // namespace
}  // namespace qrv::test
