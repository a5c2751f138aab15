#pragma once

#include <memory>
#include <string>

#include "platform/runtime/HTTPSocket.h"

namespace qrv {

// HTTPSocket's requests on the toolkit's network, answered from the event loop.
// GuiApplication::Install installs one; Shutdown removes it before the toolkit ends.
//
// An http request goes out on a connection of its own with its path and query exactly as the
// address holds them ("GET //version.txt HTTP/1.1"), and its answer is read by HTTPResponseReader,
// within its bounds; a redirect is an answer like any other, not followed. An https request goes
// through the toolkit's stack, which checks the server's certificate, follows redirects and writes
// the path normalised (adjacent slashes merged).
class HTTPBackend : public HTTPSocket::Backend {
public:
  HTTPBackend();
  ~HTTPBackend() override;
  std::unique_ptr<Request> Start(const std::string& url, int timeoutMs, Done done) override;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qrv
