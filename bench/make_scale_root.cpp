// Writes the backup root that the whole program is measured on:
//
//   make_scale_root <folder>
//
// <folder>/scale/MobileSync/Backup  20 devices; the largest with 200,000 messages, 10,000
//                                   contacts with photos, 100,000 calls and 100,000 files
// <folder>/devices.tsv              what each device holds
//
// Start the program with XDG_DATA_HOME=<folder>/scale. The same build writes the same bytes.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "fixtures/SampleBackups.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScaleRoot.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/Picture.h"

namespace fs = std::filesystem;

namespace {

// Real JPEG files of a few colours and shapes: the program decodes them as it would any photo,
// but what they show does not matter here, so each size is painted eight times at most.
class FewPictures {
public:
  explicit FewPictures(fs::path scratch) : scratch_(std::move(scratch)) {}

  std::string operator()(int width, int height, int seed) {
    const auto key = std::make_tuple(width, height, seed % 8);
    auto found = painted_.find(key);
    if (found != painted_.end()) return found->second;
    qrv::Picture picture(width, height);
    qrv::Graphics& g = picture.Graphics();
    const int s = seed % 8;
    g.SetForeColor(qrv::Color::RGB(40 + s * 25, 120, 220 - s * 20));
    g.FillRect(0, 0, width, height);
    g.SetForeColor(qrv::Color::RGB(250, 210, 90));
    g.FillOval(width * 0.3, height * 0.25, width * 0.4, height * 0.4);
    const fs::path file = scratch_ / "picture.jpg";
    picture.Save(file.string(), qrv::Picture::Format::JPEG, 85);
    return painted_.emplace(key, qrv::test::ReadFile(file)).first->second;
  }

private:
  fs::path scratch_;
  std::map<std::tuple<int, int, int>, std::string> painted_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_scale_root <folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];
  if (fs::exists(folder / "scale")) {
    std::fprintf(stderr, "make_scale_root: %s already holds a scale root\n", folder.c_str());
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qrv::GuiApplication::Install();
  try {
    const qrv::test::ScratchFolder scratch;
    FewPictures pictures(scratch / "");
    const auto paint = [&](int width, int height, int seed) { return pictures(width, height, seed); };
    const auto devices = qrv::test::WriteScaleRoot(folder / "scale" / "MobileSync" / "Backup", paint);
    qrv::test::WriteFile(folder / "devices.tsv", qrv::test::SampleDeviceTable(devices));
    for (const auto& device : devices) {
      std::printf("%s\t%s\t%d messages\t%d contacts\t%d calls\t%d files\n", device.folder.c_str(),
                  device.name.c_str(), device.messages, device.contacts, device.calls, device.files);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_scale_root: %s\n", e.what());
    return 1;
  }
  return 0;
}
