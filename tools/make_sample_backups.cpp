// Writes the sample backups for a first run and the roots of bad input for the end-to-end walk:
//
//   make-sample-backups <folder>
//
// <folder>/sample/MobileSync/Backup         five devices of every backup form and system version,
//                                           and an extraction tool's folder of a sixth
// <folder>/damaged/MobileSync/Backup        a backup with a truncated Manifest.mbdb
// <folder>/no-info/MobileSync/Backup        a backup folder without Info.plist
// <folder>/unreadable/MobileSync/Backup     a backup folder its owner may not read
// <folder>/empty-folders/MobileSync/Backup  1,000 empty folders
// <folder>/hostile/MobileSync/Backup        devices whose texts, names, pictures and databases
//                                           attack the program (tests/fixtures/HostileRoot.h)
// <folder>/devices.tsv                      what each sample device holds
// <folder>/emoji/Xtras/Emoji                the emoji pictures of the 3.x and 4.x phones' codes,
//                                           to copy into the preference folder
//
// Each of <folder>/<name> is a data folder: start the program with XDG_DATA_HOME=<folder>/<name>.
// The same build writes the same bytes every time. The pictures are painted with the program's
// own graphics, so they are real JPEG files.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/HostileRoot.h"
#include "fixtures/SampleBackups.h"
#include "fixtures/SampleContent.h"
#include "fixtures/SampleUfed.h"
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

// The emoji of the phones of 3.x and 4.x: they stored an emoji as one private-use character,
// U+E001 and on, numbered after the Shift-JIS codes of one carrier's handsets (the fourth field
// of the Unicode data's EmojiSources.txt); an emoji without such a code stays as it is.
class PhoneEmoji {
public:
  // The table of the file; empty when the file cannot be read.
  static PhoneEmoji Load(const fs::path& sources) {
    PhoneEmoji table;
    std::ifstream in(sources);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.front() == '#') continue;
      std::vector<std::string> fields;
      std::stringstream parts(line);
      for (std::string field; std::getline(parts, field, ';');) fields.push_back(field);
      if (fields.size() < 4 || fields[3].size() != 4) continue;
      const unsigned code = PrivateCode(std::stoul(fields[3], nullptr, 16));
      if (code == 0) continue;
      std::string unified;
      std::stringstream points(fields[0]);
      for (std::string point; points >> point;) unified += Utf8(std::stoul(point, nullptr, 16));
      table.codes_.emplace(unified, code);
      table.longest_ = std::max(table.longest_, unified.size());
    }
    return table;
  }

  bool Empty() const { return codes_.empty(); }

  // The text with every emoji of the table as its private-use character (a variation selector
  // after it dropped: those phones had none).
  std::string Stored(const std::string& text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      bool found = false;
      for (std::size_t n = std::min(longest_, text.size() - i); n > 0 && !found; --n) {
        const auto hit = codes_.find(text.substr(i, n));
        if (hit == codes_.end()) continue;
        out += Utf8(hit->second);
        i += n;
        if (text.compare(i, 3, "\xEF\xB8\x8F") == 0) i += 3;  // U+FE0F
        found = true;
      }
      if (!found) out += text[i++];
    }
    return out;
  }

  // Draws every code's emoji, 40 pixels square on a transparent ground, as emoji-XXXX.png.
  void DrawPictures(const fs::path& folder) const {
    fs::create_directories(folder);
    for (const auto& [unified, code] : codes_) {
      // Drawn on white and on black: where the two differ the emoji lets the ground through.
      const qrv::PicturePtr white = Drawn(unified, Color::White());
      const qrv::PicturePtr black = Drawn(unified, Color::Black());
      qrv::Picture picture(kSize, kSize);
      qrv::PicturePtr mask = picture.Mask();
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          const Color w = white->Pixel(x, y), b = black->Pixel(x, y);
          const int through = std::clamp((w.red - b.red + w.green - b.green + w.blue - b.blue) / 3, 0, 255);
          const int alpha = 255 - through;
          const auto channel = [alpha](int v) { return alpha == 0 ? 0 : std::min(255, v * 255 / alpha); };
          picture.SetPixel(x, y, Color::RGB(channel(b.red), channel(b.green), channel(b.blue)));
          mask->SetPixel(x, y, Color::RGB(through, through, through));
        }
      }
      char name[32];
      std::snprintf(name, sizeof name, "emoji-%04X.png", code);
      picture.Save((folder / name).string(), qrv::Picture::Format::PNG);
    }
  }

private:
  static constexpr int kSize = 40;

  // The private-use character of a Shift-JIS code: six blocks of 90 codes by lead byte and the
  // trail's half (0x41 or 0xA1), the trail byte 0x7F never used; 0 for a code outside them.
  static unsigned PrivateCode(unsigned sjis) {
    static const std::map<unsigned, unsigned> kBlocks = {{0xF941, 0xE001}, {0xF741, 0xE101},
                                                         {0xF7A1, 0xE201}, {0xF9A1, 0xE301},
                                                         {0xFB41, 0xE401}, {0xFBA1, 0xE501}};
    const unsigned lead = sjis >> 8, trail = sjis & 0xFF;
    const unsigned first = trail >= 0xA1 ? 0xA1 : 0x41;
    const auto block = kBlocks.find(lead << 8 | first);
    if (block == kBlocks.end() || trail < first || trail == 0x7F) return 0;
    return block->second + (trail - first) - (first == 0x41 && trail > 0x7F ? 1 : 0);
  }

  static std::string Utf8(unsigned code) {
    std::string out;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  }

  static qrv::PicturePtr Drawn(const std::string& emoji, Color ground) {
    auto picture = std::make_shared<qrv::Picture>(kSize, kSize);
    qrv::Graphics& g = picture->Graphics();
    g.SetForeColor(ground);
    g.FillRect(0, 0, kSize, kSize);
    g.SetTextFont("Noto Color Emoji");
    g.SetTextSize(kSize * 0.8);
    const double width = g.StringWidth(emoji);
    g.DrawString(emoji, (kSize - width) / 2, (kSize - g.TextHeight()) / 2 + g.TextAscent());
    return picture;
  }

  std::map<std::string, unsigned> codes_;
  std::size_t longest_ = 0;
};

constexpr const char* kEmojiSources = "/usr/share/unicode/EmojiSources.txt";
constexpr const char* kEmojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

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
    const PhoneEmoji emoji = PhoneEmoji::Load(kEmojiSources);
    if (emoji.Empty()) {
      std::fprintf(stderr, "make-sample-backups: no %s: the phones keep emoji as they are\n", kEmojiSources);
    } else {
      qrv::test::SetPhoneTextForm([&emoji](qrv::test::VersionBand band, const std::string& text) {
        return band >= qrv::test::VersionBand::Exactly30000 ? emoji.Stored(text) : text;
      });
      if (fs::exists(kEmojiFont)) {
        emoji.DrawPictures(folder / "emoji" / "Xtras" / "Emoji");
      } else {
        std::fprintf(stderr, "make-sample-backups: no %s: no emoji pictures\n", kEmojiFont);
      }
    }
    auto devices = qrv::test::WriteSampleRoot(backup("sample"), paint);
    devices.push_back(qrv::test::WriteSampleUfed(backup("sample"), paint));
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
