#include "export/TreeExport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export/FolderHandle.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/ExportFixtures.h"
#include "fixtures/HostileFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// The backup's data files, by name, opened as the window's export opens them: no link followed.
TreeExport::OpenData DataIn(const fs::path& backup) {
  return [backup](const std::string& name) -> TreeExport::Source {
    UniqueFd fd(::open((backup / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return {UniqueFd(), std::strerror(errno)};
    return {std::move(fd), {}};
  };
}

// A tree of one folder holding the given files (name, bytes), their data written into `backup`.
std::shared_ptr<bplist> SmallTree(const fs::path& backup,
                                  const std::vector<std::pair<std::string, std::string>>& files) {
  std::string xml = "<plist version=\"1.0\"><dict><key>Files</key><dict>";
  for (const auto& [name, bytes] : files) {
    const std::string hashed = HashedName("HomeDomain", name);
    WriteFile(backup / hashed, bytes);
    xml += "<key>" + XmlEscape(name) + "</key><string>" + hashed + "</string>";
  }
  auto tree = std::make_shared<bplist>();
  tree->xmlplist = std::make_shared<XmlDocument>();
  tree->xmlplist->LoadXml(xml + "</dict></dict></plist>");
  return tree;
}

XmlNodePtr Node(const bplist& tree, const std::string& path) { return tree.Key(path, true).As<XmlNode>(); }

std::vector<std::string> TemporaryEntries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".qrv-export-", 0) == 0)
      found.push_back(entry.path().string());
  }
  return found;
}

TEST(TreeExportTest, AHostileTreeIsWrittenUnderSafeNamesInsideTheTargetOnly) {
  const fs::path backup = Sandbox::NewFolder("backup");
  const HostileTree hostile = MakeHostileTree(backup);
  const fs::path out = Sandbox::NewFolder("out");
  std::vector<int> progress;
  TreeExport writer(DataIn(backup), [&](int written, int counted, const std::string&) {
    EXPECT_EQ(counted, hostile.files);
    progress.push_back(written);
    return true;
  });
  writer.Write(*Node(*hostile.tree, kHostileFolder), FolderHandle::Open(out.string()), "Hostile", "/Hostile");

  EXPECT_EQ(TreeOnDisk(out / "Hostile"), hostile.expected);
  EXPECT_EQ(EntryNames(out), std::vector<std::string>{"Hostile"});
  EXPECT_EQ(ReadFile(hostile.outside), "outside the backup");
  ASSERT_EQ(writer.Skipped().size(), 2u);
  EXPECT_EQ(writer.Skipped()[0].rfind("/Hostile/missing.db: ", 0), 0u) << writer.Skipped()[0];
  EXPECT_EQ(writer.Skipped()[1].rfind("/Hostile/link.db: ", 0), 0u) << writer.Skipped()[1];
  EXPECT_EQ(writer.Written(), hostile.files - 2);
  EXPECT_EQ(writer.Counted(), hostile.files);
  // One report per file entry, counting up to the files written.
  ASSERT_EQ(progress.size(), static_cast<std::size_t>(hostile.files));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), writer.Written());
  EXPECT_FALSE(writer.Stopped());
}

TEST(TreeExportTest, AnExistingFolderIsMergedOlderFilesReplacedAndNothingElseTouched) {
  const fs::path backup = Sandbox::NewFolder("backup");
  const HostileTree hostile = MakeHostileTree(backup);
  const fs::path out = Sandbox::NewFolder("out");
  WriteFile(out / "Hostile" / "empty.txt", "an older, longer file");
  WriteFile(out / "Hostile" / "kept.txt", "not in the tree");
  // A folder where the tree has a file: the file is numbered, the folder kept.
  WriteFile(out / "Hostile" / "Library" / "notes.txt" / "inside", "a folder's content");
  fs::create_symlink(hostile.outside, out / "Hostile" / "Case");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TreeExport writer(DataIn(backup), nullptr);
    writer.Write(*Node(*hostile.tree, kHostileFolder), FolderHandle::Open(out.string()), "Hostile",
                 "/Hostile");
    std::map<std::string, std::string> expected = hostile.expected;
    expected["kept.txt"] = "not in the tree";
    expected.erase("Library/notes.txt");
    expected["Library/notes.txt/inside"] = "a folder's content";
    expected["Library/notes (2).txt"] = hostile.expected.at("Library/notes.txt");
    expected.erase("Case");
    expected["Case"] = "-> " + hostile.outside.string();
    expected["Case (2)"] = hostile.expected.at("Case");
    // A second export replaces what the first wrote: numbers are only for clashes within one.
    EXPECT_EQ(TreeOnDisk(out / "Hostile"), expected);
  }
  EXPECT_EQ(ReadFile(hostile.outside), "outside the backup");
  EXPECT_TRUE(TemporaryEntries(out).empty());
}

TEST(TreeExportTest, NamesAreOneSafeComponent) {
  struct Case {
    std::string key;
    int position;
    std::string name;
  };
  const Case cases[] = {
      {"plain.txt", 0, "plain.txt"},
      {"", 6, "~Not Found 0006"},
      {".", 0, "_"},
      {"..", 0, "__"},
      {"../../etc/passwd", 0, ".._.._etc_passwd"},
      {"/abs", 0, "_abs"},
      {std::string("nul\0end", 7), 0, "nul_end"},
      {"tab\tdel\x7F", 0, "tab_del_"},
      {"caf\xC3\xA9 \xE2\x80\xA6", 0, "caf\xC3\xA9 \xE2\x80\xA6"},
      // Cut on a character boundary: 126 two-byte characters are 252 bytes, the 127th would pass
      // 255 with the extension.
      {std::string(300, 'x') + ".jpeg", 0, std::string(250, 'x') + ".jpeg"},
      {[] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "\xC3\xA9";
         return s + ".db";
       }(),
       0,
       [] {
         std::string s;
         for (int i = 0; i < 126; ++i) s += "\xC3\xA9";
         return s + ".db";
       }()},
      // Stray continuation bytes: the cut steps back over three at most, so it cannot reach the
      // start and leave "." or "..".
      {std::string(300, '\x80') + ".", 0, std::string(254, '\x80') + "."},
      {".\xC3" + std::string(300, '\x80') + ".", 0, ".\xC3" + std::string(252, '\x80') + "."},
      // A cut leaves no blank at the end of the name, before its extension.
      {std::string(247, 'x') + " of a long name.txt", 0, std::string(247, 'x') + " of.txt"},
      {std::string(248, 'x') + " \xC2\xA0 name.db", 0, std::string(248, 'x') + ".db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(TreeExport::SafeComponent(c.key, c.position), c.name);
    EXPECT_LE(TreeExport::SafeComponent(c.key, c.position).size(), 255u);
  }
  EXPECT_EQ(TreeExport::Numbered("a.txt", 2), "a (2).txt");
  EXPECT_EQ(TreeExport::Numbered("Makefile", 3), "Makefile (3)");
  EXPECT_EQ(TreeExport::Numbered(".hidden", 2), ".hidden (2)");
  EXPECT_EQ(TreeExport::Numbered(std::string(251, 'n') + ".txt", 2), std::string(247, 'n') + " (2).txt");
  EXPECT_EQ(TreeExport::Numbered(std::string(246, 'n') + " of a.txt", 2), std::string(246, 'n') + " (2).txt");
}

TEST(TreeExportTest, EscStopsAfterTheFileInHand) {
  const fs::path backup = Sandbox::NewFolder("backup");
  const auto tree = SmallTree(backup, {{"one", "1"}, {"two", "2"}, {"three", "3"}});
  const fs::path out = Sandbox::NewFolder("out");
  TreeExport writer(DataIn(backup), [](int written, int, const std::string&) { return written < 1; });
  writer.WriteEntries(*Node(*tree, "/Files"), FolderHandle::Open(out.string()), "/Files");
  EXPECT_TRUE(writer.Stopped());
  EXPECT_EQ(writer.Written(), 1);
  EXPECT_EQ(EntryNames(out), std::vector<std::string>{"one"});
}

// The cover's status line names the folder each file goes into, as the user will find it: a
// folder made under a hidden name and renamed in at the end is named by the place the user chose,
// never by that hidden name, whether the export makes the folder, replaces one or merges into one.
TEST(TreeExportTest, ProgressNamesEachFolderAsTheUserWillFindIt) {
  const fs::path backup = Sandbox::NewFolder("backup");
  const std::string a = HashedName("HomeDomain", "a.txt");
  const std::string c = HashedName("HomeDomain", "Sub/c.txt");
  const std::string z = HashedName("HomeDomain", "z.txt");
  WriteFile(backup / a, "a");
  WriteFile(backup / c, "c");
  WriteFile(backup / z, "z");
  auto tree = std::make_shared<bplist>();
  tree->xmlplist = std::make_shared<XmlDocument>();
  tree->xmlplist->LoadXml("<plist version=\"1.0\"><dict><key>Files</key><dict><key>a.txt</key><string>" + a +
                          "</string><key>Sub</key><dict><key>c.txt</key><string>" + c +
                          "</string></dict><key>z.txt</key><string>" + z + "</string></dict></dict></plist>");
  const fs::path out = Sandbox::NewFolder("out");
  WriteFile(out / "Replaced" / "older.txt", "older");
  WriteFile(out / "Merged" / "older.txt", "older");
  struct Case {
    std::string name;
    bool replace;
    std::vector<std::string> kept;  // entries from before that stay
  };
  const Case cases[] = {{"New", false, {}}, {"Replaced", true, {}}, {"Merged", false, {"older.txt"}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string target = (out / k.name).string();
    std::vector<std::string> folders;
    TreeExport writer(DataIn(backup), [&](int, int, const std::string& folder) {
      folders.push_back(folder);
      return true;
    });
    writer.WriteAt(*Node(*tree, "/Files"), target, "/Files", k.replace);
    EXPECT_EQ(folders, (std::vector<std::string>{target, target + "/Sub", target}));
    std::vector<std::string> entries = k.kept;
    entries.insert(entries.end(), {"Sub", "a.txt", "z.txt"});
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(EntryNames(out / k.name), entries);
  }
  EXPECT_TRUE(TemporaryEntries(out).empty());
}

// A write that fails (a full disk, a read-only folder) stops the export with the system's reason;
// the older file at that name is as it was and no temporary file is left.
TEST(TreeExportTest, AFullDiskOrAReadOnlyFolderFailsWithTheReasonAndKeepsTheOlderFile) {
  const fs::path backup = Sandbox::NewFolder("backup");
  const auto tree = SmallTree(backup, {{"small.txt", "fits"}, {"big.bin", std::string(256 * 1024, 'b')}});
  ScopedTmpfs disk(Sandbox::NewFolder("disk"), 128 * 1024);
  if (!disk.Active()) GTEST_SKIP() << disk.Why();
  WriteFile(disk.Folder() / "big.bin", "older");
  {
    TreeExport writer(DataIn(backup), nullptr);
    try {
      writer.WriteEntries(*Node(*tree, "/Files"), FolderHandle::Open(disk.Folder().string()), "/Files");
      ADD_FAILURE() << "the full disk went unnoticed";
    } catch (const ExportError& e) {
      EXPECT_EQ(e.Reason(), "No space left on device");
      EXPECT_EQ(e.Path(), (disk.Folder() / "big.bin").string());
    }
  }
  EXPECT_EQ(ReadFile(disk.Folder() / "big.bin"), "older");
  EXPECT_EQ(ReadFile(disk.Folder() / "small.txt"), "fits");
  EXPECT_TRUE(TemporaryEntries(disk.Folder()).empty());

  ASSERT_EQ(::mount(nullptr, disk.Folder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  try {
    TreeExport writer(DataIn(backup), nullptr);
    writer.WriteEntries(*Node(*tree, "/Files"), FolderHandle::Open(disk.Folder().string()), "/Files");
    ADD_FAILURE() << "the read-only folder went unnoticed";
  } catch (const ExportError& e) {
    EXPECT_EQ(e.Reason(), "Read-only file system");
  }
  EXPECT_EQ(EntryNames(disk.Folder()), (std::vector<std::string>{"big.bin", "small.txt"}));
}

}  // namespace
}  // namespace qrv::test
