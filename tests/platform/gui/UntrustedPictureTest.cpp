/*
 * Paints a two-coloured JPEG, alters its bytes or swaps them for other fixtures, and checks what
 * the picture decoder makes of them. The fixture saves the painted picture into its folder and
 * reads it back, so tests handle encoded bytes that they can change and write out again under a
 * name of their choice. Decoding goes in by path or by bytes in memory. A refusal shows as a null
 * picture with a reason, a success as a size and, in some tests, the colours at chosen pixels.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/HostilePictures.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"

namespace qrv {
namespace {

// Linux gives ru_maxrss in KiB, hence the division. It is a high-water mark that does not fall
// when memory is freed, so the difference of two readings is growth beyond the earlier peak.
long PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

class UntrustedPictureTest : public test::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    folder_ = test::Sandbox::NewFolder("pictures");
  }

  // A JPEG with a red left half and a blue right half, so that a turn shows.
  std::string Jpeg(int width, int height) {
    Picture picture(width, height);
    Graphics& g = picture.Graphics();
    g.SetForeColor(Color::RGB(220, 0, 0));
    g.FillRect(0, 0, width / 2.0, height);
    g.SetForeColor(Color::RGB(0, 0, 220));
    g.FillRect(width / 2.0, 0, width / 2.0, height);
    const auto file = folder_ / "painted.jpg";
    picture.Save(file.string(), Picture::Format::JPEG, 90);
    return test::ReadFile(file);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    test::WriteFile(folder_ / name, bytes);
    return (folder_ / name).string();
  }

  // The painted colours are 220 and 0; the wide thresholds leave room for what JPEG compression
  // and scaling shift.
  static bool Reddish(Color c) { return c.red > 150 && c.blue < 80; }
  static bool Bluish(Color c) { return c.blue > 150 && c.red < 80; }

  std::filesystem::path folder_;
};

TEST_F(UntrustedPictureTest, AGoodPictureIsDecodedNoLargerThanItIsShown) {
  const std::string path = Write("good.jpg", Jpeg(640, 480));
  std::string reason;
  auto full = Picture::OpenUntrusted(path, 0, 0, &reason);
  ASSERT_NE(full, nullptr) << reason;
  EXPECT_EQ(full->Width(), 640);
  EXPECT_EQ(full->Height(), 480);
  EXPECT_TRUE(Reddish(full->Pixel(10, 240)));
  EXPECT_TRUE(Bluish(full->Pixel(630, 240)));

  struct Case {
    int boxWidth, boxHeight, width, height;
  };
  // The smaller ratio decides: 1000 x 100 gives min(1.56, 0.208), so 640 x 480 becomes 133 x 100.
  // A box larger than the picture does not enlarge it.
  for (const Case c : {Case{320, 320, 320, 240}, Case{1000, 100, 133, 100}, Case{2000, 2000, 640, 480}}) {
    auto shown = Picture::FromUntrustedData(test::ReadFile(path), c.boxWidth, c.boxHeight, &reason);
    ASSERT_NE(shown, nullptr) << reason;
    EXPECT_EQ(shown->Width(), c.width) << c.boxWidth << "x" << c.boxHeight;
    EXPECT_EQ(shown->Height(), c.height) << c.boxWidth << "x" << c.boxHeight;
  }
}

TEST_F(UntrustedPictureTest, TheExifOrientationStandsThePictureUpright) {
  // Stored 4000 x 3000, red on the left; orientation 6 turns it a quarter clockwise, so the red
  // half ends on top and the picture stands 3000 x 4000, scaled into its 300 x 400 box.
  const std::string path = Write("turned.jpg", test::WithExifOrientation(Jpeg(4000, 3000), 6));
  std::string reason;
  // The turn must come before the fitting: 4000 x 3000 fitted unturned into this box would be 300
  // x 225.
  auto picture = Picture::OpenUntrusted(path, 300, 400, &reason);
  ASSERT_NE(picture, nullptr) << reason;
  EXPECT_EQ(picture->Width(), 300);
  EXPECT_EQ(picture->Height(), 400);
  EXPECT_TRUE(Reddish(picture->Pixel(150, 20)));
  EXPECT_TRUE(Bluish(picture->Pixel(150, 380)));
}

TEST_F(UntrustedPictureTest, HostilePicturesAreRefusedWithAReasonAndBoundedMemory) {
  const std::string good = Jpeg(400, 300);
  struct Case {
    std::string name, bytes, reasonPart;
  };
  const std::vector<Case> cases = {
      {"huge.png", test::HugePngHeader(), "megapixels"},
      {"huge.gif", test::HugeManyFrameGif(), "megapixels"},
      {"half.jpg", test::CutInHalf(good), "cut short"},
      {"empty.JPG", "", "not a picture"},
      {"text.JPG", test::TextNamedAsPicture(), "not a picture"},
  };
  // Read after the good JPEG is painted and the cases are built, so their cost is already in the
  // baseline.
  const long before = PeakResidentMiB();
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    for (const auto& [box, size] : {std::pair{0, 0}, std::pair{320, 240}}) {
      std::string reason;
      EXPECT_EQ(Picture::OpenUntrusted(path, box, size, &reason), nullptr) << c.name;
      EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.name << ": " << reason;
      // Cleared so that the next check cannot pass on the reason left by the call before.
      reason.clear();
      EXPECT_EQ(Picture::FromUntrustedData(c.bytes, box, size, &reason), nullptr) << c.name;
      EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.name << ": " << reason;
    }
  }
  // Metadata that lies about its size is no reason to refuse the picture; nor may it cost memory.
  std::string reason;
  auto withLies = Picture::FromUntrustedData(test::WithOversizedExif(good), 0, 0, &reason);
  ASSERT_NE(withLies, nullptr) << reason;
  EXPECT_EQ(withLies->Width(), 400);
  EXPECT_LT(PeakResidentMiB() - before, 300);
}

TEST_F(UntrustedPictureTest, WhatIsNotARegularFileIsNeverOpened) {
  const auto fifo = folder_ / "trap.jpg";
  // Opening a FIFO for reading normally blocks until a writer comes, so a decoder that opened it
  // would hang here rather than fail.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string reason;
  EXPECT_EQ(Picture::OpenUntrusted(fifo.string(), 100, 100, &reason), nullptr);
  EXPECT_EQ(reason, "not a regular file");
  EXPECT_EQ(Picture::OpenUntrusted(folder_.string(), 100, 100, &reason), nullptr);
  EXPECT_EQ(reason, "not a regular file");
  EXPECT_EQ(Picture::OpenUntrusted((folder_ / "missing.jpg").string(), 100, 100, &reason), nullptr);
  EXPECT_EQ(reason, "the file does not exist");
}

}  // namespace
}  // namespace qrv
