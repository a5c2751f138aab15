/*
 * Reads a binary stream in chunks of up to 64 KB and cuts the text out of the current chunk.
 * pending_ holds that chunk and offset_ its first unread byte; Fill fetches the next one only when
 * the current one is used up. The binary stream's position therefore usually runs ahead of the
 * text's.
 */
#include "platform/files/TextInputStream.h"

#include <algorithm>
#include <cstdint>

#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

TextInputStream::TextInputStream(BinaryStreamPtr stream) : stream_(std::move(stream)) {
  if (!stream_) throw NilObjectException("a text stream needs a binary stream");
}

TextInputStream::~TextInputStream() = default;

std::shared_ptr<TextInputStream> TextInputStream::Open(const std::string& path, int* errnoOut) {
  BinaryStreamPtr stream = BinaryStream::OpenFile(path, false, errnoOut);
  if (!stream) return nullptr;
  return std::make_shared<TextInputStream>(std::move(stream));
}

bool TextInputStream::Fill() {
  if (closed_) throw IOException("the text stream is closed");
  if (offset_ < pending_.size()) return true;
  pending_ = stream_->Read(kChunk);
  offset_ = 0;
  return !pending_.empty();
}

std::string TextInputStream::ReadLine() {
  std::string line;
  while (Fill()) {
    const size_t end = pending_.find_first_of("\r\n", offset_);
    // No line end in the rest of this chunk: keep the piece and look on in the next. A last line
    // without a line end leaves the loop and is returned below.
    if (end == std::string::npos) {
      line.append(pending_, offset_, std::string::npos);
      offset_ = pending_.size();
      continue;
    }
    line.append(pending_, offset_, end - offset_);
    const char terminator = pending_[end];
    offset_ = end + 1;
    // A CR followed by LF is one line end, even when the LF is in the next chunk.
    if (terminator == '\r' && Fill() && pending_[offset_] == '\n') ++offset_;
    return line;
  }
  return line;
}

std::string TextInputStream::ReadAll() {
  std::string all;
  if (Fill()) {
    all.assign(pending_, offset_, std::string::npos);
    offset_ = pending_.size();
  }
  // The stream already stands behind the buffered chunk, so this counts only bytes never fetched.
  // In a 100000-byte file with a full first chunk, that is 100000 - 65536 = 34464.
  const int64_t rest = stream_->Length() - stream_->Position();
  if (rest > 0) all += stream_->Read(rest);
  return all;
}

std::string TextInputStream::Read(size_t count) {
  std::string out;
  while (out.size() < count && Fill()) {
    const size_t take = std::min(count - out.size(), pending_.size() - offset_);
    out.append(pending_, offset_, take);
    offset_ += take;
  }
  return out;
}

bool TextInputStream::IsEOF() {
  // Asked first, because Fill throws once the stream is closed.
  if (closed_) return true;
  return !Fill();
}

void TextInputStream::Close() {
  if (closed_) return;
  closed_ = true;
  pending_.clear();
  offset_ = 0;
  stream_->Close();
}

}  // namespace qrv
