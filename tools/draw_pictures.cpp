// Draws the interface pictures and the pictures the support pages use, at build time, so that
// every picture the program opens ships in the bundle at the size it is drawn at.
//
//   draw_pictures <Resources folder> <support Images folder>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/InterfacePictures.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/Picture.h"

using namespace qrv;

namespace {

// Draws on a picture and its mask together: what is painted becomes opaque.
struct Pen {
  // Picture and its two drawing surfaces are held by reference, so a Pen must not outlive the
  // Picture it was made from; both places that build one declare the Picture first.
  Picture& picture;
  Graphics& g;
  Graphics& m;
  // The mask is flooded before any shape is drawn. White there means clear and black means opaque,
  // so with clear set, whatever no shape touches stays transparent; otherwise the whole picture is
  // opaque from the start.
  explicit Pen(Picture& p, bool clear) : picture(p), g(p.Graphics()), m(p.Mask()->Graphics()) {
    m.SetForeColor(clear ? Color::White() : Color::Black());
    m.FillRect(0, 0, p.Width(), p.Height());
  }
  // Sets the colour for every shape that follows, until the next call. Opacity runs from 0 (clear)
  // to 255 (solid) and goes back to 255 whenever the argument is left out, so a translucent
  // setting never carries over.
  void Colour(Color c, int opacity = 255) {
    g.SetForeColor(c);
    // The mask runs the other way from opacity: 255 gives level 0, black; 191 gives 64; 0 gives
    // 255, white, which cuts a hole in whatever was painted before.
    const int level = 255 - opacity;
    m.SetForeColor(Color::RGB(level, level, level));
  }
  void Rect(double x, double y, double w, double h) { g.FillRect(x, y, w, h), m.FillRect(x, y, w, h); }
  void Round(double x, double y, double w, double h, double r) {
    g.FillRoundRect(x, y, w, h, r, r), m.FillRoundRect(x, y, w, h, r, r);
  }
  void Oval(double x, double y, double w, double h) { g.FillOval(x, y, w, h), m.FillOval(x, y, w, h); }
  void Poly(const std::vector<double>& p) { g.FillPolygon(p), m.FillPolygon(p); }
  // The width is set on both surfaces on each call, so it never depends on an earlier line or
  // frame, and the mask stroke covers the same pixels as the coloured one.
  void Line(double x1, double y1, double x2, double y2, int width) {
    g.SetPenWidth(width), g.SetPenHeight(width), m.SetPenWidth(width), m.SetPenHeight(width);
    g.DrawLine(x1, y1, x2, y2), m.DrawLine(x1, y1, x2, y2);
  }
  void Frame(double x, double y, double w, double h, int width) {
    g.SetPenWidth(width), g.SetPenHeight(width), m.SetPenWidth(width), m.SetPenHeight(width);
    g.DrawRect(x, y, w, h), m.DrawRect(x, y, w, h);
  }
  void Text(const std::string& s, double x, double y, double size, bool bold = true) {
    // Font, size and weight must match on both surfaces, or the letters' opaque shape in the mask
    // would not fit the coloured letters.
    for (Graphics* gr : {&g, &m}) {
      gr->SetTextFont("DejaVu Sans");
      gr->SetTextSize(size);
      gr->SetBold(bold);
      gr->DrawString(s, x, y);
    }
  }
};

constexpr Color kGrey = Color::RGB(128, 128, 128);
constexpr Color kDark = Color::RGB(40, 40, 48);
constexpr Color kBlue = Color::RGB(40, 110, 220);
constexpr Color kRed = Color::RGB(210, 30, 30);
constexpr Color kGreen = Color::RGB(60, 170, 80);

void Phone(Pen& p) {
  p.Colour(kDark);
  p.Round(9, 2, 14, 28, 5);
  p.Colour(Color::RGB(150, 200, 255));
  p.Rect(11, 6, 10, 18);
  p.Colour(Color::White());
  p.Oval(14.5, 25.5, 3, 3);
}

void Head(Pen& p, Color c, bool outline) {
  p.Colour(c);
  p.Oval(10, 3, 12, 12);
  p.Round(5, 16, 22, 14, 10);
  // The outline is made by painting the same two shapes again in white, 2 pixels smaller on each
  // side: the 12-pixel head at (10, 3) gets an 8-pixel one at (12, 5). The inside is therefore
  // opaque white, not clear.
  if (outline) {
    p.Colour(Color::White());
    p.Oval(12, 5, 8, 8);
    p.Round(7, 18, 18, 10, 8);
  }
}

void Page(Pen& p) {
  p.Colour(kGrey);
  // The one-pixel border is what remains of the 20 by 28 grey sheet once the 18 by 26 white one is
  // laid over it.
  p.Rect(6, 2, 20, 28);
  p.Colour(Color::White());
  p.Rect(7, 3, 18, 26);
  p.Colour(kGrey);
  // Five text lines, at y 9, 13, 17, 21 and 25.
  for (int y = 9; y < 27; y += 4) p.Rect(10, y, 12, 1);
}

void Folder(Pen& p) {
  p.Colour(Color::White());
  p.Rect(0, 0, 32, 32);
  p.Colour(Color::RGB(90, 150, 230));
  p.Round(3, 7, 12, 6, 2);
  p.Round(3, 10, 26, 17, 3);
}

// Painted over a finished icon, so it has to be called after Page or Folder; called first, it
// would be partly covered.
void Flag(Pen& p) {
  p.Colour(kRed);
  p.Poly({22, 2, 31, 6, 22, 10});
  p.Rect(21, 2, 1.5, 14);
}

// A 31-pixel bar button face: rounded, its middle column plain so that it stretches.
void Face(Pen& p, Color c, int opacity, bool pointedLeft) {
  p.Colour(c, opacity);
  // The triangle's upright edge, at x 12 from y 1 to 30, matches the height of the body, which
  // starts at x 10. The 2-pixel overlap closes the seam that the body's rounded left corners would
  // leave.
  if (pointedLeft) {
    p.Poly({0, 15.5, 12, 1, 12, 30});
    p.Round(10, 1, 21, 29, 8);
  } else {
    p.Round(0, 1, 31, 29, 8);
  }
}

using Draw = std::function<void(Pen&, int w, int h)>;

// Maps each picture's name to the function that draws it. The keys are matched exactly, case
// included, against the names in InterfacePictures::Table(); a table name without a key here stops
// the tool, while a key the table lacks is simply never drawn.
std::map<std::string, Draw> Drawings() {
  std::map<std::string, Draw> d;
  d["deviceicon"] = [](Pen& p, int, int) { Phone(p); };
  d["devicelock"] = [](Pen& p, int, int) {
    Phone(p);
    p.Colour(Color::RGB(220, 170, 30));
    p.Rect(17, 18, 13, 11);
    p.Line(20, 18, 20, 13, 2), p.Line(27, 18, 27, 13, 2), p.Line(20, 13, 27, 13, 2);
  };
  d["contacticon"] = [](Pen& p, int, int) { Head(p, Color::RGB(90, 100, 120), false); };
  d["nocontacticon"] = [](Pen& p, int, int) { Head(p, kGrey, true); };
  d["disabledicon"] = [](Pen& p, int, int) {
    p.Colour(kGrey);
    p.Oval(3, 3, 26, 26);
    p.Colour(Color::White());
    p.Rect(8, 14, 16, 4);
  };
  d["Unreadicon"] = [](Pen& p, int, int) {
    p.Colour(kBlue);
    p.Oval(10, 10, 12, 12);
  };
  // Nothing is painted, so the picture keeps its starting mask. The entry must still exist,
  // because main treats a missing name as an error.
  d["Blankicon"] = [](Pen&, int, int) {};
  d["fileicon"] = [](Pen& p, int, int) { Page(p); };
  d["foldericon"] = [](Pen& p, int, int) { Folder(p); };
  d["fileiconflagged"] = [](Pen& p, int, int) { Page(p), Flag(p); };
  d["foldericonflagged"] = [](Pen& p, int, int) { Folder(p), Flag(p); };
  d["badpng"] = [](Pen& p, int, int) {
    p.Colour(kGrey);
    p.Frame(3, 3, 26, 26, 2);
    p.Colour(kRed);
    p.Line(6, 6, 26, 26, 2), p.Line(26, 6, 6, 26, 2);
  };
  d["msgcat"] = [](Pen& p, int, int) {
    p.Colour(kGreen);
    p.Oval(2, 4, 28, 20);
    p.Poly({8, 20, 5, 30, 15, 22});
  };
  d["callscat"] = [](Pen& p, int, int) {
    p.Colour(kGreen);
    p.Round(4, 4, 9, 10, 4), p.Round(19, 18, 9, 10, 4);
    p.Line(9, 10, 23, 24, 5);
  };
  d["notescat"] = [](Pen& p, int, int) {
    p.Colour(Color::RGB(250, 230, 90));
    p.Rect(5, 3, 22, 27);
    p.Colour(Color::RGB(150, 120, 40));
    for (int y = 9; y < 28; y += 5) p.Rect(8, y, 16, 1);
  };
  d["ABcat"] = [](Pen& p, int, int) {
    p.Colour(Color::RGB(150, 100, 60));
    p.Rect(5, 2, 22, 28);
    p.Colour(Color::White());
    p.Oval(12, 8, 8, 8), p.Round(9, 17, 14, 8, 6);
  };
  // Shared base of the two calendar icons. They capture it by value because the stored functions
  // run after this local variable is gone.
  auto calendar = [](Pen& p) {
    p.Colour(Color::White());
    p.Rect(4, 4, 24, 24);
    p.Colour(kRed);
    p.Rect(4, 4, 24, 7);
    p.Colour(kGrey);
    p.Frame(4, 4, 24, 24, 1);
  };
  d["calcat"] = [calendar](Pen& p, int, int) {
    calendar(p);
    p.Colour(kDark);
    // Three rows, at y 14, 19 and 24, of four squares, at x 8, 13, 18 and 23, all inside the frame
    // that ends at 28.
    for (int y = 14; y < 26; y += 5)
      for (int x = 8; x < 26; x += 5) p.Rect(x, y, 3, 3);
  };
  d["eventicon"] = [calendar](Pen& p, int, int) {
    calendar(p);
    p.Colour(kBlue);
    p.Oval(11, 14, 10, 10);
  };
  d["CamCat"] = [](Pen& p, int, int) {
    p.Colour(kDark);
    p.Round(2, 9, 28, 19, 4), p.Rect(10, 5, 12, 6);
    p.Colour(Color::RGB(180, 190, 210));
    p.Oval(10, 12, 12, 12);
  };
  d["ileadscat"] = [](Pen& p, int, int) {
    // Back to front: each card lies 3 pixels right of and 5 below the one before and covers part
    // of it. The last spans (10, 14) to (32, 28), just reaching the right edge of a 32-pixel icon.
    for (int i = 0; i < 3; ++i) {
      p.Colour(kGrey);
      p.Rect(4 + i * 3, 4 + i * 5, 22, 14);
      p.Colour(Color::White());
      p.Rect(5 + i * 3, 5 + i * 5, 20, 12);
    }
  };
  auto chevron = [](Pen& p, int, int) {
    p.Colour(Color::White());
    p.Rect(0, 0, 20, 20);
    p.Colour(Color::Black());
    p.Line(7, 4, 13, 10, 3), p.Line(13, 10, 7, 16, 3);
  };
  d["chevron_mask"] = chevron;
  d["chevron_maskAS"] = chevron;
  d["infochevron"] = [](Pen& p, int, int) {
    p.Colour(kBlue);
    p.Oval(1, 1, 18, 18);
    p.Colour(Color::White());
    p.Rect(9, 5, 2.5, 2.5), p.Rect(9, 8.5, 2.5, 7);
  };
  d["actionchevron"] = [](Pen& p, int, int) {
    p.Colour(kBlue);
    p.Oval(1, 1, 18, 18);
    p.Colour(Color::White());
    for (int x = 5; x < 15; x += 4) p.Rect(x, 9, 2.5, 2.5);
  };
  d["GradientA50"] = [](Pen& p, int w, int h) {
    for (int y = 0; y < h; ++y) {
      // Fades by 4 levels a row: 128 at the top, 88 at row 10, 0 at row 32. A height above 33
      // would take the opacity below zero.
      p.Colour(kGrey, 128 - y * 4);
      p.Rect(0, y, w, 1);
    }
  };
  d["Blur"] = [](Pen& p, int, int) {
    for (int r = 10; r > 0; --r) {
      p.Colour(Color::White(), 30);
      p.Oval(10.5 - r, 10.5 - r, 2 * r, 2 * r);
    }
  };
  d["MainNavTop"] = [](Pen& p, int w, int h) {
    for (int y = 0; y < h; ++y) {
      // Darkens by 2 a row from 200. The red part is v - 40, so it reaches zero at row 80, which
      // limits the height to 81.
      const int v = 200 - y * 2;
      p.Colour(Color::RGB(v - 40, v - 25, v));
      p.Rect(0, y, w, 1);
    }
  };
  d["MainNavBot"] = [](Pen& p, int w, int h) {
    p.Colour(Color::RGB(60, 66, 80));
    p.Rect(0, 0, w, h);
  };
  d["MainBg"] = [](Pen& p, int w, int h) {
    p.Colour(Color::RGB(52, 56, 64));
    p.Rect(0, 0, w, h);
    p.Colour(Color::RGB(60, 64, 72));
    for (int y = 0; y < h; y += 4) p.Rect(0, y, w, 1);
  };
  d["WorkingBurstMask"] = [](Pen& p, int w, int h) {
    // Largest disc first, so that each smaller one leaves a ring of the last visible. The grey
    // rises towards the centre, from 40 at radius 320 to 141 at radius 16, where (320 - 16) / 3 is
    // cut down to 101.
    for (int r = 320; r > 0; r -= 16) {
      const int v = 40 + (320 - r) / 3;
      p.Colour(Color::RGB(v, v, v));
      p.Oval(w / 2.0 - r, h / 2.0 - r, 2 * r, 2 * r);
    }
  };
  d["Dialog81"] = [](Pen& p, int, int) {
    p.Colour(kDark, 220);
    p.Round(0, 0, 61, 61, 16);
  };
  d["Pop2"] = [](Pen& p, int, int) {
    p.Colour(kDark, 220);
    p.Round(0, 8, 61, 53, 12);
    // The pointer's tip is at x 30.5, the middle of the 61-pixel width, and its base at y 9 lies
    // one pixel inside the body that starts at 8, so no gap shows. Pop4 is the same shape turned
    // upside down.
    p.Poly({22, 9, 30.5, 0, 39, 9});
  };
  d["Pop4"] = [](Pen& p, int, int) {
    p.Colour(kDark, 220);
    p.Round(0, 0, 61, 53, 12);
    p.Poly({22, 52, 30.5, 61, 39, 52});
  };
  // Alert buttons sit on the dark alert panel under white captions: faint white faces.
  d["AlertButtonUp"] = [](Pen& p, int, int) { Face(p, Color::White(), 40, false); };
  d["AlertLightUp"] = [](Pen& p, int, int) { Face(p, Color::White(), 90, false); };
  d["AlertButtonDown"] = [](Pen& p, int, int) { Face(p, kDark, 255, false); };
  d["NavBackBtnUp"] = [](Pen& p, int, int) { Face(p, kDark, 191, true); };
  d["NavBackBtnDown"] = [](Pen& p, int, int) { Face(p, kDark, 128, true); };
  d["NavButtonUp"] = [](Pen& p, int, int) { Face(p, kDark, 191, false); };
  d["NavButtonDown"] = [](Pen& p, int, int) { Face(p, kDark, 128, false); };
  d["StoreBack"] = [](Pen& p, int, int) {
    Face(p, kDark, 191, false);
    // Back to full opacity, so the arrow stands solid on the translucent face.
    p.Colour(Color::White());
    p.Poly({7, 15.5, 15, 8, 15, 23}), p.Rect(14, 13, 10, 5);
  };
  d["StoreExport"] = [](Pen& p, int, int) {
    Face(p, kDark, 191, false);
    p.Colour(Color::White());
    p.Rect(7, 12, 10, 12);
    p.Poly({24, 10.5, 16, 4, 16, 17}), p.Rect(12, 9, 5, 3);
  };
  d["StoreExportAllv2"] = [](Pen& p, int, int) {
    Face(p, kDark, 191, false);
    p.Colour(Color::White());
    p.Rect(6, 8, 10, 10), p.Rect(14, 14, 10, 10);
  };
  d["cartouche"] = [](Pen& p, int w, int h) {
    p.Colour(Color::RGB(200, 200, 210));
    // Leaves 7 clear rows above and below. The inner shape is inset 2 more pixels, and bartouche
    // repeats exactly that inner shape, so the two must be changed together to keep fitting each
    // other.
    p.Round(0, 7, w, h - 14, 16);
    p.Colour(Color::RGB(30, 30, 40));
    p.Round(2, 9, w - 4, h - 18, 14);
  };
  d["bartouche"] = [](Pen& p, int w, int h) {
    p.Colour(Color::RGB(110, 160, 240));
    p.Round(2, 9, w - 4, h - 18, 14);
  };
  d["squirmyfour"] = [](Pen& p, int w, int h) {
    p.Colour(Color::White());
    p.Rect(0, 0, w, h);
    p.Colour(Color::Black());
    // Black bands 8 pixels wide repeat every 16 and lean right by the full height. Starting at -h
    // puts the first band's top edge at x 0, so the upper left corner is striped too. The casts
    // are needed because a braced list of doubles rejects int variables.
    for (int x = -h; x < w; x += 16)
      p.Poly({double(x), double(h), double(x + 8), double(h), double(x + 8 + h), 0, double(x + h), 0});
  };
  d["SliderFrame"] = [](Pen& p, int w, int h) {
    // A frame around a clear window through which the strip shows.
    p.Colour(Color::RGB(90, 90, 100));
    p.Rect(0, 0, w, h);
    // Opacity 0 paints the mask white again, cutting the window out of the solid rectangle; it has
    // to come after that rectangle.
    p.Colour(Color::White(), 0);
    p.Round(2, 2, w - 4, h - 4, 10);
  };
  // Builds a drawing for one set of colours, copied into the returned function because the
  // parameters end with this call. Across 120 pixels lie the on side (0 to 43), the knob (43 to
  // 77) and the off side (77 to 120), so the 77 pixels at either end hold the knob and one side.
  auto strip = [](Color on, Color off, Color knob) {
    return [=](Pen& p, int, int h) {
      p.Colour(on);
      p.Rect(0, 0, 43, h);
      p.Colour(off);
      p.Rect(77, 0, 43, h);
      p.Colour(knob);
      p.Round(43, 0, 34, h, 10);
      p.Colour(Color::White());
      p.Text("ON", 9, 18, 11);
      p.Colour(Color::RGB(60, 60, 60));
      p.Text("OFF", 84, 18, 11);
    };
  };
  d["SliderInt"] = strip(kBlue, Color::RGB(235, 235, 235), Color::RGB(250, 250, 250));
  d["SliderIntDisabled"] = strip(kGrey, Color::RGB(220, 220, 220), Color::RGB(200, 200, 200));
  d["ConnectToiTunes"] = [](Pen& p, int w, int h) {
    p.Colour(Color::White());
    p.Rect(0, 0, w, h);
    p.Colour(kDark);
    p.Round(30, 40, 50, 100, 10);  // the phone
    p.Colour(Color::RGB(150, 200, 255));
    p.Rect(35, 55, 40, 65);
    p.Colour(kDark);
    p.Rect(160, 40, 100, 70);  // the computer
    p.Colour(Color::RGB(150, 200, 255));
    p.Rect(165, 45, 90, 60);
    p.Colour(kDark);
    p.Rect(195, 110, 30, 15), p.Rect(175, 125, 70, 6);
    p.Colour(kGrey);
    // The cable leaves the phone's bottom centre (55, 140), drops to y 160, runs across to x 210,
    // the computer's centre, and rises to its foot at y 131.
    p.Line(55, 140, 55, 160, 3), p.Line(55, 160, 210, 160, 3), p.Line(210, 160, 210, 131, 3);
  };
  return d;
}

// The pictures of the support pages: message bubble parts, note paper and a clear pixel.
void DrawSupport(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // A bubble is its container's own colour (the in and out colours of the style sheet); the
  // pieces only round it off. Each corner piece is the page's colour outside the bubble's outline
  // and clear inside it, and the edges are clear. The speaking corner's tail reaches into the strip
  // of page colour that closes each bubble, where the container does not show: it is drawn in the
  // bubble's colour (a received message speaks from the left, a sent one from the right).
  const Color page = Color::RGB(0xdd, 0xd7, 0xff);
  const Color received = Color::RGB(0xee, 0xee, 0xff);
  const Color sent = Color::RGB(0x40, 0xff, 0x40);
  // Draws one piece on a wholly clear picture and writes it as PNG, which keeps the transparency.
  // Capturing by reference is fine because these helpers are used only inside this function.
  auto save = [&](const char* name, int w, int h, const std::function<void(Pen&)>& draw) {
    Picture picture(w, h);
    Pen pen(picture, true);
    draw(pen);
    picture.Save((folder / name).string(), Picture::Format::PNG);
  };
  // Fills the piece with the page's colour, then clears a 60 by 40 rounded rectangle out of it.
  // The offset picks the corner that falls in the piece: x -40 puts the right edge at 20, and y
  // -30 puts the bottom edge at 10, leaving the last 3 of 13 rows in the page's colour.
  auto corner = [&](Pen& p, int w, int h, double x, double y) {
    p.Colour(page), p.Rect(0, 0, w, h);
    p.Colour(page, 0), p.Round(x, y, 60, 40, 20);
  };
  auto clear = [&](Pen&) {};
  save("TopLeft.png", 20, 11, [&](Pen& p) { corner(p, 20, 11, 0, 0); });
  save("TopRight.png", 20, 11, [&](Pen& p) { corner(p, 20, 11, -40, 0); });
  save("Top.png", 2, 11, clear);
  save("Left.png", 20, 1, clear);
  save("Middle.png", 2, 1, clear);
  save("Right.png", 20, 1, clear);
  save("Bottom.png", 2, 13, clear);
  save("BottomLeft.png", 20, 13, [&](Pen& p) { corner(p, 20, 13, 0, -30); });
  save("BottomRight.png", 20, 13, [&](Pen& p) { corner(p, 20, 13, -40, -30); });
  save("BottomLeftArrow.png", 20, 13, [&](Pen& p) {
    corner(p, 20, 13, 0, -30);
    // Painted after the corner so that the tail covers the closing strip. The other tail is this
    // one mirrored, each x becoming 20 - x.
    p.Colour(received), p.Poly({0, 13, 6, 2, 16, 9});
  });
  save("BottomRightArrow.png", 20, 13, [&](Pen& p) {
    corner(p, 20, 13, -40, -30);
    p.Colour(sent), p.Poly({20, 13, 14, 2, 4, 9});
  });
  // The note paper's rules are the note's lines, 16 px apart as the style sheet's line height: the
  // text of a line stands on the rule 13 px below the line's top. The picture repeats down a long
  // note, so its height holds a whole number of rules and they run on unbroken.
  save("notebody.png", 320, 416, [&](Pen& p) {
    p.Colour(Color::RGB(255, 255, 150));
    p.Rect(0, 0, 320, 416);
    p.Colour(Color::RGB(200, 200, 240));
    // 26 rules, from y 13 to 413. The next copy's first rule falls at 416 + 13 = 429, again 16
    // pixels on.
    for (int y = 13; y < 416; y += 16) p.Rect(0, y, 320, 1);
    p.Colour(Color::RGB(240, 150, 150));
    p.Rect(24, 0, 1, 416);
  });
  save("DummyPixel.png", 1, 1, [](Pen&) {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: draw_pictures <Resources folder> <support Images folder>\n");
    return 2;
  }
  // Qt reads this when its application object is created, so it must be set before Install. The
  // offscreen platform needs no display, and the final 1 replaces any value inherited from the
  // environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  GuiApplication::Install();
  const std::filesystem::path resources = argv[1];
  std::filesystem::create_directories(resources);
  const auto drawings = Drawings();
  for (const auto& entry : InterfacePictures::Table()) {
    auto found = drawings.find(std::string(entry.name));
    // Stops at the first name without a drawing. Pictures earlier in the table are already written
    // by then, and the support pictures are not drawn.
    if (found == drawings.end()) {
      std::fprintf(stderr, "draw_pictures: no drawing for %s\n", std::string(entry.name).c_str());
      return 1;
    }
    Picture picture(entry.width, entry.height);
    const std::string file(entry.file);
    // The file's ending decides both the format and the starting mask: JPEG has no transparency,
    // so its picture starts opaque. The test is exact, so any other ending, even .JPG, is written
    // as PNG.
    const bool jpeg = file.ends_with(".jpg");
    Pen pen(picture, !jpeg);
    found->second(pen, entry.width, entry.height);
    picture.Save((resources / file).string(), jpeg ? Picture::Format::JPEG : Picture::Format::PNG);
  }
  DrawSupport(argv[2]);
  return 0;
}
