#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Payload.h"
#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/ControlWidget.h"
#include "platform/gui/HTMLViewer.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPageLoadMs = 60000;
constexpr const char* kMessagesDevice = "89abcdef0123456789abcdef0123456789abcdef";

// One unbroken word of `bytes` characters.
std::string Word(std::size_t bytes, char letter) { return std::string(bytes, letter); }

// A page of the screens built from one long unbroken word of a backup, in each engine with the
// program's own style sheets: the word wraps inside the page's width, so that the page never
// scrolls sideways and the line that says what is not shown stands in view, not beyond the word.
class LongWordPageTest : public HomeWindowFixture, public ::testing::WithParamInterface<HTMLViewer::Engine> {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    HTMLViewer::SetDefaultEngine(GetParam());
  }

  // The root of a phone whose contact, call and conversation each hold one long word: a
  // contact's name of a megabyte, a call from a number of a megabyte, a message of four.
  void WriteRoot() {
    const fs::path root = Sandbox::NewFolder("long-word-root");
    CncDevice d;
    d.people = {{Word(1 << 20, 'n'), "", "", "", {"555 0100"}}};
    PhoneCall call;
    call.date = 1268548200;
    call.address = Word(1 << 20, '5');
    call.duration = 65;
    d.calls = {call};
    WriteCncDevice(root, d);
    callsDevice_ = d.identifier;
    PhoneMessage message;
    message.date = kMessagesNow - 3600;
    message.address = kAnnAddress;
    message.text = Word(4 << 20, 'w');
    message.groupId = 1;
    WriteMessagesBackup(root / "messages-phone", kMessagesDevice, VersionBand::From40000, {message});
    UseRoot(root);
  }

  // The started window with the program's support files, on the category list of the device.
  Main& OnCategories(const std::string& identifier) {
    Main& w = MainWindow();
    w.init_NavXML();
    w.NAV_PushNode(std::string(screens::kListDevices), "", "", false);
    w.SetCurrentQRVDevice(Device(identifier));
    w.Display_ListCategories();
    return w;
  }

  // Waits until the page on show has loaded with the program's own style sheet (for the web
  // engine: the page holding an element of `selector`, its load handler has switched the sheet and
  // the sheet is read; the plain view loads as it is given the page).
  void AwaitPage(Main& w, const std::string& selector) {
    ASSERT_TRUE(w.is_HTML_visible());
    if (GetParam() == HTMLViewer::Engine::Plain) {
      Settle();
      return;
    }
    const std::string loaded =
        "(function () {"
        "  var sheet = document.getElementById('qrvcss');"
        "  if (document.readyState != 'complete' || !sheet || !sheet.sheet) return '';"
        "  if (!document.querySelector('" +
        selector +
        "')) return '';"
        "  return sheet.href.indexOf('ie6') < 0 ? 'yes' : '';"
        "})()";
    ASSERT_TRUE(PumpUntil([&] { return w.MainViewer->EvaluateJavaScript(loaded) == "yes"; }, kPageLoadMs))
        << "the page did not load";
  }

  // How far the page reaches past the view's width: the web engine's document beyond its view, the
  // plain view's horizontal scroll range.
  static int SidewaysReach(Main& w) {
    if (w.MainViewer->UsedEngine() == HTMLViewer::Engine::Web) {
      return std::stoi(w.MainViewer->EvaluateJavaScript(
          "String(document.documentElement.scrollWidth - document.documentElement.clientWidth)"));
    }
    const auto* area = qobject_cast<const QAbstractScrollArea*>(gui::ControlAccess::Widget(*w.MainViewer));
    return area == nullptr ? -1 : area->horizontalScrollBar()->maximum();
  }

  static void ScrollToEnd(Main& w) {
    if (w.MainViewer->UsedEngine() == HTMLViewer::Engine::Web) {
      w.MainViewer->EvaluateJavaScript("window.scrollTo(0, document.body.scrollHeight); 'end'");
      return;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(gui::ControlAccess::Widget(*w.MainViewer));
    if (area != nullptr) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  }

  // In the web engine: whether the line that ends the cut part stands within the view's width,
  // its text not beyond either edge.
  static bool CutLineInView(Main& w) {
    return w.MainViewer->EvaluateJavaScript(
               "(function () {"
               "  var line = document.querySelector('p.cut');"
               "  if (!line) return 'no line';"
               "  var box = line.getBoundingClientRect();"
               "  return String(box.left >= 0 && box.right <= document.documentElement.clientWidth);"
               "})()") == "true";
  }

  std::string callsDevice_;
};

TEST_P(LongWordPageTest, ALongWordWrapsInsideThePage) {
  WriteRoot();
  Main& w = Ready();
  const fs::path parent = Sandbox::NewFolder("long-word-support");
  Payload::deploy(FolderItem::FromPath(parent.string()));
  TheTestApp().SupportFolder(FolderItem::FromPath((parent / "Quorvane").string()));
  TheTestApp().preffolder = FolderItem::FromPath((parent / "Quorvane").string());
  const std::string engine = GetParam() == HTMLViewer::Engine::Web ? "web" : "plain";

  struct Case {
    const char* what;
    std::string device;
    std::vector<std::string> keys;
    // An element of the page only.
    std::string selector;
    // Whether the page is cut, its line after the word.
    bool cut;
  };
  const Case cases[] = {
      {"message", kMessagesDevice, {std::string(screens::kMessagesKey), "1"}, "div.msg", true},
      {"card", callsDevice_, {std::string(screens::kContactsKey), "1"}, "div.box", true},
      {"calls", callsDevice_, {std::string(screens::kCallsKey)}, "div.call_date", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnCategories(c.device);
    for (const std::string& key : c.keys) PickKey(key);
    AwaitPage(w, c.selector);
    if (c.cut) {
      ASSERT_NE(w.Content().find("<p class=\"cut\">"), std::string::npos);
    }
    EXPECT_EQ(SidewaysReach(w), 0);
    // The page's end, where the line or the ellipsis stands, for a person to look at.
    ScrollToEnd(w);
    if (GetParam() == HTMLViewer::Engine::Web) {
      if (c.cut) {
        EXPECT_TRUE(CutLineInView(w));
      }
      // The engine draws a frame after the page has changed: the picture below is of the page
      // as it is now.
      w.MainViewer->EvaluateJavaScript(
          "window.drawn = false;"
          "requestAnimationFrame(function () { requestAnimationFrame(function () { window.drawn = true; }); "
          "});"
          "'asked'");
      EXPECT_TRUE(PumpUntil(
          [&] { return w.MainViewer->EvaluateJavaScript("String(window.drawn)") == "true"; }, kPageLoadMs));
    }
    SaveScreenshot(w, std::string("long-word-") + c.what + "-" + engine);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, LongWordPageTest,
                         ::testing::Values(HTMLViewer::Engine::Web, HTMLViewer::Engine::Plain),
                         [](const ::testing::TestParamInfo<HTMLViewer::Engine>& info) {
                           return std::string(info.param == HTMLViewer::Engine::Web ? "Web" : "Plain");
                         });

}  // namespace
}  // namespace qrv::test
