#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Canvas.h"
#include "platform/gui/Color.h"
#include "platform/gui/Picture.h"
#include "platform/gui/RoundRectShape.h"

namespace qrv {

// The phone-style on/off switch: a white rounded background, the caption on one side and a knob
// strip sliding behind a frame picture on the other. A press anywhere in an enabled switch flips
// it and raises onChange; setting value from code repaints without raising it.
//
// Ordinal places the switch in a column of stacked switches (0 alone, 1 first, 2 middle, 3 last):
// the background's corners reach past the control where the neighbour continues it, and the
// middle and last switches draw a grey line along their top. The background is built once, when
// the control opens, with the size it has then.
//
// A caption may hold the marker "\n" (backslash, n): the text after it (up to a second marker)
// becomes a grey second line.
class SlideSwitch : public Canvas {
public:
  SlideSwitch();
  ~SlideSwitch() override;

  int baseline = 0;
  Color textcolor = Color::Black();
  PicturePtr UpSrcImage;
  int Alignment = 0;
  int textsize = 14;
  bool MouseIn = false;
  int Ordinal = 0;

  bool value() const { return mvalue_; }
  // Stores the state and repaints; raises nothing.
  void setValue(bool on);

  const std::string& Caption() const { return mLabel_; }
  // Stores and measures the caption; does not repaint.
  void SetCaption(const std::string& caption);

  // The application's preferred font, looked up once.
  const std::string& textFont();

  virtual void Push() {}

  // Raised after the user flipped the switch.
  std::function<void()> onChange;

  int textw() const { return textw_; }
  int texth() const { return texth_; }

protected:
  void Paint(qrv::Graphics& g) override;
  bool MouseDown(int x, int y) override;
  void Open() override;

  int textw_ = 0;
  int textoffset_ = 0;
  int texth_ = 0;

private:
  int offset() const { return 0; }

  PicturePtr On_;
  PicturePtr Image_;
  std::string mLabel_;
  std::string mtextFont_;
  bool mvalue_ = false;
  std::shared_ptr<RoundRectShape> background_;
};

using SlideSwitchPtr = std::shared_ptr<SlideSwitch>;

}  // namespace qrv
