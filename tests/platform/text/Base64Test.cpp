#include "platform/text/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/text/Strings.h"

namespace qrv {
namespace {

TEST(Base64Test, StandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(EncodeBase64(bytes), text);
    EXPECT_EQ(DecodeBase64(text), bytes);
  }
}

TEST(Base64Test, RoundTripsEveryByteAndLength) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(DecodeBase64(EncodeBase64(all)), all);
  std::mt19937 rng(3);
  for (std::size_t n = 0; n < 200; ++n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(rng() & 0xFF);
    for (std::int64_t width : {76, 0, 4, 5}) {
      ASSERT_EQ(DecodeBase64(EncodeBase64(bytes, width)), bytes) << n << " bytes, width " << width;
    }
  }
}

TEST(Base64Test, SeventySixColumnLines) {
  // 57 bytes make exactly one full line; nothing follows the last line.
  EXPECT_EQ(EncodeBase64(std::string(57, 'x')).size(), 76u);
  EXPECT_EQ(EncodeBase64(std::string(57, 'x')).find('\n'), std::string::npos);

  const std::string text = EncodeBase64(std::string(200, '\x5A'));
  const std::vector<std::string> lines = Split(text, EndOfLine());
  ASSERT_EQ(lines.size(), 4u);  // 268 characters
  EXPECT_EQ(lines[0].size(), 76u);
  EXPECT_EQ(lines[1].size(), 76u);
  EXPECT_EQ(lines[2].size(), 76u);
  EXPECT_EQ(lines[3].size(), 40u);
  EXPECT_EQ(lines[3].substr(36), "Wlo=");
  EXPECT_EQ(ReplaceAll(text, "\n", ""), EncodeBase64(std::string(200, '\x5A'), 0));

  EXPECT_EQ(EncodeBase64(std::string(114, 'x')).size(), 76u * 2 + 1);
  EXPECT_EQ(EncodeBase64("foobar", 4), "Zm9v\nYmFy");
  EXPECT_EQ(EncodeBase64("foobar", 5), "Zm9vY\nmFy");
  EXPECT_EQ(EncodeBase64("foobar", -1), "Zm9vYmFy");
}

// The document form: every line ended, the last one too, and a reused buffer holds nothing of
// an earlier, longer value.
TEST(Base64Test, DocumentLinesEndEveryLine) {
  std::string text(500, '?');
  EncodeBase64Lines("", text);
  EXPECT_EQ(text, "\n");
  for (std::size_t n : {1u, 2u, 3u, 56u, 57u, 58u, 114u, 200u}) {
    const std::string bytes(n, '\xA7');
    EncodeBase64Lines(bytes, text);
    EXPECT_EQ(text, EncodeBase64(bytes) + "\n") << n << " bytes";
  }
}

TEST(Base64Test, DecodingIgnoresLayout) {
  // As found inside an indented property-list <data> element.
  const std::string indented = "\n\t\tSGVsbG8s\n\t\tIHdv\r\n\t\tcmxk\n\t";
  EXPECT_EQ(DecodeBase64(indented), "Hello, world");
  EXPECT_EQ(DecodeBase64("Zm 9v\tYm\r\nFy"), "foobar");
  EXPECT_EQ(DecodeBase64("  Zg==  \n"), "f");
}

TEST(Base64Test, LenientWithPaddingAndStrayCharacters) {
  EXPECT_EQ(DecodeBase64("Zm8"), "fo");  // padding optional
  EXPECT_EQ(DecodeBase64("Zg"), "f");
  EXPECT_EQ(DecodeBase64("Z"), "");               // six bits make no byte
  EXPECT_EQ(DecodeBase64("Zm9v!Yg*=="), "foob");  // characters outside the alphabet are skipped
  EXPECT_EQ(DecodeBase64("Zg==Zm8="), "f");       // the first "=" ends the data
  EXPECT_EQ(DecodeBase64("===="), "");
  EXPECT_EQ(DecodeBase64("\xC3\xA9\xFF"), "");
  EXPECT_EQ(DecodeBase64(""), "");
}

}  // namespace
}  // namespace qrv
