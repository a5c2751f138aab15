#include <gtest/gtest.h>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/HTTPBackend.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/HTTPResponseReader.h"
#include "platform/runtime/HTTPSocket.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Thread.h"

namespace qrv {
namespace {

// A one-page web server on the loopback interface, served from the same event loop that the
// socket under test pumps while it waits.
class LocalServer {
public:
  enum class Mode {
    Answer,   // the whole answer at once
    Silent,   // accepts the connection and never says a word
    Trickle,  // the headers, then one byte of the body now and then, never all of it
    Held,     // the whole answer, once Release is called
    Raw,      // the body as the whole answer, head included, then it hangs up
  };

  explicit LocalServer(Mode mode, int status = 200, std::string body = "")
      : mode_(mode), status_(status), body_(std::move(body)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  const std::vector<std::string>& RequestLines() const { return requestLines_; }
  // Each request's head, its lines without their ends.
  const std::vector<std::vector<std::string>>& RequestHeads() const { return requestHeads_; }
  // Held: answers the request that came, once (nothing while none has come).
  void Release() {
    if (!held_) return;
    Answer(*held_);
    held_.clear();
  }

private:
  void Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto buffer = std::make_shared<std::string>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        const QByteArray data = socket->readAll();
        buffer->append(data.constData(), static_cast<std::size_t>(data.size()));
        const auto end = buffer->find("\r\n\r\n");
        if (end == std::string::npos) return;
        requestLines_.push_back(buffer->substr(0, buffer->find("\r\n")));
        std::vector<std::string> head;
        for (std::size_t at = 0; at < end; at = buffer->find("\r\n", at) + 2)
          head.push_back(buffer->substr(at, buffer->find("\r\n", at) - at));
        requestHeads_.push_back(head);
        buffer->clear();
        Respond(*socket);
      });
    }
  }

  void Respond(QTcpSocket& socket) {
    if (mode_ == Mode::Silent) return;
    if (mode_ == Mode::Held) {
      held_ = &socket;
      return;
    }
    if (mode_ == Mode::Answer) {
      Answer(socket);
      return;
    }
    if (mode_ == Mode::Raw) {
      socket.write(body_.data(), static_cast<qint64>(body_.size()));
      socket.disconnectFromHost();
      return;
    }
    const std::string head = Head(1000);
    socket.write(head.data(), static_cast<qint64>(head.size()));
    auto* drip = new QTimer(&socket);
    QObject::connect(drip, &QTimer::timeout, &socket, [&socket] { socket.write("x", 1); });
    drip->start(100);
  }

  std::string Head(std::size_t length) const {
    const std::string reason = status_ == 200 ? "OK" : "Not Found";
    return "HTTP/1.1 " + std::to_string(status_) + " " + reason +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  }
  void Answer(QTcpSocket& socket) {
    const std::string answer = Head(body_.size()) + body_;
    socket.write(answer.data(), static_cast<qint64>(answer.size()));
  }

  QTcpServer server_;
  QPointer<QTcpSocket> held_;
  Mode mode_;
  int status_;
  std::string body_;
  std::vector<std::string> requestLines_;
  std::vector<std::vector<std::string>> requestHeads_;
};

class HTTPSocketTest : public test::GuiTest {};

TEST_F(HTTPSocketTest, AnAnswerGivesItsStatusAndBodyWhateverTheStatus) {
  struct Case {
    int status;
    std::string body;
  };
  for (const Case& c : {Case{200, "2.1.4"}, Case{404, "no such page"}, Case{200, ""}}) {
    SCOPED_TRACE(c.status);
    LocalServer server(LocalServer::Mode::Answer, c.status, c.body);
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(server.Url("/version.txt"), 5), c.body);
    EXPECT_EQ(socket.HTTPStatusCode(), c.status);
    EXPECT_FALSE(socket.TimedOut());
    ASSERT_EQ(server.RequestLines().size(), 1u);
    EXPECT_EQ(server.RequestLines()[0], "GET /version.txt HTTP/1.1");
  }
}

// The server is asked for the path exactly as the address gives it: two slashes stay two, a "." or
// ".." stays where it is, the query goes along and the fragment does not.
TEST_F(HTTPSocketTest, TheRequestLineCarriesThePathAsGiven) {
  struct Case {
    std::string path;
    std::string line;
  };
  const Case cases[] = {
      {"//version.txt", "GET //version.txt HTTP/1.1"},
      {"/a//b/./c/../d?x=1&y=%20#part", "GET /a//b/./c/../d?x=1&y=%20 HTTP/1.1"},
      {"", "GET / HTTP/1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LocalServer server(LocalServer::Mode::Answer, 200, "2.1.4");
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(server.Url(c.path), 5), "2.1.4");
    EXPECT_EQ(server.RequestLines(), std::vector<std::string>{c.line});
    ASSERT_EQ(server.RequestHeads().size(), 1u);
    const std::vector<std::string>& head = server.RequestHeads()[0];
    const std::string host = "Host: " + server.Url("").substr(std::string("http://").size());
    EXPECT_EQ(std::count(head.begin(), head.end(), host), 1) << testing::PrintToString(head);
  }
}

// Every way an answer may frame its body gives the whole body and nothing after it; an answer
// that is cut short, is no HTTP, or says more than the bounds allow gives no status and no body,
// and says why.
TEST_F(HTTPSocketTest, TheAnswerIsReadAsItsHeadFramesIt) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string cut = "before the whole answer came";
  const std::string noLength = "no length up to";
  struct Case {
    std::string name;
    std::string answer;
    int status;          // 0: no answer
    std::string body;    // of an answer
    std::string reason;  // a part of the error, when there is no answer
  };
  const Case cases[] = {
      {"by length", ok + "Content-Length: 5\r\n\r\n2.1.4 and more", 200, "2.1.4", ""},
      {"length in any case", ok + "content-LENGTH:  5 \r\n\r\n2.1.4", 200, "2.1.4", ""},
      {"chunked", chunked + "3;x=y\r\n2.1\r\n2\r\n.4\r\n0\r\nX-T: 1\r\n\r\n", 200, "2.1.4", ""},
      {"chunked over a length",
       ok + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200, "ok", ""},
      {"until the end", "HTTP/1.0 200 OK\r\n\r\n2.1.4\n", 200, "2.1.4\n", ""},
      {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", 200,
       "ok", ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", ""},
      {"bare line ends", "HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno", 404, "no", ""},
      {"nothing", "", 0, "", "without an answer"},
      {"head cut short", ok + "Content-Len", 0, "", "within the answer's head"},
      {"body cut short", ok + "Content-Length: 10\r\n\r\n2.1.4", 0, "", cut},
      {"chunk cut short", chunked + "5\r\n2.1", 0, "", cut},
      {"no last chunk", chunked + "5\r\n2.1.4\r\n", 0, "", cut},
      {"no HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", 0, "", "not HTTP"},
      {"no status", "HTTP/1.1 OK\r\n\r\n", 0, "", "not HTTP"},
      {"chunk longer than said", chunked + "2\r\n2.1.4\r\n0\r\n\r\n", 0, "", "longer than its size"},
      {"chunk size not hex", chunked + "zz\r\nok\r\n0\r\n\r\n", 0, "", "chunk's size"},
      {"two lengths", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nok!", 0, "",
       "two different lengths"},
      {"negative length", ok + "Content-Length: -2\r\n\r\nok", 0, "", noLength},
      {"length beyond the bound",
       ok + "Content-Length: " + std::to_string(HTTPResponseReader::kMaxBodyBytes + 1) + "\r\n\r\n", 0, "",
       noLength},
      {"length beyond any number", ok + "Content-Length: 99999999999999999999999\r\n\r\n", 0, "", noLength},
      {"chunk beyond any number", chunked + "fffffffffffffffffffff\r\n", 0, "", "chunk's size"},
      {"head beyond the bound",
       ok + "X-Pad: " + std::string(HTTPResponseReader::kMaxHeadBytes, 'p') + "\r\n\r\nok", 0, "",
       "head is longer"},
      {"body beyond the bound",
       "HTTP/1.0 200 OK\r\n\r\n" + std::string(HTTPResponseReader::kMaxBodyBytes + 1, 'b'), 0, "",
       "body is longer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalServer server(LocalServer::Mode::Raw, 0, c.answer);
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(server.Url("/version.txt"), test::kEventWaitMs / 1000.0), c.body);
    EXPECT_EQ(socket.HTTPStatusCode(), c.status);
    EXPECT_FALSE(socket.TimedOut());
    if (c.reason.empty()) {
      EXPECT_EQ(socket.ErrorMessage(), "");
    } else {
      EXPECT_NE(socket.ErrorMessage().find(c.reason), std::string::npos) << socket.ErrorMessage();
    }
  }
}

// The toolkit's backend, with the time limit of each request it is asked for noted.
class NotingBackend : public HTTPSocket::Backend {
public:
  std::unique_ptr<Request> Start(const std::string& url, int timeoutMs, Done done) override {
    timeouts.push_back(timeoutMs);
    return real_.Start(url, timeoutMs, std::move(done));
  }
  std::vector<int> timeouts;

private:
  HTTPBackend real_;
};

// Decided by what ended the request, not by a clock: the backend was given the caller's half
// second, the request ended as timed out, and not before that time. The trickling server would
// take a hundred seconds for its whole body, so a limit that each byte renewed would end the
// request with its answer instead.
TEST_F(HTTPSocketTest, ASilentOrTricklingServerIsLeftWhenTheTimeIsUp) {
  auto backend = std::make_shared<NotingBackend>();
  HTTPSocket::SetBackend(backend);
  const ScopeExit restore([] { HTTPSocket::SetBackend(std::make_shared<HTTPBackend>()); });
  for (const auto mode : {LocalServer::Mode::Silent, LocalServer::Mode::Trickle}) {
    SCOPED_TRACE(static_cast<int>(mode));
    backend->timeouts.clear();
    LocalServer server(mode);
    HTTPSocket socket;
    const double start = Scheduler::Microseconds();
    EXPECT_EQ(socket.Get(server.Url("/version.txt"), 0.5), "");
    const double elapsedMs = (Scheduler::Microseconds() - start) / 1000.0;
    EXPECT_EQ(backend->timeouts, std::vector<int>{500});
    EXPECT_EQ(socket.HTTPStatusCode(), 0);
    EXPECT_TRUE(socket.TimedOut());
    EXPECT_FALSE(socket.ErrorMessage().empty());
    EXPECT_GE(elapsedMs, 450.0);
  }
}

TEST_F(HTTPSocketTest, NoAnswerAndAddressesThatAreNotHttpGiveAnEmptyBodyAndAReason) {
  quint16 closedPort = 0;
  {
    // A port that was free a moment ago: nothing listens there any more.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/version.txt";
  for (const std::string& url :
       {refused, std::string("file:///etc/hostname"), std::string("not an address"), std::string("")}) {
    SCOPED_TRACE(url);
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(url, 5), "");
    EXPECT_EQ(socket.HTTPStatusCode(), 0);
    EXPECT_FALSE(socket.TimedOut());
    EXPECT_FALSE(socket.ErrorMessage().empty());
  }
}

// The other thread counts its turns while the fetcher is inside Get. A held answer is released only
// after five of them, so the fetcher has it only if the others went on through its wait; a silent
// server's wait ends at its time limit, and the others had turns meanwhile too. The held request's
// limit only ends the wait of a fetcher that kept the others from running.
TEST_F(HTTPSocketTest, OtherThreadsRunWhileAThreadWaitsForItsAnswer) {
  struct Case {
    LocalServer::Mode mode;
    double timeoutSeconds;
    std::string body;
    int ticks;
  };
  for (const Case& c : {Case{LocalServer::Mode::Held, test::kEventWaitMs / 1000.0, "late", 5},
                        Case{LocalServer::Mode::Silent, 0.3, "", 1}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    LocalServer server(c.mode, 200, "late");
    int ticksWhileWaiting = 0;
    bool inGet = false;
    bool waiting = true;
    auto counter = std::make_shared<Thread>([&] {
      while (waiting) {
        if (inGet && ++ticksWhileWaiting >= 5) server.Release();
        Application::DoEvents(5);
      }
    });
    std::string body = "unset";
    auto fetcher = std::make_shared<Thread>([&] {
      HTTPSocket socket;
      inGet = true;
      body = socket.Get(server.Url("/"), c.timeoutSeconds);
      inGet = false;
      waiting = false;
    });
    counter->Run();
    fetcher->Run();
    ASSERT_TRUE(PumpUntil([&] { return !waiting; }, test::kEventWaitMs));
    EXPECT_EQ(body, c.body);
    EXPECT_GE(ticksWhileWaiting, c.ticks);
  }
}

TEST_F(HTTPSocketTest, AThreadKilledWhileItWaitsAbandonsTheRequest) {
  LocalServer server(LocalServer::Mode::Silent);
  bool returned = false;
  auto fetcher = std::make_shared<Thread>([&] {
    HTTPSocket socket;
    socket.Get(server.Url("/"), 0);
    returned = true;
  });
  fetcher->Run();
  ASSERT_TRUE(PumpUntil([&] { return server.RequestLines().size() == 1; }, test::kEventWaitMs));
  fetcher->Kill();
  Settle();
  EXPECT_FALSE(returned);
  EXPECT_EQ(fetcher->State(), ThreadState::NotRunning);
  EXPECT_TRUE(unhandled_.empty());
}

}  // namespace
}  // namespace qrv
