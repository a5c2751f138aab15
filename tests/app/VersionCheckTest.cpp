#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppVersion.h"
#include "app/VersionCheck.h"
#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/gui/HTTPBackend.h"
#include "platform/runtime/HTTPSocket.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Timer.h"
#include "plist/bplist.h"

namespace qrv {
namespace {

// A web server on the loopback interface with one answer for every request, served from the event
// loop that the check pumps while it waits. It notes the request line of each request. Silent: it
// takes the request and says nothing; Closing: it takes the request and hangs up without an answer.
class OneAnswerServer {
public:
  enum class Mode { Answer, Silent, Closing };

  OneAnswerServer(int status, std::string body, bool silent = false)
      : OneAnswerServer(silent ? Mode::Silent : Mode::Answer, status, std::move(body)) {}
  OneAnswerServer(Mode mode, int status, std::string body)
      : mode_(mode), status_(status), body_(std::move(body)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto request = std::make_shared<std::string>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          const QByteArray data = socket->readAll();
          request->append(data.constData(), static_cast<std::size_t>(data.size()));
          if (request->find("\r\n\r\n") == std::string::npos) return;
          requestLines_.push_back(request->substr(0, request->find("\r\n")));
          request->clear();
          if (mode_ == Mode::Silent) return;
          if (mode_ == Mode::Closing) {
            socket->close();
            return;
          }
          const std::string answer = "HTTP/1.1 " + std::to_string(status_) +
                                     " X\r\nContent-Type: text/plain\r\n" +
                                     "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_;
          socket->write(answer.data(), static_cast<qint64>(answer.size()));
        });
      }
    });
  }
  // The host as the bundle names it: address and port.
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.serverPort()); }
  const std::vector<std::string>& RequestLines() const { return requestLines_; }

private:
  QTcpServer server_;
  Mode mode_;
  int status_;
  std::string body_;
  std::vector<std::string> requestLines_;
};

// The toolkit's backend, with the address and time limit of each request it is asked for noted.
class NotingBackend : public HTTPSocket::Backend {
public:
  std::unique_ptr<Request> Start(const std::string& url, int timeoutMs, Done done) override {
    urls.push_back(url);
    timeouts.push_back(timeoutMs);
    return real_.Start(url, timeoutMs, std::move(done));
  }
  std::vector<std::string> urls;
  std::vector<int> timeouts;

private:
  HTTPBackend real_;
};

class VersionCheckTest : public test::WindowFixture {
protected:
  // Runs one check of the running version 2.1.3 against the server and waits for its end.
  void Check(const OneAnswerServer& server) {
    auto check = std::make_shared<VersionCheck>(server.Host(), "2.1.3", 1);
    check->Run();
    EXPECT_TRUE(PumpUntil([&] { return check->State() == ThreadState::NotRunning; }, test::kEventWaitMs));
  }

  // Runs the start-up's check with this host in the bundle and waits for its end.
  void StartUpCheck(const std::string& host) {
    App& app = TheTestApp();
    app.info = std::make_shared<bplist>();
    app.info->SetKey("/QRVVersionCheckHost", Variant(host));
    app.Util_VersionCheck();
    const auto check = app.versionCheckThread();
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return check->State() == ThreadState::NotRunning; }, test::kEventWaitMs));
  }

  // The log lines of the check.
  static std::vector<std::string> CheckLines() {
    std::vector<std::string> lines;
    for (const auto& line : Logging::LogHistory())
      if (line.starts_with("VersionCheck.Run")) lines.push_back(line);
    return lines;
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

// The start-up asks the configured host for "//version.txt", once, giving it a minute; the answer
// (or its absence, here a server that hangs up) decides the warning, and the version that asked is
// noted either way.
TEST_F(VersionCheckTest, TheStartUpAsksTheHostForItsVersionFile) {
  const std::string running = AppVersion::Build().Short();
  struct Case {
    std::string name;
    OneAnswerServer::Mode mode;
    std::string body;
    bool warningBefore;
    bool warningAfter;
  };
  const Case cases[] = {
      {"newer", OneAnswerServer::Mode::Answer, "99.0.0", false, true},
      {"same", OneAnswerServer::Mode::Answer, running, true, false},
      {"older", OneAnswerServer::Mode::Answer, "0.0.1", true, false},
      {"no answer", OneAnswerServer::Mode::Closing, "", true, true},
  };
  auto backend = std::make_shared<NotingBackend>();
  HTTPSocket::SetBackend(backend);
  const ScopeExit restore([] { HTTPSocket::SetBackend(std::make_shared<HTTPBackend>()); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App& app = TheTestApp();
    app.versionWarning(c.warningBefore);
    app.prefs()->DeleteKey("/VersionCheck");
    backend->urls.clear();
    backend->timeouts.clear();
    Logging::ClearHistoryForTesting();
    OneAnswerServer server(c.mode, 200, c.body);
    StartUpCheck(server.Host());
    EXPECT_EQ(app.versionWarning(), c.warningAfter);
    EXPECT_EQ(app.prefs()->KeyValue("/VersionCheck").StringValue(), running);
    const std::string url = "http://" + server.Host() + "//version.txt";
    EXPECT_EQ(backend->urls, std::vector<std::string>{url});
    EXPECT_EQ(backend->timeouts, std::vector<int>{60000});
    // The path goes out as built, its two slashes kept.
    ASSERT_FALSE(server.RequestLines().empty());
    EXPECT_EQ(server.RequestLines().front(), "GET //version.txt HTTP/1.1");
    std::vector<std::string> expected{"VersionCheck.Run @" + url};
    if (c.mode == OneAnswerServer::Mode::Answer) {
      EXPECT_EQ(server.RequestLines().size(), 1u);
    } else {
      expected.push_back("VersionCheck.Run >timed out after 60 seconds.");
    }
    EXPECT_EQ(CheckLines(), expected);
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

// Without a host in the bundle (or with something that is no host) no request is made: one line
// says so, and the version is noted all the same.
TEST_F(VersionCheckTest, NoHostInTheBundleAsksNothingAndSaysSo) {
  auto backend = std::make_shared<NotingBackend>();
  HTTPSocket::SetBackend(backend);
  const ScopeExit restore([] { HTTPSocket::SetBackend(std::make_shared<HTTPBackend>()); });
  struct Case {
    std::string host;
    std::string line;
  };
  const Case cases[] = {
      {"", "VersionCheck.Run no host configured: nothing asked"},
      {"file:///etc/passwd",
       "VersionCheck.Run no host configured: \"file:///etc/passwd\" is no host name; "
       "nothing asked"},
      {"https://www.example.org/v",
       "VersionCheck.Run no host configured: \"https://www.example.org/v\" is no host name; nothing asked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    App& app = TheTestApp();
    app.prefs()->DeleteKey("/VersionCheck");
    Logging::ClearHistoryForTesting();
    StartUpCheck(c.host);
    EXPECT_EQ(CheckLines(), std::vector<std::string>{c.line});
    EXPECT_TRUE(backend->urls.empty()) << "a request was made";
    EXPECT_EQ(app.prefs()->KeyValue("/VersionCheck").StringValue(), AppVersion::Build().Short());
  }
}

}  // namespace
}  // namespace qrv
