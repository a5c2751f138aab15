#include "platform/runtime/HTTPSocket.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/Thread.h"

namespace qrv {

namespace {

std::shared_ptr<HTTPSocket::Backend>& StoredBackend() {
  static std::shared_ptr<HTTPSocket::Backend> backend;
  return backend;
}

// How often a waiting Get looks for its answer.
constexpr int kPollMs = 10;

int TimeoutMs(double seconds) {
  if (!(seconds > 0)) return 0;
  const double ms = std::ceil(seconds * 1000.0);
  if (ms >= static_cast<double>(std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(ms);
}

}  // namespace

void HTTPSocket::SetBackend(std::shared_ptr<Backend> backend) { StoredBackend() = std::move(backend); }

bool HTTPSocket::HasBackend() { return StoredBackend() != nullptr; }

std::string HTTPSocket::Get(const std::string& url, double timeoutSeconds) {
  last_ = Response{};
  // Held for the whole wait: the backend may be replaced meanwhile by someone else.
  const std::shared_ptr<Backend> backend = StoredBackend();
  if (!backend) {
    last_.error = "No HTTP backend is installed";
    return {};
  }
  // Shared with the callback, which may outlive this call when the backend is careless.
  auto outcome = std::make_shared<std::optional<Response>>();
  std::unique_ptr<Backend::Request> request =
      backend->Start(url, TimeoutMs(timeoutSeconds), [outcome](Response response) {
        if (!outcome->has_value()) *outcome = std::move(response);
      });
  // A kill delivered at the wait unwinds through here and the handle abandons the request.
  while (!outcome->has_value()) {
    if (Thread* self = Scheduler::CurrentThread()) {
      // A thread that pumped here itself would keep every thread above it in the nesting of
      // turns from running until the answer came; it parks instead and lets the loop wait.
      self->Sleep(kPollMs);
    } else {
      Application::DoEvents(kPollMs);
    }
  }
  request.reset();
  last_ = std::move(**outcome);
  if (last_.status == 0) last_.body.clear();
  return last_.body;
}

}  // namespace qrv
