#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Color.h"

namespace qrv {

class Object2D;
class Picture;

// A drawing surface: a picture, a picture's mask, or a control while it paints. Coordinates are
// pixels from the surface's top left. The pen and text settings stay with the object; every
// drawing call uses the settings of that moment.
//
// Text: TextFont "System" (or "") is the desktop's interface font; TextSize is in pixels (points
// at 72 dots per inch, the unit the layouts are made in), 0 meaning the interface font's size.
// Metrics come from the real fonts.
class Graphics {
public:
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  int Width() const;
  int Height() const;

  Color ForeColor() const;
  void SetForeColor(Color color);
  int PenWidth() const;
  void SetPenWidth(int width);
  int PenHeight() const;
  void SetPenHeight(int height);

  const std::string& TextFont() const;
  void SetTextFont(const std::string& font);
  double TextSize() const;
  void SetTextSize(double size);
  bool Bold() const;
  void SetBold(bool bold);
  bool Italic() const;
  void SetItalic(bool italic);
  bool Underline() const;
  void SetUnderline(bool underline);

  void FillRect(double x, double y, double w, double h);
  // Makes the rectangle fully transparent (on a mask: white).
  void ClearRect(double x, double y, double w, double h);
  void DrawRect(double x, double y, double w, double h);
  void FillRoundRect(double x, double y, double w, double h, double arcWidth, double arcHeight);
  // The outline lies inside the rectangle, PenWidth wide at the sides and PenHeight at top and bottom.
  void DrawRoundRect(double x, double y, double w, double h, double arcWidth, double arcHeight);
  void FillOval(double x, double y, double w, double h);
  void DrawLine(double x1, double y1, double x2, double y2);
  // Points as x1, y1, x2, y2, ...; an odd count or fewer than three points draws nothing.
  void FillPolygon(const std::vector<double>& points);

  // The picture with its mask (or, when it is Transparent, without its white pixels), at its size
  // and scaled from a source rectangle to a destination rectangle (nearest neighbour). Drawing a
  // picture into itself behaves as a copy of the source area made before drawing.
  void DrawPicture(const Picture& picture, double x, double y);
  void DrawPicture(const Picture& picture, double dx, double dy, double dw, double dh, double sx, double sy,
                   double sw, double sh);
  // A vector shape, placed at its own X, Y offset by x, y.
  void DrawObject(const Object2D& shape, double x, double y);

  // Text is laid out and measured in its first part only (ShownText::Head: TextBound's bound of a
  // line when condensed to one, of a block otherwise), followed by "…" when it is longer: a text
  // from a backup can be a million characters, and what lies beyond the bound shows on no screen.
  //
  // Draws text with its baseline at y. With wrapWidth > 0 the text breaks between words into lines
  // no wider than wrapWidth (a word longer than that breaks where it must); with condense it stays
  // on one line and, when too wide, ends in "…" so that it fits.
  void DrawString(const std::string& text, double x, double y, double wrapWidth = 0, bool condense = false);
  double StringWidth(const std::string& text) const;
  // The height of the text's lines when wrapped at wrapWidth (no wrapping when 0).
  double StringHeight(const std::string& text, double wrapWidth) const;
  double TextAscent() const;
  // The height of one line of text.
  double TextHeight() const;
  // True when the text's first strong character (within its first part) reads right to left.
  static bool IsRightToLeft(const std::string& text);

  // A surface drawing into the rectangle only, with its origin at the rectangle's top left.
  std::unique_ptr<Graphics> Clip(double x, double y, double w, double h);

  struct Impl;
  explicit Graphics(std::unique_ptr<Impl> impl);
  Impl& impl() const { return *impl_; }

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qrv
