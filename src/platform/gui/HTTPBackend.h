#pragma once

#include <memory>
#include <string>

#include "platform/runtime/HTTPSocket.h"

namespace qrv {

// HTTPSocket's requests on the toolkit's network stack, answered from the event loop.
// GuiApplication::Install installs one; Shutdown removes it before the toolkit ends.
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
