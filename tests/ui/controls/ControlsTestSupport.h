#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "fixtures/PixelRgb.h"
#include "platform/gui/Color.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Window.h"

namespace qrv::test {

// Every control test: the toolkit offscreen under the runtime's loop, an application object
// whose preferred font is DejaVu Sans, the interface pictures the controls read written into the
// Resources folder the program looks in (and removed afterwards), exceptions that reach the
// unhandled route recorded, and the scheduler's clock under the test's hand.
class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Handles what is pending now (several rounds, so that posted work settles).
  static void Settle();
  // Moves the test clock on and lets due timers fire.
  void Advance(int milliseconds);

  // A plain window of the given size for the control under test; closed in TearDown.
  Window& TestWindow(int width, int height, Color background = Color::RGB(0, 0, 0));
  // The window as drawn now.
  PicturePtr Shot();

  // Writes a picture under the file name the interface picture table gives the name, and makes
  // the application read it afresh.
  void InstallPicture(const std::string& name, const Picture& picture);

  std::vector<std::string> unhandled_;
  std::unique_ptr<App> app_;
  std::shared_ptr<Window> window_;
  double now_ = 1e9;

private:
  std::vector<std::string> written_;
};

// A source whose every column and row has its own colour (red = 8·x, green = 8·y, blue 77); with
// a mask, the mask ramps by column (grey 7·x), so that copies of columns can be told apart in
// the mask as well.
PicturePtr MakeSource(int width, int height, bool withMask = true);

// The source drawn through its mask onto a new (white) picture of its size: the colour every
// pixel copied from it must have.
PicturePtr Composite(const PicturePtr& source);

// The grey of a mask picture's pixel (its red channel).
int Grey(const Picture& picture, int x, int y);

// Measures every character 7 pixels wide, for layouts that must not depend on the fonts.
void InstallFixedMeasure();
void RemoveMeasure();

}  // namespace qrv::test
