/*
 * Checks which folder Reveal asks the desktop to open for a file, a folder, a path where nothing
 * exists and a null item. Each test passes one item and compares the requests collected by the
 * fixture with paths in its own sandbox folder.
 */
#include "common/FolderItemTools.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/Sandbox.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

// Records what would have been handed to the desktop, so no file manager ever starts.
class RevealTest : public ::testing::Test {
protected:
  void SetUp() override {
    DesktopServices::SetOpenerForTesting(
        [this](const DesktopServices::Call& call) { calls.push_back(call); });
    folder = test::Sandbox::NewFolder("reveal");
    test::WriteFile(folder / "photo.jpg", "jpeg");
  }
  // The opener set in SetUp captures this fixture, which is destroyed after each test, so it must
  // not stay installed.
  void TearDown() override { DesktopServices::SetOpenerForTesting(nullptr); }

  FolderItemPtr Item(const std::filesystem::path& path) { return FolderItem::FromPath(path.string()); }

  std::filesystem::path folder;
  std::vector<DesktopServices::Call> calls;
};

TEST_F(RevealTest, FileOpensItsContainingFolder) {
  FolderItemTools::Reveal(Item(folder / "photo.jpg"));
  // Stops the test on an empty list, where calls[0] would be out of bounds.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].request, DesktopServices::Request::Reveal);
  EXPECT_EQ(calls[0].target, folder.string());
}

TEST_F(RevealTest, FolderOpensItself) {
  const auto inner = folder / "Backup";
  std::filesystem::create_directory(inner);
  FolderItemTools::Reveal(Item(inner));
  ASSERT_EQ(calls.size(), 1u);
  // Unlike for a file, the target is the item's own path, not its parent.
  EXPECT_EQ(calls[0].target, inner.string());
}

TEST_F(RevealTest, MissingItemOpensTheFolderThatWouldHoldIt) {
  FolderItemTools::Reveal(Item(folder / "not-there.txt"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].target, folder.string());
}

TEST_F(RevealTest, NoItemRaisesAndOpensNothing) {
  EXPECT_THROW(FolderItemTools::Reveal(nullptr), NilObjectException);
  // The exception must come before a request reaches the opener.
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace qrv
