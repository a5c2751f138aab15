#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Canvas.h"
#include "platform/gui/Color.h"
#include "platform/gui/Picture.h"
#include "platform/gui/PixmapShape.h"
#include "platform/gui/RoundRectShape.h"

namespace qrv {

// The phone-style push button: a normal face and a pressed face stretched out of small source
// pictures to fit the caption, the caption laid over the normal face with a light shadow.
//
// Set the pictures, Alignment and the font first, then assign Label: that measures the caption,
// rebuilds both faces, sizes and places the control and repaints it. A press paints the pressed
// face at once; a release inside raises onAction, with the pressed face showing while it runs and
// the normal face back when it returns; a release outside brings the normal face back.
//
// Alignment: 0 natural width, face centred, position kept; 1 natural width at left 12; 3 natural
// width at left 308 - width (12 px from the right of the 320-wide window); 4 the width the owner
// gave it, the face one pixel narrower. The natural width is 2 * capwidth + max(30, 1.2 * textw).
class ButtonCanvas : public Canvas {
public:
  ButtonCanvas();
  ~ButtonCanvas() override;

  int capwidth = 0;
  int baseline = 0;
  Color textcolor = Color::RGB(240, 240, 255);
  bool OldAlignRight = false;
  PicturePtr UpSrcImage;
  PicturePtr DownSrcImage;
  int Alignment = 0;
  int textsize = 12;
  bool MouseIn = false;
  PicturePtr MaskSrc;
  int FillOpacityUp = 0;
  Color FillColorUp = Color::Black();
  // MaskSrc stretched like the faces; read by nothing else.
  PicturePtr mask;
  Color FillColorDown = Color::Black();
  int FillOpacityDown = 50;
  // When set, takes the place of the caption text: Label reads "@".
  std::shared_ptr<PixmapShape> iconlabel;
  PicturePtr UpIcon;
  PicturePtr DownIcon;
  Color textshadow = Color::Black();
  std::shared_ptr<RoundRectShape> Highlight;

  std::string Label() const;
  void SetLabel(const std::string& text);

  // The caption font; the application's preferred font until one is set. A new font shows with
  // the next Label or Redraw.
  const std::string& textFont();
  void setTextFont(const std::string& font) { mtextFont_ = font; }

  // Rebuilds both faces (and mask), sizes and places the control, and repaints it.
  virtual void Redraw();
  // One face: the source stretched by its middle column to fit the caption (the caption itself
  // is not used). A missing source gives a transparent face 31 high with 15-pixel caps.
  virtual PicturePtr Stretchbutton(const PicturePtr& source, const std::string& caption);
  // Paint the normal or the pressed face at once, outside the paint cycle.
  virtual void DrawUp();
  virtual void DrawDown();
  // A copy of source over colour, its mask mixed with overlay's at opacity percent; nullptr when
  // there is no overlay (whose mask this sets to that opacity).
  virtual PicturePtr SetColor(const PicturePtr& source, const PicturePtr& overlay, Color color, int opacity);
  virtual void Push() {}

  // Raised when a press ends inside the button.
  std::function<void()> onAction;

  int textw() const { return textw_; }
  int texth() const { return texth_; }
  int textoffset() const { return textoffset_; }
  const PicturePtr& Up() const { return up_; }
  const PicturePtr& Down() const { return down_; }

protected:
  bool MouseDown(int x, int y) override;
  void MouseUp(int x, int y) override;
  void Paint(qrv::Graphics& g) override;
  void MouseEnter() override {}

  int textw_ = 0;
  int textoffset_ = 0;
  int texth_ = 0;

private:
  int offset() const;
  void DrawFace(const PicturePtr& face);

  PicturePtr down_;
  PicturePtr up_;
  std::string mLabel_;
  std::string mtextFont_;
};

using ButtonCanvasPtr = std::shared_ptr<ButtonCanvas>;

}  // namespace qrv
