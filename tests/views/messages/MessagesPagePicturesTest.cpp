#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "archive/MessageParts.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/PixelRgb.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"
#include "platform/text/Base64.h"
#include "ui/navigation/PageTestSupport.h"
#include "views/messages/MessagesView.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// Colours no style sheet, bubble or text of the page uses, so that a pixel of one is a pixel of
// the picture that has it.
constexpr std::uint32_t kPhotoColour = 0xC81E96;
constexpr std::uint32_t kEmojiColour = 0x145ADC;

// A PNG of one colour.
std::string SolidPng(int size, std::uint32_t rgb) {
  Picture picture(size, size);
  picture.Graphics().SetForeColor(Color::RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  picture.Graphics().FillRect(0, 0, size, size);
  const fs::path file = Sandbox::NewFolder("png") / "solid.png";
  picture.Save(file.string(), Picture::Format::PNG);
  return ReadFile(file);
}

// A PNG whose left half is one colour and right half another.
std::string HalvesPng(int size, std::uint32_t left, std::uint32_t right) {
  Picture picture(size, size);
  for (const auto& [x, rgb] : {std::pair{0, left}, std::pair{size / 2, right}}) {
    picture.Graphics().SetForeColor(Color::RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    picture.Graphics().FillRect(x, 0, size / 2, size);
  }
  const fs::path file = Sandbox::NewFolder("png") / "halves.png";
  picture.Save(file.string(), Picture::Format::PNG);
  return ReadFile(file);
}

// The mean x of the pixels of a colour; -1 when there is none.
double MeanX(const Picture& shot, std::uint32_t rgb) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < shot.Height(); ++y) {
    for (int x = 0; x < shot.Width(); ++x) {
      if (Rgb(shot, x, y) == rgb) {
        sum += x;
        ++count;
      }
    }
  }
  return count == 0 ? -1 : sum / count;
}

int Count(const Picture& shot, std::uint32_t rgb) {
  int count = 0;
  for (int y = 0; y < shot.Height(); ++y) {
    for (int x = 0; x < shot.Width(); ++x) count += Rgb(shot, x, y) == rgb ? 1 : 0;
  }
  return count;
}

// What a person sees of a conversation page in either engine: the inline picture of a multimedia
// message and an emoji picture from the emoji folder are drawn inside their bubbles.
class MessagesPagePicturesTest : public PageViewTest {
protected:
  // The web engine loads a page's pictures after the page: whether every one has been decoded.
  bool ImagesDecoded(Main& w) {
    return PumpUntil(
        [&] {
          return w.MainViewer->EvaluateJavaScript(
                     "String(Array.from(document.images).every(i => i.complete && i.naturalWidth > 0))") ==
                 "true";
        },
        kPageWaitMs);
  }
};

TEST_P(MessagesPagePicturesTest, APictureAndAnEmojiAreDrawnInTheirBubbles) {
  Main& w = PageWindow();
  const fs::path emoji = fs::path(resources_->SupportFolder()) / "Xtras" / "Emoji";
  fs::create_directories(emoji);
  WriteFile(emoji / "emoji-E415.png", SolidPng(20, kEmojiColour));

  const BubbleTemplate bubbles = BubbleTemplate::Load(BubbleTemplateFile());
  const EmojiSettings pictures{true, {}};
  const std::string photo =
      "MMS[image/jpeg] IMG_0001.jpg" +
      MessageParts::PictureTag("IMG_0001.jpg", EncodeBase64(SolidPng(32, kPhotoColour)), true);
  const std::string fragment =
      MessagesView::Bubble(bubbles, photo, true, "12:00", pictures, false) +
      MessagesView::Bubble(bubbles, "Smile \xEE\x90\x95", false, "12:01", pictures, false);
  ShowPage(w, fragment, "Pictures");
  if (GetParam() == HTMLViewer::Engine::Web) {
    ASSERT_TRUE(ImagesDecoded(w));
  }

  // Drawn whole: at least the pixels of each picture at its size on the page.
  bool seen = false;
  PumpUntil(
      [&] {
        const PicturePtr shot = w.Capture();
        seen = Count(*shot, kPhotoColour) >= 32 * 32 && Count(*shot, kEmojiColour) >= 20 * 20;
        return seen;
      },
      kPageWaitMs);
  if (!seen) SaveScreenshot(w, std::string("messages-pictures-") + EngineName({GetParam(), 0}));
  const PicturePtr shot = w.Capture();
  EXPECT_GE(Count(*shot, kPhotoColour), 32 * 32);
  EXPECT_GE(Count(*shot, kEmojiColour), 20 * 20);
}

// A received message's picture, in the form the archive keeps it (with the style that once
// mirrored it), is drawn as it was taken: its left half on the left.
TEST_P(MessagesPagePicturesTest, AReceivedPictureIsNotMirrored) {
  Main& w = PageWindow();
  const BubbleTemplate bubbles = BubbleTemplate::Load(BubbleTemplateFile());
  const std::string photo =
      "MMS[image/jpeg] IMG_0002.jpg" +
      MessageParts::PictureTag("IMG_0002.jpg", EncodeBase64(HalvesPng(40, kPhotoColour, kEmojiColour)),
                               false);
  ShowPage(w, MessagesView::Bubble(bubbles, photo, false, "12:00", {}, false), "Received");
  if (GetParam() == HTMLViewer::Engine::Web) {
    ASSERT_TRUE(ImagesDecoded(w));
  }
  PicturePtr shot;
  const bool drawn = PumpUntil(
      [&] {
        shot = w.Capture();
        return Count(*shot, kPhotoColour) >= 20 * 40 && Count(*shot, kEmojiColour) >= 20 * 40;
      },
      kPageWaitMs);
  if (!drawn) SaveScreenshot(w, std::string("messages-received-picture-") + EngineName({GetParam(), 0}));
  ASSERT_TRUE(drawn);
  // The web engine drew the mirroring style; the plain view draws no style sheet transform at all,
  // so there this only shows its picture the right way round, as it always was.
  EXPECT_LT(MeanX(*shot, kPhotoColour), MeanX(*shot, kEmojiColour));
}

INSTANTIATE_TEST_SUITE_P(Engines, MessagesPagePicturesTest,
                         ::testing::Values(HTMLViewer::Engine::Web, HTMLViewer::Engine::Plain), EngineName);

}  // namespace
}  // namespace qrv::test
