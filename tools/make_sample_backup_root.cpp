// Writes a sample backup root (devices of every backup form the program reads) into a folder,
// for trying the program by hand:
//
//   make_sample_backup_root <folder>
//   HOME=... XDG_DATA_HOME=<data> ./run     with <folder> = <data>/MobileSync/Backup

#include <cstdio>
#include <filesystem>

#include "fixtures/BackupRootFixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_backup_root <folder>\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  for (const auto& device : qrv::test::WriteBackupRoot(argv[1])) {
    std::printf("%s\t%s\t%s\n", device.folder.c_str(), device.identifier.c_str(), device.name.c_str());
  }
  return 0;
}
