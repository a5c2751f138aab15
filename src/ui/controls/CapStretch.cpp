/*
 * Stretches a picture sideways in three draws, repeated with the same geometry for its mask so
 * that both stay aligned.
 */
#include "ui/controls/CapStretch.h"

#include "platform/gui/Graphics.h"

namespace qrv {

namespace {

void CopyPieces(Picture& from, Graphics& to, int capwidth, int middle, int h) {
  to.DrawPicture(from, 0, 0, capwidth, h, 0, 0, capwidth, h);
  to.DrawPicture(from, capwidth, 0, middle, h, capwidth + 1, 0, 1, h);
  // With a 31-wide source and capwidth 15 this asks for columns 17 to 31, though 30 is the last.
  to.DrawPicture(from, capwidth + middle, 0, capwidth, h, capwidth + 2, 0, capwidth, h);
}

}  // namespace

void CopyCapsAndMiddle(Picture& source, Picture& target, int capwidth, int middle) {
  const int h = source.Height();
  PicturePtr sourceMask = source.Mask();
  CopyPieces(source, target.Graphics(), capwidth, middle, h);
  CopyPieces(*sourceMask, target.Mask()->Graphics(), capwidth, middle, h);
}

}  // namespace qrv
