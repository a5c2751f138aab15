/*
 * Gives a stream one set of operations over two kinds of storage: a growing string in memory, or a
 * POSIX file descriptor behind a single buffer. The stream owns the position and the byte order
 * and checks state and ranges, then hands a position and a byte count to its store. Numbers pass
 * through ReadUnsigned and WriteUnsigned, which turn them into bytes for ReadExact and Write. In a
 * file, written bytes wait in the buffer until Flush, a buffer move, a length change, Sync or
 * Close passes them on, so a write error may surface in a later call.
 */
#include "platform/files/BinaryStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace detail {

// Where a stream's bytes live. Positions and lengths are checked by BinaryStream before they
// reach a store; a store only moves bytes.
class StreamStore {
public:
  // Stores are owned and deleted through a pointer to this base, so the destructor must be virtual
  // for FileStore to close its descriptor.
  virtual ~StreamStore() = default;
  // Copies up to `size` bytes at `position` into `out`; returns how many were there.
  virtual size_t ReadAt(int64_t position, unsigned char* out, size_t size) = 0;
  // A position past the end is allowed: the gap up to it must read as zero bytes afterwards.
  virtual void WriteAt(int64_t position, const unsigned char* in, size_t size) = 0;
  virtual int64_t Length() const = 0;
  virtual void SetLength(int64_t length) = 0;
  virtual void Flush() = 0;
  // Flushes and makes the system write the file's bytes to the disk.
  virtual void Sync() = 0;
  virtual void Close() = 0;
  virtual bool Closed() const = 0;
  virtual bool Writable() const = 0;
  // A null result is how IsMemory and Bytes recognise a store that has no string to lend.
  virtual const std::string* Memory() const { return nullptr; }
};

namespace {

// The error number comes in as an argument because building the string may itself change errno.
std::string SystemError(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

class MemoryStore final : public StreamStore {
public:
  explicit MemoryStore(std::string bytes) : bytes_(std::move(bytes)) {}

  // Nothing is read at or past the end, and a read across it is cut: with 10 bytes held, 8 asked
  // for at position 6 gives 4.
  size_t ReadAt(int64_t position, unsigned char* out, size_t size) override {
    const auto length = static_cast<int64_t>(bytes_.size());
    if (position >= length) return 0;
    const size_t count = std::min(size, static_cast<size_t>(length - position));
    std::memcpy(out, bytes_.data() + position, count);
    return count;
  }

  void WriteAt(int64_t position, const unsigned char* in, size_t size) override {
    // BinaryStream::Write has already made sure that position plus size fits in int64_t, so this
    // sum cannot wrap.
    const auto end = static_cast<uint64_t>(position) + size;
    try {
      // Grows but never shrinks, since a write inside the string must keep what follows it. With 3
      // bytes held, writing 2 at position 5 resizes to 7 and leaves zeros at 3 and 4.
      if (end > bytes_.size()) bytes_.resize(static_cast<size_t>(end), '\0');
    } catch (const std::bad_alloc&) {
      // Callers of a stream expect IOException from a failed write, so both ways a string can
      // refuse to grow are turned into it.
      throw IOException("not enough memory for the stream");
    } catch (const std::length_error&) {
      throw IOException("not enough memory for the stream");
    }
    std::memcpy(bytes_.data() + position, in, size);
  }

  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }

  void SetLength(int64_t length) override {
    try {
      bytes_.resize(static_cast<size_t>(length), '\0');
    } catch (const std::bad_alloc&) {
      throw IOException("not enough memory for the stream");
    } catch (const std::length_error&) {
      throw IOException("not enough memory for the stream");
    }
  }

  void Flush() override {}
  void Sync() override {}
  // Only the flag changes; the bytes stay, so Length and Bytes still answer after closing.
  void Close() override { closed_ = true; }
  bool Closed() const override { return closed_; }
  bool Writable() const override { return true; }
  const std::string* Memory() const override { return &bytes_; }

private:
  std::string bytes_;
  bool closed_ = false;
};

// A file behind one buffer of up to kBufferSize bytes. The buffer holds the file's bytes from
// bufferStart_ on, bufferLength_ of them, with no gaps: a write is taken into the buffer only
// where it continues or overlaps what the buffer holds, so what the buffer holds is always
// exactly what the file will hold there. Dirty bytes are written before the buffer is refilled
// or moved.
class FileStore final : public StreamStore {
public:
  static constexpr size_t kBufferSize = 64 * 1024;

  FileStore(int fd, bool writable, int64_t length) : fd_(fd), writable_(writable), length_(length) {}

  ~FileStore() override {
    try {
      Close();
    } catch (...) {
      // A destructor cannot report; Close() reports to callers who close explicitly.
    }
  }

  // Serves what it can from the buffer and refills it as often as needed. With 0 to 65535 buffered
  // in a 100000-byte file, reading 10 bytes at 65530 copies 6, refills from 65536 and copies the
  // other 4.
  size_t ReadAt(int64_t position, unsigned char* out, size_t size) override {
    if (position >= length_) return 0;
    size = std::min(size, static_cast<size_t>(length_ - position));
    size_t done = 0;
    while (done < size) {
      const int64_t at = position + static_cast<int64_t>(done);
      const size_t want = size - done;
      if (at >= bufferStart_ && at < bufferStart_ + static_cast<int64_t>(bufferLength_)) {
        const auto offset = static_cast<size_t>(at - bufferStart_);
        const size_t count = std::min(want, bufferLength_ - offset);
        std::memcpy(out + done, buffer_.data() + offset, count);
        done += count;
        continue;
      }
      // Dirty bytes must reach the file first: the refill would overwrite them, and a direct read
      // of their range would return the file's older bytes.
      Flush();
      if (want >= Capacity()) {
        // A large read goes straight to the caller's memory.
        const size_t got = PRead(out + done, want, at);
        done += got;
        if (got < want) break;
        continue;
      }
      bufferStart_ = at;
      // Emptied before the read, so that if PRead throws, the buffer does not claim to hold bytes
      // for its new start.
      bufferLength_ = 0;
      bufferLength_ = PRead(buffer_.data(), buffer_.size(), at);
      if (bufferLength_ == 0) break;  // the file is shorter than we knew
    }
    return done;
  }

  void WriteAt(int64_t position, const unsigned char* in, size_t size) override {
    const int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(bufferLength_);
    // A write starting exactly at bufferEnd counts as continuing the buffer; one byte further
    // would leave a gap of unknown bytes. For a buffer at 100 holding 50, position 150 is accepted
    // and 151 is not.
    const bool fitsBuffer =
        position >= bufferStart_ && position <= bufferEnd &&
        position - bufferStart_ + static_cast<int64_t>(size) <= static_cast<int64_t>(Capacity());
    if (!fitsBuffer) {
      Flush();
      // Reaching Capacity here also makes the buffer on a first write that did not fit, so the
      // memcpy below has memory to copy into.
      if (size >= Capacity()) {
        PWrite(in, size, position);
        length_ = std::max(length_, position + static_cast<int64_t>(size));
        // The buffer may hold an older copy of these bytes.
        bufferLength_ = 0;
        return;
      }
      bufferStart_ = position;
      bufferLength_ = 0;
    }
    const auto offset = static_cast<size_t>(position - bufferStart_);
    std::memcpy(buffer_.data() + offset, in, size);
    bufferLength_ = std::max(bufferLength_, offset + size);
    // One dirty range covers all pending writes. Joining 0 to 4 with 10 to 12 gives 0 to 12; the
    // bytes between are rewritten unchanged, because the buffer matches the file there.
    if (dirty_) {
      dirtyFrom_ = std::min(dirtyFrom_, offset);
      dirtyTo_ = std::max(dirtyTo_, offset + size);
    } else {
      dirty_ = true;
      dirtyFrom_ = offset;
      dirtyTo_ = offset + size;
    }
    length_ = std::max(length_, position + static_cast<int64_t>(size));
  }

  // The length noted at opening and kept up to date by this store's own writes and length changes.
  // It counts bytes still in the buffer, and does not notice another program changing the file.
  int64_t Length() const override { return length_; }

  void SetLength(int64_t length) override {
    // Pending bytes go out before the cut; written afterwards, they could make the file longer
    // again.
    Flush();
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      throw IOException(SystemError("cannot change the file's length", errno));
    }
    length_ = length;
    // Drops buffered bytes that the cut removed. A buffer at 100 holding 50 keeps 20 after a cut
    // to 120, and none after a cut to 100 or less.
    if (bufferStart_ >= length) {
      bufferLength_ = 0;
    } else {
      bufferLength_ = std::min(bufferLength_, static_cast<size_t>(length - bufferStart_));
    }
  }

  void Flush() override {
    if (!dirty_) return;
    dirty_ = false;  // reported once, not again by every later call
    PWrite(buffer_.data() + dirtyFrom_, dirtyTo_ - dirtyFrom_,
           bufferStart_ + static_cast<int64_t>(dirtyFrom_));
  }

  void Sync() override {
    Flush();
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) throw IOException(SystemError("cannot write the file to the disk", errno));
    }
  }

  // Releases the descriptor even when the last flush fails, and raises the first failure only once
  // the store is marked closed. A repeated call, such as the destructor's, then returns at once.
  void Close() override {
    if (fd_ < 0) return;
    std::string failure;
    try {
      Flush();
    } catch (const IOException& e) {
      failure = e.what();
    }
    // A failing close matters only where data was written, and must not hide an earlier flush
    // error, which is nearer the cause.
    if (::close(fd_) != 0 && failure.empty() && writable_) {
      failure = SystemError("cannot close the file", errno);
    }
    fd_ = -1;
    bufferLength_ = 0;
    if (!failure.empty()) throw IOException(failure);
  }

  bool Closed() const override { return fd_ < 0; }
  bool Writable() const override { return writable_; }

private:
  // The buffer is made on first use; a file open for reading only gets no more than it holds,
  // so many small files open at once cost little memory.
  size_t Capacity() {
    if (buffer_.empty()) {
      size_t size = kBufferSize;
      if (!writable_ && length_ < static_cast<int64_t>(kBufferSize)) {
        // At least 1, because a vector of size 0 would still count as not made yet.
        size = std::max<size_t>(static_cast<size_t>(length_), 1);
      }
      buffer_.resize(size);
    }
    return buffer_.size();
  }

  // Returns fewer bytes than asked only at the end of the file. pread may give less per call, so
  // it is repeated, and it leaves the descriptor's own offset alone.
  size_t PRead(unsigned char* out, size_t size, int64_t at) {
    size_t done = 0;
    while (done < size) {
      const ssize_t got =
          ::pread(fd_, out + done, size - done, static_cast<off_t>(at) + static_cast<off_t>(done));
      if (got < 0) {
        if (errno == EINTR) continue;
        throw IOException(SystemError("cannot read the file", errno));
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return done;
  }

  void PWrite(const unsigned char* in, size_t size, int64_t at) {
    size_t done = 0;
    while (done < size) {
      const ssize_t put =
          ::pwrite(fd_, in + done, size - done, static_cast<off_t>(at) + static_cast<off_t>(done));
      if (put < 0) {
        if (errno == EINTR) continue;
        throw IOException(SystemError("cannot write the file", errno));
      }
      done += static_cast<size_t>(put);
    }
  }

  int fd_;
  bool writable_;
  int64_t length_;
  std::vector<unsigned char> buffer_;
  int64_t bufferStart_ = 0;
  size_t bufferLength_ = 0;
  bool dirty_ = false;
  size_t dirtyFrom_ = 0;
  size_t dirtyTo_ = 0;
};

// Lets the opening functions report the error number and return null in one statement. Callers
// pass errno by value or a saved copy, so later calls cannot disturb it.
std::shared_ptr<BinaryStream> Fail(int* errnoOut, int error) {
  if (errnoOut != nullptr) *errnoOut = error;
  return nullptr;
}

}  // namespace
}  // namespace detail

BinaryStream::BinaryStream() : BinaryStream(std::string()) {}

BinaryStream::BinaryStream(std::string bytes)
    : store_(std::make_unique<detail::MemoryStore>(std::move(bytes))) {}

BinaryStream::BinaryStream(std::unique_ptr<detail::StreamStore> store) : store_(std::move(store)) {}

// Defined here, where StreamStore is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
BinaryStream::~BinaryStream() = default;

std::shared_ptr<BinaryStream> BinaryStream::OpenFile(const std::string& path, bool writable, int* errnoOut) {
  if (errnoOut != nullptr) *errnoOut = 0;
  // c_str() ends at the first zero byte, so a path containing one would open a different, shorter
  // path.
  if (path.empty() || path.find('\0') != std::string::npos) return detail::Fail(errnoOut, ENOENT);
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come, and every
  // thread of the program waits with it. The flag is cleared again once the file is known to be a
  // regular one.
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return detail::Fail(errnoOut, errno);
  struct stat info {};
  // Asks about the open descriptor rather than the path, so the answer is about the very file that
  // will be read.
  if (::fstat(fd, &info) != 0) {
    // Saved before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    return detail::Fail(errnoOut, error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return detail::Fail(errnoOut, S_ISDIR(info.st_mode) ? EISDIR : ENXIO);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return detail::Fail(errnoOut, error);
  }
  auto store = std::make_unique<detail::FileStore>(fd, writable, static_cast<int64_t>(info.st_size));
  // The constructor taking a store is private, so std::make_shared could not call it.
  return std::shared_ptr<BinaryStream>(new BinaryStream(std::move(store)));
}

std::shared_ptr<BinaryStream> BinaryStream::CreateFile(const std::string& path, int* errnoOut) {
  if (errnoOut != nullptr) *errnoOut = 0;
  if (path.empty() || path.find('\0') != std::string::npos) return detail::Fail(errnoOut, ENOENT);
  // O_TRUNC empties an existing file, which is why the store starts with length 0. O_NOFOLLOW
  // concerns the last part of the path only; links among the folders before it are still followed.
  // The umask narrows 0666.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return detail::Fail(errnoOut, errno);
  auto store = std::make_unique<detail::FileStore>(fd, true, 0);
  return std::shared_ptr<BinaryStream>(new BinaryStream(std::move(store)));
}

std::shared_ptr<BinaryStream> BinaryStream::CreateNewFile(const std::string& path, int* errnoOut) {
  if (errnoOut != nullptr) *errnoOut = 0;
  if (path.empty() || path.find('\0') != std::string::npos) return detail::Fail(errnoOut, ENOENT);
  // O_EXCL makes the check for an existing entry and the creation one step in the system, so two
  // programs cannot both believe they created the file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return detail::Fail(errnoOut, errno);
  auto store = std::make_unique<detail::FileStore>(fd, true, 0);
  return std::shared_ptr<BinaryStream>(new BinaryStream(std::move(store)));
}

void BinaryStream::Position(int64_t value) {
  // There is no upper check here: reads past the end return nothing, and Write tests for overflow.
  // Both rely on the position never being negative.
  if (value < 0) throw OutOfBoundsException("a stream position cannot be negative");
  position_ = value;
}

int64_t BinaryStream::Length() const { return store_->Length(); }

void BinaryStream::Length(int64_t value) {
  if (store_->Closed()) throw IOException("the stream is closed");
  if (!store_->Writable()) throw IOException("the stream is open for reading only");
  if (value < 0) throw IOException("a stream length cannot be negative");
  store_->SetLength(value);
}

bool BinaryStream::IsEOF() const { return store_->Closed() || position_ >= store_->Length(); }

bool BinaryStream::IsClosed() const { return store_->Closed(); }

bool BinaryStream::IsWritable() const { return !store_->Closed() && store_->Writable(); }

bool BinaryStream::IsMemory() const { return store_->Memory() != nullptr; }

// Lends the store's own string, not a copy: later writes show through the reference, and it ends
// with the stream.
const std::string& BinaryStream::Bytes() const {
  const std::string* bytes = store_->Memory();
  if (bytes == nullptr) throw UnsupportedOperationException("a file stream has no memory block");
  return *bytes;
}

std::string BinaryStream::Read(int64_t count) {
  if (store_->Closed()) throw IOException("the stream is closed");
  const int64_t length = store_->Length();
  if (count <= 0 || position_ >= length) return std::string();
  // Bounded by what is left before allocating, so a huge count is harmless: at position 4 of 10
  // bytes, any count above 6 reserves 6.
  const int64_t available = std::min(count, length - position_);
  std::string out;
  try {
    out.resize(static_cast<size_t>(available));
  } catch (const std::bad_alloc&) {
    throw IOException("not enough memory to read the stream");
  }
  const size_t got = store_->ReadAt(position_, reinterpret_cast<unsigned char*>(out.data()), out.size());
  // The store can return less than its length promised when the file was shortened meanwhile, so
  // the result and the position follow what really arrived.
  out.resize(got);
  position_ += static_cast<int64_t>(got);
  return out;
}

bool BinaryStream::ReadExact(unsigned char* out, size_t size) {
  if (store_->Closed()) throw IOException("the stream is closed");
  const size_t got = store_->ReadAt(position_, out, size);
  position_ += static_cast<int64_t>(got);
  return got == size;
}

// Puts the most significant byte first into the value. Bytes 01 02 give 0x0102, which is 258, in
// big-endian order and 0x0201, which is 513, in little-endian. A short read gives 0, just like a
// stored zero. The size must not exceed 8.
uint64_t BinaryStream::ReadUnsigned(size_t size) {
  unsigned char bytes[8] = {};
  if (!ReadExact(bytes, size)) return 0;
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    const size_t index = littleEndian_ ? size - 1 - i : i;
    value = (value << 8) | bytes[index];
  }
  return value;
}

uint8_t BinaryStream::ReadByte() { return ReadUInt8(); }
// The signed readers reinterpret the bits at their own width: a byte FF becomes -1, and the
// big-endian pair FF FE becomes -2.
int8_t BinaryStream::ReadInt8() { return static_cast<int8_t>(ReadUnsigned(1)); }
int16_t BinaryStream::ReadInt16() { return static_cast<int16_t>(ReadUnsigned(2)); }
int32_t BinaryStream::ReadInt32() { return static_cast<int32_t>(ReadUnsigned(4)); }
int64_t BinaryStream::ReadInt64() { return static_cast<int64_t>(ReadUnsigned(8)); }
uint8_t BinaryStream::ReadUInt8() { return static_cast<uint8_t>(ReadUnsigned(1)); }
uint16_t BinaryStream::ReadUInt16() { return static_cast<uint16_t>(ReadUnsigned(2)); }
uint32_t BinaryStream::ReadUInt32() { return static_cast<uint32_t>(ReadUnsigned(4)); }
uint64_t BinaryStream::ReadUInt64() { return ReadUnsigned(8); }

float BinaryStream::ReadSingle() {
  const auto bits = static_cast<uint32_t>(ReadUnsigned(4));
  float value;
  // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, whereas a
  // cast would give 1065353216.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double BinaryStream::ReadDouble() {
  const uint64_t bits = ReadUnsigned(8);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void BinaryStream::Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }

void BinaryStream::Write(const void* data, size_t size) {
  if (store_->Closed()) throw IOException("the stream is closed");
  if (!store_->Writable()) throw IOException("the stream is open for reading only");
  // Placed after the state checks, so an empty write to a closed stream still raises. Past the end
  // it does not extend the stream.
  if (size == 0) return;
  // Written as a subtraction because position plus size could overflow; the position is never
  // negative, so the difference cannot.
  if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - position_)) {
    throw IOException("a write beyond the largest stream position");
  }
  store_->WriteAt(position_, static_cast<const unsigned char*>(data), size);
  position_ += static_cast<int64_t>(size);
}

// Peels off the lowest byte each time and places it by byte order. For 258 in two bytes,
// big-endian, 02 goes to index 1 and then 01 to index 0.
void BinaryStream::WriteUnsigned(uint64_t value, size_t size) {
  unsigned char bytes[8];
  for (size_t i = 0; i < size; ++i) {
    const size_t index = littleEndian_ ? i : size - 1 - i;
    bytes[index] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
  Write(bytes, size);
}

void BinaryStream::WriteByte(uint8_t value) { WriteUnsigned(value, 1); }
void BinaryStream::WriteInt8(int8_t value) { WriteUnsigned(static_cast<uint8_t>(value), 1); }
void BinaryStream::WriteInt16(int16_t value) { WriteUnsigned(static_cast<uint16_t>(value), 2); }
void BinaryStream::WriteInt32(int32_t value) { WriteUnsigned(static_cast<uint32_t>(value), 4); }
void BinaryStream::WriteInt64(int64_t value) { WriteUnsigned(static_cast<uint64_t>(value), 8); }
void BinaryStream::WriteUInt8(uint8_t value) { WriteUnsigned(value, 1); }
void BinaryStream::WriteUInt16(uint16_t value) { WriteUnsigned(value, 2); }
void BinaryStream::WriteUInt32(uint32_t value) { WriteUnsigned(value, 4); }
void BinaryStream::WriteUInt64(uint64_t value) { WriteUnsigned(value, 8); }

void BinaryStream::WriteSingle(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteUnsigned(bits, 4);
}

void BinaryStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteUnsigned(bits, 8);
}

void BinaryStream::Flush() {
  // Close has already flushed, so there is nothing left to do; Sync raises instead, because its
  // promise about the disk can no longer be kept.
  if (store_->Closed()) return;
  store_->Flush();
}

void BinaryStream::Sync() {
  if (store_->Closed()) throw IOException("the stream is closed");
  store_->Sync();
}

void BinaryStream::Close() { store_->Close(); }

}  // namespace qrv
