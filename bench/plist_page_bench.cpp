// The property-list page as a user meets it: Preview of a backed-up list in the main window, the
// page shown by the web engine, from the Preview until the page reports loaded. A list of 60,000
// small dictionaries (five keys each, 5.9 MB in binary form) beside a small one of ten keys. For
// each it prints the bytes of the page handed to the engine, the seconds to its load, and how much
// the program grew meanwhile: the resident memory of this process and of every process under it
// (the web engine lays pages out in processes of its own), each at its peak, summed, less what
// they held before. The goals: the large list's page loads within 2 s of the Preview and the
// program with its page engine grows by less than 300 MB. Measure a Release build.
//
//   QRV_PAGE_VIEW=1 plist_page_bench
//
// QRV_PAGE_ENGINE=plain measures the plain page view (the program's other page engine) instead.
//
// Without QRV_PAGE_VIEW the benchmark is skipped at once: the test run starts every benchmark once,
// in the sanitized build, where the web engine is slow to start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BenchProcessTree.h"
#include "BenchWindow.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/BackupFixtures.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/runtime/Application.h"
#include "ui/window/Main.h"

namespace {

using namespace qrv;
using namespace qrv::test;
namespace fs = std::filesystem;

constexpr const char* kDomain = "HomeDomain";
constexpr const char* kLargePath = "Library/Preferences/large.plist";
constexpr const char* kSmallPath = "Library/Preferences/small.plist";
constexpr int kLargeDictionaries = 60000;
// How long a page may take before the run calls it not loaded.
constexpr double kPatienceSeconds = 300;

// A dictionary of `count` dictionaries of five keys: a name, a number, a flag, a date and a note.
PlistValue ListOf(int count) {
  std::vector<std::pair<std::string, PlistValue>> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    entries.emplace_back(
        "item" + std::to_string(i),
        PlistValue::Dict({{"Name", PlistValue::String("Entry " + std::to_string(i))},
                          {"Count", PlistValue::Integer(i)},
                          {"Enabled", PlistValue::Boolean(i % 2 == 0)},
                          {"Changed", PlistValue::Date(300000000 + i)},
                          {"Note", PlistValue::String("a short note on entry " + std::to_string(i))}}));
  }
  return PlistValue::Dict(std::move(entries));
}

using bench::GrowthMiB;
using bench::ResidentNow;

class PlistWindow {
public:
  PlistWindow() : home_(fs::temp_directory_path() / ("qrv-plist-page-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(home_);
    const char* engine = std::getenv("QRV_PAGE_ENGINE");
    bench::StartWindowApp(home_, engine != nullptr && std::string(engine) == "plain"
                                     ? HTMLViewer::Engine::Plain
                                     : HTMLViewer::Engine::Web);
    const std::string id(40, 'b');
    BackupBuilder backup(home_ / "backup" / id, BackupForm::Mbdb);
    backup.Info("Bench", id, "4.2.1")
        .Add(kDomain, kLargePath, BinaryPlistBytes(ListOf(kLargeDictionaries)))
        .Add(kDomain, kSmallPath, BinaryPlistBytes(ListOf(2)));
    const fs::path folder = backup.Write();
    largeBytes_ = fs::file_size(folder / backup.ItemName(kDomain, kLargePath));
    data_ = std::make_shared<QRVData>(false);
    device_ = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), data_->Archive());
    device_->makeFileTree(false);
    Main& w = MainWindow();
    w.SetCurrentQRVDevice(device_);
    auto logged = w.MainViewer->onDocumentComplete;
    w.MainViewer->onDocumentComplete = [this, logged](const std::string& url) {
      ++loads_;
      if (logged) logged(url);
    };
  }
  ~PlistWindow() {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  struct Figures {
    double pageBytes = 0;
    double seconds = -1;  // negative: the page did not load
    double growthMiB = 0;
  };

  // Previews the list at `path` as the file list's Preview does and waits for its page.
  Figures Preview(const std::string& path) {
    Main& w = MainWindow();
    Figures figures;
    const std::map<pid_t, std::int64_t> before = ResidentNow();
    const int loadsBefore = loads_;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    w.Display_ShowFile("/Files/" + std::string(kDomain) + "/" + path);
    while (loads_ == loadsBefore && seconds() < kPatienceSeconds) Application::DoEvents(1);
    if (loads_ > loadsBefore) figures.seconds = seconds();
    figures.growthMiB = GrowthMiB(before);
    figures.pageBytes = static_cast<double>(w.Content().size());
    return figures;
  }

  std::uintmax_t LargeBytes() const { return largeBytes_; }

private:
  fs::path home_;
  std::uintmax_t largeBytes_ = 0;
  std::shared_ptr<QRVData> data_;
  std::shared_ptr<qrvDevice> device_;
  int loads_ = 0;
};

void BM_PlistPagePreview(benchmark::State& state) {
  if (std::getenv("QRV_PAGE_VIEW") == nullptr) {
    state.SkipWithError("QRV_PAGE_VIEW is not set (see the file's head)");
    return;
  }
  for (auto _ : state) {
    static PlistWindow window;
    // The engine's first page starts it; that is the start-up's cost, not the page's.
    window.Preview(kSmallPath);
    const PlistWindow::Figures small = window.Preview(kSmallPath);
    const PlistWindow::Figures large = window.Preview(kLargePath);
    std::printf("\n%-34s %14s %14s\n", "", "small list", "large list");
    std::printf("%-34s %14s %14.1f\n", "file (MB)", "-", static_cast<double>(window.LargeBytes()) / 1e6);
    std::printf("%-34s %14.0f %14.0f\n", "page handed to the engine (bytes)", small.pageBytes,
                large.pageBytes);
    std::printf("%-34s %14.3f %14.3f\n", "Preview to loaded page (s)", small.seconds, large.seconds);
    std::printf("%-34s %14.1f %14.1f\n", "growth, with the engine (MiB)", small.growthMiB, large.growthMiB);
    std::fflush(stdout);
    state.counters["small page bytes"] = small.pageBytes;
    state.counters["small seconds"] = small.seconds;
    state.counters["small growth MiB"] = small.growthMiB;
    state.counters["large page bytes"] = large.pageBytes;
    state.counters["large seconds"] = large.seconds;
    state.counters["large growth MiB"] = large.growthMiB;
    if (large.seconds < 0 || small.seconds < 0) state.SkipWithError("a page did not load");
  }
}
BENCHMARK(BM_PlistPagePreview)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The window opens fontconfig, which keeps its caches until exit: those bytes are fontconfig's
// own, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
