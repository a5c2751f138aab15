#pragma once

#include <memory>
#include <string>

#include "platform/files/BinaryStream.h"
#include "platform/runtime/Object.h"

namespace qrv {

// Writes text to a file: the bytes as given (UTF-8 is the normal case), buffered. WriteLine adds
// the Delimiter, which is EndOfLine ("\n") unless set otherwise.
//
// The file is complete after Close (also on destruction, where a failure cannot be reported).
// Writes after Close, and system errors while writing, raise IOException.
class TextOutputStream : public Object {
public:
  explicit TextOutputStream(BinaryStreamPtr stream);
  ~TextOutputStream() override;

  TextOutputStream(const TextOutputStream&) = delete;
  TextOutputStream& operator=(const TextOutputStream&) = delete;

  // Creates the file, or empties an existing one; with byteOrderMark the file starts with the
  // UTF-8 byte-order mark EF BB BF. nullptr when it cannot be created (errnoOut: the system's
  // error).
  static std::shared_ptr<TextOutputStream> Create(const std::string& path, bool byteOrderMark = false,
                                                  int* errnoOut = nullptr);

  const std::string& Delimiter() const { return delimiter_; }
  void Delimiter(std::string value) { delimiter_ = std::move(value); }

  void Write(const std::string& text);
  void WriteLine(const std::string& text = std::string());
  void Flush();
  void Close();

private:
  BinaryStreamPtr stream_;
  std::string delimiter_ = "\n";
};

using TextOutputStreamPtr = std::shared_ptr<TextOutputStream>;

}  // namespace qrv
