#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWebEngineView>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"

namespace qrv {
namespace {

using test::Rgb;

// The web engine works in processes of its own, which a loaded machine starves: with eight runs of
// these tests on two cores kept busy, a page of 2 MB took up to a minute to load where it takes
// 4 s alone, and a small page more than 15 s. Every wait on the engine (a page loaded, a script's
// answer) ends with its event; the bound is there only so that a fault fails rather than hangs.
constexpr int kEngineWaitMs = 10 * test::kEventWaitMs;

// The answer of a script run in the page, waited for: the viewer's own bound is for a page that
// never answers, not for a slow machine.
std::string Js(HTMLViewer& viewer, const std::string& script) {
  return viewer.EvaluateJavaScript(script, kEngineWaitMs);
}

// Whether the page's text as shown holds `text`: the web engine's answer, which PlainText waits
// for within the viewer's own bound, is asked for again until it comes.
bool Shows(HTMLViewer& viewer, const std::string& text) {
  return test::PumpEventsUntil([&] { return viewer.PlainText().find(text) != std::string::npos; },
                               kEngineWaitMs);
}

// A page that takes style.css from its base folder.
std::string Page(const std::string& body) {
  return "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body>" + body + "</body></html>";
}

// The keys the viewer's owner and the window are offered, each left unanswered.
struct OfferedKeys {
  std::vector<std::string> viewer;
  std::vector<std::string> window;
};

std::shared_ptr<OfferedKeys> RecordKeys(HTMLViewer& viewer, Window& window) {
  auto keys = std::make_shared<OfferedKeys>();
  viewer.events.KeyDown = [keys](const std::string& key) {
    keys->viewer.push_back(key);
    return false;
  };
  window.events.KeyDown = [keys](const std::string& key) {
    keys->window.push_back(key);
    return false;
  };
  return keys;
}

class HTMLViewerTest : public test::ViewerTest, public ::testing::WithParamInterface<HTMLViewer::Engine> {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    base_ = test::Sandbox::NewFolder("page");
    test::WriteFile(base_ / "style.css", "body { background-color: #ff0000; margin: 0; }\n");
    ShowViewer(GetParam());
    viewer_->onDocumentBegin = [this](const std::string& url) { log_.push_back("begin " + url); };
    viewer_->onDocumentComplete = [this](const std::string& url) { log_.push_back("complete " + url); };
    viewer_->onError = [this](int, const std::string&) { log_.push_back("error"); };
    viewer_->onLinkClicked = [this](const std::string& url) {
      links_.push_back(url);
      return true;
    };
  }
  bool Completed() const {
    for (const auto& l : log_) {
      if (l.starts_with("complete")) return true;
    }
    return false;
  }
  bool Failed() const {
    for (const auto& l : log_) {
      if (l == "error") return true;
    }
    return false;
  }

  std::filesystem::path base_;
  std::vector<std::string> log_;
  std::vector<std::string> links_;
};

TEST_P(HTMLViewerTest, LoadsAPageWithItsStyleSheetAndReportsALinkClick) {
  EXPECT_EQ(viewer_->UsedEngine(), GetParam());
  viewer_->LoadPage(Page("<a id=\"go\" href=\"next.html\">NEXT PAGE LINK</a><p>Hello page</p>"),
                    base_.string());
  ASSERT_TRUE(PumpUntil([&] { return Completed(); }, kEngineWaitMs)) << "no DocumentComplete";
  EXPECT_TRUE(log_.front().starts_with("begin")) << log_.front();
  EXPECT_TRUE(Shows(*viewer_, "Hello page"));

  if (GetParam() == HTMLViewer::Engine::Web) {
    EXPECT_EQ(Js(*viewer_, "getComputedStyle(document.body).backgroundColor"), "rgb(255, 0, 0)");
    Js(*viewer_, "document.getElementById('go').click(); 'clicked'");
  } else {
    Settle();
    EXPECT_EQ(Rgb(*window_->Capture(), 250, 150), 0xFF0000u) << "the style sheet came from the base folder";
    std::string hovered;
    viewer_->onStatusChanged = [&](const std::string& text) { hovered = text; };
    EventInjector::MouseMove(*window_, 12, 8);
    EXPECT_TRUE(hovered.ends_with("next.html")) << hovered;
    EventInjector::Click(*window_, 12, 8);
  }
  ASSERT_TRUE(PumpUntil([&] { return !links_.empty(); }, kEngineWaitMs)) << "no link click";
  EXPECT_TRUE(links_.front().ends_with("/next.html")) << links_.front();
  if (GetParam() == HTMLViewer::Engine::Web) {
    // Resolved against the page's own place, which the view serves from the base folder.
    EXPECT_TRUE(links_.front().starts_with("qrvpage://")) << links_.front();
  } else {
    EXPECT_NE(links_.front().find(base_.string()), std::string::npos) << "resolved against the base folder";
  }
  // The link is only offered: the view stays on its page.
  Settle();
  EXPECT_TRUE(Shows(*viewer_, "Hello page"));
}

// The style sheets ask for "images/..." while the support folder writes "Images": a page's files
// are found whatever the letter case of their names, by either engine.
TEST_P(HTMLViewerTest, APageFindsItsFilesWhateverTheirLetterCase) {
  test::WriteFile(base_ / "Sheets" / "Green.CSS", "body { background-color: #00ff00; margin: 0; }\n");
  test::WriteFile(base_ / "Images" / "Dot.png", test::SmallPng());
  viewer_->LoadPage(
      "<html><head><link rel=\"stylesheet\" href=\"sheets/green.css\"></head><body>"
      "<img id=\"dot\" src=\"images/DOT.PNG\"><p>Hello page</p></body></html>",
      base_.string());
  ASSERT_TRUE(PumpUntil([&] { return Completed(); }, kEngineWaitMs)) << "no DocumentComplete";
  if (GetParam() == HTMLViewer::Engine::Web) {
    EXPECT_EQ(Js(*viewer_, "getComputedStyle(document.body).backgroundColor"), "rgb(0, 255, 0)");
    const auto width = [&] { return Js(*viewer_, "String(document.getElementById('dot').naturalWidth)"); };
    EXPECT_TRUE(PumpUntil([&] { return width() != "0"; }, kEngineWaitMs)) << "the picture was not found";
  } else {
    Settle();
    EXPECT_EQ(Rgb(*window_->Capture(), 250, 150), 0x00FF00u) << "the style sheet was not found";
  }
}

TEST_P(HTMLViewerTest, PrintingAsksTheDialogHook) {
  std::vector<DialogRequest::Kind> asked;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    asked.push_back(r.kind);
    return DialogAnswer{};
  });
  viewer_->Print();
  EXPECT_EQ((std::vector<DialogRequest::Kind>{DialogRequest::Kind::Print}), asked);
}

TEST_P(HTMLViewerTest, AMissingPageReportsAnError) {
  viewer_->LoadURL("file://" + (base_ / "missing.html").string());
  ASSERT_TRUE(PumpUntil([&] { return Failed(); }, kEngineWaitMs));
  EXPECT_FALSE(Completed());
}

TEST_P(HTMLViewerTest, EditingActionsLeaveAReadOnlyPageWhole) {
  viewer_->LoadPage(Page("<p>Hello page</p>"), base_.string());
  ASSERT_TRUE(PumpUntil([&] { return Completed(); }, kEngineWaitMs)) << "no DocumentComplete";
  viewer_->SelectAll();
  viewer_->Cut();
  viewer_->Clear();
  viewer_->Paste();
  Settle();
  EXPECT_TRUE(Shows(*viewer_, "Hello page"));
}

// A key goes to the owner first and then to the view, never on to the window as well: a window
// that answers Esc too would act on one press twice.
TEST_P(HTMLViewerTest, AKeyTheOwnerLeavesStaysInTheView) {
  const auto keys = RecordKeys(*viewer_, *window_);
  viewer_->LoadPage(Page("<p>Hello page</p>"), base_.string());
  ASSERT_TRUE(PumpUntil([&] { return Completed(); }, kEngineWaitMs)) << "no DocumentComplete";
  viewer_->SetFocus();
  Settle();
  EventInjector::Key(*window_, "\x1b");
  Settle();
  EXPECT_EQ(keys->viewer, std::vector<std::string>{"\x1b"});
  EXPECT_TRUE(keys->window.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, HTMLViewerTest,
                         ::testing::Values(HTMLViewer::Engine::Web, HTMLViewer::Engine::Plain),
                         [](const auto& info) {
                           return info.param == HTMLViewer::Engine::Web ? "Web" : "Plain";
                         });

// A web viewer filling a shown window.
class WebViewerTest : public test::ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    ShowViewer(HTMLViewer::Engine::Web);
  }
};

TEST_F(WebViewerTest, NewWindowLinksAndLargePages) {
  const auto base = test::Sandbox::NewFolder("big");
  test::WriteFile(base / "style.css", "p.x { color: #00ff00; }\n");
  // Beyond the 2 MB the engine takes as text.
  std::string body =
      "<a id=\"out\" href=\"https://example.org/\" target=\"_blank\" "
      "style=\"display:block;font-size:40px\">out</a>";
  while (body.size() < 2'200'000) body += "<p class=\"x\">line of a long conversation</p>\n";
  int complete = 0;
  viewer_->onDocumentComplete = [&](const std::string&) { ++complete; };
  std::vector<std::string> opened;
  viewer_->onNewWindow = [&](const std::string& url) { opened.push_back(url); };
  viewer_->LoadPage(Page(body), base.string());
  ASSERT_TRUE(PumpUntil([&] { return complete > 0; }, kEngineWaitMs));
  EXPECT_EQ(Js(*viewer_, "String(document.getElementsByTagName('p').length > 40000)"), "true");
  EXPECT_EQ(Js(*viewer_, "getComputedStyle(document.querySelector('p.x')).color"), "rgb(0, 255, 0)");
  // A script asks for windows: by a click of its own and by window.open. Neither opens anything
  // (the engine blocks them, or the viewer refuses them); the person's click below comes after
  // them, so only its own link may be asked for.
  Js(*viewer_, "document.getElementById('out').click(); window.open('https://example.org/b'); 'x'");
  // The person's own click on the link does ask, with the link.
  EventInjector::MouseMove(*window_, 20, 20);
  EventInjector::Click(*window_, 20, 20);
  ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }, kEngineWaitMs));
  Settle();
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/"});
}

// A page loads what its base folder holds and nothing else: no file outside it, whatever the
// path says, no file: URL and nothing remote.
TEST_F(WebViewerTest, APageLoadsOnlyWhatItsBaseFolderHolds) {
  const auto root = test::Sandbox::NewFolder("served");
  const auto base = root / "base";
  std::filesystem::create_directories(base / "pictures");
  const std::string png = test::SmallPng();
  test::WriteFile(base / "pictures" / "inside.png", png);
  test::WriteFile(root / "outside.png", png);
  std::filesystem::create_symlink(root / "outside.png", base / "link.png");
  int complete = 0;
  viewer_->onDocumentComplete = [&](const std::string&) { ++complete; };
  viewer_->LoadPage(
      "<html><body>"
      "<img id=\"inside\" src=\"pictures/inside.png\">"
      "<img id=\"up\" src=\"../outside.png\">"
      "<img id=\"encoded\" src=\"pictures/%2e%2e/%2e%2e/outside.png\">"
      "<img id=\"link\" src=\"link.png\">"
      "<img id=\"file\" src=\"file://" +
          (root / "outside.png").string() +
          "\">"
          "</body></html>",
      base.string());
  ASSERT_TRUE(PumpUntil([&] { return complete > 0; }, kEngineWaitMs));
  const auto width = [&](const std::string& id) {
    return Js(*viewer_, "String(document.getElementById('" + id + "').naturalWidth)");
  };
  ASSERT_TRUE(PumpUntil([&] { return width("inside") != "0"; }, kEngineWaitMs));
  // Every picture has loaded or failed before those that must not load are looked at: one still
  // on its way has no width either.
  ASSERT_TRUE(PumpUntil(
      [&] { return Js(*viewer_, "String(Array.from(document.images).every(i => i.complete))") == "true"; },
      kEngineWaitMs));
  for (const std::string id : {"up", "encoded", "link", "file"}) EXPECT_EQ(width(id), "0") << id;
}

// A large page keeps its base folder whatever its head looks like (upper-case with attributes, or
// none at all), and its own text arrives unchanged.
TEST_F(WebViewerTest, ALargePageKeepsItsBaseFolderAndItsTextWhateverItsHead) {
  const auto base = test::Sandbox::NewFolder("large");
  test::WriteFile(base / "style.css", "p.x { color: #00ff00; }\n");
  std::string body;
  while (body.size() < 2'000'000) body += "<p>line of a long call history</p>\n";
  body += "<p id=\"t\" class=\"x\">\xC3\xA9 \xF0\x9F\x98\x80 &lt;b&gt;</p>";
  const std::vector<std::pair<std::string, std::string>> shapes = {
      {"upper-case head with attributes",
       "<HTML><HEAD LANG=\"en\"><META charset=\"utf-8\"><LINK REL=stylesheet "
       "HREF=\"style.css\"></HEAD><BODY>" +
           body + "</BODY></HTML>"},
      {"no head",
       "<meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"style.css\"><body>" + body + "</body>"},
  };
  for (const auto& [shape, page] : shapes) {
    SCOPED_TRACE(shape);
    int complete = 0;
    viewer_->onDocumentComplete = [&](const std::string&) { ++complete; };
    viewer_->LoadPage(page, base.string());
    ASSERT_TRUE(PumpUntil([&] { return complete > 0; }, kEngineWaitMs));
    EXPECT_EQ(Js(*viewer_, "getComputedStyle(document.getElementById('t')).color"), "rgb(0, 255, 0)");
    EXPECT_EQ(Js(*viewer_, "document.getElementById('t').textContent"), "\xC3\xA9 \xF0\x9F\x98\x80 <b>");
  }
}

// The engine starts with the first page, not with the window. Before it, the viewer answers as an
// empty page does; focus it was given then reaches the page, whose keys still go to the owner
// once and never on to the window.
TEST_F(WebViewerTest, TheEngineStartsWithTheFirstPageAndTakesOverTheFocusGivenBefore) {
  const auto engineViews = [] {
    int views = 0;
    for (QWidget* widget : QApplication::allWidgets())
      views += qobject_cast<QWebEngineView*>(widget) != nullptr;
    return views;
  };
  Settle();
  EXPECT_EQ(engineViews(), 0);
  EXPECT_EQ(viewer_->URL(), "");
  EXPECT_EQ(viewer_->PlainText(), "");
  viewer_->Copy();
  viewer_->SelectAll();
  viewer_->Clear();
  EXPECT_EQ(engineViews(), 0);

  const auto keys = RecordKeys(*viewer_, *window_);
  bool complete = false;
  viewer_->onDocumentComplete = [&](const std::string&) { complete = true; };
  // As the window does it: the page view is focused, then given its page.
  viewer_->SetFocus();
  viewer_->LoadPage("<html><body><p>Hello page</p></body></html>", "");
  ASSERT_TRUE(PumpUntil([&] { return complete; }, kEngineWaitMs)) << "no DocumentComplete";
  EXPECT_EQ(engineViews(), 1);
  EXPECT_TRUE(viewer_->HasFocus());
  EXPECT_TRUE(Shows(*viewer_, "Hello page"));
  EventInjector::Key(*window_, "\x1b");
  Settle();
  EXPECT_EQ(keys->viewer, std::vector<std::string>{"\x1b"});
  EXPECT_TRUE(keys->window.empty());
}

// The window gives a key to the engine's view itself, not to the page's widget, while the page's
// widget is not made yet or the window is not the active one. The owner sees that key too, once,
// and it goes no further: neither lost in the view's holder nor on to the window.
TEST_F(WebViewerTest, AKeyGivenToTheViewItselfReachesTheOwner) {
  const auto keys = RecordKeys(*viewer_, *window_);
  bool complete = false;
  viewer_->onDocumentComplete = [&](const std::string&) { complete = true; };
  viewer_->LoadPage("<html><body><p>Hello page</p></body></html>", "");
  ASSERT_TRUE(PumpUntil([&] { return complete; }, kEngineWaitMs)) << "no DocumentComplete";
  QWebEngineView* view = nullptr;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* web = qobject_cast<QWebEngineView*>(widget)) view = web;
  }
  ASSERT_NE(view, nullptr);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier, "\x1b");
  QApplication::sendEvent(view, &esc);
  Settle();
  EXPECT_EQ(keys->viewer, std::vector<std::string>{"\x1b"});
  EXPECT_TRUE(keys->window.empty());
}

TEST_F(WebViewerTest, AScriptThatNeverAnswersEndsTheWaitAlsoWhileTheClockIsPinned) {
  int complete = 0;
  viewer_->onDocumentComplete = [&](const std::string&) { ++complete; };
  viewer_->LoadPage("<html><body><p>Hello page</p></body></html>", "");
  ASSERT_TRUE(PumpUntil([&] { return complete > 0; }, kEngineWaitMs));

  // The runtime's clock stands still, so only the real clock can end the wait. Should it not, the
  // runtime's clock leaps ahead once the tests' wait for any event is over, and the test fails
  // instead of hanging.
  const auto start = std::chrono::steady_clock::now();
  bool leapt = false;
  Scheduler::SetMonotonicClockForTesting([&] {
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(test::kEventWaitMs)) return 1e9;
    leapt = true;
    return 1e18;
  });
  const ScopeExit unpin([] { Scheduler::SetMonotonicClockForTesting(nullptr); });
  EXPECT_EQ(viewer_->EvaluateJavaScript("while (true) {}", 300), "");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(leapt) << "the wait did not end by itself";
  EXPECT_GE(waited, std::chrono::milliseconds(250)) << "not before its time";
}

TEST_F(WebViewerTest, CutPasteAndClearWorkOnAnEditablePart) {
  bool complete = false;
  viewer_->onDocumentComplete = [&](const std::string&) { complete = true; };
  viewer_->LoadPage("<html><body><div id=\"e\" contenteditable=\"true\">abc def</div></body></html>", "");
  ASSERT_TRUE(PumpUntil([&] { return complete; }, kEngineWaitMs));
  const auto text = [&] { return Js(*viewer_, "document.getElementById('e').innerText"); };
  const auto selectAllOfIt = [&] {
    Js(*viewer_, "var e = document.getElementById('e'); e.focus(); document.execCommand('selectAll'); 'ok'");
  };
  selectAllOfIt();
  viewer_->Cut();
  ASSERT_TRUE(PumpUntil([&] { return text().empty(); }, kEngineWaitMs)) << text();
  viewer_->Paste();
  ASSERT_TRUE(PumpUntil([&] { return text() == "abc def"; }, kEngineWaitMs)) << text();
  selectAllOfIt();
  viewer_->Clear();
  EXPECT_TRUE(PumpUntil([&] { return text().empty(); }, kEngineWaitMs)) << text();
}

// A page's console messages and the navigations it starts reach the report sink, one line each,
// and the view follows none of them; the viewer's own loads (text, a large page, a URL) report
// nothing.
TEST_F(WebViewerTest, ThePageReportsWhatItDoesOfItselfButNotTheLoadsAskedOfIt) {
  std::vector<std::string> reports;
  HTMLViewer::SetPageReportSink([&](const std::string& line) { reports.push_back(line); });
  const ScopeExit noSink([] { HTMLViewer::SetPageReportSink(nullptr); });
  const auto base = test::Sandbox::NewFolder("reports");
  test::WriteFile(base / "frame.html", "<html><body>frame</body></html>");
  test::WriteFile(base / "plain.html", "<html><body>plain</body></html>");
  int complete = 0;
  viewer_->onDocumentComplete = [&](const std::string&) { ++complete; };
  viewer_->LoadPage("<html><body><p>quiet</p></body></html>", base.string());
  ASSERT_TRUE(PumpUntil([&] { return complete == 1; }, kEngineWaitMs));
  viewer_->LoadURL((base / "plain.html").string());
  ASSERT_TRUE(PumpUntil([&] { return complete == 2; }, kEngineWaitMs));
  std::string big;
  while (big.size() < 1'700'000) big += "<p>line of a long page</p>\n";
  viewer_->LoadPage("<html><head></head><body>" + big + "</body></html>", base.string());
  ASSERT_TRUE(PumpUntil([&] { return complete == 3; }, kEngineWaitMs));
  EXPECT_EQ(reports, std::vector<std::string>{});

  viewer_->LoadPage(
      "<html><body><script>console.log('said by the page'); console.error('x'.repeat(5000));</script>"
      "<iframe src=\"frame.html\"></iframe></body></html>",
      base.string());
  ASSERT_TRUE(PumpUntil([&] { return complete == 4; }, kEngineWaitMs));
  const auto has = [&](const std::string& start) {
    for (const std::string& line : reports) {
      if (line.starts_with(start)) return true;
    }
    return false;
  };
  // A page that moves itself is reported and goes nowhere: the view stays on its page.
  Js(*viewer_, "location.href = 'plain.html'; 'moved'");
  ASSERT_TRUE(PumpUntil([&] { return has("HTMLViewer navigation link page qrvpage://"); }, kEngineWaitMs))
      << Join(reports, "\n");
  Settle();
  EXPECT_EQ(complete, 4);
  EXPECT_TRUE(has("HTMLViewer console info: said by the page (")) << Join(reports, "\n");
  EXPECT_TRUE(has("HTMLViewer console error: xxx")) << Join(reports, "\n");
  EXPECT_TRUE(has("HTMLViewer navigation other frame qrvpage://")) << Join(reports, "\n");
  for (const std::string& line : reports) EXPECT_LT(line.size(), 700u) << line.substr(0, 100);
}

}  // namespace
}  // namespace qrv
