// The file viewers' costs: the SHA-1 of a 1 GiB data file through the hash job beside the
// system's sha1sum on the same file, and a 12-megapixel JPEG decoded for the image screen beside
// the same picture decoded at full size.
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

#include "platform/files/FolderItem.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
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

}  // namespace
