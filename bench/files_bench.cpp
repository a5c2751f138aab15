// The file viewers' costs: the SHA-1 of a 1 GiB data file through the hash job beside the
// system's sha1sum on the same file, a 12-megapixel JPEG decoded for the image screen beside the
// same picture decoded at full size, and a camera folder of 10,000 pictures listed by the file
// browser in the main window (offscreen, in a home of the run's own).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "BenchWindow.h"
#include "backup/library/qrvDevice.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"
#include "views/files/FileHashJob.h"

namespace {

using namespace qrv;

// The run's scratch folder, removed at exit: it holds a file of a gigabyte.
struct Scratch {
  std::filesystem::path folder;
  Scratch() : folder(std::filesystem::temp_directory_path() / ("files_bench_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

const std::filesystem::path& Folder() {
  static const Scratch scratch;
  return scratch.folder;
}

// 1 GiB of varied bytes, written once per run (a sparse file would be read from no disk at all).
const std::filesystem::path& LargeFile() {
  static const std::filesystem::path file = [] {
    const auto path = Folder() / "large.bin";
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int mib = 0; mib < 1024; ++mib) {
      for (char& c : block) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
  }();
  return file;
}

void BM_HashJob_1GiB(benchmark::State& state) {
  const FolderItemPtr file = FolderItem::FromPath(LargeFile().string());
  for (auto _ : state) {
    const FileHashJob::Result result = FileHashJob::Run(file, [](double) { return true; });
    if (result.outcome != FileHashJob::Outcome::Hashed) state.SkipWithError("not hashed");
    benchmark::DoNotOptimize(result.hex);
  }
  state.SetBytesProcessed(state.iterations() * (std::int64_t{1} << 30));
}
BENCHMARK(BM_HashJob_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file through the system's tool, for comparison in the same run.
void BM_Sha1sum_1GiB(benchmark::State& state) {
  const std::string command = "sha1sum '" + LargeFile().string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sha1sum failed");
  }
  state.SetBytesProcessed(state.iterations() * (std::int64_t{1} << 30));
}
BENCHMARK(BM_Sha1sum_1GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 4000 x 3000 photograph-like JPEG (gradients and shapes, not one flat colour).
const std::filesystem::path& PhotoFile() {
  static const std::filesystem::path file = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Picture picture(4000, 3000);
    Graphics& g = picture.Graphics();
    for (int band = 0; band < 300; ++band) {
      g.SetForeColor(Color::RGB(band % 256, (band * 7) % 256, 255 - band % 256));
      g.FillRect(0, band * 10, 4000, 10);
    }
    for (int i = 0; i < 200; ++i) {
      g.SetForeColor(Color::RGB((i * 37) % 256, (i * 91) % 256, (i * 53) % 256));
      g.FillOval((i * 197) % 3800, (i * 131) % 2800, 40 + i % 150, 40 + (i * 3) % 150);
    }
    const auto path = Folder() / "photo.jpg";
    picture.Save(path.string(), Picture::Format::JPEG, 92);
    return path;
  }();
  return file;
}

void DecodePhoto(benchmark::State& state, int box) {
  const std::string path = PhotoFile().string();
  for (auto _ : state) {
    std::string reason;
    PicturePtr picture = Picture::OpenUntrusted(path, box, box, &reason);
    if (!picture) state.SkipWithError(reason.c_str());
    benchmark::DoNotOptimize(picture);
  }
}

// As the image screen asks for it: no larger than 1024 x 1024.
void BM_Photo12MP_Shown(benchmark::State& state) { DecodePhoto(state, 1024); }
BENCHMARK(BM_Photo12MP_Shown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Photo12MP_FullSize(benchmark::State& state) { DecodePhoto(state, 0); }
BENCHMARK(BM_Photo12MP_FullSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window with a device whose tree holds a camera folder of 10,000 pictures. The device's
// backup folder is empty: the listing has no picture's bytes to read.
constexpr int kCameraPictures = 10000;
const char* const kCameraFolder = "/Files/CameraRollDomain/Media/DCIM/100APPLE";

Main& CameraWindow() {
  static Main* window = [] {
    const std::filesystem::path home = Folder() / "home";
    std::filesystem::create_directories(home / "backup");
    bench::StartWindowApp(home);
    auto tree = std::make_shared<bplist>();
    tree->SetKey("/Device Name", Variant(std::string("Camera")));
    tree->SetKey("/Minitree", Variant(false));
    for (int i = 0; i < kCameraPictures; ++i) {
      tree->SetKey(std::string(kCameraFolder) + "/IMG_" + std::to_string(10000 + i) + ".JPG",
                   Variant(std::string(40, 'a')));
    }
    static auto device = std::make_shared<qrvDevice>();
    device->BackupFolder(FolderItem::FromPath((home / "backup").string()));
    device->SetFileTree(tree);
    Main& w = MainWindow();
    w.SetCurrentQRVDevice(device);
    return &w;
  }();
  return *window;
}

void BM_ListCameraFolder_10000(benchmark::State& state) {
  Main& w = CameraWindow();
  for (auto _ : state) {
    w.Display_ListFiles(kCameraFolder);
    if (w.Databox->ListCount() != kCameraPictures) state.SkipWithError("not every picture was listed");
  }
  state.SetItemsProcessed(state.iterations() * kCameraPictures);
}
BENCHMARK(BM_ListCameraFolder_10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The listing bench opens the main window, and fontconfig keeps its caches until exit: those
// bytes are fontconfig's own, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
