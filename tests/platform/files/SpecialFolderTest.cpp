/*
 * Checks where SpecialFolder finds the user's folders by pointing environment variables into a
 * sandbox and comparing the native paths it returns. The environment belongs to the whole process,
 * so tests that change it do so through a ScopedEnv, whose destructor puts the old values back
 * before the next test runs. Two tests also look at folders made on request, and the last compares
 * the program's own location with what the kernel reports.
 */
#include "platform/files/SpecialFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "fixtures/Sandbox.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// Sets or unsets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
public:
  // Runs even when an ASSERT leaves the test early. A variable that was not set before is unset
  // again, not left behind as an empty string.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // A missing value unsets the variable, while an empty string sets it to nothing. The tests need
  // both, since code reading the environment can tell them apart.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first call for a name saves its value. HOME is set twice in the first test below;
    // saving again would restore that test's own folder instead of the user's.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied at once, because the pointer from getenv may no longer hold once setenv
      // changes the variable.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

private:
  // The value each changed variable had before the test, with nullopt for one that was not set.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Both halves run in one process with the same ScopedEnv, so an answer remembered from the first
// half would fail the second.
TEST(SpecialFolderTest, FoldersFollowTheEnvironmentOnEveryCall) {
  const fs::path root = test::Sandbox::NewFolder("env");
  ScopedEnv env;
  env.Set("HOME", (root / "home").string());
  env.Set("XDG_CONFIG_HOME", (root / "config").string());
  env.Set("XDG_DATA_HOME", (root / "data").string());
  env.Set("XDG_DOCUMENTS_DIR", (root / "docs").string());
  env.Set("XDG_DESKTOP_DIR", (root / "desk").string());
  env.Set("TMPDIR", (root / "tmp").string());

  EXPECT_EQ(SpecialFolder::Home()->NativePath(), (root / "home").string());
  EXPECT_EQ(SpecialFolder::Preferences()->NativePath(), (root / "config").string());
  EXPECT_EQ(SpecialFolder::ApplicationData()->NativePath(), (root / "data").string());
  EXPECT_EQ(SpecialFolder::Documents()->NativePath(), (root / "docs").string());
  EXPECT_EQ(SpecialFolder::Desktop()->NativePath(), (root / "desk").string());
  EXPECT_EQ(SpecialFolder::Temporary()->NativePath(), (root / "tmp").string());

  // Without the XDG variables (or with relative values, which do not count) the folders are
  // found under HOME.
  env.Set("HOME", (root / "other home").string());
  env.Set("XDG_CONFIG_HOME", std::nullopt);
  // Set but empty gives the same result as unset: the folder under HOME.
  env.Set("XDG_DATA_HOME", "");
  env.Set("XDG_DOCUMENTS_DIR", "relative/docs");
  env.Set("XDG_DESKTOP_DIR", std::nullopt);
  env.Set("TMPDIR", std::nullopt);
  const fs::path home = root / "other home";
  EXPECT_EQ(SpecialFolder::Home()->NativePath(), home.string());
  EXPECT_EQ(SpecialFolder::Preferences()->NativePath(), (home / ".config").string());
  EXPECT_EQ(SpecialFolder::ApplicationData()->NativePath(), (home / ".local/share").string());
  EXPECT_EQ(SpecialFolder::Documents()->NativePath(), (home / "Documents").string());
  EXPECT_EQ(SpecialFolder::Desktop()->NativePath(), (home / "Desktop").string());
  // Unlike the others, the temporary folder does not fall back to a place under HOME.
  EXPECT_EQ(SpecialFolder::Temporary()->NativePath(), "/tmp");
}

// A new account has no ~/.local/share yet: the folder and those above it are made.
TEST(SpecialFolderTest, ApplicationDataIsMadeWhenMissing) {
  // The test makes nothing below root, not even the home folder, so the whole chain down to share
  // has to come from the call.
  const fs::path root = test::Sandbox::NewFolder("new account");
  ScopedEnv env;
  env.Set("HOME", (root / "home").string());
  env.Set("XDG_DATA_HOME", std::nullopt);
  FolderItemPtr data = SpecialFolder::ApplicationData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->NativePath(), (root / "home" / ".local/share").string());
  EXPECT_TRUE(fs::is_directory(root / "home" / ".local" / "share"));
}

TEST(SpecialFolderTest, TrashIsMadeInsideApplicationData) {
  const fs::path root = test::Sandbox::NewFolder("trash");
  ScopedEnv env;
  // The data folder does not exist yet either, so Trash() has to make three levels: data, Trash
  // and files.
  env.Set("XDG_DATA_HOME", (root / "data").string());
  FolderItemPtr trash = SpecialFolder::Trash();
  ASSERT_TRUE(trash);
  EXPECT_EQ(trash->NativePath(), (root / "data" / "Trash" / "files").string());
  EXPECT_TRUE(trash->Directory());

  // So a move into the Trash lands inside it, never onto a file named "files".
  test::WriteFile(root / "journal", "J");
  // The target is an existing folder, so the file keeps its name and goes inside.
  ASSERT_TRUE(FolderItem::FromPath((root / "journal").string())->MoveFileTo(SpecialFolder::Trash()));
  EXPECT_EQ(test::ReadFile(root / "data" / "Trash" / "files" / "journal"), "J");
}

TEST(SpecialFolderTest, ResourcesLieBesideTheProgramsFolder) {
  FolderItemPtr executable = SpecialFolder::Executable();
  ASSERT_TRUE(executable);
  // The kernel's link to the running program gives an answer that does not depend on the code
  // under test.
  EXPECT_EQ(executable->NativePath(), fs::read_symlink("/proc/self/exe").string());
  EXPECT_TRUE(executable->Exists());
  FolderItemPtr resources = SpecialFolder::Resources();
  ASSERT_TRUE(resources);
  EXPECT_EQ(resources->Name(), "Resources");
  // Two levels up from the program: for /x/bin/app the folder is /x/Resources. Only its place is
  // checked, not that it exists.
  EXPECT_EQ(resources->Parent()->NativePath(), executable->Parent()->Parent()->NativePath());
}

}  // namespace
}  // namespace qrv
