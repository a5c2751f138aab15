/*
 * Checks FolderItem against a real file system: path parsing, listing, copying, moving, renaming,
 * deleting, folder creation, permissions, links, streams and dates. Tests that touch the disk work
 * in a folder from test::Sandbox, build its contents with std::filesystem or raw system calls, act
 * through FolderItem, and then look at the disk again without it, so a wrong answer from the class
 * cannot hide itself. A FolderItem carries state of its own: the path it names, the last error
 * code, the listing and the lock flag. The tests therefore make a fresh item where they want to
 * see the disk, and keep one where they want to see what the object remembers. A refused operation
 * is checked three ways where it matters: the result is false or null, LastErrorCode says why, and
 * the files are as they were.
 */
#include "platform/files/FolderItem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fixtures/Sandbox.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// Each call makes a new object, so no error code, listing or lock flag carries over from an
// earlier item for the same path. EXPECT_TRUE reports a refused path without leaving the function,
// so the null item is still returned to the caller.
FolderItemPtr Item(const fs::path& path) {
  FolderItemPtr item = FolderItem::FromPath(path.string());
  EXPECT_TRUE(item) << path;
  return item;
}

// Count comes first because it takes the listing that Item then answers from. Indices run from 1
// to the count inclusive.
std::vector<std::string> ListedNames(FolderItem& folder) {
  std::vector<std::string> names;
  const int count = folder.Count();
  for (int i = 1; i <= count; ++i) names.push_back(folder.Item(i)->Name());
  return names;
}

// Runs a shell command and returns what it prints.
std::string Shell(const std::string& command) {
  // If the pipe cannot be opened the result is an empty string, the same as for a command that
  // prints nothing. Appending by the number of bytes read keeps NUL bytes and a last, partly
  // filled buffer intact.
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// Normalising works on the text: "." and empty parts vanish, ".." removes the part before it, and
// at the root it removes nothing. So "/a/../../b" drops "a" at the first "..", stays at "/" at the
// second, and ends as "/b".
TEST(FolderItemTest, PathsAreNormalisedAndOnlyAbsolutePathsAccepted) {
  const struct {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"/", "/"},   {"/a/b", "/a/b"},     {"/a//b/", "/a/b"}, {"//a/./b/.", "/a/b"}, {"/a/x/../b", "/a/b"},
      {"/..", "/"}, {"/a/../../b", "/b"}, {"", nullptr},      {"a/b", nullptr},      {"./a", nullptr},
  };
  // The empty string and paths without a leading slash give a null item; they are not completed
  // from the current directory.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    FolderItemPtr item = FolderItem::FromPath(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(item);
    } else {
      ASSERT_TRUE(item);
      EXPECT_EQ(item->NativePath(), c.out);
      EXPECT_EQ(item->AbsolutePath(), c.out);
    }
  }
  // The explicit length of 4 keeps the NUL and the "b" after it in the string. System calls stop
  // at a NUL, so accepting this path would mean silently working on "/a".
  EXPECT_FALSE(FolderItem::FromPath(std::string("/a\0b", 4)));
  EXPECT_EQ(GetFolderItem("/a/b/")->NativePath(), "/a/b");
}

TEST(FolderItemTest, UnusualNamesRoundTripThroughEveryPathForm) {
  // The names are picked to break careless quoting or escaping: blanks, both kinds of quote, a
  // backslash, a tab, characters the shell would expand, a "%25" that must not be decoded once too
  // often, a leading dash and bytes outside ASCII.
  const fs::path root = test::Sandbox::NewFolder("names");
  const std::vector<std::string> names = {"plain.txt",   "with blanks  here", "it's",
                                          "quote\"d",    "Grüße – 日本.db",   "100%25 & more;$HOME`x`",
                                          "back\\slash", "tab\there",         "-leading-dash",
                                          ".hidden"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    FolderItemPtr folder = Item(root);
    // Child works before the file exists; it only builds the path. The file is written further
    // down, and the same object then reports it as existing, so existence is not remembered from
    // the time the item was made.
    FolderItemPtr child = folder->Child(name);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Name(), name);
    EXPECT_EQ(child->NativePath(), (root / name).string());
    EXPECT_EQ(child->Parent()->NativePath(), root.string());
    EXPECT_EQ(FolderItem::FromPath(child->NativePath())->NativePath(), child->NativePath());

    test::WriteFile(root / name, "content of " + name);
    EXPECT_TRUE(child->Exists());
    // Visibility follows the leading dot alone, so of these names only ".hidden" counts as
    // invisible.
    EXPECT_EQ(child->Visible(), name[0] != '.');

    // The shell path names the same file for a real shell.
    EXPECT_EQ(Shell("cat " + child->ShellPath()), "content of " + name);

    // The URL path holds only URL-safe characters and decodes back to the path.
    const std::string url = child->URLPath();
    ASSERT_EQ(url.rfind("file://", 0), 0u);
    std::string decoded;
    for (size_t i = 7; i < url.size(); ++i) {
      const char c = url[i];
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~/%", c)) << c;
      if (c == '%') {
        // The two characters after the percent sign are one byte in hexadecimal: "%20" gives 0x20,
        // a blank. A letter such as "ü" takes two escapes, one for each of its UTF-8 bytes, and
        // comes back whole because bytes are appended one by one.
        decoded += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
        // Skips the two digits; the loop's own increment then steps past the last of the three
        // characters.
        i += 2;
      } else {
        decoded += c;
      }
    }
    EXPECT_EQ(decoded, child->NativePath());
  }
}

// The trailing slash depends on what is on disk, so the folders and the file are made before their
// URL paths are asked for.
TEST(FolderItemTest, URLPathsOfFoldersEndInASlash) {
  const fs::path root = test::Sandbox::NewFolder("url");
  fs::create_directories(root / "Backup Service" / "sub dir");
  test::WriteFile(root / "Backup Service" / "sub dir" / "a b.txt", "x");
  FolderItemPtr service = Item(root / "Backup Service");
  FolderItemPtr file = service->Child("sub dir")->Child("a b.txt");
  EXPECT_EQ(service->URLPath().back(), '/');
  EXPECT_NE(file->URLPath().back(), '/');
  // A child's URL path continues its folder's, so the folder's can be cut off as a prefix.
  ASSERT_EQ(file->URLPath().rfind(service->URLPath(), 0), 0u);
  // With the folder's URL ending in "Backup%20Service/", cutting off its length leaves a relative
  // URL without a leading slash. Without the folder's closing slash the rest would begin with "/".
  EXPECT_EQ(file->URLPath().substr(service->URLPath().size()), "sub%20dir/a%20b.txt");
  EXPECT_EQ(FolderItem::FromPath("/")->URLPath(), "file:///");
}

// Child takes exactly one name, never a path. The folder used here is not created by the test, so
// names are judged by their text and not by what is on disk.
TEST(FolderItemTest, ChildRefusesNamesThatLeaveTheFolder) {
  FolderItemPtr folder = FolderItem::FromPath("/some/folder");
  const std::vector<std::string> badNames = {"", ".", "..", "a/b", "../x", "/", std::string("a\0b", 3)};
  for (const std::string& bad : badNames) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(folder->Child(bad));
  }
  // Only "." and ".." are special; three dots are an ordinary file name.
  EXPECT_EQ(folder->Child("...")->NativePath(), "/some/folder/...");
  // Joining a name to the root must not double the slash and give "//etc".
  EXPECT_EQ(FolderItem::FromPath("/")->Child("etc")->NativePath(), "/etc");
  // The root has no parent, so a loop that climbs with Parent ends on a null item here.
  EXPECT_FALSE(FolderItem::FromPath("/")->Parent());
  EXPECT_EQ(FolderItem::FromPath("/")->Name(), "/");
  EXPECT_EQ(FolderItem::FromPath("/top")->Parent()->NativePath(), "/");
}

// A relative path is found whatever the letter case of its names, as the style sheets and pages
// ask for "images/..." in a folder written as "Images"; what is found never lies outside the folder.
TEST(FolderItemTest, FindIgnoringCaseMatchesAnyCaseAndStaysInsideTheFolder) {
  const fs::path root = test::Sandbox::NewFolder("find-case");
  const fs::path base = root / "Support";
  // The folders below base are not created separately; WriteFile is relied on to make the missing
  // parents of the file it writes.
  test::WriteFile(base / "Images" / "TopLeft.png", "picture");
  test::WriteFile(base / "Xtras" / "Emoji" / "emoji-1F600.png", "smile");
  test::WriteFile(base / "Ärger" / "Öl.css", "accented");
  // The two files differ only in case, so this needs a file system that tells case apart;
  // elsewhere the second write would replace the first.
  test::WriteFile(base / "both" / "a.txt", "lower");
  test::WriteFile(base / "both" / "A.txt", "upper");
  test::WriteFile(root / "outside.png", "outside");
  // This folder's path begins with the same characters as base, so a check for "inside" that
  // compared plain string prefixes without a separator would let it through. The case
  // "Up/Support-Other/x.png" reaches it by way of the link to root.
  test::WriteFile(root / "Support-Other" / "x.png", "beside");
  fs::create_symlink(root / "outside.png", base / "Leak.png");
  fs::create_directory_symlink(root, base / "Up");
  // The link's target is an absolute path, yet it serves because it ends inside base. The item
  // found names the link, "Alias.png", and not the picture it leads to.
  fs::create_symlink(base / "Images" / "TopLeft.png", base / "Alias.png");
  FolderItemPtr folder = Item(base);
  // An exact spelling is preferred. "BOTH/a.TXT" matches neither twin exactly, so name order
  // decides, and "A.txt" comes first because the byte for "A" is lower than the one for "a". The
  // "Ärger" case requires case folding beyond ASCII. Dots, empty parts, a leading slash and a
  // trailing slash are refused even where the path would lead to a file that exists inside base.
  const struct Case {
    std::string path;
    std::string found;  // the path below `base` the item names; "" for none
  } cases[] = {
      {"Images/TopLeft.png", "Images/TopLeft.png"},
      {"images/topleft.PNG", "Images/TopLeft.png"},
      {"XTRAS/emoji/EMOJI-1f600.png", "Xtras/Emoji/emoji-1F600.png"},
      {"äRGER/öL.CSS", "Ärger/Öl.css"},
      // An exact name wins over its other-case twin; otherwise the first in name order.
      {"both/a.txt", "both/a.txt"},
      {"both/A.txt", "both/A.txt"},
      {"BOTH/a.TXT", "both/A.txt"},
      // A link that stays inside serves; one that leads out does not, in any case.
      {"alias.PNG", "Alias.png"},
      {"Leak.png", ""},
      {"leak.png", ""},
      {"up/outside.png", ""},
      {"Up/Support-Other/x.png", ""},
      // Names that could leave the folder, and names that are not there.
      {"../outside.png", ""},
      {"Images/../../outside.png", ""},
      {"./Images/TopLeft.png", ""},
      {"Images//TopLeft.png", ""},
      {"Images/", ""},
      {"/Images/TopLeft.png", ""},
      {(base / "Images" / "TopLeft.png").string(), ""},
      {"", ""},
      {"Images/Missing.png", ""},
      {"Images/TopLeft.png/more", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FolderItemPtr found = folder->FindIgnoringCase(c.path);
    if (c.found.empty()) {
      // The streamed text is evaluated only when the expectation fails, which is when an item was
      // found, so the null pointer of the passing case is not followed.
      EXPECT_FALSE(found) << found->NativePath();
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->NativePath(), (base / c.found).string());
    }
  }
  EXPECT_FALSE(Item(base / "Missing")->FindIgnoringCase("Images/TopLeft.png"));
}

// Order is by byte value, with no locale and no sense of numbers: "." comes before capitals, then
// "_", then small letters, and the UTF-8 name starting with 0xC3 comes last. "a10" precedes "a9"
// because "1" is lower than "9". Hidden files are listed and counted.
TEST(FolderItemTest, CountAndItemAreOneBasedAndSortedByBytes) {
  const fs::path root = test::Sandbox::NewFolder("list");
  for (const char* name : {"b", "a", "B", ".hidden", "\xC3\xA9t\xC3\xA9", "a10", "a9", "_x"}) {
    test::WriteFile(root / name, name);
  }
  fs::create_directory(root / "folder");
  FolderItemPtr folder = Item(root);
  const std::vector<std::string> expected = {".hidden",          "B", "_x", "a", "a10", "a9", "b", "folder",
                                             "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(ListedNames(*folder), expected);
  EXPECT_EQ(ListedNames(*folder), expected);  // stable
  EXPECT_EQ(folder->Item(1)->NativePath(), (root / ".hidden").string());
  // Zero, negative numbers and anything past the count give a null item instead of wrapping round
  // or failing harder.
  EXPECT_FALSE(folder->Item(0));
  EXPECT_FALSE(folder->Item(-1));
  EXPECT_FALSE(folder->Item(folder->Count() + 1));

  // A file, a missing item and an empty folder hold nothing.
  EXPECT_EQ(folder->Child("a")->Count(), 0);
  // A missing item counts as 0, the same as an empty folder, so a count alone does not tell the
  // two apart.
  EXPECT_EQ(folder->Child("missing")->Count(), 0);
  EXPECT_FALSE(folder->Child("missing")->Item(1));
  EXPECT_EQ(folder->Child("folder")->Count(), 0);
}

// The listing is a snapshot held by the object. Loops such as the one in ListedNames depend on
// that: if indices followed the disk, deleting entries during a loop would make it skip others.
TEST(FolderItemTest, ItemAnswersFromTheListingOfTheLastCount) {
  const fs::path root = test::Sandbox::NewFolder("listing");
  for (const char* name : {"1", "2", "3"}) test::WriteFile(root / name, name);
  FolderItemPtr folder = Item(root);
  ASSERT_EQ(folder->Count(), 3);

  // Changes made elsewhere do not shift the indices of a loop in progress ...
  ASSERT_TRUE(Item(root / "1")->Delete());
  test::WriteFile(root / "0", "0");
  // Index 1 still gives "1", although that file has been deleted; an item from an older listing
  // can name something that is gone.
  EXPECT_EQ(folder->Item(1)->Name(), "1");
  EXPECT_EQ(folder->Item(3)->Name(), "3");
  // ... and show at the next Count.
  EXPECT_EQ(folder->Count(), 3);
  // The disk now holds "0", "2" and "3". The count is 3 as before, so only the names show that the
  // listing was taken anew.
  EXPECT_EQ(folder->Item(1)->Name(), "0");

  // Changes made through the folder object itself drop the listing at once.
  const fs::path elsewhere = test::Sandbox::NewFolder("elsewhere");
  test::WriteFile(elsewhere / "00", "x");
  ASSERT_TRUE(Item(elsewhere / "00")->CopyFileTo(folder));
  // Being the target of a copy dropped the listing, and Item reads the folder again without a
  // Count in between. The order is now "0", "00", "2", "3".
  EXPECT_EQ(folder->Item(2)->Name(), "00");
  EXPECT_EQ(folder->Item(4)->Name(), "3");
  EXPECT_TRUE(folder->Child("new")->CreateAsFolder());
  // The listing taken by the Item calls above has four entries. Child returned a separate object,
  // so creating "new" through it does not reach the listing held by this one.
  EXPECT_FALSE(folder->Item(5));  // made through another object: not listed yet
  EXPECT_EQ(folder->Count(), 5);
}

// The target has two meanings: an existing folder receives the source under the source's own name,
// and any other path is the exact name of the copy. The name must be free in both cases, so both
// are tried with a file in the way.
TEST(FolderItemTest, CopyFileToNeverOverwrites) {
  const fs::path root = test::Sandbox::NewFolder("copy");
  test::WriteFile(root / "source.txt", "new bytes");
  test::WriteFile(root / "target.txt", "old bytes that must stay");
  fs::create_directory(root / "into");
  test::WriteFile(root / "into" / "source.txt", "also old");

  FolderItemPtr source = Item(root / "source.txt");
  // Onto an existing file.
  EXPECT_FALSE(source->CopyFileTo(Item(root / "target.txt")));
  EXPECT_EQ(source->LastErrorCode(), FolderItem::kDestinationExists);
  EXPECT_EQ(test::ReadFile(root / "target.txt"), "old bytes that must stay");
  // Into a folder that holds the name already.
  EXPECT_FALSE(source->CopyFileTo(Item(root / "into")));
  EXPECT_EQ(source->LastErrorCode(), FolderItem::kDestinationExists);
  EXPECT_EQ(test::ReadFile(root / "into" / "source.txt"), "also old");
  // Onto itself.
  EXPECT_FALSE(source->CopyFileTo(source));
  // Opening the target for writing before noticing that it is the source would empty the file, so
  // its contents are checked as well as the result.
  EXPECT_EQ(test::ReadFile(root / "source.txt"), "new bytes");
}

TEST(FolderItemTest, CopyFileToANameOrIntoAFolder) {
  const fs::path root = test::Sandbox::NewFolder("copy-ok");
  test::WriteFile(root / "Info.plist", "<plist/>");
  fs::create_directory(root / "clone");
  FolderItemPtr info = Item(root / "Info.plist");
  ::chmod((root / "Info.plist").c_str(), 0640);
  // The half second can be held exactly in a double, so the time read back can be compared for
  // equality. It also shows that the part below one second survives.
  info->SetModificationUnixTime(1000000000.5);

  ASSERT_TRUE(info->CopyFileTo(Item(root / "Info.plist.backup")));
  EXPECT_EQ(info->LastErrorCode(), 0);
  EXPECT_EQ(test::ReadFile(root / "Info.plist.backup"), "<plist/>");
  // A copy takes over the source's modification time and, as checked next, its permission bits; a
  // newly written file would have the present time.
  EXPECT_EQ(Item(root / "Info.plist.backup")->ModificationUnixTime(), 1000000000.5);
  struct stat st {};
  ::stat((root / "Info.plist.backup").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  FolderItemPtr clone = Item(root / "clone");
  // This Count gives the folder object an empty listing. Without it, the check after the copy
  // would not show that the copy drops a listing already taken.
  EXPECT_EQ(clone->Count(), 0);
  ASSERT_TRUE(info->CopyFileTo(clone));
  EXPECT_EQ(test::ReadFile(root / "clone" / "Info.plist"), "<plist/>");
  EXPECT_EQ(clone->Item(1)->Name(), "Info.plist");  // the target's listing was dropped

  // Errors: a missing source, a missing destination folder, no target.
  FolderItemPtr missing = Item(root / "missing");
  EXPECT_FALSE(missing->CopyFileTo(clone));
  EXPECT_EQ(missing->LastErrorCode(), FolderItem::kFileNotFound);
  // Missing folders on the way to the target are not created; the copy fails with the code for a
  // destination that does not exist, and a null target gives the same code.
  EXPECT_FALSE(info->CopyFileTo(Item(root / "no" / "such" / "place")));
  EXPECT_EQ(info->LastErrorCode(), FolderItem::kDestDoesNotExist);
  EXPECT_FALSE(info->CopyFileTo(nullptr));
  EXPECT_EQ(info->LastErrorCode(), FolderItem::kDestDoesNotExist);
}

TEST(FolderItemTest, CopyFileToCopiesFoldersWholeAndLinksAsLinks) {
  const fs::path root = test::Sandbox::NewFolder("copy-tree");
  const fs::path tree = root / "tree";
  test::WriteFile(tree / "a.txt", "A");
  // The length is given because the data starts with a NUL; from a plain literal the string would
  // be empty.
  test::WriteFile(tree / "deep" / "deeper" / "b.bin", std::string("\0\1\2", 3));
  fs::create_directories(tree / "empty");
  fs::create_symlink("../a.txt", tree / "deep" / "link");
  // The link leads from "deep" back to "tree", so a walk that followed it would go through
  // tree/deep/loop/deep/loop and so on.
  fs::create_symlink("..", tree / "deep" / "loop");  // would recurse forever if followed

  ASSERT_TRUE(Item(tree)->CopyFileTo(Item(root / "copy")));
  const fs::path copy = root / "copy";
  EXPECT_EQ(test::ReadFile(copy / "a.txt"), "A");
  EXPECT_EQ(test::ReadFile(copy / "deep" / "deeper" / "b.bin"), std::string("\0\1\2", 3));
  EXPECT_TRUE(fs::is_directory(copy / "empty"));
  EXPECT_TRUE(fs::is_symlink(copy / "deep" / "link"));
  // The text of the link is copied unchanged. Being relative, it leads to the copy's own "a.txt",
  // not back to the original.
  EXPECT_EQ(fs::read_symlink(copy / "deep" / "link"), "../a.txt");
  EXPECT_TRUE(fs::is_symlink(copy / "deep" / "loop"));

  // A folder cannot be copied into itself; nothing is left behind.
  FolderItemPtr folder = Item(tree);
  // The target is an existing folder, so the copy would land at tree/tree, inside what is being
  // read, and could feed on itself. The same holds for "deep", one level further down. Both are
  // refused with kInvalidName, not as a taken name.
  EXPECT_FALSE(folder->CopyFileTo(folder));
  EXPECT_EQ(folder->LastErrorCode(), FolderItem::kInvalidName);
  EXPECT_FALSE(folder->CopyFileTo(Item(tree / "deep")));
  EXPECT_EQ(folder->LastErrorCode(), FolderItem::kInvalidName);
  EXPECT_FALSE(fs::exists(tree / "tree"));
  EXPECT_FALSE(fs::exists(tree / "deep" / "tree"));
}

TEST(FolderItemTest, AFailedFolderCopyLeavesNothingBehind) {
  // The super-user can read a folder of mode 0, so the copy would succeed and there would be no
  // failure to look at.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  const fs::path root = test::Sandbox::NewFolder("copy-fail");
  test::WriteFile(root / "tree" / "a.txt", "A");
  // The tree mixes a file that can be copied with a folder that cannot be opened, so the copy can
  // fail after part of it is written. That part has to be removed again.
  test::WriteFile(root / "tree" / "secret" / "b.txt", "B");
  ::chmod((root / "tree" / "secret").c_str(), 0);
  FolderItemPtr tree = Item(root / "tree");
  EXPECT_FALSE(tree->CopyFileTo(Item(root / "copy")));
  EXPECT_EQ(tree->LastErrorCode(), FolderItem::kAccessDenied);
  EXPECT_FALSE(fs::exists(root / "copy"));
  ::chmod((root / "tree" / "secret").c_str(), 0755);
}

// The target follows the same rule as for copying: into an existing folder, or to an exact free
// name. A plain rename call would replace an existing file without a word, so the taken name must
// be refused explicitly.
TEST(FolderItemTest, MoveFileToRenamesAndMovesWithoutReplacing) {
  const fs::path root = test::Sandbox::NewFolder("move");
  test::WriteFile(root / "journal", "J");
  test::WriteFile(root / "taken", "T");
  fs::create_directory(root / "Trash");

  FolderItemPtr journal = Item(root / "journal");
  EXPECT_FALSE(journal->MoveFileTo(Item(root / "taken")));
  EXPECT_EQ(journal->LastErrorCode(), FolderItem::kDestinationExists);
  EXPECT_EQ(test::ReadFile(root / "taken"), "T");
  EXPECT_EQ(test::ReadFile(root / "journal"), "J");

  ASSERT_TRUE(journal->MoveFileTo(Item(root / "Trash")));
  EXPECT_FALSE(journal->Exists());  // the object still names the old place
  EXPECT_EQ(test::ReadFile(root / "Trash" / "journal"), "J");

  // A new item is needed for the next step, because the old object keeps its path after a move.
  FolderItemPtr moved = Item(root / "Trash" / "journal");
  ASSERT_TRUE(moved->MoveFileTo(Item(root / "renamed")));
  EXPECT_EQ(test::ReadFile(root / "renamed"), "J");

  // A second file of the same name does not replace the first in the Trash.
  test::WriteFile(root / "Trash" / "renamed", "older");
  FolderItemPtr renamed = Item(root / "renamed");
  EXPECT_FALSE(renamed->MoveFileTo(Item(root / "Trash")));
  EXPECT_EQ(renamed->LastErrorCode(), FolderItem::kDestinationExists);
  EXPECT_EQ(test::ReadFile(root / "Trash" / "renamed"), "older");

  // Folders move whole, but not into themselves.
  test::WriteFile(root / "dir" / "x", "X");
  FolderItemPtr dir = Item(root / "dir");
  // A folder given as its own target is refused with kInvalidName, not with kDestinationExists,
  // although the path is taken.
  EXPECT_FALSE(dir->MoveFileTo(dir));
  EXPECT_EQ(dir->LastErrorCode(), FolderItem::kInvalidName);
  ASSERT_TRUE(dir->MoveFileTo(Item(root / "Trash")));
  EXPECT_EQ(test::ReadFile(root / "Trash" / "dir" / "x"), "X");

  FolderItemPtr missing = Item(root / "missing");
  EXPECT_FALSE(missing->MoveFileTo(Item(root / "Trash")));
  EXPECT_EQ(missing->LastErrorCode(), FolderItem::kFileNotFound);
}

// Moving to another file system copies and then removes the source.
TEST(FolderItemTest, MoveFileToAnotherFileSystem) {
  const fs::path root = test::Sandbox::NewFolder("move-xdev");
  struct stat here {
  }, there{};
  // Equal device numbers mean one file system, where a rename would do and the copying path would
  // not be reached. The test is skipped in that case, and also where the second place is missing
  // or not writable.
  if (::stat(root.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system";
  }
  std::string pattern = "/dev/shm/quorvane-test-XXXXXX";
  // mkdtemp writes the chosen letters over the X characters in the string's own buffer, so the
  // pattern has to be a modifiable string and holds the real path afterwards.
  ASSERT_TRUE(::mkdtemp(pattern.data()));
  const fs::path other = pattern;

  test::WriteFile(root / "tree" / "a.txt", "A");
  test::WriteFile(root / "tree" / "sub" / "b.txt", "B");
  FolderItemPtr tree = Item(root / "tree");
  // The target folder exists, so the tree arrives as "tree" inside it.
  const bool moved = tree->MoveFileTo(Item(other));
  const int code = tree->LastErrorCode();
  // Everything to be checked on the second file system is read first, because the folder there is
  // made by the test itself and is removed before the expectations run. The error_code overload
  // keeps a failed removal from throwing.
  const std::string a = test::ReadFile(other / "tree" / "a.txt");
  const std::string b = test::ReadFile(other / "tree" / "sub" / "b.txt");
  std::error_code ignored;
  fs::remove_all(other, ignored);

  EXPECT_TRUE(moved);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(a, "A");
  EXPECT_EQ(b, "B");
  EXPECT_FALSE(fs::exists(root / "tree"));
}

// Name with an argument renames on disk, while Name without one reads the current name. A refused
// rename must leave both files and the object's own name unchanged.
TEST(FolderItemTest, RenameInPlaceRefusesATakenName) {
  const fs::path root = test::Sandbox::NewFolder("rename");
  test::WriteFile(root / "backup", "backup");
  test::WriteFile(root / "other", "other");
  FolderItemPtr item = Item(root / "backup");

  EXPECT_FALSE(item->Name("other"));
  EXPECT_EQ(item->LastErrorCode(), FolderItem::kDestinationExists);
  EXPECT_EQ(test::ReadFile(root / "other"), "other");
  EXPECT_EQ(test::ReadFile(root / "backup"), "backup");
  EXPECT_EQ(item->Name(), "backup");

  // The new name obeys the same rule as in Child: one plain name. "a/b" would turn the rename into
  // a move to another folder.
  for (const char* bad : {"", ".", "..", "a/b"}) {
    EXPECT_FALSE(item->Name(bad)) << bad;
    EXPECT_EQ(item->LastErrorCode(), FolderItem::kInvalidName);
  }

  ASSERT_TRUE(item->Name("backup QRV +1"));
  // Unlike MoveFileTo, a successful rename changes the path of the object, so it can be used on
  // under the new name.
  EXPECT_EQ(item->NativePath(), (root / "backup QRV +1").string());
  EXPECT_EQ(test::ReadFile(root / "backup QRV +1"), "backup");
  EXPECT_FALSE(fs::exists(root / "backup"));
  // The name is taken, but by the item itself, so this counts as success and not as
  // kDestinationExists.
  EXPECT_TRUE(item->Name("backup QRV +1"));  // the same name: nothing to do

  FolderItemPtr missing = Item(root / "missing");
  EXPECT_FALSE(missing->Name("new"));
  EXPECT_EQ(missing->LastErrorCode(), FolderItem::kFileNotFound);
}

TEST(FolderItemTest, DeleteRemovesFilesLinksAndEmptyFoldersOnly) {
  const fs::path root = test::Sandbox::NewFolder("delete");
  test::WriteFile(root / "full" / "inside", "x");
  fs::create_directory(root / "empty");
  test::WriteFile(root / "file", "x");
  fs::create_symlink(root / "full", root / "link-to-full");

  FolderItemPtr full = Item(root / "full");
  // Delete does not recurse. A folder with contents is refused and nothing inside it is touched,
  // so callers have to empty it first.
  EXPECT_FALSE(full->Delete());
  EXPECT_EQ(full->LastErrorCode(), FolderItem::kFolderNotEmpty);
  EXPECT_TRUE(fs::exists(root / "full" / "inside"));

  FolderItemPtr link = Item(root / "link-to-full");
  EXPECT_TRUE(link->Delete());  // the link goes, its target stays whole
  EXPECT_TRUE(fs::exists(root / "full" / "inside"));

  for (const char* name : {"empty", "file"}) {
    FolderItemPtr item = Item(root / name);
    EXPECT_TRUE(item->Delete()) << name;
    EXPECT_EQ(item->LastErrorCode(), 0);
    EXPECT_FALSE(item->Exists());
    // Deleting what is already gone is an error with its own code, not a quiet success.
    EXPECT_FALSE(item->Delete());
    EXPECT_EQ(item->LastErrorCode(), FolderItem::kFileNotFound);
  }
}

TEST(FolderItemTest, CreateAsFolder) {
  const fs::path root = test::Sandbox::NewFolder("mkdir");
  FolderItemPtr folder = Item(root / "new");
  EXPECT_TRUE(folder->CreateAsFolder());
  EXPECT_TRUE(folder->Directory());
  // Creating a folder that exists succeeds and leaves the error code at 0. This holds for folders
  // only: a file of that name is refused, as checked below.
  EXPECT_TRUE(folder->CreateAsFolder());  // already there
  EXPECT_EQ(folder->LastErrorCode(), 0);

  test::WriteFile(root / "file", "x");
  FolderItemPtr file = Item(root / "file");
  EXPECT_FALSE(file->CreateAsFolder());
  EXPECT_EQ(file->LastErrorCode(), FolderItem::kDestinationExists);

  FolderItemPtr orphan = Item(root / "no" / "parent");
  // Only the last part of the path is created; the folder above it has to exist.
  EXPECT_FALSE(orphan->CreateAsFolder());
  EXPECT_EQ(orphan->LastErrorCode(), FolderItem::kDestDoesNotExist);
}

// The mode of an entry itself, not of what a link leads to.
mode_t EntryMode(const fs::path& path) {
  // The structure starts zeroed, so if lstat fails the mode returned is 0, after the failure has
  // been reported.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// Sets the process umask for the life of the object.
class ScopedUmask {
public:
  // umask sets the new mask and returns the old one in a single call, so setting and saving are
  // one step. The mask belongs to the whole process and thus affects files made by other code
  // while the object lives.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  // With two copies, the first to be destroyed would put the old mask back while the other still
  // stood for the new one.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
  mode_t previous_;
};

// Private folders are 0700 whatever the umask: not less (some umasks take the owner's own
// bits), and never more.
TEST(FolderItemTest, PrivateFoldersAreForTheOwnerAloneWhateverTheUmask) {
  // Mask 0 removes nothing, so a folder made with a loose mode would stay open to others. Mask
  // 0277 removes the owner's write bit as well: asking for 0700 would give 0700 & ~0277 = 0500, so
  // the bits have to be set apart from the creating call.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    // The sandbox folder is made before the mask is changed. Under 0277 it could itself end up
    // without write permission for its owner, and an ordinary user could then create nothing in
    // it.
    const fs::path root = test::Sandbox::NewFolder("private");
    ScopedUmask umask(mask);

    FolderItemPtr named = Item(root / "named");
    EXPECT_TRUE(named->CreateAsPrivateFolder());
    EXPECT_EQ(named->LastErrorCode(), 0);
    // 07777 also covers the set-id and sticky bits, so these must be absent too.
    EXPECT_EQ(EntryMode(root / "named") & 07777, 0700u);
    EXPECT_TRUE(named->IsPrivateFolder());
    EXPECT_TRUE(named->CreateAsPrivateFolder());  // already there, and private

    FolderItemPtr parent = Item(root);
    FolderItemPtr first = parent->CreateUniquePrivateFolder("run-");
    FolderItemPtr second = parent->CreateUniquePrivateFolder("run-");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first->NativePath(), second->NativePath());
    for (const auto& made : {first, second}) {
      EXPECT_EQ(made->Parent()->NativePath(), root.string());
      EXPECT_TRUE(made->Name().starts_with("run-"));
      // Four characters of "run-" and six added ones make ten. Both folders have the same prefix,
      // so the added part is what keeps them apart.
      EXPECT_EQ(made->Name().size(), 10u);
      EXPECT_EQ(EntryMode(made->NativePath()) & 07777, 0700u);
    }
  }
}

// Something that stands where a private folder should be made is refused and left as it is:
// it may belong to someone else, or let others in.
TEST(FolderItemTest, CreateAsPrivateFolderRefusesWhatIsThereAlready) {
  const fs::path root = test::Sandbox::NewFolder("private-taken");
  test::WriteFile(root / "file", "x");
  fs::create_directory(root / "open");
  ::chmod((root / "open").c_str(), 0755);
  fs::create_directory(root / "mine");
  ::chmod((root / "mine").c_str(), 0700);
  // The link leads to a folder that would pass as private. It is refused all the same, because the
  // entry itself is judged, and whoever owns a link can point it elsewhere later.
  fs::create_directory_symlink(root / "mine", root / "link");
  fs::create_directory_symlink(root / "nowhere", root / "dangling");
  std::vector<std::string> names = {"file", "open", "link", "dangling"};
  // Only the super-user can give a folder away, so this case joins the list only then. Its mode is
  // 0700, which shows that the right mode is not enough and the owner is checked as well.
  if (::geteuid() == 0) {
    fs::create_directory(root / "theirs");
    ::chmod((root / "theirs").c_str(), 0700);
    ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
    names.push_back("theirs");
  }

  for (const auto& name : names) {
    // The mode from lstat includes the file type, so comparing it before and after also shows that
    // a link is still a link.
    const mode_t before = EntryMode(root / name);
    FolderItemPtr item = Item(root / name);
    EXPECT_FALSE(item->IsPrivateFolder()) << name;
    EXPECT_FALSE(item->CreateAsPrivateFolder()) << name;
    EXPECT_EQ(item->LastErrorCode(), FolderItem::kAccessDenied) << name;
    EXPECT_EQ(EntryMode(root / name), before) << name;
  }
  // Following the dangling link would have created the folder it names.
  EXPECT_FALSE(fs::exists(root / "nowhere"));

  FolderItemPtr orphan = Item(root / "no" / "parent");
  EXPECT_FALSE(orphan->CreateAsPrivateFolder());
  EXPECT_EQ(orphan->LastErrorCode(), FolderItem::kDestDoesNotExist);

  FolderItemPtr missing = Item(root / "no");
  EXPECT_FALSE(missing->CreateUniquePrivateFolder("run-"));
  // The error is set on the parent object, the one the call was made on, since there is no new
  // item to ask.
  EXPECT_EQ(missing->LastErrorCode(), FolderItem::kDestDoesNotExist);
  FolderItemPtr folder = Item(root);
  EXPECT_FALSE(folder->CreateUniquePrivateFolder("a/b"));
  EXPECT_EQ(folder->LastErrorCode(), FolderItem::kInvalidName);
}

// A folder found where others may write (the root of a shared volume) is taken as the user's own
// only when nobody else could have put it there or written in it; it is then made private. Anything
// else is refused and left as it is. Whether others may write in an item is judged on the item
// itself: its mode, and an owner other than the user (the super-user is trusted).
TEST(FolderItemTest, TakeAsPrivateFolderTakesOnlyAFolderNobodyElseMayWriteIn) {
  const fs::path root = test::Sandbox::NewFolder("take-private");
  const bool super = ::geteuid() == 0;
  struct Case {
    const char* name;
    mode_t mode;       // 0: nothing is made
    bool theirs;       // given to another user (only the super-user can)
    bool taken;        // TakeAsPrivateFolder succeeds
    bool othersWrite;  // OthersMayWriteIn before
  };
  // A missing folder is created and counts as taken. 0755 lets others read but not write, so it is
  // taken and narrowed to 0700. The sticky bit in 01777 only limits deleting and renaming; others
  // can still add entries, so it is refused. A folder of another owner counts as writable by
  // others even at 0700, because its owner can write there and change the mode.
  const Case cases[] = {
      {"missing", 0, false, true, false},
      {"ours, readable by all", 0755, false, true, false},
      {"ours, private", 0700, false, true, false},
      {"ours, writable by the group", 0775, false, false, true},
      {"ours, writable by all", 0777, false, false, true},
      {"ours, sticky and writable by all", 01777, false, false, true},
      {"another user's", 0700, true, false, true},
      {"another user's, readable by all", 0755, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GTEST_SKIP would end the whole test, so a case that cannot be set up is passed over with a
    // note and the remaining ones still run.
    if (c.theirs && !super) {
      std::cerr << "skipped: " << c.name << ": only the super-user can give a folder away\n";
      continue;
    }
    const fs::path path = root / c.name;
    if (c.mode != 0) {
      fs::create_directory(path);
      // The mode is set after creation because the umask would take bits from it; 0777 under a
      // mask of 022 would become 0755 and test the wrong case.
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      if (c.theirs) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
      }
    }
    FolderItemPtr item = Item(path);
    // This has to be asked before the folder is taken, since taking it changes the mode the answer
    // is based on.
    EXPECT_EQ(item->OthersMayWriteIn(), c.othersWrite);
    // The missing case has no entry to look at, and EntryMode would report a failure for it.
    const mode_t before = c.mode != 0 ? EntryMode(path) : 0;
    EXPECT_EQ(item->TakeAsPrivateFolder(), c.taken);
    if (c.taken) {
      EXPECT_EQ(EntryMode(path) & 07777, 0700u);
      EXPECT_TRUE(item->IsPrivateFolder());
      EXPECT_FALSE(item->OthersMayWriteIn());
    } else {
      EXPECT_EQ(item->LastErrorCode(), FolderItem::kAccessDenied);
      EXPECT_EQ(EntryMode(path), before);
    }
  }

  // A link to a folder of ours is refused, and what it leads to stays as it was; so is a file.
  fs::create_directory(root / "target");
  ::chmod((root / "target").c_str(), 0755);
  fs::create_directory_symlink(root / "target", root / "link");
  test::WriteFile(root / "file", "");
  for (const char* name : {"link", "file"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Item(root / name)->TakeAsPrivateFolder());
  }
  EXPECT_EQ(EntryMode(root / "target") & 07777, 0755u);
  EXPECT_TRUE(Item(root / "link")->OthersMayWriteIn()) << "a link is no folder of the user's alone";
  // Nothing is there for others to write in, so the answer is false, which fits the "missing" row
  // above.
  EXPECT_FALSE(Item(root / "missing-too")->OthersMayWriteIn());
}

// A link where a file is to be created is refused, not followed; the link and what it leads to
// stay as they were.
TEST(FolderItemTest, CreatingAFileRefusesALinkInItsPlace) {
  const fs::path root = test::Sandbox::NewFolder("create-link");
  test::WriteFile(root / "victim", "keep");
  // The two links show different harm from following: one would overwrite an existing file, the
  // other would create a new file somewhere else.
  fs::create_symlink(root / "victim", root / "to-victim");
  fs::create_symlink(root / "planted", root / "dangling");

  for (const char* name : {"to-victim", "dangling"}) {
    FolderItemPtr link = Item(root / name);
    EXPECT_FALSE(link->CreateBinaryFile()) << name;
    EXPECT_EQ(link->LastErrorCode(), FolderItem::kAccessDenied) << name;
    EXPECT_FALSE(link->CreateTextFile()) << name;
    EXPECT_EQ(link->LastErrorCode(), FolderItem::kAccessDenied) << name;
    EXPECT_TRUE(link->Alias()) << name;
  }
  EXPECT_EQ(test::ReadFile(root / "victim"), "keep");
  EXPECT_FALSE(fs::exists(root / "planted"));
}

TEST(FolderItemTest, OpeningFilesSetsTheErrorCode) {
  const fs::path root = test::Sandbox::NewFolder("open");
  FolderItemPtr file = Item(root / "data.bin");

  EXPECT_FALSE(file->OpenAsBinaryFile());
  EXPECT_EQ(file->LastErrorCode(), FolderItem::kFileNotFound);
  EXPECT_FALSE(file->OpenAsTextFile());
  EXPECT_EQ(file->LastErrorCode(), FolderItem::kFileNotFound);

  BinaryStreamPtr out = file->CreateBinaryFile("BINA");
  ASSERT_TRUE(out);
  EXPECT_EQ(file->LastErrorCode(), 0);
  out->Write("12345");
  out->Close();
  // The length is asked of the same object that was made before the file existed, so it comes from
  // the disk. The stream is closed first so that its bytes have arrived there.
  EXPECT_EQ(file->Length(), 5);

  BinaryStreamPtr in = file->OpenAsBinaryFile();
  ASSERT_TRUE(in);
  EXPECT_FALSE(in->IsWritable());
  // Asking for more than is left returns the five bytes there are; it is not an error.
  EXPECT_EQ(in->Read(100), "12345");

  // Opening for writing keeps the contents, unlike creating. Position 5 is the end of "12345", so
  // the "6" is added there and nothing is overwritten.
  BinaryStreamPtr rw = file->OpenAsBinaryFile(true);
  ASSERT_TRUE(rw);
  rw->Position(5);
  rw->Write("6");
  rw->Close();
  EXPECT_EQ(test::ReadFile(root / "data.bin"), "123456");

  FolderItemPtr folder = Item(root);
  // A folder exists but cannot be opened or created as a file; both report kAccessDenied, not
  // kFileNotFound.
  EXPECT_FALSE(folder->OpenAsBinaryFile());
  EXPECT_EQ(folder->LastErrorCode(), FolderItem::kAccessDenied);
  EXPECT_FALSE(folder->CreateBinaryFile());
  EXPECT_EQ(folder->LastErrorCode(), FolderItem::kAccessDenied);

  FolderItemPtr orphan = Item(root / "no" / "file");
  EXPECT_FALSE(orphan->CreateBinaryFile());
  EXPECT_EQ(orphan->LastErrorCode(), FolderItem::kDestDoesNotExist);
  EXPECT_FALSE(orphan->CreateTextFile());
  EXPECT_EQ(orphan->LastErrorCode(), FolderItem::kDestDoesNotExist);

  // Permission bits do not stop the super-user, so the read-only checks only hold for an ordinary
  // user.
  if (::geteuid() != 0) {
    ::chmod((root / "data.bin").c_str(), 0444);
    EXPECT_FALSE(file->OpenAsBinaryFile(true));
    EXPECT_EQ(file->LastErrorCode(), FolderItem::kAccessDenied);
    EXPECT_FALSE(file->IsWriteable());
    EXPECT_TRUE(file->IsReadable());
  }
}

TEST(FolderItemTest, QueriesOnFilesFoldersLinksAndMissingItems) {
  const fs::path root = test::Sandbox::NewFolder("query");
  test::WriteFile(root / "file", "12345");
  fs::create_directory(root / "dir");
  fs::create_symlink(root / "dir", root / "dir-link");
  fs::create_symlink(root / "file", root / "file-link");
  fs::create_symlink(root / "gone", root / "dangling");

  FolderItemPtr file = Item(root / "file");
  EXPECT_TRUE(file->Exists());
  EXPECT_FALSE(file->Directory());
  EXPECT_FALSE(file->Alias());
  EXPECT_EQ(file->Length(), 5);
  EXPECT_TRUE(file->IsReadable());
  EXPECT_TRUE(file->IsWriteable());
  // For an item that is no link, TrueItem gives the same path back, so callers need not ask Alias
  // first.
  EXPECT_EQ(file->TrueItem()->NativePath(), file->NativePath());

  FolderItemPtr dir = Item(root / "dir");
  EXPECT_TRUE(dir->Directory());
  EXPECT_EQ(dir->Length(), 0);

  FolderItemPtr dirLink = Item(root / "dir-link");
  EXPECT_TRUE(dirLink->Alias());
  EXPECT_TRUE(dirLink->IsSymlink());
  EXPECT_TRUE(dirLink->Directory());  // a link to a folder is used as the folder
  // The expected path goes through canonical because the sandbox folder may itself be reached
  // through a link, which TrueItem resolves too.
  EXPECT_EQ(dirLink->TrueItem()->NativePath(), fs::canonical(root / "dir").string());

  FolderItemPtr fileLink = Item(root / "file-link");
  EXPECT_EQ(fileLink->Length(), 5);
  EXPECT_EQ(fileLink->TrueItem()->NativePath(), fs::canonical(root / "file").string());

  FolderItemPtr dangling = Item(root / "dangling");
  // Exists looks at the entry itself, while TrueItem and Length look at what it leads to. A
  // dangling link therefore exists, but has no true item and a length of 0.
  EXPECT_TRUE(dangling->Exists());  // the entry is there and can be deleted
  EXPECT_FALSE(dangling->TrueItem());
  EXPECT_EQ(dangling->Length(), 0);

  FolderItemPtr missing = Item(root / "missing");
  EXPECT_FALSE(missing->Exists());
  EXPECT_FALSE(missing->Directory());
  EXPECT_FALSE(missing->IsReadable());
  EXPECT_FALSE(missing->IsWriteable());
  EXPECT_EQ(missing->Length(), 0);
  // A missing item has no time at all, which differs from a time of 0.
  EXPECT_FALSE(missing->ModificationUnixTime());
  EXPECT_FALSE(missing->CreationUnixTime());

  // Locked is remembered per object and changes nothing on disk.
  EXPECT_FALSE(file->Locked());
  file->Locked(true);
  EXPECT_TRUE(file->Locked());
  // A second object for the same path does not see the flag, so code that relies on Locked must
  // keep the same object.
  EXPECT_FALSE(Item(root / "file")->Locked());
}

TEST(FolderItemTest, LengthIsSixtyFourBit) {
  const fs::path root = test::Sandbox::NewFolder("length");
  // The size is 4294967296 + 123 = 4294967419. Cut to 32 bits it would read as 123, a believable
  // but wrong length.
  const int64_t size = (int64_t{4} << 30) + 123;  // past what 32 bits hold
  test::WriteFile(root / "big", "");
  // Extending with truncate sets the size without writing the four gigabytes, so the test stays
  // quick on file systems that support holes.
  ASSERT_EQ(::truncate((root / "big").c_str(), size), 0);
  EXPECT_EQ(Item(root / "big")->Length(), size);
}

TEST(FolderItemTest, ModificationTimeCanBeSet) {
  const fs::path root = test::Sandbox::NewFolder("dates");
  test::WriteFile(root / "f", "x");
  fs::create_directory(root / "d");
  for (const char* name : {"f", "d"}) {
    FolderItemPtr item = Item(root / name);
    // A quarter of a second is exact in binary, so the comparison below needs no tolerance.
    ASSERT_TRUE(item->SetModificationUnixTime(1262304000.25)) << name;  // 2010-01-01 00:00:00.25
    EXPECT_EQ(item->ModificationUnixTime(), 1262304000.25);
    EXPECT_TRUE(item->CreationUnixTime());
  }
  FolderItemPtr file = Item(root / "f");
  // NaN cannot be turned into a time. It is refused before anything is changed, so the earlier
  // time is still there afterwards.
  EXPECT_FALSE(file->SetModificationUnixTime(std::nan("")));
  EXPECT_EQ(file->LastErrorCode(), FolderItem::kInvalidName);
  EXPECT_EQ(file->ModificationUnixTime(), 1262304000.25);

  FolderItemPtr missing = Item(root / "missing");
  // The value 0 is a valid time; the call fails only because the file is missing.
  EXPECT_FALSE(missing->SetModificationUnixTime(0));
  EXPECT_EQ(missing->LastErrorCode(), FolderItem::kFileNotFound);
}

// Dates read on the local clock in force at the file's own instant: a summer time stamp read in
// winter is not an hour off.
TEST(FolderItemTest, DatesAreOnTheLocalClockOfTheirInstant) {
  // The zone is set before any Date is made, because the dates below are read and written on the
  // local clock.
  test::ScopedTimeZone berlin("Europe/Berlin");
  const fs::path root = test::Sandbox::NewFolder("dates");
  test::WriteFile(root / "f", "x");
  FolderItemPtr file = Item(root / "f");

  Date summer(2010, 7, 1, 12, 30, 0);
  ASSERT_TRUE(file->ModificationDate(summer));
  // A fresh item reads the date back from the disk, so the value cannot come from the object that
  // set it.
  DatePtr read = Item(root / "f")->ModificationDate();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->SQLDateTime(), "2010-07-01 12:30:00");
  // In July Berlin is two hours ahead of UTC, so 12:30 local is 10:30 UTC. Taking the offset in
  // force today instead would show 11:30 when the test runs in winter.
  EXPECT_EQ(read->GMTOffset(), 2);
  EXPECT_EQ(file->ModificationUnixTime(), 1277980200);  // 10:30 UTC
  EXPECT_TRUE(file->CreationDate());

  EXPECT_FALSE(Item(root / "missing")->ModificationDate());
  EXPECT_FALSE(Item(root / "missing")->CreationDate());
}

}  // namespace
}  // namespace qrv
