#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>

#include "app/App.h"
#include "app/VersionCheck.h"
#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/runtime/Timer.h"
#include "plist/bplist.h"

namespace qrv {
namespace {

// A web server on the loopback interface with one answer for every request (or none at all),
// served from the event loop that the check pumps while it waits.
class OneAnswerServer {
public:
  OneAnswerServer(int status, std::string body, bool silent = false)
      : status_(status), body_(std::move(body)), silent_(silent) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          socket->readAll();
          if (silent_) return;
          const std::string answer = "HTTP/1.1 " + std::to_string(status_) +
                                     " X\r\nContent-Type: text/plain\r\n" +
                                     "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_;
          socket->write(answer.data(), static_cast<qint64>(answer.size()));
        });
      }
    });
  }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "//version.txt";
  }

private:
  QTcpServer server_;
  int status_;
  std::string body_;
  bool silent_;
};

class VersionCheckTest : public test::WindowFixture {
protected:
  // Runs one check of the running version 2.1.3 against the server and waits for its end.
  void Check(const OneAnswerServer& server) {
    auto check = std::make_shared<VersionCheck>(server.Url(), "2.1.3", 1);
    check->Run();
    EXPECT_TRUE(PumpUntil([&] { return check->State() == ThreadState::NotRunning; }, test::kEventWaitMs));
  }
};

TEST_F(VersionCheckTest, AnswerDecidesTheWarning) {
  struct Case {
    int status;
    std::string body;
    bool silent;
    bool warning;  // starting from false
  };
  const Case cases[] = {
      {200, "2.1.4", false, true},   {200, "2.1.3", false, false}, {200, "2.1", false, false},
      {200, "2.1.4\n", false, true}, {200, "3.0.0", false, true},  {200, "<html>9.9</html>", false, false},
      {404, "9.9.9", false, false},  {200, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body + " " + std::to_string(c.status));
    App& app = TheTestApp();
    app.versionWarning(false);
    app.prefs()->DeleteKey("/VersionCheck");
    OneAnswerServer server(c.status, c.body, c.silent);
    Check(server);
    EXPECT_EQ(app.versionWarning(), c.warning);
    // Whatever came back, the check notes the version that asked.
    EXPECT_EQ(app.prefs()->KeyValue("/VersionCheck").StringValue(), "2.1.3");
  }
}

TEST_F(VersionCheckTest, NoAnswerLeavesAWarningRaisedByALoadedDevice) {
  App& app = TheTestApp();
  app.versionWarning(true);
  OneAnswerServer server(200, "", true);
  Logging::ClearHistoryForTesting();
  Check(server);
  EXPECT_TRUE(app.versionWarning());
  bool logged = false;
  for (const auto& line : Logging::LogHistory())
    logged = logged || line.find("timed out after 1 seconds.") != std::string::npos;
  EXPECT_TRUE(logged);
}

// The check waits by pumping: a timer of the window keeps firing while no answer comes.
TEST_F(VersionCheckTest, TimersKeepFiringWhileTheCheckWaits) {
  OneAnswerServer server(200, "", true);
  int firings = 0;
  Timer ticker([&] { ++firings; });
  ticker.SetPeriod(100);
  ticker.SetMode(TimerMode::Multiple);
  Check(server);
  ticker.SetMode(TimerMode::Off);
  // One second without an answer: about ten firings; a check that blocked would allow none.
  EXPECT_GE(firings, 5);
}

TEST_F(VersionCheckTest, NoAddressInTheBundleAsksNothing) {
  App& app = TheTestApp();
  app.info = std::make_shared<bplist>();
  for (const char* address : {"", "file:///etc/passwd", "ftp://example.org/v"}) {
    app.info->SetKey("/QRVVersionCheckURL", Variant(std::string(address)));
    app.Util_VersionCheck();
    EXPECT_EQ(app.versionCheckThread(), nullptr) << address;
  }
}

}  // namespace
}  // namespace qrv
