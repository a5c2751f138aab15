#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backup/library/FolderRenamer.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"

namespace qrv::test {

// The application as the library sees it: a backup root of the test's own besides the shared
// fake's temporary folder, preferences and device collection.
class LibraryApp : public RecordingApp {
public:
  LibraryApp() : root_(Sandbox::NewFolder("root")) { root = FolderItem::FromPath(root_.string()); }

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Temp() { return TempFolder()->AbsolutePath(); }
  void Protect(bool on) { preferences->SetKey("/Options/AnCS", Variant(on)); }

private:
  std::filesystem::path root_;
};

// Refuses renames of backup folders for as long as it lives, as a file system refuses a folder
// that cannot be moved: a rename of a folder named `from` to `to` (to any name when `to` is empty)
// fails with "access denied", for every pair given.
class RefusedRename {
public:
  using Rule = std::pair<std::string, std::string>;
  explicit RefusedRename(std::vector<Rule> rules) : rules_(std::move(rules)) {
    FolderRenamer::Refuse([this](const FolderItem& folder, const std::string& newName) {
      for (const auto& [from, to] : rules_) {
        if (folder.Name() == from && (to.empty() || newName == to)) {
          ++refused;
          return static_cast<int>(FolderItem::kAccessDenied);
        }
      }
      return 0;
    });
  }
  explicit RefusedRename(std::string from, std::string to = "")
      : RefusedRename(std::vector<Rule>{{std::move(from), std::move(to)}}) {}
  ~RefusedRename() { FolderRenamer::Refuse(nullptr); }
  RefusedRename(const RefusedRename&) = delete;
  RefusedRename& operator=(const RefusedRename&) = delete;

  int refused = 0;

private:
  std::vector<Rule> rules_;
};

// The text of the root key `key` of each list as python3's plistlib reads it, in the order given
// ("" for a list without one); empty when python3 with plistlib cannot be run. A test names all
// its files in one call: one interpreter start for all of them.
inline std::vector<std::string> PlistlibValues(const std::vector<std::filesystem::path>& files,
                                               const std::string& key) {
  static const char* const kScript = R"PY(
import plistlib, sys
for path in sys.argv[2:]:
    with open(path, "rb") as f:
        print(plistlib.load(f).get(sys.argv[1], "").encode("utf-8").hex())
)PY";
  std::vector<std::string> arguments{key};
  for (const auto& file : files) arguments.push_back(file.string());
  std::string output;
  if (!HavePython()) return {};
  EXPECT_EQ(RunPython(kScript, arguments, output), 0) << output;
  std::vector<std::string> lines = Split(output, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::vector<std::string> names;
  for (const std::string& hex : lines) {
    std::string name;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      name.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    names.push_back(name);
  }
  return names;
}

// The "Display Name" of each Info.plist as plistlib reads it (PlistlibValues).
inline std::vector<std::string> PlistlibDisplayNames(const std::vector<std::filesystem::path>& files) {
  return PlistlibValues(files, "Display Name");
}

// Names a person may give a device: the characters a property list escapes, an "&" alone and in
// "R&amp;D", non-ASCII letters and an emoji (UTF-16 in a binary list), and an escape typed as
// text in an ASCII name and in a UTF-16 one. `escapeAsText` marks the names that hold an escape
// as text, which a list read back from the XML form reads as the
// character it names (see bplist).
struct TypedName {
  std::string name;
  bool escapeAsText = false;
};
inline const std::vector<TypedName>& TypedNames() {
  static const std::vector<TypedName> names = {
      {"Anna's iPhone"},           {"Anna's <iPhone> \"4\"Z"},
      {"Tom & Jerry's R&amp;D"},   {"Zo\xC3\xAB's \xF0\x9F\x93\xB1 <3"},
      {"&apos;typed&apos;", true}, {"Caf\xC3\xA9 &lt;3", true},
  };
  return names;
}

// Installs both fakes, direct reading on, and a fresh log history for every test.
class LibraryTest : public ::testing::Test {
protected:
  // Alerts nobody scripted an answer for are answered with their first button.
  LibraryTest() : appScope_(app), mainScope_(main) {
    main.pressFirstButton = true;
    buildSettings::File_enableDirectRead(true);
  }

  FolderItemPtr Item(const std::filesystem::path& path) const { return FolderItem::FromPath(path.string()); }

  // A device loaded from a folder with a fresh archive of its own.
  qrvDevicePtr Load(const std::filesystem::path& folder) {
    if (!app.data) {
      app.data = std::make_shared<QRVData>(false);
    }
    return std::make_shared<qrvDevice>(Item(folder), app.data->Archive());
  }

  bool Logged(const std::string& line) const { return log.ConsoleHas(line); }

  LogCapture log;
  LibraryApp app;
  RecordingMain main;

private:
  ScopedAppServices appScope_;
  ScopedMainServices mainScope_;
};

}  // namespace qrv::test
