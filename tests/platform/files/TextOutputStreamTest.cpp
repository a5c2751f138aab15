/*
 * Checks the exact bytes TextOutputStream leaves in a file: replaced content, line delimiters, the
 * optional byte order mark, and text written when a stream is released unclosed.
 */
#include "platform/files/TextOutputStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

TEST(TextOutputStreamTest, WritesLinesWithTheDelimiterAndAnOptionalMark) {
  const fs::path root = test::Sandbox::NewFolder("out");
  FolderItemPtr file = FolderItem::FromPath((root / "export.txt").string());
  test::WriteFile(root / "export.txt", "old content that is replaced");

  auto out = file->CreateTextFile();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Delimiter(), "\n");
  out->WriteLine("a\tb");
  out->Write("c");
  // A new delimiter counts from here on: the first line keeps its LF, and the empty WriteLine ends
  // the line begun with "c" by CR LF.
  out->Delimiter("\r\n");
  out->WriteLine();
  out->WriteLine("Grüße");
  out->Close();
  EXPECT_EQ(test::ReadFile(root / "export.txt"), "a\tb\nc\r\nGrüße\r\n");
  EXPECT_THROW(out->Write("late"), IOException);

  {
    auto marked = file->CreateTextFile(true);
    ASSERT_TRUE(marked);
    marked->Write("x");
    // Released without Close: the text is written all the same.
  }
  EXPECT_EQ(test::ReadFile(root / "export.txt"), "\xEF\xBB\xBFx");
}

}  // namespace
}  // namespace qrv
