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

// One running SHA-1 computation over libcrypto.
class Digest {
public:
  Digest() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha1(), nullptr) != 1) {
      throw RuntimeException("SHA1: the digest could not be started");
    }
  }

  void Add(std::string_view bytes) {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
      throw RuntimeException("SHA1: the digest could not take more data");
    }
  }

  std::string Finish() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_.get(), out, &size) != 1) {
      throw RuntimeException("SHA1: the digest could not be finished");
    }
    return std::string(reinterpret_cast<const char*>(out), size);
  }

private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
};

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
