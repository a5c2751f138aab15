#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qrv {

// One HTTP GET at a time, synchronous for its caller: Get starts the request and then lets the
// event loop run (Application::DoEvents) until the answer arrives or the time is up, so the
// window, the timers and the other threads go on meanwhile, and a thread that calls Get only
// holds up itself. The request itself is made by an installed backend (the window half installs
// one on the toolkit's network stack); with none installed every Get fails at once.
//
// Only http and https addresses are fetched; anything else (a local file, say) fails without a
// request being made.
class HTTPSocket {
public:
  // What one request came to. status is the HTTP status code, 0 when no answer arrived (the
  // address was refused, the connection failed, the time ran out); error then says why, and
  // body is empty. An answer with any status keeps its body.
  struct Response {
    int status = 0;
    std::string body;
    std::string error;
    bool timedOut = false;
  };

  // The request machinery. Start begins one GET and calls done once with the outcome, from the
  // event loop (or at once, from inside Start, when it fails before it began). It must end the
  // request after timeoutMs milliseconds at the latest (timedOut set) unless timeoutMs is 0.
  // Destroying the returned handle abandons a request still under way: done is not called after
  // that.
  class Backend {
  public:
    class Request {
    public:
      virtual ~Request() = default;
    };
    using Done = std::function<void(Response)>;
    virtual ~Backend() = default;
    virtual std::unique_ptr<Request> Start(const std::string& url, int timeoutMs, Done done) = 0;
  };

  // nullptr removes the backend.
  static void SetBackend(std::shared_ptr<Backend> backend);
  static bool HasBackend();

  // GETs the address and answers the body, "" when no answer arrived. timeoutSeconds bounds the
  // whole request; 0 or less waits for as long as it takes. On the main context it waits in
  // DoEvents; a thread sleeps (on the runtime's clock) between looks at its answer. A thread
  // killed while it waits abandons the request.
  std::string Get(const std::string& url, double timeoutSeconds);

  // The outcome of the last Get.
  int HTTPStatusCode() const { return last_.status; }
  const std::string& ErrorMessage() const { return last_.error; }
  bool TimedOut() const { return last_.timedOut; }
  const Response& LastResponse() const { return last_; }

private:
  Response last_;
};

}  // namespace qrv
