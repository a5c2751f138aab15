/*
 * Checks how TextInputStream cuts a file into lines and hands out the rest of it. Each test writes
 * exact bytes into a sandbox file, opens it and compares what comes back, with attention to line
 * ends, the edges of the read buffer, and mixing reads by line, by count and to the end.
 */
#include "platform/files/TextInputStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// The end is asked for before each read, so an empty file gives no lines and a last line without
// an end is still returned.
std::vector<std::string> AllLines(TextInputStream& in) {
  std::vector<std::string> lines;
  while (!in.IsEOF()) lines.push_back(in.ReadLine());
  return lines;
}

TEST(TextInputStreamTest, LinesEndAtCrLfOrCrLf) {
  // In "\n\r\n\rx" the LF ends one line, the CR LF pair a second and the lone CR a third, all
  // empty, before "x". The byte case gives lengths because its text holds a zero byte, at which a
  // plain literal would stop.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}},
      {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"empty lines", "\n\r\n\rx", {"", "", "", "x"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"no end", "only", {"only"}},
      {"empty", "", {}},
      {"bytes as they are",
       std::string("caf\xC3\xA9\xFF\x00z\n", 9),
       {std::string("caf\xC3\xA9\xFF\x00z", 8)}},
  };
  const fs::path root = test::Sandbox::NewFolder("lines");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(root / "t.txt", c.text);
    auto in = TextInputStream::Open((root / "t.txt").string());
    ASSERT_TRUE(in);
    EXPECT_EQ(AllLines(*in), c.lines);
    // Reading past the end gives an empty line and does not throw; only a closed stream does.
    EXPECT_EQ(in->ReadLine(), "");
    EXPECT_TRUE(in->IsEOF());
  }
}

TEST(TextInputStreamTest, CrLfSplitAcrossTheReadBuffer) {
  // Line ends and long lines placed around the stream's 64 KiB reads.
  const fs::path root = test::Sandbox::NewFolder("split");
  // With 65535 letters the CR is the last byte of the first read and the LF the first of the
  // second. With 65534 the pair just fits, with 65536 it starts the second read, and 200000
  // letters run through three full reads into a fourth.
  for (const size_t first : {size_t{65535}, size_t{65534}, size_t{65536}, size_t{200000}}) {
    SCOPED_TRACE(first);
    const std::string a(first, 'a');
    const std::string b(70000, 'b');
    test::WriteFile(root / "t.txt", a + "\r\n" + b + "\r\nc");
    auto in = TextInputStream::Open((root / "t.txt").string());
    ASSERT_TRUE(in);
    EXPECT_EQ(AllLines(*in), (std::vector<std::string>{a, b, "c"}));
  }
}

TEST(TextInputStreamTest, ReadAllAfterSomeLinesAndClose) {
  const fs::path root = test::Sandbox::NewFolder("readall");
  std::string text = "first\r\n";
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  test::WriteFile(root / "t.txt", text);
  auto in = FolderItem::FromPath((root / "t.txt").string())->OpenAsTextFile();
  ASSERT_TRUE(in);
  EXPECT_EQ(in->ReadLine(), "first");
  EXPECT_EQ(in->Read(5), "line ");
  // "first\r\n" takes 7 bytes and "line " 5, so the rest starts at offset 12.
  EXPECT_EQ(in->ReadAll(), text.substr(12));
  EXPECT_TRUE(in->IsEOF());
  EXPECT_EQ(in->ReadAll(), "");
  in->Close();
  EXPECT_THROW(in->ReadLine(), IOException);
  EXPECT_FALSE(TextInputStream::Open((root / "missing").string()));
}

}  // namespace
}  // namespace qrv
