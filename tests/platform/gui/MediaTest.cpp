/*
 * Checks how sound, movie and picture files are opened from folder items: content that is
 * recognised gives an object, anything else gives null rather than an exception. The test files
 * are made on the spot, as a generated WAV, short hand-written headers or a saved picture, and go
 * through Write or Item to the Open functions. The playback tests then run the event loop to see a
 * sound end or a player stay still, and the sound test skips itself where there is no output
 * device.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Movie.h"
#include "platform/gui/MoviePlayer.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Sound.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

// A mono 16-bit PCM WAV file of a square wave, milliseconds long.
std::string Wav(int milliseconds) {
  constexpr std::uint32_t kRate = 8000;
  // 300 ms gives 8000 * 300 / 1000 = 2400 samples, or 4800 bytes of data. The product is formed in
  // 32 bits before the division, so lengths above 536870 ms would wrap round.
  const std::uint32_t samples = kRate * static_cast<std::uint32_t>(milliseconds) / 1000;
  std::string bytes;
  // WAV numbers are stored lowest byte first, so the bytes are shifted out one by one and the
  // result doesn't depend on the machine's own byte order.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&](std::uint16_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
  };
  bytes += "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36, plus two bytes a sample.
  u32(36 + samples * 2);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  bytes += "data";
  u32(samples * 2);
  // 20 samples high and 20 low make a period of 40, which at 8000 a second is a 200 Hz tone. The
  // cast keeps the two's complement bits of -3000.
  for (std::uint32_t i = 0; i < samples; ++i) u16(i % 40 < 20 ? 3000 : static_cast<std::uint16_t>(-3000));
  return bytes;
}

class MediaTest : public test::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    folder_ = test::Sandbox::NewFolder("media");
  }
  // Creates no file, so it also serves for names that must be missing and for files saved by other
  // means.
  FolderItemPtr Item(const std::string& name) { return FolderItem::FromPath((folder_ / name).string()); }
  FolderItemPtr Write(const std::string& name, const std::string& bytes) {
    test::WriteFile(folder_ / name, bytes);
    return Item(name);
  }
  std::filesystem::path folder_;
};

TEST_F(MediaTest, OnlySoundFilesOpenAsSounds) {
  // Recognised by content: the name counts for nothing.
  EXPECT_NE(Sound::Open(*Write("voice.dat", Wav(50))), nullptr);
  // The length is given because the bytes begin with a zero, where a plain C string would end. The
  // literal is split since the "f" of "ftyp" is a hex digit and would be taken into the \x20
  // escape.
  EXPECT_NE(Sound::Open(*Write("song.m4a", std::string("\0\0\0\x20"
                                                       "ftypM4A \0\0\0\0",
                                                       16))),
            nullptr);
  EXPECT_NE(Sound::Open(*Write("memo.amr", "#!AMR\n\x3c")), nullptr);
  EXPECT_NE(Sound::Open(*Write("track.mp3", "ID3\x03\0\0\0\0\0\0")), nullptr);
  EXPECT_EQ(Sound::Open(*Write("notes.wav", "just some text, not a sound")), nullptr);
  EXPECT_EQ(Sound::Open(*Write("empty.wav", "")), nullptr);
  EXPECT_EQ(Sound::Open(*Item("missing.wav")), nullptr);
  EXPECT_EQ(Sound::Open(*FolderItem::FromPath(folder_.string())), nullptr) << "a folder";
}

TEST_F(MediaTest, ASoundPlaysStopsAndEndsByItself) {
  auto sound = Sound::Open(*Write("beep.wav", Wav(300)));
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(sound->IsPlaying());
  sound->Stop();  // stopping a silent sound is harmless
  try {
    sound->Play();
  } catch (const IOException& e) {
    // Machines without a sound device (test machines, mostly) can only refuse, visibly.
    EXPECT_FALSE(sound->IsPlaying());
    GTEST_SKIP() << "no sound output here: " << e.what();
  }
  EXPECT_TRUE(sound->IsPlaying());
  sound->Stop();
  EXPECT_FALSE(sound->IsPlaying());
  sound->Play();
  EXPECT_TRUE(sound->IsPlaying()) << "plays again from the start";
  EXPECT_TRUE(PumpUntil([&] { return !sound->IsPlaying(); }, test::kEventWaitMs)) << "ends by itself";
}

TEST_F(MediaTest, MoviesOpenFromFileItemsIntoThePlayer) {
  EXPECT_EQ(Movie::Open(*Write("notes.mov", "plain text")), nullptr);
  EXPECT_EQ(Movie::Open(*Item("missing.mov")), nullptr);
  EXPECT_NE(Movie::Open(*Write("clip.mov", std::string("\0\0\0\x14"
                                                       "ftypqt  \0\0\0\0",
                                                       16))),
            nullptr);
  auto movie = Movie::Open(*Write("voice.wav", Wav(200)));
  ASSERT_NE(movie, nullptr) << "the player takes sounds too";

  auto w = std::make_shared<Window>();
  auto player = w->Add<MoviePlayer>("MovieScreen");
  player->SetBounds(12, 48, 296, 200);
  w->Show();
  // A real file reaches the media back end; it must neither crash without a sound device nor
  // start by itself.
  player->SetMovie(movie);
  EXPECT_EQ(player->Movie(), movie->Path());
  // Gives the loop time to handle what SetMovie set off, so that a player starting by itself would
  // be noticed.
  Settle();
  EXPECT_FALSE(player->IsPlaying());
  player->SetMovie(MoviePtr());
  EXPECT_EQ(player->Movie(), "");
  w->Close();
}

TEST_F(MediaTest, PicturesOpenFromFileItems) {
  Picture red(4, 3);
  red.Graphics().SetForeColor(Color::RGB(255, 0, 0));
  red.Graphics().FillRect(0, 0, 4, 3);
  red.Save((folder_ / "red.jpg.png").string(), Picture::Format::PNG);
  auto opened = Picture::Open(*Item("red.jpg.png"));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->Width(), 4);
  // (3, 2) is the bottom right pixel of a 4 by 3 picture, so a fill or a load that stops one short
  // shows up here.
  EXPECT_EQ(test::Rgb(*opened, 3, 2), 0xFF0000u);
  EXPECT_EQ(Picture::Open(*Write("not.png", "text")), nullptr);
}

}  // namespace
}  // namespace qrv
