// Building the file tree of a Manifest.mbdb/.mbdx backup, reopening it from its saved cache, and
// looking every file up in it.
//
// The default run uses a backup of 1,000 files so that it stays quick; set QRV_BENCH_FILES to a
// comma-separated list of sizes (for example "10000,100000") for the large cases. Counters:
// files, the resident memory the finished tree adds (tree_MB) and the process's peak (peak_MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchMbdb.h"
#include "BenchSizes.h"
#include "backup/index/MbdbIndex.h"
#include "common/SHA1.h"
#include "common/SHA1_Support.h"
#include "log/Logging.h"
#include "plist/bplist.h"

namespace {

using namespace qrv;

struct Backup {
  std::filesystem::path folder;
  std::vector<std::string> keys;  // the file-tree key path of every file
};

// Domains and path shapes as a phone backup has them: system domains with deep library paths,
// the camera roll with numbered folders, and a few hundred applications with their documents.
std::pair<std::string, std::string> FileNumber(std::size_t i) {
  switch (i % 4) {
    case 0:
      return {"HomeDomain", "Library/Caches/com.vendor.cache" + std::to_string(i % 50) + "/Data/" +
                                std::to_string(i % 7) + "/item" + std::to_string(i) + ".plist"};
    case 1:
      return {"MediaDomain",
              "Media/DCIM/" + std::to_string(100 + i % 40) + "APPLE/IMG_" + std::to_string(i) + ".JPG"};
    case 2:
      return {"AppDomain-com.vendor.app" + std::to_string(i % 300),
              "Documents/Folder" + std::to_string(i % 11) + "/Sub/file" + std::to_string(i) + ".dat"};
    default:
      return {"CameraRollDomain",
              "Media/PhotoData/Thumbnails/" + std::to_string(i % 90) + "/t" + std::to_string(i) + ".ithmb"};
  }
}

// The generated backups, removed when the program ends.
struct Made {
  std::map<std::size_t, Backup> backups;
  ~Made() {
    for (const auto& [files, backup] : backups) {
      std::error_code ignored;
      std::filesystem::remove_all(backup.folder, ignored);
    }
  }
};

const Backup& MakeBackup(std::size_t files) {
  static Made madeBackups;
  auto& made = madeBackups.backups;
  if (auto found = made.find(files); found != made.end()) {
    return found->second;
  }
  Backup backup;
  std::string pattern = (std::filesystem::temp_directory_path() / "qrv_bench_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  backup.folder = pattern;
  bench::MbdbWriter index;
  for (std::size_t i = 0; i < files; ++i) {
    const auto [domain, path] = FileNumber(i);
    std::ofstream(backup.folder / index.Add(domain, path, SHA1::Hash(path), 4096));
    std::string key = domain;
    if (const auto dash = key.find('-'); dash != std::string::npos) key[dash] = '/';
    backup.keys.push_back("/Files/" + key + "/" + path);
  }
  index.Save(backup.folder);
  return made.emplace(files, std::move(backup)).first->second;
}

double ResidentMB() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::shared_ptr<bplist> BuildTree(const Backup& backup) {
  return bench::BuildTree(std::make_shared<bench::BenchDevice>(backup.folder.string()));
}

void Quiet() {
  static const bool quiet = [] {
    Logging::SetConsoleSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
}

void BM_BuildFileTree(benchmark::State& state) {
  Quiet();
  const Backup& backup = MakeBackup(static_cast<std::size_t>(state.range(0)));
  double treeMB = 0;
  for (auto _ : state) {
    const double before = ResidentMB();
    auto tree = BuildTree(backup);
    treeMB = ResidentMB() - before;
    benchmark::DoNotOptimize(tree);
  }
  state.counters["files"] = static_cast<double>(backup.keys.size());
  state.counters["tree_MB"] = treeMB;
  state.counters["peak_MB"] = PeakMB();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(backup.keys.size()));
}

// Reopening a device from its saved tree: the tree written as the tree cache is written, then read
// back as a whole, as opening the device reads it.
void BM_ReopenFromCache(benchmark::State& state) {
  Quiet();
  const Backup& backup = MakeBackup(static_cast<std::size_t>(state.range(0)));
  const std::filesystem::path cache = backup.folder / "bench.qrvdata";
  if (!std::filesystem::exists(cache)) {
    BuildTree(backup)->Save(FolderItem::FromPath(cache.string()), false);
  }
  for (auto _ : state) {
    bplist tree(FolderItem::FromPath(cache.string()), false);
    if (!tree.xmlplist) {
      state.SkipWithError("the saved tree did not read");
      return;
    }
    benchmark::DoNotOptimize(tree.xmlplist);
  }
  state.counters["files"] = static_cast<double>(backup.keys.size());
  state.counters["peak_MB"] = PeakMB();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(backup.keys.size()));
}

// The look-up of one record through the index, as the quick pass makes it for each known
// database it finds (twice: its path, then its domain): the last entry, so the whole index is read.
void BM_FindRecordInIndex(benchmark::State& state) {
  Quiet();
  const std::size_t files = static_cast<std::size_t>(state.range(0));
  const Backup& backup = MakeBackup(files);
  const auto [domain, path] = FileNumber(files - 1);
  const std::string name = SHA1_Support::Hexify(SHA1::Hash(domain + "-" + path), false);
  const FolderItemPtr folder = FolderItem::FromPath(backup.folder.string());
  for (auto _ : state) {
    const auto entry = MbdbIndex::Find(folder, name);
    if (!entry || entry->path != path) {
      state.SkipWithError("the record was not found");
      return;
    }
  }
  state.counters["files"] = static_cast<double>(files);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files));
}

void BM_LookUpEveryFile(benchmark::State& state) {
  Quiet();
  const Backup& backup = MakeBackup(static_cast<std::size_t>(state.range(0)));
  auto tree = BuildTree(backup);
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string& key : backup.keys) {
      found += tree->KeyValue(key).StringValue().size() == 40 ? 1 : 0;
    }
  }
  if (found != backup.keys.size()) {
    state.SkipWithError("a file was not found in the tree");
  }
  state.counters["files"] = static_cast<double>(backup.keys.size());
  state.counters["peak_MB"] = PeakMB();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(backup.keys.size()));
}

const bool registered = [] {
  for (std::int64_t files : bench::SizesFromEnvironment(1000)) {
    benchmark::RegisterBenchmark("BM_BuildFileTree", BM_BuildFileTree)
        ->Arg(files)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ReopenFromCache", BM_ReopenFromCache)
        ->Arg(files)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FindRecordInIndex", BM_FindRecordInIndex)
        ->Arg(files)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LookUpEveryFile", BM_LookUpEveryFile)
        ->Arg(files)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
