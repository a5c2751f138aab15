#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/Object.h"

namespace qrv {

namespace detail {
class StreamStore;
}

// A byte stream with random access, over a file or over a block of memory that grows as it is
// written.
//
// - Byte order: numbers are read and written big-endian unless LittleEndian is set; a new stream
//   is big-endian.
// - Position is a 64-bit byte offset. It may be set beyond the end: a read there gives nothing,
//   and a write there fills the gap with zero bytes.
// - Read(n) gives what is there: near the end it returns fewer than n bytes (possibly none) and
//   does not raise.
// - A number read that finds fewer bytes than it needs returns 0 and leaves Position at the end
//   (the bytes that were there are consumed).
// - File streams are buffered: small reads and writes are served from a buffer, so reading a
//   large file in small pieces costs one system call per buffer, not per read. Data written is
//   passed to the system by Flush, by any Length change, by Close and on destruction.
// - After Close every read or write raises IOException; Position, Length and IsEOF keep answering
//   (IsEOF is true). Closing again does nothing. A write to a stream opened for reading raises
//   IOException, as does a system error while reading or writing.
//
// Streams over files are made by FolderItem (OpenAsBinaryFile, CreateBinaryFile).
class BinaryStream : public Object {
public:
  // An empty, writable stream in memory.
  BinaryStream();
  // A writable stream in memory holding a copy of these bytes, positioned at 0.
  explicit BinaryStream(std::string bytes);
  ~BinaryStream() override;

  BinaryStream(const BinaryStream&) = delete;
  BinaryStream& operator=(const BinaryStream&) = delete;

  // Opens a file: for reading only, or for reading and writing; nullptr when it cannot be opened
  // (errnoOut, when given, receives the system's error number; 0 on success). Only a regular file
  // opens: a folder gives EISDIR, a pipe, device or socket ENXIO, and the opening never waits.
  static std::shared_ptr<BinaryStream> OpenFile(const std::string& path, bool writable,
                                                int* errnoOut = nullptr);
  // Creates a file, or empties an existing one, open for reading and writing; nullptr on failure.
  // A symbolic link in the file's place is refused (ELOOP), never followed: someone who can
  // plant a link where a file is about to be written must not steer the bytes elsewhere.
  static std::shared_ptr<BinaryStream> CreateFile(const std::string& path, int* errnoOut = nullptr);
  // Creates a file that does not exist yet, open for reading and writing; nullptr when anything
  // (a file, a folder, a link) is already in its place (EEXIST) or on any other failure.
  static std::shared_ptr<BinaryStream> CreateNewFile(const std::string& path, int* errnoOut = nullptr);

  bool LittleEndian() const { return littleEndian_; }
  void LittleEndian(bool value) { littleEndian_ = value; }

  int64_t Position() const { return position_; }
  // Raises OutOfBoundsException for a negative position.
  void Position(int64_t value);

  int64_t Length() const;
  // Cuts the stream, or extends it with zero bytes. Raises IOException when closed, read-only,
  // negative or refused by the system.
  void Length(int64_t value);

  bool IsEOF() const;
  bool IsClosed() const;
  bool IsWritable() const;
  bool IsMemory() const;

  // The whole content of a memory stream. Raises UnsupportedOperationException for a file stream.
  const std::string& Bytes() const;

  std::string Read(int64_t count);
  uint8_t ReadByte();  // an unsigned byte, the same as ReadUInt8
  int8_t ReadInt8();
  int16_t ReadInt16();
  int32_t ReadInt32();
  int64_t ReadInt64();
  uint8_t ReadUInt8();
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  uint64_t ReadUInt64();
  float ReadSingle();
  double ReadDouble();

  void Write(const std::string& bytes);
  void Write(const void* data, size_t size);
  void WriteByte(uint8_t value);
  void WriteInt8(int8_t value);
  void WriteInt16(int16_t value);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteUInt8(uint8_t value);
  void WriteUInt16(uint16_t value);
  void WriteUInt32(uint32_t value);
  void WriteUInt64(uint64_t value);
  void WriteSingle(float value);
  void WriteDouble(double value);

  // Hands buffered writes to the system (it does not force them to the disk).
  void Flush();
  // Flushes and makes the system write the file's bytes to the disk (fsync), so that they survive
  // a crash of the machine. Nothing for a stream in memory. Raises IOException when the system
  // cannot, or when the stream is closed.
  void Sync();
  // Flushes and releases the file. Raises IOException when the buffered data cannot be written;
  // the stream is closed all the same.
  void Close();

private:
  explicit BinaryStream(std::unique_ptr<detail::StreamStore> store);

  // Reads exactly `size` bytes or, at the end, returns false having consumed what was there.
  bool ReadExact(unsigned char* out, size_t size);
  uint64_t ReadUnsigned(size_t size);
  void WriteUnsigned(uint64_t value, size_t size);

  std::unique_ptr<detail::StreamStore> store_;
  int64_t position_ = 0;
  bool littleEndian_ = false;
};

using BinaryStreamPtr = std::shared_ptr<BinaryStream>;

}  // namespace qrv
