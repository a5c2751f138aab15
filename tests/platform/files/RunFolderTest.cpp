#include "platform/files/RunFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "fixtures/Sandbox.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

FolderItemPtr FolderAt(const fs::path& path) { return FolderItem::FromPath(path.string()); }

// Deletes an entry as the program's own deletion does: a link as the link, a folder with all in it.
void DeleteEntry(const FolderItemPtr& entry) { fs::remove_all(entry->NativePath()); }

// Each run's folder is private and locked: another holder (another process; here another object,
// which a lock of the kernel tells apart just as well) cannot take it over while it is held. Once
// the holder is gone without cleaning up, as a crash leaves it, the lock is free, and the folder is
// taken over and removed with what it holds, the other run's folder untouched.
TEST(RunFolderTest, AHeldFolderIsKeptAndOneLeftBehindIsTakenOver) {
  const fs::path shared = test::Sandbox::NewFolder("shared-temp");
  std::string why;
  std::unique_ptr<RunFolder> first = RunFolder::Claim(FolderAt(shared), "run-", &why);
  std::unique_ptr<RunFolder> second = RunFolder::Claim(FolderAt(shared), "run-", &why);
  ASSERT_TRUE(first) << why;
  ASSERT_TRUE(second) << why;
  const fs::path firstPath = first->Folder()->NativePath();
  const fs::path secondPath = second->Folder()->NativePath();
  EXPECT_NE(firstPath, secondPath);
  for (const fs::path& path : {firstPath, secondPath}) {
    EXPECT_EQ(path.parent_path(), shared);
    EXPECT_TRUE(path.filename().string().starts_with("run-")) << path;
    EXPECT_TRUE(FolderAt(path)->IsPrivateFolder()) << path;
    EXPECT_TRUE(fs::is_regular_file(path / RunFolder::kLockName)) << path;
  }
  test::WriteFile(firstPath / "QRVtemp001-sms.db", "a copy in use");

  EXPECT_FALSE(RunFolder::TakeOver(FolderAt(firstPath))) << "a held folder was taken over";
  EXPECT_EQ(test::ReadFile(firstPath / "QRVtemp001-sms.db"), "a copy in use");

  first.reset();  // the run ends without removing its folder
  std::unique_ptr<RunFolder> left = RunFolder::TakeOver(FolderAt(firstPath));
  ASSERT_TRUE(left);
  EXPECT_FALSE(RunFolder::TakeOver(FolderAt(firstPath))) << "taken over twice at once";
  EXPECT_TRUE(left->Remove(DeleteEntry));
  EXPECT_FALSE(fs::exists(firstPath));
  EXPECT_TRUE(fs::exists(secondPath / RunFolder::kLockName));

  // Its own folder goes the same way at the end of a run.
  EXPECT_TRUE(second->Remove(DeleteEntry));
  EXPECT_FALSE(fs::exists(secondPath));
  EXPECT_TRUE(fs::is_empty(shared));
}

// What stands in the shared folder is never followed: a link named as a run's folder is not taken
// over, and a folder whose lock file is a link (no run holds a folder by such a file) is removed
// with the link alone, what it leads to untouched. A folder without a lock file (a run that ended
// between making its folder and locking it) is taken over too.
TEST(RunFolderTest, LinksAreNeverFollowed) {
  const fs::path shared = test::Sandbox::NewFolder("shared-links");
  const fs::path elsewhere = test::Sandbox::NewFolder("elsewhere");
  test::WriteFile(elsewhere / RunFolder::kLockName, "");
  test::WriteFile(elsewhere / "keep.txt", "keep");
  fs::create_directory_symlink(elsewhere, shared / "run-link");
  EXPECT_FALSE(RunFolder::TakeOver(FolderAt(shared / "run-link")));

  fs::create_directory(shared / "run-lock-link");
  fs::create_symlink(elsewhere / RunFolder::kLockName, shared / "run-lock-link" / RunFolder::kLockName);
  fs::create_directory(shared / "run-no-lock");
  test::WriteFile(shared / "run-no-lock" / "QRVtemp001-sms.db", "left");
  for (const char* name : {"run-lock-link", "run-no-lock"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<RunFolder> left = RunFolder::TakeOver(FolderAt(shared / name));
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->Remove(DeleteEntry));
    EXPECT_FALSE(fs::exists(shared / name));
  }
  EXPECT_EQ(test::ReadFile(elsewhere / "keep.txt"), "keep");
  EXPECT_TRUE(fs::is_regular_file(elsewhere / RunFolder::kLockName));
  EXPECT_TRUE(fs::is_symlink(shared / "run-link"));

  EXPECT_FALSE(RunFolder::TakeOver(FolderAt(shared / "run-missing")));
  test::WriteFile(shared / "run-file", "");
  EXPECT_FALSE(RunFolder::TakeOver(FolderAt(shared / "run-file")));
}

TEST(RunFolderTest, NoClaimWithoutAFolderToMakeItIn) {
  const fs::path shared = test::Sandbox::NewFolder("shared-missing");
  std::string why;
  EXPECT_FALSE(RunFolder::Claim(FolderAt(shared / "no-such"), "run-", &why));
  EXPECT_NE(why, "");
  EXPECT_FALSE(RunFolder::Claim(nullptr, "run-"));
}

}  // namespace
}  // namespace qrv
