#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/runtime/DesktopServices.h"
#include "ui/controls/DataList.h"
#include "ui/navigation/MainPageTemplate.h"
#include "ui/navigation/PageCut.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// The calls of an exported page as Python's HTML reader finds them: one line per call box, its
// date as the box shows it.
std::vector<std::string> CallDatesWithPython(const fs::path& page) {
  std::string output;
  EXPECT_EQ(RunPython(R"PY(
import sys
from html.parser import HTMLParser

class Dates(HTMLParser):
    def __init__(self):
        super().__init__()
        self.inside = False
        self.dates = []

    def handle_starttag(self, tag, attrs):
        if tag == "div" and ("class", "call_date") in attrs:
            self.inside = True
            self.dates.append("")

    def handle_endtag(self, tag):
        self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.dates[-1] += data

reader = Dates()
reader.feed(open(sys.argv[1], encoding="utf-8").read())
reader.close()
for date in reader.dates:
    print(date)
)PY",
                      {page.string()}, output),
            0)
      << output;
  std::vector<std::string> dates;
  std::size_t at = 0;
  for (std::size_t end = output.find('\n'); end != std::string::npos; end = output.find('\n', at)) {
    dates.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  return dates;
}

// Export > HTML of a page that shows the first part of what it was made from: the file written
// for the web browser is built without the cut.
class CutPageExportTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    support_ = UseSupportFolder();
    DesktopServices::SetOpenerForTesting([](const DesktopServices::Call&) {});
  }
  void TearDown() override {
    DesktopServices::SetOpenerForTesting(nullptr);
    HomeWindowFixture::TearDown();
  }

  // The pages written into the support folder.
  std::vector<fs::path> Pages() const {
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(support_)) {
      if (entry.path().extension() == ".html") pages.push_back(entry.path());
    }
    return pages;
  }

  fs::path support_;
};

// A history of 3,000 calls shows its first calls and a line; its HTML export holds every call, each
// once, and the page on show stays as it was.
TEST_F(CutPageExportTest, TheHtmlOfACutCallsPageHoldsEveryCall) {
  constexpr int kCalls = 3000;
  CncDevice d;
  for (int i = 0; i < kCalls; ++i) {
    PhoneCall call;
    call.date = 1268548200 + 60 * i;
    call.address = "555010" + std::to_string(1000 + i % 50);
    call.duration = i % 7;
    call.flags = 4 + i % 2;
    d.calls.push_back(call);
  }
  const fs::path root = Sandbox::NewFolder("calls-root");
  WriteCncDevice(root, d);
  UseRoot(root);
  Main& w = Ready();
  w.init_NavXML();
  w.NAV_PushNode("ListDevices", "", "", false);
  w.SetCurrentQRVDevice(Device(d.identifier));
  w.Display_ListCategories();
  PickKey("call");
  const std::string shown = w.Content();
  ASSERT_LT(shown.size(), PageCut::kPageBytes + MainPageTemplate::Text().size() + 4096);
  ASSERT_NE(shown.find(" calls not shown; Export All saves them all as text)</p>"), std::string::npos);

  w.Export_HTML();
  const std::vector<fs::path> pages = Pages();
  ASSERT_EQ(pages.size(), 1U);
  const std::vector<std::string> dates = CallDatesWithPython(pages[0]);
  ASSERT_EQ(dates.size(), static_cast<std::size_t>(kCalls));
  // Each a minute after the one before: no two the same.
  EXPECT_EQ(std::set<std::string>(dates.begin(), dates.end()).size(), dates.size());
  const std::string saved = ReadFile(pages[0]);
  EXPECT_EQ(saved.find("calls not shown"), std::string::npos);
  EXPECT_EQ(w.Content(), shown);
}

}  // namespace
}  // namespace qrv::test
