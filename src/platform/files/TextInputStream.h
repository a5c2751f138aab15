#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/files/BinaryStream.h"
#include "platform/runtime/Object.h"

namespace qrv {

// Reads text line by line or whole. Bytes are returned as they are in the file (UTF-8 is the
// normal case; nothing is converted or validated). A line ends at CR, LF or CR LF; the line end
// is not part of the line.
//
// After Close, reads raise IOException.
class TextInputStream : public Object {
public:
  // Reads from the stream's current position on; the text stream takes its own reference.
  explicit TextInputStream(BinaryStreamPtr stream);
  ~TextInputStream() override;

  TextInputStream(const TextInputStream&) = delete;
  TextInputStream& operator=(const TextInputStream&) = delete;

  // Opens a file for reading; nullptr when it cannot be opened (errnoOut: the system's error).
  static std::shared_ptr<TextInputStream> Open(const std::string& path, int* errnoOut = nullptr);

  // The next line without its line end; "" at the end of the text.
  std::string ReadLine();
  // Everything from here to the end.
  std::string ReadAll();
  // Up to `count` bytes (fewer at the end).
  std::string Read(size_t count);
  // True when everything has been read.
  bool IsEOF();
  void Close();

private:
  // Makes at least one unread byte available; false at the end.
  bool Fill();

  BinaryStreamPtr stream_;
  std::string pending_;
  size_t offset_ = 0;
  bool closed_ = false;
};

using TextInputStreamPtr = std::shared_ptr<TextInputStream>;

}  // namespace qrv
