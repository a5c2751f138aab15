/*
 * Passes text on to a binary stream and keeps no buffer of its own; it adds only the delimiter and
 * the optional byte-order mark. Create writes the mark before the caller gets the stream, so it
 * comes ahead of any text.
 */
#include "platform/files/TextOutputStream.h"

#include "platform/runtime/Exceptions.h"

namespace qrv {

TextOutputStream::TextOutputStream(BinaryStreamPtr stream) : stream_(std::move(stream)) {
  if (!stream_) throw NilObjectException("a text stream needs a binary stream");
}

TextOutputStream::~TextOutputStream() = default;

std::shared_ptr<TextOutputStream> TextOutputStream::Create(const std::string& path, bool byteOrderMark,
                                                           int* errnoOut) {
  BinaryStreamPtr stream = BinaryStream::CreateFile(path, errnoOut);
  if (!stream) return nullptr;
  auto text = std::make_shared<TextOutputStream>(std::move(stream));
  if (byteOrderMark) text->Write("\xEF\xBB\xBF");
  return text;
}

void TextOutputStream::Write(const std::string& text) { stream_->Write(text); }

void TextOutputStream::WriteLine(const std::string& text) {
  // Two separate writes: if the second one throws, the text may stand without its delimiter.
  stream_->Write(text);
  stream_->Write(delimiter_);
}

void TextOutputStream::Flush() { stream_->Flush(); }

void TextOutputStream::Close() { stream_->Close(); }

}  // namespace qrv
