#include "log/AppServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// The services as they stand before the App installs itself: everything but the stage code is
// the base class's own.
class BuildServices final : public AppServices {
public:
  int StageCode() const override { return 3; }
};

// Points TMPDIR at a fresh folder of the sandbox for one test and puts the old value back.
class TempFolderTest : public ::testing::Test {
protected:
  TempFolderTest() : system_(test::Sandbox::NewFolder("systemp")) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", system_.c_str(), 1);
  }
  ~TempFolderTest() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  const fs::path& System() const { return system_; }
  static std::string Name() { return "Quorvane-temp-" + std::to_string(::geteuid()); }
  fs::path Shared() const { return system_ / Name(); }

  // The entry itself, never what a link leads to.
  static struct stat Entry(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
  }
  // A folder of the running user that nobody else may use.
  static void ExpectPrivateFolder(const fs::path& path) {
    const struct stat info = Entry(path);
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << path;
    EXPECT_EQ(info.st_uid, ::geteuid()) << path;
  }

  test::LogCapture log;
  BuildServices services;

private:
  fs::path system_;
  std::optional<std::string> saved_;
};

TEST_F(TempFolderTest, IsMadePrivateUnderTheUsersOwnName) {
  FolderItemPtr folder = services.TempFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->NativePath(), Shared().string());
  ExpectPrivateFolder(Shared());
  EXPECT_EQ(services.TempFolder()->NativePath(), Shared().string());
  EXPECT_TRUE(log.History().empty());
}

TEST_F(TempFolderTest, OurOwnPrivateFolderIsUsedWithWhatItHolds) {
  fs::create_directory(Shared());
  ::chmod(Shared().c_str(), 0700);
  test::WriteFile(Shared() / "QRVtemp001-sms.db", "left over");

  FolderItemPtr folder = services.TempFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->NativePath(), Shared().string());
  EXPECT_EQ(test::ReadFile(Shared() / "QRVtemp001-sms.db"), "left over");
}

struct Planted {
  const char* name;
  // Puts something in the shared name's place; `elsewhere` is a folder of the test's own.
  std::function<void(const fs::path& shared, const fs::path& elsewhere)> plant;
  bool needsSuperUser = false;
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

class TempFolderPlantedTest : public TempFolderTest, public ::testing::WithParamInterface<Planted> {};

// Whatever stands under the shared name and is not our private folder may have been put there by
// another user, who could read the copies of backed-up databases made in it or turn them into
// links: it is left alone, and the run gets a private folder of a unique name instead.
TEST_P(TempFolderPlantedTest, IsNotUsed) {
  if (GetParam().needsSuperUser && ::geteuid() != 0) GTEST_SKIP() << "needs to give a folder away";
  const fs::path elsewhere = test::Sandbox::NewFolder("elsewhere");
  GetParam().plant(Shared(), elsewhere);
  const struct stat before = Entry(Shared());

  FolderItemPtr folder = services.TempFolder();
  ASSERT_TRUE(folder);
  const fs::path chosen = folder->NativePath();
  EXPECT_NE(chosen, Shared());
  EXPECT_EQ(chosen.parent_path(), System());
  EXPECT_TRUE(chosen.filename().string().starts_with(Name() + "-")) << chosen;
  ExpectPrivateFolder(chosen);
  EXPECT_TRUE(log.HasPrefix("App.TempFolder cannot use " + Name() + " ("));

  // The run keeps that folder.
  EXPECT_EQ(services.TempFolder()->NativePath(), chosen.string());

  // What was planted is as it was, and nothing reached the place a link leads to.
  const struct stat after = Entry(Shared());
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TempFolderPlantedTest,
    ::testing::Values(Planted{"LinkToAFolder",
                              [](const fs::path& shared, const fs::path& elsewhere) {
                                ::chmod(elsewhere.c_str(), 0700);
                                fs::create_directory_symlink(elsewhere, shared);
                              }},
                      Planted{"DanglingLink",
                              [](const fs::path& shared, const fs::path& elsewhere) {
                                fs::create_directory_symlink(elsewhere / "to-be-made", shared);
                              }},
                      Planted{"FolderOpenToEveryone",
                              [](const fs::path& shared, const fs::path&) {
                                fs::create_directory(shared);
                                ::chmod(shared.c_str(), 0777);
                              }},
                      Planted{"FolderReadableByTheGroup",
                              [](const fs::path& shared, const fs::path&) {
                                fs::create_directory(shared);
                                ::chmod(shared.c_str(), 0750);
                              }},
                      Planted{"File",
                              [](const fs::path& shared, const fs::path&) { test::WriteFile(shared, ""); }},
                      Planted{"FolderOfAnotherUser",
                              [](const fs::path& shared, const fs::path&) {
                                fs::create_directory(shared);
                                ::chmod(shared.c_str(), 0700);
                                ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
                              },
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

// The check is made on every call, not only on the first: a folder that stops being private is
// not handed out again.
TEST_F(TempFolderTest, IsCheckedAgainOnEveryCall) {
  ASSERT_TRUE(services.TempFolder());
  const fs::path elsewhere = test::Sandbox::NewFolder("elsewhere");
  fs::remove(Shared());
  fs::create_directory_symlink(elsewhere, Shared());

  FolderItemPtr folder = services.TempFolder();
  ASSERT_TRUE(folder);
  EXPECT_NE(folder->NativePath(), Shared().string());
  ExpectPrivateFolder(folder->NativePath());
}

TEST_F(TempFolderTest, NoneWhenTheSystemFolderIsMissing) {
  fs::remove(System());
  EXPECT_FALSE(services.TempFolder());
}

}  // namespace
}  // namespace qrv
