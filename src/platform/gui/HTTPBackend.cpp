#include "platform/gui/HTTPBackend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <string_view>
#include <utility>

#include "platform/gui/GuiInternals.h"
#include "platform/runtime/HTTPResponseReader.h"

namespace qrv {

struct HTTPBackend::Impl {
  QNetworkAccessManager manager;
  // The parent of the http requests' connections, as the manager is of its replies: whatever a
  // request leaves behind goes with the backend at the latest.
  QObject connections;
};

namespace {

class PendingRequest : public HTTPSocket::Backend::Request {
public:
  PendingRequest(QNetworkReply* reply, int timeoutMs, HTTPSocket::Backend::Done done)
      : reply_(reply), done_(std::move(done)) {
    QObject::connect(reply, &QNetworkReply::finished, &guard_, [this] { Finish(); });
    if (timeoutMs > 0) {
      timer_.setSingleShot(true);
      // Over the whole request, not only while it is silent: a server that trickles its answer
      // must not hold the caller beyond the time it gave.
      QObject::connect(&timer_, &QTimer::timeout, &guard_, [this] {
        timedOut_ = true;
        if (reply_) reply_->abort();
      });
      timer_.start(timeoutMs);
    }
  }

  ~PendingRequest() override {
    timer_.stop();
    if (reply_) {
      QObject::disconnect(reply_, nullptr, &guard_, nullptr);
      reply_->abort();
      reply_->deleteLater();
    }
  }

private:
  void Finish() {
    timer_.stop();
    HTTPSocket::Response response;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut_) {
      response.timedOut = true;
      response.error = "The request timed out";
    } else if (status.isValid()) {
      response.status = status.toInt();
      const QByteArray body = reply_->readAll();
      response.body.assign(body.constData(), static_cast<std::size_t>(body.size()));
    } else {
      response.error = gui::S(reply_->errorString());
    }
    QObject::disconnect(reply_, nullptr, &guard_, nullptr);
    reply_->deleteLater();
    reply_.clear();
    auto done = std::move(done_);
    done(std::move(response));
  }

  QPointer<QNetworkReply> reply_;
  HTTPSocket::Backend::Done done_;
  QObject guard_;  // the receiver of the connections: they end with this request
  QTimer timer_;
  bool timedOut_ = false;
};

// One GET of an http address on a connection of its own, its request written here. The toolkit's
// stack normalises a path as it writes the request line (adjacent slashes merged, "." and ".."
// resolved): "//version.txt" would reach the server as "/version.txt", another address.
class PlainRequest : public HTTPSocket::Backend::Request {
public:
  PlainRequest(const QUrl& address, int timeoutMs, HTTPSocket::Backend::Done done, QObject& owner)
      : socket_(new QTcpSocket(&owner)), done_(std::move(done)) {
    const QByteArray head = "GET " + Target(address) + " HTTP/1.1\r\nHost: " + Authority(address) +
                            "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
    QObject::connect(socket_, &QTcpSocket::connected, &guard_, [this, head] { socket_->write(head); });
    QObject::connect(socket_, &QTcpSocket::readyRead, &guard_, [this] { Read(); });
    QObject::connect(socket_, &QTcpSocket::disconnected, &guard_, [this] { Ended(); });
    QObject::connect(socket_, &QAbstractSocket::errorOccurred, &guard_,
                     [this](QAbstractSocket::SocketError error) {
                       if (error == QAbstractSocket::RemoteHostClosedError) {
                         Ended();
                         return;
                       }
                       HTTPSocket::Response response;
                       response.error = gui::S(socket_->errorString());
                       Finish(std::move(response));
                     });
    if (timeoutMs > 0) {
      timer_.setSingleShot(true);
      // Over the whole request, as for the toolkit's requests.
      QObject::connect(&timer_, &QTimer::timeout, &guard_, [this] {
        HTTPSocket::Response response;
        response.timedOut = true;
        response.error = "The request timed out";
        Finish(std::move(response));
      });
      timer_.start(timeoutMs);
    }
    socket_->connectToHost(address.host(), static_cast<quint16>(address.port(80)));
  }

  ~PlainRequest() override {
    timer_.stop();
    Release();
  }

private:
  // The path and query exactly as the address holds them, fully encoded.
  static QByteArray Target(const QUrl& address) {
    QByteArray target = address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment |
                                          QUrl::FullyEncoded);
    if (!target.startsWith('/')) target.prepend('/');
    return target;
  }
  // The host, and the port when the address names one.
  static QByteArray Authority(const QUrl& address) {
    return address
        .toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                   QUrl::RemoveFragment | QUrl::FullyEncoded)
        .mid(2);
  }

  void Read() {
    if (!socket_) return;
    const QByteArray data = socket_->readAll();
    reader_.Add(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    Decide();
  }

  void Ended() {
    Read();
    reader_.End();
    Decide();
  }

  void Decide() {
    HTTPSocket::Response response;
    switch (reader_.Current()) {
      case HTTPResponseReader::State::Reading:
        return;
      case HTTPResponseReader::State::Complete:
        response.status = reader_.Status();
        response.body = reader_.Body();
        break;
      case HTTPResponseReader::State::Failed:
        response.error = reader_.Error();
        break;
    }
    Finish(std::move(response));
  }

  // The connection is let go of first: done may end this request.
  void Finish(HTTPSocket::Response response) {
    if (!done_) return;
    timer_.stop();
    Release();
    auto done = std::move(done_);
    done_ = nullptr;
    done(std::move(response));
  }

  // Ends the connection; the socket goes once the loop is back, as this may run inside its signal.
  void Release() {
    if (!socket_) return;
    QObject::disconnect(socket_, nullptr, &guard_, nullptr);
    socket_->abort();
    socket_->deleteLater();
    socket_.clear();
  }

  QPointer<QTcpSocket> socket_;
  HTTPSocket::Backend::Done done_;
  HTTPResponseReader reader_;
  QObject guard_;  // the receiver of the connections: they end with this request
  QTimer timer_;
};

class FailedRequest : public HTTPSocket::Backend::Request {};

}  // namespace

HTTPBackend::HTTPBackend() : impl_(std::make_unique<Impl>()) {}

HTTPBackend::~HTTPBackend() = default;

std::unique_ptr<HTTPSocket::Backend::Request> HTTPBackend::Start(const std::string& url, int timeoutMs,
                                                                 Done done) {
  const QUrl address(gui::Q(url), QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || address.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    // The network stack would also read file: and other addresses; this socket speaks HTTP only.
    HTTPSocket::Response response;
    response.error = "Not an http or https address: " + url;
    done(std::move(response));
    return std::make_unique<FailedRequest>();
  }
  if (scheme == "http") {
    return std::make_unique<PlainRequest>(address, timeoutMs, std::move(done), impl_->connections);
  }
  // https: certificates and the encryption are the toolkit's.
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = impl_->manager.get(request);
  return std::make_unique<PendingRequest>(reply, timeoutMs, std::move(done));
}

}  // namespace qrv
