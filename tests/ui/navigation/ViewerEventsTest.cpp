#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/navigation/PageTestSupport.h"
#include "views/messages/MessagesView.h"

namespace qrv::test {
namespace {

using ViewerEventsTest = PageViewTest;

constexpr const char* kViewerDevice = "00aabbccddeeff00112233445566778899aabbcc";

// The link NAV_LoadURL was given last, as its log line names it; nullopt when it was not called.
std::optional<std::string> LoadedURL() {
  std::optional<std::string> url;
  for (const std::string& line : Logging::LogHistory()) {
    const std::size_t at = line.find("Main.NAV_LoadURL ");
    if (at != std::string::npos) url = line.substr(at + std::string("Main.NAV_LoadURL ").size());
  }
  return url;
}

// A click on a link of a page, in a new window or in place, reaches the in-app navigation or
// the web browser with the link as the page wrote it; other schemes go nowhere.
TEST_P(ViewerEventsTest, LinksOfAPageReachTheirPlace) {
  PageDeviceRoot root(TheTestApp());
  root.AddBackup("Phone", kViewerDevice);
  root.Harvest();
  const std::string treeLink =
      std::string("qrv://backups/") + kViewerDevice + "/files/HomeDomain/My Notes/a&b#c.txt";
  // A message part's link as the conversation pages write it.
  const std::string partLink =
      MessagesView::AttachmentLink(kViewerDevice, "/MediaDomain/Library/SMS/Parts/1/06/6-1.JPG");
  struct Case {
    std::string href;
    bool newWindow;
    std::optional<std::string> inApp;   // what NAV_LoadURL gets
    std::optional<std::string> opened;  // what the web browser gets
    std::string shownFile = {};         // the file the in-app link opens
  };
  const std::vector<Case> cases = {
      {"QRV://backups", true, "qrv://backups", std::nullopt},
      {treeLink, true, treeLink, std::nullopt, "/Files/HomeDomain/My Notes/a&b#c.txt"},
      {treeLink, false, treeLink, std::nullopt, "/Files/HomeDomain/My Notes/a&b#c.txt"},
      {partLink, true, partLink, std::nullopt, "/Files/MediaDomain/Library/SMS/Parts/1/06/6-1.JPG"},
      {"http://example.org/a?b=1&c=2", true, std::nullopt, "http://example.org/a?b=1&c=2"},
      {"mailto:someone@example.org", false, std::nullopt, "mailto:someone@example.org"},
  };
  Main& w = PageWindow();
  int alerts = 0;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    // The linked files are not in this backup: opening one can only say so (as the export or the
    // picture screen says it). Any other alert is a fault.
    const bool unreadable = r.prompt.find("is not a backed-up file") != std::string::npos ||
                            r.prompt.find("could not read the file") != std::string::npos;
    if (r.kind == DialogRequest::Kind::Alert && !unreadable) ++alerts;
    return DialogAnswer(std::string(), 0);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href + (c.newWindow ? " (new window)" : ""));
    Logging::ClearHistoryForTesting();
    opened_.clear();
    w.UI_ScreenShow(false);
    ShowPage(w, std::string("<a id=\"go\" href=\"") + EscapeForHtmlAttribute(c.href) + "\"" +
                    (c.newWindow ? " target=\"_blank\"" : "") +
                    " style=\"font-size: 40px\">LINKLINKLINK</a><p>after</p>");
    // A click of the user's own (a script's click would open no window).
    EventInjector::MouseMove(w, 30, w.MainViewer->Top() + 15);
    EventInjector::Click(w, 30, w.MainViewer->Top() + 15);
    ASSERT_TRUE(PumpUntil([&] { return LoadedURL() || !opened_.empty(); }, kPageWaitMs))
        << "the link went nowhere";
    Settle();
    // A person's click that asks for a window is no doing of the page's: nothing is reported.
    if (c.newWindow) {
      EXPECT_FALSE(Logged("HTMLViewer navigation window"));
    }
    if (c.inApp) {
      ASSERT_TRUE(LoadedURL());
      EXPECT_TRUE(AsciiCIEquals(*LoadedURL(), *c.inApp)) << *LoadedURL();
      EXPECT_TRUE(opened_.empty());
      if (!c.shownFile.empty()) {
        // The tree link opened the file it names, unchanged.
        EXPECT_TRUE(Logged("Display_ShowFile " + c.shownFile + ":"));
      }
    } else {
      EXPECT_FALSE(LoadedURL());
      ASSERT_EQ(opened_.size(), 1u);
      EXPECT_EQ(opened_[0].request, DesktopServices::Request::ShowURL);
      EXPECT_TRUE(AsciiCIEquals(opened_[0].target, *c.opened)) << opened_[0].target;
    }
  }
  EXPECT_EQ(alerts, 0);
  DialogHooks::SetHookForTesting(nullptr);
}

// Links of other schemes leave nothing behind but a log line, whichever way the view hands them over.
TEST_P(ViewerEventsTest, OtherSchemesAreRefused) {
  Main& w = PageWindow();
  const std::vector<std::string> links = {"javascript:alert(1)", "file:///etc/passwd", "smb://host/share",
                                          "JavaScript:alert(2)"};
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    Logging::ClearHistoryForTesting();
    w.MainViewer->onNewWindow(link);
    Settle();
    EXPECT_TRUE(Logged("Main.MainViewer.NewWindow refused '" + link + "'"));
  }
  // A click on a script link is refused too, and so is one on a local page: a page of a backup
  // names no file for the view to show.
  Logging::ClearHistoryForTesting();
  EXPECT_TRUE(w.MainViewer->onLinkClicked("javascript:alert(3)"));
  Settle();
  EXPECT_TRUE(w.MainViewer->onLinkClicked("file:///tmp/page.html#part"));
  Settle();
  EXPECT_TRUE(Logged("refused 'javascript:alert(3)'"));
  EXPECT_TRUE(Logged("refused 'file:///tmp/page.html#part'"));
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(LoadedURL());
}

// An engine that names the link only in its status text: the link is what stands between the
// status's first two double quotes.
TEST_P(ViewerEventsTest, ANewWindowTakesTheLinkFromTheStatusText) {
  struct Case {
    std::string status;
    std::optional<std::string> inApp;
    std::optional<std::string> opened;
  };
  const std::vector<Case> cases = {
      {R"(Go to "QRV://backups" now)", "QRV://backups", std::nullopt},
      {R"(Open "https://example.org/x)", std::nullopt, "https://example.org/x"},
      {R"(Mail "MailTo:a@example.org" "other")", std::nullopt, "MailTo:a@example.org"},
      {"https://example.org/no-quotes", std::nullopt, std::nullopt},
      {R"("ftp://example.org/")", std::nullopt, std::nullopt},
  };
  Main& w = PageWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Logging::ClearHistoryForTesting();
    opened_.clear();
    w.MainViewer_StatusChanged(c.status);
    EXPECT_EQ(w.CurrentURL, c.status);
    EXPECT_EQ(w.MainViewer_NewWindow(), nullptr);
    Settle();
    EXPECT_EQ(LoadedURL(), c.inApp);
    ASSERT_EQ(opened_.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(opened_[0].target, *c.opened);
    }
  }
  w.MainViewer_StatusChanged("");
  EXPECT_EQ(w.CurrentURL, "");
}

// Esc in the page goes back one screen.
TEST_P(ViewerEventsTest, EscInThePageRunsBack) {
  Main& w = PageWindow();
  w.NAV_PushNode("ListDevices", "", "", false);
  w.NAV_PushNode("ListConvos", "", "", false);
  ShowPage(w, "<p>Conversation</p>");
  w.NAV_PushNode("UI_DisplayContent", "ShowConvo", "7", false);
  ASSERT_TRUE(w.is_HTML_visible());
  w.MainViewer->SetFocus();
  Settle();
  EventInjector::Key(w, "\x1b");
  Settle();
  EXPECT_EQ(w.currentNavNode->Name(), "ListConvos");
  EXPECT_FALSE(w.is_HTML_visible());
  EXPECT_FALSE(w.MainViewer_KeyDown("a"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ViewerEventsTest,
                         ::testing::Values(HTMLViewer::Engine::Web, HTMLViewer::Engine::Plain), EngineName);

}  // namespace
}  // namespace qrv::test
