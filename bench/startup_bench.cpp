// Start-up of the whole program to its device list, on backup roots of 1, 20 and 100 devices whose
// Info.plist files are each about 1 MB: the program of this build is started offscreen in a home
// of its own, and the time runs until its log says the list is up (the cover over the window is
// taken away once every device is read, right before the list is shown); then it is stopped.
//
// The program is the bundle of the same build (../Quorvane/Contents/MacOS/quorvane beside this
// benchmark's folder); without it the benchmark says so and is skipped. Measure a Release build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ProgramStart.h"

namespace {

namespace fs = std::filesystem;
using qrv::bench::ProgramStart;

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string BigEndian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// An XML Info.plist of about `bytes` bytes: the usual keys, then the applications' data that the
// synchronisation software keeps there, as base64 lines.
std::string InfoPlist(int device, std::size_t bytes) {
  char identifier[41];
  std::snprintf(identifier, sizeof identifier, "%040d", device + 1);
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>Device Name</key><string>Phone " +
      std::to_string(device + 1) + "</string>\n<key>Display Name</key><string>Phone " +
      std::to_string(device + 1) + "</string>\n<key>Last Backup Date</key><date>2010-10-0" +
      std::to_string(1 + device % 9) +
      "T10:00:00Z</date>\n<key>Product Type</key><string>iPhone3,1</string>\n"
      "<key>Product Version</key><string>4.2.1</string>\n<key>Target Identifier</key><string>" +
      identifier + "</string>\n<key>iTunes Files</key>\n<dict>\n";
  static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uint32_t state = static_cast<std::uint32_t>(device) * 2654435761u + 1;
  for (int entry = 0; text.size() < bytes; ++entry) {
    text += "<key>App " + std::to_string(entry) + ".plist</key>\n<data>\n";
    for (int line = 0; line < 64; ++line) {
      for (int c = 0; c < 68; ++c) {
        state = state * 1664525u + 1013904223u;
        text += kBase64[state >> 26];
      }
      text += '\n';
    }
    text += "</data>\n";
  }
  return text + "</dict>\n</dict>\n</plist>\n";
}

// A root of `devices` Manifest.mbdb backups holding no files, each with a 1 MB Info.plist.
fs::path MakeRoot(int devices) {
  const fs::path world = fs::temp_directory_path() /
                         ("qrv-startup-bench-" + std::to_string(::getpid()) + "-" + std::to_string(devices));
  fs::remove_all(world);
  const fs::path root = world / "data" / "MobileSync" / "Backup";
  for (int d = 0; d < devices; ++d) {
    const fs::path folder = root / ("device-" + std::to_string(d));
    Write(folder / "Info.plist", InfoPlist(d, 1 << 20));
    Write(folder / "Manifest.mbdb", std::string("mbdb\x05\x00", 6));
    Write(folder / "Manifest.mbdx", std::string("mbdx\x02\x00", 6) + BigEndian(0, 4));
  }
  return world;
}

void BM_StartupToDeviceList(benchmark::State& state) {
  if (!fs::exists(ProgramStart::Program())) {
    state.SkipWithError(("the program is not built: " + ProgramStart::Program().string()).c_str());
    return;
  }
  const int devices = static_cast<int>(state.range(0));
  const fs::path world = MakeRoot(devices);
  for (auto _ : state) {
    const double seconds = ProgramStart::ToDeviceList(world / "home", world / "data").seconds;
    if (seconds < 0) {
      state.SkipWithError("the program ended or hung before showing the device list");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["devices"] = devices;
  std::error_code ignored;
  fs::remove_all(world, ignored);
}

BENCHMARK(BM_StartupToDeviceList)->Arg(1)->Arg(20)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
