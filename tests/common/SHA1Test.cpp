#include "common/SHA1.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/SHA1_Support.h"
#include "fixtures/Sandbox.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

std::string Hex(const std::string& digest) { return SHA1_Support::Hexify(digest, false); }

FolderItemPtr WriteTempFile(const std::string& stem, const std::string& bytes) {
  const auto path = test::Sandbox::NewFolder(stem) / "data.bin";
  test::WriteFile(path, bytes);
  return FolderItem::FromPath(path.string());
}

std::string AllByteValues() {
  std::string bytes;
  for (int v = 0; v < 256; ++v) bytes += static_cast<char>(v);
  return bytes;
}

struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

void PrintTo(const Vector& v, std::ostream* os) { *os << v.name << " (" << v.message.size() << " bytes)"; }

class SHA1VectorTest : public ::testing::TestWithParam<Vector> {};

// The padding puts 0x80 and the 64-bit bit count into the last block: 55 bytes still fit one
// tail block, 56 to 63 need two, 64 is a whole block and a block of padding alone. Every form
// must give the standard's digest at each of these edges.
TEST_P(SHA1VectorTest, TextStreamAndFileGiveTheStandardDigest) {
  const Vector& v = GetParam();
  EXPECT_EQ(Hex(SHA1::Hash(v.message)), v.digest) << "text";

  auto stream = std::make_shared<BinaryStream>(v.message);
  EXPECT_EQ(Hex(SHA1::Hash(stream)), v.digest) << "stream";

  EXPECT_EQ(Hex(SHA1::Hash(WriteTempFile("sha1", v.message))), v.digest) << "file";

  // In pieces of every size from 1 to 65 bytes, so that pieces end inside, at and across blocks.
  for (std::size_t size = 1; size <= 65; ++size) {
    SHA1::Digest digest;
    for (std::size_t at = 0; at < v.message.size(); at += size) {
      digest.Add(std::string_view(v.message).substr(at, size));
    }
    EXPECT_EQ(Hex(digest.Finish()), v.digest) << "pieces of " << size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BlockEdges, SHA1VectorTest,
    ::testing::Values(Vector{"Empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
                      Vector{"Abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
                      Vector{"Bytes55", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
                      Vector{"Fips448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                             "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
                      Vector{"Bytes63", std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
                      Vector{"Bytes64", std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
                      Vector{"Bytes65", std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
                      Vector{"Bytes128", std::string(128, 'a'), "ad5b3fdbcb526778c2839d2f151ea753995e26a0"},
                      // NUL and high bytes are message bytes like any other: nothing stops at a zero byte.
                      Vector{"AllByteValues", AllByteValues(), "4916d6bdb7f78e6803698cab32d1586ea457dfc8"},
                      // UTF-8 text is hashed as its UTF-8 bytes, with no conversion.
                      Vector{"Utf8Text",
                             "\xC3\x9Cn\xC3\xAF"
                             "c\xC3\xB8"
                             "d\xC3\xA9",
                             "42fd476eb87d6511a89f78e58d0dd40411ac4686"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SHA1Test, MillionByteFileSpansManyReads) {
  const auto file = WriteTempFile("sha1-long", std::string(1000000, 'a'));
  EXPECT_EQ(Hex(SHA1::Hash(file)), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SHA1Test, ADigestTakesOneMessage) {
  SHA1::Digest digest;
  digest.Add("ab");
  digest.Add("");
  digest.Add("c");
  EXPECT_EQ(Hex(digest.Finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_THROW(digest.Add("d"), RuntimeException);
  EXPECT_THROW(digest.Finish(), RuntimeException);
}

TEST(SHA1Test, DigestIsTwentyRawBytes) {
  const std::string digest = SHA1::Hash("abc");
  ASSERT_EQ(digest.size(), 20u);
  EXPECT_EQ(static_cast<unsigned char>(digest[0]), 0xA9);
  EXPECT_EQ(static_cast<unsigned char>(digest[19]), 0x9D);
}

// A stream that was part-read, and set to little-endian, still gives the digest of all its
// bytes, and is handed back exactly as it came.
TEST(SHA1Test, StreamIsHashedFromItsStartAndKeepsPositionAndByteOrder) {
  const std::string message(100, 'a');
  const std::string whole = SHA1::Hash(message);

  auto memory = std::make_shared<BinaryStream>(message);
  memory->LittleEndian(true);
  memory->Position(37);
  EXPECT_EQ(SHA1::Hash(memory), whole);
  EXPECT_TRUE(memory->LittleEndian());
  EXPECT_EQ(memory->Position(), 37);

  auto file = WriteTempFile("sha1-pos", message)->OpenAsBinaryFile(false);
  ASSERT_TRUE(file);
  file->Position(100);  // at its end
  EXPECT_EQ(SHA1::Hash(file), whole);
  EXPECT_FALSE(file->LittleEndian());
  EXPECT_EQ(file->Position(), 100);
  // Hashing twice in a row gives the same: nothing of the first run stays behind.
  EXPECT_EQ(SHA1::Hash(file), whole);
}

TEST(SHA1Test, FailedReadPassesToCallerWithStreamStateRestored) {
  auto stream = WriteTempFile("sha1-closed", "abc")->OpenAsBinaryFile(false);
  ASSERT_TRUE(stream);
  stream->LittleEndian(true);
  stream->Position(2);
  stream->Close();
  EXPECT_THROW(SHA1::Hash(stream), IOException);
  EXPECT_TRUE(stream->LittleEndian());
  EXPECT_EQ(stream->Position(), 2);
}

TEST(SHA1Test, NothingToHashGivesTheEmptyText) {
  EXPECT_EQ(SHA1::Hash(BinaryStreamPtr()), "");
  EXPECT_EQ(SHA1::Hash(FolderItemPtr()), "");

  const auto folder = test::Sandbox::NewFolder("sha1-folder");
  EXPECT_EQ(SHA1::Hash(FolderItem::FromPath(folder.string())), "");
  EXPECT_EQ(SHA1::Hash(FolderItem::FromPath((folder / "missing.bin").string())), "");
}

}  // namespace
}  // namespace qrv
