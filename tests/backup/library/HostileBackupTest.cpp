// Backups made by somebody else, read as an attacker who controls the folder
// would shape them: pipes, links leading out of the backup, names that meet in
// the tree.
#include <chrono>

#include "LibraryTestSupport.h"
#include "fixtures/HostileFixtures.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

class HostileBackupTest : public LibraryTest {
protected:
  void SetUp() override { devices = WriteBackupRoot(app.Root()); }

  // Loads the device and reads what the window reads at start: the file tree
  // and the counts.
  void Browse(const fs::path& folder) {
    qrvDevicePtr device;
    try {
      device = Load(folder);
    } catch (const std::exception&) {
      return;  // a device whose Info.plist does not read is not loaded: the
               // harvest skips it
    }
    if (!device->info) return;
    device->filetree();
    device->direct_smsCount();
    device->direct_noteCount();
  }

  std::vector<RootDevice> devices;
};

std::string Hashed(const std::string& domain, const std::string& path) { return HashedName(domain, path); }

TEST_F(HostileBackupTest, NamedPipesNeverStopTheProgram) {
  const fs::path root = app.Root();
  // Each case puts a pipe in place of one file a device reads at start.
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {"Info.plist", root / "inline-2" / "Info.plist"},
      {"Manifest.plist", root / "mbdb-4" / "Manifest.plist"},
      {"Manifest.mbdx", root / "mbdb-4" / "Manifest.mbdx"},
      {"hashed database", root / "mbdb-4" / Hashed("HomeDomain", "Library/SMS/sms.db")},
      {"record file", root / "info-3" / (Hashed("HomeDomain", "Library/Notes/notes.db") + ".mdinfo")},
      {".mddata", root / "info-3" / (Hashed("HomeDomain", "Library/SMS/sms.db") + ".mddata")},
      {"PhoneInfo.xml", root / "ufed" / "Lockdown Service" / "PhoneInfo.xml"},
      {"UFED database", root / "ufed" / "Backup Service" / "Library" / "SMS" / "sms.db"},
  };
  for (const auto& [what, path] : cases) {
    fs::remove(path);
    FifoTrap fifo(path);
    const auto start = std::chrono::steady_clock::now();
    Browse(path.parent_path().filename() == "Lockdown Service" ||
                   path.string().find("Backup Service") != std::string::npos
               ? root / "ufed"
               : path.parent_path());
    EXPECT_FALSE(fifo.Sprung()) << what << ": the program waited on the pipe";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << what;
  }
}

}  // namespace
}  // namespace qrv::test
