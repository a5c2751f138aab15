#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>
#include <string>

#include "fixtures/MessagesFixtures.h"
#include "ui/navigation/PageTestSupport.h"
#include "views/messages/MessagesView.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// The page template's content security policy in the web engine: markup that reaches a page
// unescaped runs no script, while our own scripts, data pictures and the emoji pictures of the
// support folder still work.
class MessagesPagePolicyTest : public PageViewTest {};

TEST_P(MessagesPagePolicyTest, MarkupInTheContentRunsNothingAndOurPicturesLoad) {
  Main& w = PageWindow();
  const fs::path emoji = fs::path(resources_->SupportFolder()) / "Xtras" / "Emoji";
  fs::create_directories(emoji);
  WriteFile(emoji / "emoji-E415.png", SmallPng());
  const std::string data =
      "data:image/"
      "png;base64,"
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";
  // A server on this machine that a remote picture would reach.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      ++connections;
      socket->close();
    }
  });
  const std::string remote = "http://127.0.0.1:" + std::to_string(server.serverPort());
  const std::string fragment = "<img id='remote' src='" + remote +
                               "/picture.png'>"
                               "<div style=\"background-image: url('" +
                               remote +
                               "/back.png')\">x</div>"
                               "<script>document.title = 'script ran';</script>"
                               "<img id='bad' src='missing.png' onerror=\"document.title = 'handler ran'\">"
                               "<img id='data' src='" +
                               data + "'>" +
                               MessagesView::ConvertEmoji("\xEE\x90\x95", true, EmojiSettings{true, {}});
  ShowPage(w, fragment, "Policy");
  // Our own scripts ran: the template's detection, and its load handler that hides the notice.
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript("document.getElementById('prepage').style.display"), "none");
  ASSERT_TRUE(PumpUntil(
      [&] {
        return w.MainViewer->EvaluateJavaScript(
                   "String(document.querySelector('img.emoji').complete && "
                   "document.getElementById('data').complete)") == "true";
      },
      kPageWaitMs));
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript("document.title"), "Policy");
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript("String(document.getElementById('data').naturalWidth)"), "2");
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript("String(document.querySelector('img.emoji').naturalWidth)"),
            "2");
  // The remote picture is refused, never asked for.
  ASSERT_TRUE(PumpUntil(
      [&] {
        return w.MainViewer->EvaluateJavaScript("String(document.getElementById('remote').complete)") ==
               "true";
      },
      kPageWaitMs));
  PumpUntil([&] { return connections > 0; }, 500);
  EXPECT_EQ(connections, 0);
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript("String(document.getElementById('remote').naturalWidth)"), "0");
}

INSTANTIATE_TEST_SUITE_P(Engines, MessagesPagePolicyTest, ::testing::Values(HTMLViewer::Engine::Web),
                         EngineName);

}  // namespace
}  // namespace qrv::test
