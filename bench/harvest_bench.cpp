// The harvest of a backup root: one device per folder, with folders that all hold backups of one
// device (the same identifier in every Info.plist, every one of the same date) and folders that
// each hold a device of their own.
//
// The default run harvests roots of 1,000 folders, so that a quick run of every benchmark stays
// quick; set QRV_BENCH_LARGE=1 for roots of 4,000 folders as well. The time grows with the number
// of folders alone, the same for one identifier as for many.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backup/library/QRVData.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"

namespace {

using namespace qrv;
namespace fs = std::filesystem;

// The application as the harvest sees it: a backup root of the benchmark's own.
class BenchApp : public AppServices {
public:
  int StageCode() const override { return 3; }
  FolderItemPtr mobilesyncfolder() override { return root; }
  FolderItemPtr root;
};

std::string Identifier(int device) {
  char text[41];
  std::snprintf(text, sizeof text, "%040d", device);
  return text;
}

// An XML Info.plist with the keys the harvest reads.
std::string InfoPlist(const std::string& identifier, int number) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "<key>Device Name</key><string>Phone</string>\n"
         "<key>Display Name</key><string>Phone " +
         std::to_string(number) +
         "</string>\n"
         "<key>Last Backup Date</key><date>2010-10-01T10:00:00Z</date>\n"
         "<key>Product Type</key><string>iPhone3,1</string>\n"
         "<key>Product Version</key><string>4.2.1</string>\n"
         "<key>Target Identifier</key><string>" +
         identifier + "</string>\n</dict>\n</plist>\n";
}

// A root of `folders` backup folders, written once per shape and removed at exit.
const fs::path& Root(int folders, bool sameIdentifier) {
  struct Roots {
    fs::path base;
    std::map<std::pair<int, bool>, fs::path> made;
    ~Roots() {
      std::error_code ignored;
      fs::remove_all(base, ignored);
    }
  };
  static Roots roots;
  if (roots.base.empty()) {
    std::string pattern = (fs::temp_directory_path() / "qrv-harvest-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    roots.base = pattern;
  }
  fs::path& root = roots.made[{folders, sameIdentifier}];
  if (root.empty()) {
    root = roots.base / ((sameIdentifier ? "same-" : "distinct-") + std::to_string(folders));
    for (int i = 0; i < folders; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "backup-%05d", i);
      fs::create_directories(root / name);
      std::ofstream(root / name / "Info.plist") << InfoPlist(Identifier(sameIdentifier ? 1 : i + 1), i);
    }
  }
  return root;
}

void BM_Harvest(benchmark::State& state, bool sameIdentifier) {
  Logging::SetConsoleSink([](const std::string&) {});
  const int folders = static_cast<int>(state.range(0));
  BenchApp app;
  app.root = FolderItem::FromPath(Root(folders, sameIdentifier).string());
  ScopedAppServices installed(app);
  std::int64_t devices = 0;
  for (auto _ : state) {
    QRVData data(false);
    data.Harvest();
    devices = data.Count();
  }
  if (devices != folders) {
    state.SkipWithError("a folder gave no device");
  }
  state.counters["devices"] = static_cast<double>(devices);
  state.SetItemsProcessed(state.iterations() * folders);
}

const bool registered = [] {
  std::vector<std::int64_t> sizes{1000};
  if (const char* large = std::getenv("QRV_BENCH_LARGE"); large && std::string(large) == "1") {
    sizes.push_back(4000);
  }
  for (std::int64_t folders : sizes) {
    benchmark::RegisterBenchmark("BM_HarvestSameIdentifier", BM_Harvest, true)
        ->Arg(folders)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HarvestDistinctIdentifiers", BM_Harvest, false)
        ->Arg(folders)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
