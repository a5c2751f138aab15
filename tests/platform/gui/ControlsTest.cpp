#include <gtest/gtest.h>

#include <memory>

#include "GuiTestSupport.h"
#include "platform/gui/MoviePlayer.h"
#include "platform/gui/ProgressBar.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"

namespace qrv {
namespace {

class ControlsTest : public test::GuiTest {};

TEST_F(ControlsTest, ProgressStaysWithinItsRange) {
  ProgressBar bar;
  bar.SetValue(150);
  EXPECT_EQ(bar.Value(), 100);
  bar.SetValue(-3);
  EXPECT_EQ(bar.Value(), 0);
  bar.SetValue(80);
  bar.SetMaximum(50);
  EXPECT_EQ(bar.Value(), 50) << "a lower maximum takes the value with it";
  bar.SetMaximum(0);
  EXPECT_EQ(bar.Value(), 0) << "the busy bar";
}

TEST_F(ControlsTest, TextFieldsKeepTextInCharactersAndShowBadBytes) {
  TextField field;
  field.SetText("caf\xC3\xA9");
  field.SetSelStart(4);
  EXPECT_EQ(field.SelStart(), 4) << "positions count characters";
  field.SetSelStart(1);
  field.SetSelLength(2);
  EXPECT_EQ(field.SelLength(), 2);
  field.SetLimitText(3);
  field.SetText("abcdef");
  EXPECT_EQ(field.Text(), "abc");
  field.SetText("raw \xFF bytes");
  EXPECT_EQ(field.Text(), "raw") << "limited still";
  field.SetLimitText(0);
  field.SetText("raw \xFF bytes");
  EXPECT_EQ(field.Text(), "raw \xEF\xBF\xBD bytes") << "shown with a replacement character";

  TextField area(true);
  area.SetText("one\ntwo");
  EXPECT_EQ(area.Text(), "one\ntwo");
}

TEST_F(ControlsTest, AMovieControlWithoutAMovieIsQuiet) {
  auto w = std::make_shared<Window>();
  auto movie = w->Add<MoviePlayer>("Movie");
  movie->SetBounds(0, 0, 160, 120);
  w->Show();
  movie->Play();
  EXPECT_FALSE(movie->IsPlaying());
  movie->SetLooping(true);
  movie->SetMovie("");
  EXPECT_EQ(movie->Movie(), "");
  w->Close();
}

}  // namespace
}  // namespace qrv
