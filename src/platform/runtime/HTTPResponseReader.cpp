/*
 * Parses an HTTP/1.x answer piece by piece, as a state machine over one buffer. Add appends bytes
 * and End reports the close; both go through Advance, which runs ReadHead or ReadBody by phase_
 * until a step answers false, for want of bytes or because the answer is settled. ReadHead chooses
 * how the body is framed, and ReadBody moves bytes from buffer_ into body_. Once Complete or Fail
 * has set state_, later calls change nothing.
 */
#include "platform/runtime/HTTPResponseReader.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/text/Strings.h"

namespace qrv {

namespace {

// A chunk's size line holds a few hex digits and perhaps an extension: anything longer is no size.
constexpr std::size_t kMaxChunkLineBytes = 1024;

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number the digits give in this base, or nullopt when there are none, something else is
// among them (a sign too), or it is above limit.
std::optional<std::size_t> Length(std::string_view digits, int base, std::size_t limit) {
  std::size_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stopped, error] = std::from_chars(digits.data(), end, value, base);
  // from_chars stops at the first character that is no digit, so "12x" is caught by stopped !=
  // end, and a number too big for size_t by error. In base 16 "0x1A" fails too, since reading
  // stops at the x.
  if (digits.empty() || error != std::errc() || stopped != end || value > limit) return std::nullopt;
  return value;
}

// "HTTP/1.x NNN reason": the status, or 0 when the line is no status line.
int StatusOf(std::string_view line) {
  constexpr std::string_view kVersion = "HTTP/1.";
  // "HTTP/1.1 200" has 12 characters, the fewest accepted: rest is "1 200" and code is "200". The
  // indexing below relies on this check; "HTTP/1.1 2000" is refused at rest[5].
  if (line.size() < kVersion.size() + 5 || line.substr(0, kVersion.size()) != kVersion) return 0;
  const std::string_view rest = line.substr(kVersion.size());
  if (rest[0] < '0' || rest[0] > '9' || rest[1] != ' ') return 0;
  const std::string_view code = rest.substr(2, 3);
  if (rest.size() > 5 && rest[5] != ' ') return 0;
  const std::optional<std::size_t> status = Length(code, 10, 999);
  return status && *status >= 100 ? static_cast<int>(*status) : 0;
}

}  // namespace

HTTPResponseReader::State HTTPResponseReader::Add(std::string_view bytes) {
  if (state_ != State::Reading) return state_;
  buffer_.append(bytes);
  return Advance(false);
}

HTTPResponseReader::State HTTPResponseReader::End() {
  if (state_ != State::Reading) return state_;
  return Advance(true);
}

HTTPResponseReader::State HTTPResponseReader::Advance(bool ended) {
  // Each step reads what it can and answers whether the next step may go on now.
  bool more = true;
  while (more && state_ == State::Reading) more = phase_ == Phase::Head ? ReadHead(ended) : ReadBody(ended);
  if (state_ == State::Reading) {
    // Drops only what was read: a partial line or head stays for the next call.
    buffer_.erase(0, pos_);
  } else {
    buffer_.clear();
  }
  pos_ = 0;
  return state_;
}

// The line is a view into buffer_, good only until the buffer next changes. pos_ moves only past a
// whole line, so a call that answered false can be repeated once more bytes are there.
bool HTTPResponseReader::TakeLine(std::string_view& line) {
  const std::size_t end = buffer_.find('\n', pos_);
  if (end == std::string::npos) return false;
  line = std::string_view(buffer_).substr(pos_, end - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = end + 1;
  return true;
}

bool HTTPResponseReader::ReadHead(bool ended) {
  const std::size_t start = pos_;
  std::string_view line;
  // The whole head first (up to its empty line), then it is read: a head that has not all come
  // is read again from its start when more comes.
  bool whole = false;
  while (!whole && TakeLine(line)) whole = line.empty();
  // After a whole head pos_ marks its end, so body bytes that came along are not counted; without
  // one, everything held since start belongs to the head.
  if (pos_ - start > kMaxHeadBytes || (!whole && buffer_.size() - start > kMaxHeadBytes)) {
    Fail("the answer's head is longer than " + std::to_string(kMaxHeadBytes) + " bytes");
    return false;
  }
  if (!whole) {
    pos_ = start;
    if (ended) {
      Fail(buffer_.size() == start ? "the server closed the connection without an answer"
                                   : "the server closed the connection within the answer's head");
    }
    return false;
  }

  // On this second pass the lines are known to be there. The loop below also takes the empty line,
  // which leaves pos_ on the first byte after the head.
  pos_ = start;
  TakeLine(line);
  status_ = StatusOf(line);
  if (status_ == 0) {
    Fail("the answer is not HTTP: \"" + std::string(line.substr(0, 40)) + "\"");
    return false;
  }
  std::optional<std::size_t> length;
  bool chunked = false;
  bool otherCoding = false;
  while (TakeLine(line) && !line.empty()) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (AsciiCIEquals(name, "Content-Length")) {
      const std::optional<std::size_t> declared = Length(value, 10, kMaxBodyBytes);
      if (!declared) {
        Fail("the answer declares a body of no length up to " + std::to_string(kMaxBodyBytes) + " bytes: \"" +
             std::string(value.substr(0, 40)) + "\"");
        return false;
      }
      // The same length declared twice is accepted; 5 and then 6 leaves the body's end in doubt.
      if (length && *length != *declared) {
        Fail("the answer declares two different lengths");
        return false;
      }
      length = declared;
    } else if (AsciiCIEquals(name, "Transfer-Encoding")) {
      // The last coding decides how the body ends.
      const auto comma = value.rfind(',');
      // "gzip, chunked" counts as chunked; "chunked, gzip" does not, and its body runs to the
      // close of the connection.
      const bool last = AsciiCIEquals(
          Trimmed(comma == std::string_view::npos ? value : value.substr(comma + 1)), "chunked");
      chunked = last;
      otherCoding = !last;
    }
  }

  if (status_ < 200) {
    // An interim answer: the real one follows.
    status_ = 0;
    // phase_ is still Head, so Advance calls ReadHead again from just past this head.
    return true;
  }
  // Settled before any framing is chosen: a 304 may declare the length of a body it does not send.
  if (status_ == 204 || status_ == 304) {
    Complete();
    return false;
  }
  // Transfer-Encoding wins over Content-Length, even when its last coding is not chunked.
  if (chunked) {
    phase_ = Phase::ChunkSize;
  } else if (length && !otherCoding) {
    framing_ = Framing::Length;
    remaining_ = *length;
    phase_ = Phase::Body;
  } else {
    framing_ = Framing::UntilEnd;
    phase_ = Phase::Body;
  }
  return true;
}

bool HTTPResponseReader::ReadBody(bool ended) {
  static constexpr char closedEarly[] = "the server closed the connection before the whole answer came";
  const auto takeData = [this] {
    const std::size_t take = std::min(buffer_.size() - pos_, remaining_);
    body_.append(buffer_, pos_, take);
    pos_ += take;
    remaining_ -= take;
  };
  std::string_view line;
  switch (phase_) {
    case Phase::Body:
      if (framing_ == Framing::Length) {
        takeData();
        if (remaining_ == 0) {
          Complete();
        } else if (ended) {
          Fail(closedEarly);
        }
        return false;
      }
      // body_ never exceeds kMaxBodyBytes, so the subtraction cannot wrap; checking before the
      // append keeps it that way.
      if (buffer_.size() - pos_ > kMaxBodyBytes - body_.size()) {
        Fail("the answer's body is longer than " + std::to_string(kMaxBodyBytes) + " bytes");
        return false;
      }
      body_.append(buffer_, pos_);
      pos_ = buffer_.size();
      if (ended) Complete();
      return false;

    case Phase::ChunkSize: {
      if (!TakeLine(line)) {
        if (buffer_.size() - pos_ > kMaxChunkLineBytes) {
          Fail("a chunk's size line is longer than " + std::to_string(kMaxChunkLineBytes) + " bytes");
        } else if (ended) {
          Fail(closedEarly);
        }
        return false;
      }
      // "1a;name=x" gives "1a", a chunk of 26 bytes. The limit passed is the room left in the
      // body, so all chunks together stay within kMaxBodyBytes.
      const std::string_view digits = Trimmed(line.substr(0, line.find(';')));
      const std::optional<std::size_t> size = Length(digits, 16, kMaxBodyBytes - body_.size());
      if (!size) {
        Fail("a chunk's size is malformed or takes the body beyond " + std::to_string(kMaxBodyBytes) +
             " bytes: \"" + std::string(line.substr(0, 40)) + "\"");
        return false;
      }
      remaining_ = *size;
      phase_ = *size == 0 ? Phase::Trailers : Phase::ChunkData;
      return true;
    }

    case Phase::ChunkData:
      // Runs again with remaining_ at 0 when the data came without its line end; it then takes
      // nothing, and only the line is tried again.
      takeData();
      // The chunk, then the end of its line.
      if (remaining_ > 0 || !TakeLine(line)) {
        if (buffer_.size() - pos_ > kMaxChunkLineBytes) {
          Fail("a chunk is longer than its size says");
        } else if (ended) {
          Fail(closedEarly);
        }
        return false;
      }
      if (!line.empty()) {
        Fail("a chunk is longer than its size says");
        return false;
      }
      phase_ = Phase::ChunkSize;
      return true;

    case Phase::Trailers:
      // Skipped up to their empty line, within the bound of a head.
      if (!TakeLine(line)) {
        if (trailerBytes_ + (buffer_.size() - pos_) > kMaxHeadBytes) {
          Fail("the answer's trailers are longer than " + std::to_string(kMaxHeadBytes) + " bytes");
        } else if (ended) {
          Fail(closedEarly);
        }
        return false;
      }
      // A running total is needed because Advance erases the lines already read; the 1 stands for
      // the line feed.
      trailerBytes_ += line.size() + 1;
      if (trailerBytes_ > kMaxHeadBytes) {
        Fail("the answer's trailers are longer than " + std::to_string(kMaxHeadBytes) + " bytes");
        return false;
      }
      if (line.empty()) Complete();
      return !line.empty();

    case Phase::Head:
      break;
  }
  return false;
}

HTTPResponseReader::State HTTPResponseReader::Fail(std::string why) {
  state_ = State::Failed;
  status_ = 0;
  body_.clear();
  error_ = std::move(why);
  return state_;
}

HTTPResponseReader::State HTTPResponseReader::Complete() {
  state_ = State::Complete;
  return state_;
}

}  // namespace qrv
