#pragma once

#include <optional>

// Where the phone-style scroll indicator beside the main list puts its thumb. One module, so that
// the thumb the indicator draws and the thumb a press is tested against are reckoned alike.
//
// The thumb stands for the rows in view. Its length is their share of the list's rows, times the
// indicator's height, with the fraction dropped; then rounded down to a whole number of 48-pixel
// steps, less 12; never below 72 pixels, so that the thumb of a long list stays big enough to see
// and to hit. Its top is the share of the rows above the view (the scroll position) times the
// height, with the fraction dropped, and at most the height less the length, so that the thumb of
// a list scrolled to its end (or past it) ends at the indicator's bottom.
namespace qrv {

struct ScrollThumb {
  int top = 0;
  int length = 0;

  // Whether a press at `y` (from the indicator's top) lies inside the thumb, both ends excluded.
  bool Holds(int y) const { return top < y && y < top + length; }
};

// The thumb of a list of `rowCount` rows, `rowsInView` of them in view, scrolled so that row
// `scrollPosition` is the first in view, in an indicator `height` pixels high. Nothing when every
// row is in view (rowCount <= rowsInView, an empty list included): such a list has no thumb. An
// indicator shorter than the shortest thumb gets the shortest thumb all the same, starting above
// the indicator's top (a negative top) so that it still ends at the bottom.
std::optional<ScrollThumb> PlaceScrollThumb(int rowsInView, int rowCount, int scrollPosition, int height);

// The top of a thumb of `length` pixels that follows the pointer while the button is held on the
// indicator: centred on the pointer at `pointerY` (the half length's fraction dropped), at least 0
// and at most `height` less the length.
int ScrollThumbTopAtPointer(int pointerY, int length, int height);

}  // namespace qrv
