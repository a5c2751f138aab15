#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"

// SHA-1 digests. A digest is 20 raw bytes (the state words h0..h4, each big-endian) that carry no
// text encoding; SHA1_Support::Hexify makes text of them. The empty text stands for "no digest":
// callers read it as the absence of a hash.
namespace qrv::SHA1 {

// One digest computed piece by piece, for a message read in parts with other work between them
// (a large file hashed on a cooperative thread that yields between its reads). Add the pieces in
// order, then Finish: the digest equals Hash of the pieces joined. One message per object: Add
// or Finish after Finish raise RuntimeException.
class Digest {
public:
  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Add(std::string_view bytes);
  std::string Finish();

private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of the text's bytes exactly as stored (UTF-8 text is hashed as its UTF-8 bytes).
std::string Hash(std::string_view text);

// The digest of the whole stream, from its first byte to its end, wherever it is positioned.
// The stream's position and byte order are as they were on entry afterwards, also when reading
// fails (the exception then goes on to the caller). The empty text for no stream.
std::string Hash(const BinaryStreamPtr& stream);

// The digest of a file's contents. The empty text for no item, a folder, or a file that cannot
// be opened for reading.
std::string Hash(const FolderItemPtr& file);

}  // namespace qrv::SHA1
