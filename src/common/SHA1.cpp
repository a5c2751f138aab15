#include "common/SHA1.h"

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "platform/runtime/Exceptions.h"

namespace qrv::SHA1 {

namespace {

// Large enough to keep the per-read overhead out of the picture, small enough for any stack
// of ours: the reads go into a std::string.
constexpr std::int64_t kChunkBytes = 64 * 1024;

// Puts a stream's position and byte order back as they were, however the hashing ends.
class StreamStateGuard {
public:
  explicit StreamStateGuard(BinaryStream& stream)
      : stream_(stream), position_(stream.Position()), littleEndian_(stream.LittleEndian()) {}
  ~StreamStateGuard() {
    stream_.LittleEndian(littleEndian_);
    stream_.Position(position_);
  }
  StreamStateGuard(const StreamStateGuard&) = delete;
  StreamStateGuard& operator=(const StreamStateGuard&) = delete;

private:
  BinaryStream& stream_;
  std::int64_t position_;
  bool littleEndian_;
};

}  // namespace

// The running computation over libcrypto.
struct Digest::State {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
  bool finished = false;

  void RequireOpen() const {
    if (finished) {
      throw RuntimeException("SHA1: the digest is finished already");
    }
  }
};

Digest::Digest() : state_(std::make_unique<State>()) {
  if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha1(), nullptr) != 1) {
    throw RuntimeException("SHA1: the digest could not be started");
  }
}

Digest::~Digest() = default;

void Digest::Add(std::string_view bytes) {
  state_->RequireOpen();
  if (EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) {
    throw RuntimeException("SHA1: the digest could not take more data");
  }
}

std::string Digest::Finish() {
  state_->RequireOpen();
  state_->finished = true;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->context.get(), out, &size) != 1) {
    throw RuntimeException("SHA1: the digest could not be finished");
  }
  return std::string(reinterpret_cast<const char*>(out), size);
}

std::string Hash(std::string_view text) {
  Digest digest;
  digest.Add(text);
  return digest.Finish();
}

std::string Hash(const BinaryStreamPtr& stream) {
  if (!stream) {
    return {};
  }
  StreamStateGuard restore(*stream);
  // The whole stream is the message: a stream handed over part-read would otherwise give the
  // digest of its tail, which matches nothing.
  stream->Position(0);
  Digest digest;
  for (;;) {
    const std::string chunk = stream->Read(kChunkBytes);
    if (chunk.empty()) {
      break;
    }
    digest.Add(chunk);
  }
  return digest.Finish();
}

std::string Hash(const FolderItemPtr& file) {
  if (!file || file->Directory()) {
    return {};
  }
  const BinaryStreamPtr stream = file->OpenAsBinaryFile(false);
  if (!stream) {
    return {};
  }
  return Hash(stream);
}

}  // namespace qrv::SHA1
