#include "platform/gui/HTTPBackend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "platform/gui/GuiInternals.h"

namespace qrv {

struct HTTPBackend::Impl {
  QNetworkAccessManager manager;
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
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = impl_->manager.get(request);
  return std::make_unique<PendingRequest>(reply, timeoutMs, std::move(done));
}

}  // namespace qrv
