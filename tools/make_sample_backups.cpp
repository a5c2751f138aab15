// Writes the sample backups for a first run and the roots of bad input for the end-to-end walk:
//
//   make-sample-backups <folder>
//
// <folder>/sample/MobileSync/Backup         five devices of every form and system version
// <folder>/damaged/MobileSync/Backup        a backup with a truncated Manifest.mbdb
// <folder>/no-info/MobileSync/Backup        a backup folder without Info.plist
// <folder>/unreadable/MobileSync/Backup     a backup folder its owner may not read
// <folder>/empty-folders/MobileSync/Backup  1,000 empty folders
// <folder>/hostile/MobileSync/Backup        devices whose texts, names, pictures and databases
//                                           attack the program (tests/fixtures/HostileRoot.h)
// <folder>/devices.tsv                      what each sample device holds
//
// Each of <folder>/<name> is a data folder: start the program with XDG_DATA_HOME=<folder>/<name>.
// The same build writes the same bytes every time. The pictures are painted with the program's
// own graphics, so they are real JPEG files.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "fixtures/HostileRoot.h"
#include "fixtures/SampleBackups.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/Picture.h"

namespace fs = std::filesystem;

namespace {

using qrv::Color;

// Scenes of a few shapes: a sky, a sun or moon, hills and a house, their colours from the seed.
class ScenePainter {
public:
  explicit ScenePainter(fs::path scratch) : scratch_(std::move(scratch)) {}

  std::string operator()(int width, int height, int seed) const {
    qrv::Picture picture(width, height);
    qrv::Graphics& g = picture.Graphics();
    const auto s = static_cast<unsigned>(seed) * 2654435761u;
    const int hue = static_cast<int>(s % 200);
    const double w = width, h = height;
    for (int band = 0; band < 16; ++band) {  // the sky, darker towards the top
      g.SetForeColor(Color::RGB(40 + hue / 2 + band * 6, 90 + band * 8, 200 - hue / 3 + band * 2));
      g.FillRect(0, h * band / 24.0, w, h / 24.0 + 1);
    }
    g.SetForeColor(Color::RGB(120 + hue / 2, 160 + hue / 4, 230));
    g.FillRect(0, h * 16 / 24.0, w, h);
    const double sunX = w * (0.15 + static_cast<double>((s >> 8) % 70) / 100.0);
    g.SetForeColor((s & 1) ? Color::RGB(255, 214, 90) : Color::RGB(240, 240, 255));
    g.FillOval(sunX, h * 0.12, h * 0.2, h * 0.2);
    for (int hill = 0; hill < 3; ++hill) {
      const double top = h * (0.45 + 0.1 * hill + static_cast<double>((s >> (hill * 4)) % 10) / 100.0);
      g.SetForeColor(Color::RGB(30 + hill * 30, 110 + hill * 25 + hue / 5, 50 + hill * 10));
      g.FillPolygon(
          {-w * 0.2 + hill * w * 0.3, h, w * 0.25 + hill * w * 0.3, top, w * 0.8 + hill * w * 0.3, h});
    }
    const double houseX = w * (0.1 + static_cast<double>((s >> 12) % 60) / 100.0);
    g.SetForeColor(Color::RGB(200, 70 + hue / 3, 60));
    g.FillRect(houseX, h * 0.7, w * 0.16, h * 0.18);
    g.SetForeColor(Color::RGB(90, 50, 40));
    g.FillPolygon({houseX - w * 0.02, h * 0.7, houseX + w * 0.08, h * 0.58, houseX + w * 0.18, h * 0.7});
    const fs::path file = scratch_ / "picture.jpg";
    picture.Save(file.string(), qrv::Picture::Format::JPEG, 85);
    return qrv::test::ReadFile(file);
  }

private:
  fs::path scratch_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-backups <folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];
  if (fs::exists(folder / "sample")) {
    std::fprintf(stderr, "make-sample-backups: %s already holds sample backups\n", folder.c_str());
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qrv::GuiApplication::Install();
  try {
    const fs::path scratch = folder / ".painting";
    fs::create_directories(scratch);
    const auto backup = [&](const char* name) { return folder / name / "MobileSync" / "Backup"; };
    const ScenePainter paint(scratch);
    const auto devices = qrv::test::WriteSampleRoot(backup("sample"), paint);
    qrv::test::WriteDamagedRoot(backup("damaged"), paint);
    qrv::test::WriteNoInfoRoot(backup("no-info"), paint);
    qrv::test::WriteUnreadableRoot(backup("unreadable"), paint);
    qrv::test::WriteEmptyFoldersRoot(backup("empty-folders"), 1000);
    qrv::test::WriteHostileRoot(backup("hostile"), paint);
    fs::remove_all(scratch);
    qrv::test::WriteFile(folder / "devices.tsv", qrv::test::SampleDeviceTable(devices));
    for (const auto& device : devices) {
      std::printf("%s\t%s\t%s %s\t%d files\n", device.folder.c_str(), device.name.c_str(),
                  device.productType.c_str(), device.version.c_str(), device.files);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample-backups: %s\n", e.what());
    return 1;
  }
  return 0;
}
