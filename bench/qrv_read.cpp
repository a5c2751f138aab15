// One read as a whole process, to time with /usr/bin/time beside other readers of the same file:
//
//   qrv_read plist FILE            reads a property list (binary or XML) into its document
//   qrv_read tree FOLDER [CACHE]   builds the file tree of a Manifest.mbdb/.mbdx backup; with
//                                  CACHE, also saves the tree there as the tree cache is saved
//
// Prints what it read, so that a run can be checked against the other readers.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchDevice.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"

namespace {

using namespace qrv;

// The platform's file items name absolute paths only.
std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

int Usage() {
  std::fprintf(stderr, "usage: qrv_read plist FILE | qrv_read tree FOLDER [CACHE]\n");
  return 2;
}

int ReadPlist(const std::string& path) {
  bplist list(FolderItem::FromPath(path), false);
  if (!list.xmlplist) {
    std::fprintf(stderr, "%s: not a property list that reads\n", path.c_str());
    return 1;
  }
  XmlNodePtr root = list.xmlplist->DocumentElement();
  XmlNodePtr top = root ? root->FirstChild() : nullptr;
  std::printf("top %s of %d children\n", top ? top->Name().c_str() : "(none)", top ? top->ChildCount() : 0);
  return 0;
}

int ReadTree(const std::string& folder, const std::string& cache) {
  auto device = std::make_shared<bench::BenchDevice>(folder);
  std::shared_ptr<bplist> tree = bench::BuildTree(device);
  std::printf("files %d, folders %d, bad %d\n", device->TreeFileCount, device->TreeFolderCount,
              device->TreeBadCount);
  if (!cache.empty()) {
    tree->Save(FolderItem::FromPath(cache), false);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Logging::SetConsoleSink([](const std::string&) {});
  if (argc < 3) {
    return Usage();
  }
  const std::string what = argv[1];
  try {
    if (what == "plist" && argc == 3) {
      return ReadPlist(Absolute(argv[2]));
    }
    if (what == "tree" && argc <= 4) {
      return ReadTree(Absolute(argv[2]), argc == 4 ? Absolute(argv[3]) : "");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qrv_read: %s\n", e.what());
    return 1;
  }
  return Usage();
}
