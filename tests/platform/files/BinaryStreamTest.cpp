/*
 * Checks a byte stream that works on memory or on a file, reading and writing raw bytes and
 * numbers in either byte order. Reads and writes share one position, so a test that writes and
 * then reads back must seek first. The simpler tests compare against bytes written out by hand,
 * and the random ones repeat the same operations on a plain string and compare the two. File
 * contents are compared after the stream is closed or destroyed, since written bytes may still sit
 * in its buffer until then.
 */
#include "platform/files/BinaryStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "fixtures/Sandbox.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

// Takes ints so that values such as 0xFE can be listed without a cast, and builds the string byte
// by byte so that zeros are kept.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

std::string Reversed(std::string s) { return std::string(s.rbegin(), s.rend()); }

// One number width for the table below. readsBack does its comparison inside and returns a bool,
// which lets readers of different result types share one field.
struct NumberCase {
  const char* name;
  std::function<void(BinaryStream&)> write;
  std::function<bool(BinaryStream&)> readsBack;
  // The expected bytes with the highest first; the little-endian expectation is this string
  // reversed.
  std::string bigEndian;
};

// The values with several bytes read differently in reverse, so a wrong byte order shows. Negative
// numbers also check the sign: -123456789 is 0xF8A432EB in two's complement.
std::vector<NumberCase> NumberCases() {
  return {
      {"Int8", [](BinaryStream& s) { s.WriteInt8(-2); }, [](BinaryStream& s) { return s.ReadInt8() == -2; },
       Bytes({0xFE})},
      {"UInt8", [](BinaryStream& s) { s.WriteUInt8(0xFE); },
       [](BinaryStream& s) { return s.ReadUInt8() == 0xFE; }, Bytes({0xFE})},
      {"Byte", [](BinaryStream& s) { s.WriteByte(0x80); },
       [](BinaryStream& s) { return s.ReadByte() == 0x80; }, Bytes({0x80})},
      {"Int16", [](BinaryStream& s) { s.WriteInt16(-2); },
       [](BinaryStream& s) { return s.ReadInt16() == -2; }, Bytes({0xFF, 0xFE})},
      {"UInt16", [](BinaryStream& s) { s.WriteUInt16(0xABCD); },
       [](BinaryStream& s) { return s.ReadUInt16() == 0xABCD; }, Bytes({0xAB, 0xCD})},
      {"Int32", [](BinaryStream& s) { s.WriteInt32(-123456789); },
       [](BinaryStream& s) { return s.ReadInt32() == -123456789; }, Bytes({0xF8, 0xA4, 0x32, 0xEB})},
      {"UInt32", [](BinaryStream& s) { s.WriteUInt32(0xDEADBEEF); },
       [](BinaryStream& s) { return s.ReadUInt32() == 0xDEADBEEFu; }, Bytes({0xDE, 0xAD, 0xBE, 0xEF})},
      {"Int64", [](BinaryStream& s) { s.WriteInt64(-2); },
       [](BinaryStream& s) { return s.ReadInt64() == -2; },
       Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})},
      {"UInt64", [](BinaryStream& s) { s.WriteUInt64(0x0102030405060708ull); },
       [](BinaryStream& s) { return s.ReadUInt64() == 0x0102030405060708ull; },
       Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
      {"Single", [](BinaryStream& s) { s.WriteSingle(1.5f); },
       [](BinaryStream& s) { return s.ReadSingle() == 1.5f; }, Bytes({0x3F, 0xC0, 0, 0})},
      {"Double", [](BinaryStream& s) { s.WriteDouble(-0.1); },
       [](BinaryStream& s) { return s.ReadDouble() == -0.1; },
       Bytes({0xBF, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A})},
  };
}

TEST(BinaryStreamTest, EveryNumberWidthInBothByteOrders) {
  for (const auto& c : NumberCases()) {
    for (const bool little : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (little ? " little-endian" : " big-endian"));
      BinaryStream stream;
      stream.LittleEndian(little);
      c.write(stream);
      // For UInt16 0xABCD this expects AB CD in big-endian order and CD AB in little-endian.
      EXPECT_EQ(stream.Bytes(), little ? Reversed(c.bigEndian) : c.bigEndian);
      EXPECT_EQ(stream.Position(), static_cast<int64_t>(c.bigEndian.size()));
      // Writing left the position at the end, so without this seek the read would find nothing.
      stream.Position(0);
      EXPECT_TRUE(c.readsBack(stream));
      // Being at the end shows that the read took exactly as many bytes as the write made.
      EXPECT_TRUE(stream.IsEOF());
    }
  }
}

TEST(BinaryStreamTest, NewStreamsAreBigEndian) {
  BinaryStream stream;
  EXPECT_FALSE(stream.LittleEndian());
  stream.WriteUInt16(0x0102);
  EXPECT_EQ(stream.Bytes(), Bytes({1, 2}));
}

TEST(BinaryStreamTest, ShortReadsAtTheEndDoNotRaise) {
  BinaryStream stream(std::string("abcdef"));
  stream.Position(4);
  // Two of the six bytes remain after position 4, so a request for ten returns just those.
  EXPECT_EQ(stream.Read(10), "ef");
  EXPECT_TRUE(stream.IsEOF());
  EXPECT_EQ(stream.Read(10), "");

  // A number that finds too few bytes is 0, and the bytes that were there are consumed.
  stream.Position(4);
  // Four bytes are needed and two are left: the result is 0, not a number made from "ef", and the
  // position still moves from 4 to 6.
  EXPECT_EQ(stream.ReadInt32(), 0);
  EXPECT_EQ(stream.Position(), 6);
  stream.Position(5);
  EXPECT_EQ(stream.ReadDouble(), 0.0);
  EXPECT_EQ(stream.Position(), 6);

  // Reading far beyond the end gives nothing and leaves the position alone.
  stream.Position(100);
  EXPECT_EQ(stream.Read(1), "");
  EXPECT_EQ(stream.ReadUInt16(), 0);
  EXPECT_EQ(stream.Position(), 100);

  EXPECT_EQ(stream.Read(0), "");
  EXPECT_EQ(stream.Read(-5), "");
  // A position beyond the end is accepted, as 100 was above, but a negative one is refused.
  EXPECT_THROW(stream.Position(-1), OutOfBoundsException);
}

TEST(BinaryStreamTest, MemoryStreamsGrowAndShrink) {
  BinaryStream stream;
  EXPECT_EQ(stream.Length(), 0);
  stream.Write("abc");
  EXPECT_EQ(stream.Bytes(), "abc");

  // Writing beyond the end fills the gap with zero bytes.
  stream.Position(6);
  // With three bytes present and the position at 6, offsets 3 to 5 become zeros and the length
  // becomes 7.
  stream.Write("z");
  EXPECT_EQ(stream.Bytes(), std::string("abc\0\0\0z", 7));

  // Overwriting in the middle keeps the length.
  stream.Position(1);
  stream.Write("XY");
  EXPECT_EQ(stream.Bytes(), std::string("aXY\0\0\0z", 7));

  stream.Length(2);
  EXPECT_EQ(stream.Bytes(), "aX");
  // The bytes cut off by Length(2) must not come back when the stream grows again: offsets 2 and 3
  // are zeros, not the old Y and what followed it.
  stream.Length(4);
  EXPECT_EQ(stream.Bytes(), std::string("aX\0\0", 4));

  // Many small writes: the block keeps growing.
  BinaryStream big;
  for (uint32_t i = 0; i < 100000; ++i) big.WriteUInt32(i);
  EXPECT_EQ(big.Length(), 400000);
  // Number i was written at offset 4 * i, so offset 311108 must hold 77777. A block moved wrongly
  // while growing would show here.
  big.Position(4 * 77777);
  EXPECT_EQ(big.ReadUInt32(), 77777u);
}

TEST(BinaryStreamTest, ClosedStreamsRefuseReadsAndWrites) {
  BinaryStream stream(std::string("abc"));
  stream.Close();
  EXPECT_TRUE(stream.IsClosed());
  EXPECT_TRUE(stream.IsEOF());
  EXPECT_THROW(stream.Read(1), IOException);
  EXPECT_THROW(stream.ReadInt8(), IOException);
  EXPECT_THROW(stream.Write("x"), IOException);
  // Closing twice is allowed, unlike reading or writing after a close.
  EXPECT_NO_THROW(stream.Close());
}

TEST(BinaryStreamTest, FileStreamsWriteReadAndClose) {
  const auto folder = test::Sandbox::NewFolder("stream");
  const std::string path = folder / "data.bin";

  {
    // The inner block ends the stream's life before the file is read back.
    auto out = BinaryStream::CreateFile(path);
    ASSERT_TRUE(out);
    out->LittleEndian(true);
    out->WriteUInt32(0x11223344);
    out->Write("tail");
    // Released without Close: the destructor writes the buffered bytes.
  }
  EXPECT_EQ(test::ReadFile(path), Bytes({0x44, 0x33, 0x22, 0x11}) + "tail");

  auto in = BinaryStream::OpenFile(path, false);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->Length(), 8);
  // The byte order belongs to the stream, not to the file. This new stream is big-endian, so the
  // bytes 44 33 22 11 read as 0x44332211, not as the number that was written.
  EXPECT_EQ(in->ReadUInt32(), 0x44332211u);
  EXPECT_THROW(in->Write("x"), IOException);
  EXPECT_THROW(in->Length(0), IOException);
  // The refused write and length change have left the position at 4, so the tail is still there to
  // read.
  EXPECT_EQ(in->Read(100), "tail");
  in->Close();
  EXPECT_THROW(in->Read(1), IOException);
  // Bytes is refused on a file stream with an exception of its own kind, even though the stream is
  // already closed.
  EXPECT_THROW(in->Bytes(), UnsupportedOperationException);

  // Creating truncates.
  auto again = BinaryStream::CreateFile(path);
  ASSERT_TRUE(again);
  again->Close();
  EXPECT_EQ(test::ReadFile(path), "");

  int error = 0;
  EXPECT_FALSE(BinaryStream::OpenFile(folder / "missing", false, &error));
  EXPECT_EQ(error, ENOENT);
  // POSIX lets a directory be opened for reading, so an open that succeeds is not enough to rule
  // one out; the caller must still get a null stream and EISDIR.
  EXPECT_FALSE(BinaryStream::OpenFile(folder, false, &error));
  EXPECT_EQ(error, EISDIR);
}

// A link planted where a file is about to be created must not steer the write: neither an
// existing file it leads to is emptied, nor a file made where it points. Links on the way to the
// file's folder are followed as ever.
TEST(BinaryStreamTest, CreatingRefusesALinkInTheFilesPlace) {
  namespace fs = std::filesystem;
  const fs::path folder = test::Sandbox::NewFolder("stream-link");
  test::WriteFile(folder / "victim", "keep");
  // One link leads to an existing file, which creating could empty, and the other to a name that
  // does not exist, which creating could bring into being.
  fs::create_symlink(folder / "victim", folder / "to-victim");
  fs::create_symlink(folder / "planted", folder / "dangling");

  for (const char* name : {"to-victim", "dangling"}) {
    int error = 0;
    EXPECT_FALSE(BinaryStream::CreateFile(folder / name, &error)) << name;
    EXPECT_EQ(error, ELOOP) << name;
    // The refusal also leaves the link itself in place instead of replacing it with a file.
    EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
  }
  EXPECT_EQ(test::ReadFile(folder / "victim"), "keep");
  EXPECT_FALSE(fs::exists(folder / "planted"));

  fs::create_directory(folder / "real");
  // Here the link is a folder on the way and the last name is new, so creating must succeed and
  // the file must land in the real folder.
  fs::create_directory_symlink(folder / "real", folder / "via");
  auto through = BinaryStream::CreateFile(folder / "via" / "made");
  ASSERT_TRUE(through);
  through->Write("made");
  through->Close();
  EXPECT_EQ(test::ReadFile(folder / "real" / "made"), "made");
}

// Random reads, writes, seeks and length changes on a file stream must leave the stream and the
// file exactly as the same operations leave a plain byte string, across buffer boundaries.
TEST(BinaryStreamTest, BufferedFileStreamAgreesWithAModel) {
  const auto folder = test::Sandbox::NewFolder("stream-model");
  const std::string path = folder / "model.bin";
  // The fixed seed gives the same operations on each run, so a failing step number can be
  // reproduced. Adding or removing one draw changes the steps after it.
  std::mt19937 random(20240611);
  std::string model;
  for (int i = 0; i < 300000; ++i) model += static_cast<char>(random() & 0xFF);
  test::WriteFile(path, model);

  auto stream = BinaryStream::OpenFile(path, true);
  ASSERT_TRUE(stream);
  // The expected position is tracked here rather than asked of the stream, so that the stream's
  // own answer can be checked against it.
  int64_t position = 0;
  // Gives a number from 0 to below, both included.
  auto pick = [&](int64_t below) { return static_cast<int64_t>(random() % (below + 1)); };
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const int op = static_cast<int>(random() % 10);
    const auto length = static_cast<int64_t>(model.size());
    if (op < 3) {  // seek, sometimes beyond the end
      position = pick(length + 1000);
      stream->Position(position);
    } else if (op < 6) {  // read, small or spanning several buffers
      const int64_t count = (random() % 8 == 0) ? pick(200000) : pick(40);
      const std::string got = stream->Read(count);
      // substr throws when it starts past the end, so that case is handled apart; elsewhere it
      // shortens the count to what is left, as Read does.
      const std::string want = position >= length
                                   ? std::string()
                                   : model.substr(static_cast<size_t>(position), static_cast<size_t>(count));
      ASSERT_EQ(got, want);
      // Advances by the bytes received, not by those asked for, so a read past the end leaves the
      // position where it was.
      position += static_cast<int64_t>(got.size());
    } else if (op < 9) {  // write, small or large
      const int64_t count = (random() % 8 == 0) ? pick(150000) : pick(40);
      std::string bytes(static_cast<size_t>(count), '\0');
      for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
      stream->Write(bytes);
      const auto end = static_cast<size_t>(position + count);
      if (count > 0) {  // writing nothing extends nothing
        // With 100 bytes, position 150 and count 10, the model grows to 160 and offsets 100 to 149
        // stay zero, just as the stream must fill the gap.
        if (model.size() < end) model.resize(end, '\0');
        model.replace(static_cast<size_t>(position), bytes.size(), bytes);
      }
      position += count;
    } else {  // cut or extend
      const int64_t newLength = pick(length + 1000);
      // The position is deliberately left alone: after a cut it may lie beyond the new end, and
      // the stream must report it unchanged.
      stream->Length(newLength);
      model.resize(static_cast<size_t>(newLength), '\0');
    }
    ASSERT_EQ(stream->Position(), position);
    ASSERT_EQ(stream->Length(), static_cast<int64_t>(model.size()));
  }
  // Closing writes out what is still buffered, so it must come before the file is compared.
  stream->Close();
  EXPECT_TRUE(test::ReadFile(path) == model);
}

TEST(BinaryStreamTest, ReadOnlyFileStreamsOfAnySizeReadBack) {
  const auto folder = test::Sandbox::NewFolder("stream-read");
  std::mt19937 random(7);
  for (const size_t size :
       {size_t{0}, size_t{1}, size_t{100}, size_t{65535}, size_t{65536}, size_t{200001}}) {
    SCOPED_TRACE(size);
    std::string model(size, '\0');
    for (auto& b : model) b = static_cast<char>(random() & 0xFF);
    const std::string path = folder / ("f" + std::to_string(size));
    test::WriteFile(path, model);
    auto stream = BinaryStream::OpenFile(path, false);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->Length(), static_cast<int64_t>(size));
    for (int step = 0; step < 500; ++step) {
      // Adding 10 keeps the divisor above zero for the empty file and lets some reads start at or
      // past the end.
      const auto position = static_cast<int64_t>(random() % (size + 10));
      const auto count = static_cast<int64_t>(random() % 3 == 0 ? random() % (size + 10) : random() % 20);
      stream->Position(position);
      const std::string want = position >= static_cast<int64_t>(size)
                                   ? std::string()
                                   : model.substr(static_cast<size_t>(position), static_cast<size_t>(count));
      ASSERT_EQ(stream->Read(count), want);
    }
  }
}

TEST(BinaryStreamTest, PositionsAndLengthsBeyondFourGigabytes) {
  const auto folder = test::Sandbox::NewFolder("stream-large");
  const std::string path = folder / "sparse.bin";
  // The shift is done in 64 bits; 5 << 30 would overflow an int.
  const int64_t fiveGiB = int64_t{5} << 30;
  {
    auto stream = BinaryStream::CreateFile(path);
    ASSERT_TRUE(stream);
    stream->Length(fiveGiB);  // a sparse file: no disk space is used
    EXPECT_EQ(stream->Length(), fiveGiB);
    // The four bytes end exactly at the 5 GiB mark, so the "x" that follows makes the file one
    // byte longer. A position cut to 32 bits would put them at 1 GiB - 4, and the second half of
    // the test would read zeros.
    stream->Position(fiveGiB - 4);
    stream->WriteUInt32(0xCAFEBABE);
    stream->Write("x");
    EXPECT_EQ(stream->Length(), fiveGiB + 1);
  }
  auto stream = BinaryStream::OpenFile(path, false);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Length(), fiveGiB + 1);
  stream->Position((int64_t{1} << 32) + 7);
  EXPECT_EQ(stream->ReadUInt64(), 0u);  // inside the hole
  stream->Position(fiveGiB - 4);
  EXPECT_EQ(stream->ReadUInt32(), 0xCAFEBABEu);
  EXPECT_EQ(stream->Read(10), "x");
  EXPECT_TRUE(stream->IsEOF());
}

}  // namespace
}  // namespace qrv
