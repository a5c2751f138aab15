// The property-list engine's hot paths: key-path lookups and assignments in large dictionaries
// (a file tree holds one key per backed-up file), and reading, searching and writing a 20 MB
// binary property list, and reading the same list in the XML form.
//
// The 20 MB cases run only when QRV_BENCH_LARGE=1 is set, so that a quick run of every benchmark
// stays quick; they report the process's peak resident memory (peak_rss_MB) after each step, and
// the read reports the resident memory its first document adds (document_MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "BenchMemory.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/text/Base64.h"
#include "plist/bplist.h"

namespace {

using qrv::bplist;

const bool kQuiet = [] {
  // Every assignment is logged; the console would only measure the terminal.
  qrv::Logging::SetConsoleSink([](const std::string&) {});
  return true;
}();

using qrv::bench::StatusMB;
double PeakRssMB() { return StatusMB("VmHWM"); }

std::string KeyName(int i) { return "Library/Data/file-" + std::to_string(i) + ".db"; }

// A list whose "/Files" dictionary holds `count` keys, loaded from XML text (as a saved file tree
// is) and kept for the life of the process.
bplist& FileTree(int count) {
  static std::map<int, std::unique_ptr<bplist>> trees;
  auto& tree = trees[count];
  if (!tree) {
    std::string xml = "<plist version=\"1.0\"><dict><key>Files</key><dict>";
    for (int i = 0; i < count; ++i) {
      xml += "<key>" + KeyName(i) + "</key><string>0123456789abcdef0123456789abcdef01234567</string>";
    }
    xml += "</dict></dict></plist>";
    auto doc = std::make_shared<qrv::XmlDocument>();
    doc->LoadXml(xml);
    tree = std::make_unique<bplist>(doc);
  }
  return *tree;
}

void BM_KeyGet(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bplist& tree = FileTree(count);
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> pick(0, count - 1);
  benchmark::DoNotOptimize(tree.Key("/Files/" + KeyName(0), false));  // the index is made once
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.Key("/Files/" + KeyName(pick(rng)), false));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyGet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_KeySet(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bplist& tree = FileTree(count);
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> pick(0, count - 1);
  benchmark::DoNotOptimize(tree.Key("/Files/" + KeyName(0), false));
  for (auto _ : state) {
    tree.Key("/Files/" + KeyName(pick(rng))) = "fedcba9876543210fedcba9876543210fedcba98";
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeySet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A new key each time: the dictionary grows by one pair per operation.
void BM_KeyAdd(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bplist& tree = FileTree(count);
  static int serial = 0;
  benchmark::DoNotOptimize(tree.Key("/Files/" + KeyName(0), false));
  for (auto _ : state) {
    tree.Key("/Files/added-" + std::to_string(++serial)) = "x";
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyAdd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// --- The 20 MB list --------------------------------------------------------------------------------

// A realistic mix: per application a dictionary of texts, numbers, dates, Booleans, nested
// dictionaries and arrays, and data values of a few kilobytes.
std::string LargeListXml(int apps) {
  std::mt19937 rng(3);
  std::string xml = "<plist version=\"1.0\"><dict><key>Apps</key><dict>";
  for (int a = 0; a < apps; ++a) {
    xml += "<key>app" + std::to_string(a) + "</key><dict>";
    xml += "<key>Name</key><string>Application number " + std::to_string(a) + " \xC3\xA9</string>";
    xml += "<key>Version</key><string>" + std::to_string(rng() % 20) + ".0." + std::to_string(rng() % 9) +
           "</string>";
    xml += "<key>Size</key><integer>" + std::to_string(rng()) + "</integer>";
    xml += "<key>Rating</key><real>" + std::to_string((rng() % 500) / 100.0) + "</real>";
    xml += "<key>Installed</key><date>2012-0" + std::to_string(1 + rng() % 9) + "-1" +
           std::to_string(rng() % 10) + "T10:20:30Z</date>";
    xml += "<key>Enabled</key>" + std::string(rng() % 2 ? "<true/>" : "<false/>");
    xml += "<key>Icon</key><data>" +
           qrv::EncodeBase64(std::string(2000 + rng() % 4000, static_cast<char>(rng())), 76) + "</data>";
    xml += "<key>Files</key><array>";
    for (int f = 0; f < 60; ++f) {
      xml += "<dict><key>Path</key><string>Documents/folder" + std::to_string(f % 7) + "/file" +
             std::to_string(f) + ".txt</string><key>Length</key><integer>" + std::to_string(rng() % 100000) +
             "</integer><key>Modified</key><date>2011-11-11T11:11:1" + std::to_string(f % 10) +
             "Z</date></dict>";
    }
    xml += "</array></dict>";
  }
  return xml + "</dict></dict></plist>";
}

struct LargeList {
  std::filesystem::path file;
  std::filesystem::path xmlFile;  // the same list in the XML form
  std::int64_t xmlBytes = 0;
  std::int64_t bytes = 0;
  int apps = 0;
  // Why the list could not be made; empty when it was.
  std::string error;
};

const LargeList& Large() {
  static LargeList large = [] {
    LargeList l;
    l.apps = 1850;
    l.file = std::filesystem::temp_directory_path() / "qrv_plist_bench_20mb.plist";
    l.xmlFile = std::filesystem::temp_directory_path() / "qrv_plist_bench_20mb.xml.plist";
    std::error_code ec;
    // Never measure a file an earlier run left.
    std::filesystem::remove(l.file, ec);
    std::filesystem::remove(l.xmlFile, ec);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(std::filesystem::temp_directory_path() / "qrv_plist_bench_20mb.plist", ignored);
      std::filesystem::remove(std::filesystem::temp_directory_path() / "qrv_plist_bench_20mb.xml.plist",
                              ignored);
    });
    // Made in a child process, so that making it does not count in this process's peak memory.
    const pid_t child = fork();
    if (child < 0) {
      l.error = "cannot start the process that makes the 20 MB list";
      return l;
    }
    if (child == 0) {
      int code = 1;
      try {
        auto doc = std::make_shared<qrv::XmlDocument>();
        doc->LoadXml(LargeListXml(l.apps));
        bplist list(doc);
        std::ofstream out(l.file, std::ios::binary);
        out << list.AsBinary()->Bytes();
        out.close();
        std::ofstream xmlOut(l.xmlFile, std::ios::binary);
        xmlOut << list.AsXML();
        xmlOut.close();
        code = out && xmlOut ? 0 : 1;
      } catch (...) {
      }
      std::_Exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      l.error = "the process that makes the 20 MB list failed";
      return l;
    }
    l.bytes = static_cast<std::int64_t>(std::filesystem::file_size(l.file, ec));
    l.xmlBytes = ec ? 0 : static_cast<std::int64_t>(std::filesystem::file_size(l.xmlFile, ec));
    if (ec || l.bytes == 0 || l.xmlBytes == 0) {
      l.error = "the 20 MB list was not written";
    }
    return l;
  }();
  return large;
}

// False, with the benchmark marked as failed, when the 20 MB list could not be made.
bool LargeReady(benchmark::State& state) {
  if (!Large().error.empty()) {
    state.SkipWithError(Large().error.c_str());
    return false;
  }
  return true;
}

void ReadLarge(benchmark::State& state, const std::filesystem::path& file, std::int64_t bytes) {
  if (!LargeReady(state)) {
    return;
  }
  double held = -1;
  for (auto _ : state) {
    // libxml2's small blocks live in slabs of their own, which the allocator's count does not
    // see: what the first read adds to the resident size is the document's size.
    const double before = StatusMB("VmRSS");
    bplist list(qrv::FolderItem::FromPath(file.string()), false);
    if (!list.xmlplist) state.SkipWithError("the list did not read");
    benchmark::DoNotOptimize(list.xmlplist);
    if (held < 0) held = StatusMB("VmRSS") - before;
  }
  state.counters["document_MB"] = held;
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_rss_MB"] = PeakRssMB();
}
void BM_Large_Read(benchmark::State& state) { ReadLarge(state, Large().file, Large().bytes); }
// The same list in the XML form, as every Info.plist and a saved file tree are read.
void BM_Large_ReadXml(benchmark::State& state) { ReadLarge(state, Large().xmlFile, Large().xmlBytes); }

bplist& LargeOpened() {
  static bplist list(qrv::FolderItem::FromPath(Large().file.string()), false);
  return list;
}

void BM_Large_KeyGet(benchmark::State& state) {
  if (!LargeReady(state)) {
    return;
  }
  bplist& list = LargeOpened();
  std::mt19937 rng(4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        list.Key("/Apps/app" + std::to_string(rng() % Large().apps) + "/Version", false));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Large_WriteBinary(benchmark::State& state) {
  if (!LargeReady(state)) {
    return;
  }
  bplist& list = LargeOpened();
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.AsBinary());
  }
  state.SetBytesProcessed(state.iterations() * Large().bytes);
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Large_WriteXml(benchmark::State& state) {
  if (!LargeReady(state)) {
    return;
  }
  bplist& list = LargeOpened();
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.AsXML());
  }
  state.SetBytesProcessed(state.iterations() * Large().bytes);
  state.counters["peak_rss_MB"] = PeakRssMB();
}

// The peak resident memory of another process while it runs, in kB, from the kernel's own
// high-water mark of that process's memory (its rusage would also count this process's memory,
// which it holds until exec).
long ChildPeakKB(pid_t child) {
  // Until the exec the child is a copy of this process, with this process's memory.
  std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
  std::string name;
  if (!std::getline(comm, name) || name != "plistutil") {
    return 0;
  }
  return std::max<long>(qrv::bench::StatusKiB(std::to_string(child), "VmHWM"), 0);
}

// An independent converter on the same file in the same run, for comparison: plistutil (from
// Debian's libplist-utils, when it is installed) reading the binary list and writing it as XML or
// binary. Its peak memory is sampled every millisecond while it runs.
void PlistutilConvert(benchmark::State& state, const char* format) {
  if (!LargeReady(state)) {
    return;
  }
  if (std::system("command -v plistutil >/dev/null 2>&1") != 0) {
    state.SkipWithError("plistutil is not installed");
    return;
  }
  long peakKB = 0;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      execlp("plistutil", "plistutil", "-i", Large().file.c_str(), "-o", "/dev/null", "-f", format,
             static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    int status = 0;
    pid_t done = 0;
    while (child > 0 && (done = waitpid(child, &status, WNOHANG)) == 0) {
      peakKB = std::max(peakKB, ChildPeakKB(child));
      usleep(1000);
    }
    if (child < 0 || done != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("plistutil failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * Large().bytes);
  state.counters["plistutil_peak_rss_MB"] = static_cast<double>(peakKB) / 1024.0;
}
void BM_Large_PlistutilToXml(benchmark::State& state) { PlistutilConvert(state, "xml"); }
void BM_Large_PlistutilToBinary(benchmark::State& state) { PlistutilConvert(state, "bin"); }

const bool kLargeRegistered = [] {
  const char* flag = std::getenv("QRV_BENCH_LARGE");
  if (flag == nullptr || std::string(flag) != "1") {
    return false;
  }
  // Wall-clock time throughout, so that the converter's time in its own process compares.
  benchmark::RegisterBenchmark("BM_Large_Read", BM_Large_Read)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_Large_ReadXml", BM_Large_ReadXml)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_Large_KeyGet", BM_Large_KeyGet)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Large_WriteBinary", BM_Large_WriteBinary)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_Large_WriteXml", BM_Large_WriteXml)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_Large_PlistutilToXml", BM_Large_PlistutilToXml)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_Large_PlistutilToBinary", BM_Large_PlistutilToBinary)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
