#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qrv {

// Reads one HTTP/1.x answer from the bytes of its connection, as they arrive.
//
// The body is framed as the head says: chunked (extensions and trailers skipped), by its
// Content-Length (bytes after it ignored), or, with neither, by the end of the connection. Interim
// answers (1xx) are skipped; a 204 or 304 answer has no body. Lines may end in CR LF or LF alone.
//
// Every length is checked before it is trusted: a head of more than kMaxHeadBytes, or a body
// (declared, chunk by chunk, or as it comes) of more than kMaxBodyBytes, fails the answer, as do a
// first line that is no HTTP status line, a malformed or contradictory length, and a connection
// that ends before the answer is whole. A failed answer keeps no status and no body, only why.
class HTTPResponseReader {
public:
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

  enum class State { Reading, Complete, Failed };

  // The next bytes of the connection; answers the state they leave. Bytes that come after the
  // answer is complete or failed are ignored.
  State Add(std::string_view bytes);
  // The server ended the connection: a body framed by the end is complete, any other answer that
  // is not yet whole has failed.
  State End();

  State Current() const { return state_; }
  // The status code of a complete answer, 0 otherwise.
  int Status() const { return state_ == State::Complete ? status_ : 0; }
  // The body of a complete answer, empty otherwise.
  const std::string& Body() const { return body_; }
  // Why the answer failed; empty unless it did.
  const std::string& Error() const { return error_; }

private:
  // How the body of Phase::Body ends: after the declared length, or with the connection.
  enum class Framing { Length, UntilEnd };
  enum class Phase { Head, Body, ChunkSize, ChunkData, Trailers };

  State Advance(bool ended);
  bool ReadHead(bool ended);
  bool ReadBody(bool ended);
  State Fail(std::string why);
  State Complete();
  // The next line from pos_ without its line end, or false when it has not all come.
  bool TakeLine(std::string_view& line);

  std::string buffer_;
  std::size_t pos_ = 0;  // bytes of buffer_ already read
  State state_ = State::Reading;
  Phase phase_ = Phase::Head;
  Framing framing_ = Framing::UntilEnd;
  std::size_t remaining_ = 0;  // bytes still to come of the body or of the chunk
  std::size_t trailerBytes_ = 0;
  int status_ = 0;
  std::string body_;
  std::string error_;
};

}  // namespace qrv
