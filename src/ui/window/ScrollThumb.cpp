/*
 * Plain arithmetic that keeps no state: one function places the thumb for a scroll position, the
 * other for a pointer.
 */
#include "ui/window/ScrollThumb.h"

#include <algorithm>

namespace qrv {

namespace {

constexpr int kThumbStep = 48;
constexpr int kThumbInset = 12;
constexpr int kShortestThumb = 72;

}  // namespace

std::optional<ScrollThumb> PlaceScrollThumb(int rowsInView, int rowCount, int scrollPosition, int height) {
  if (rowCount <= rowsInView || rowCount <= 0) return std::nullopt;
  const double rows = rowCount;
  const int share = static_cast<int>(rowsInView / rows * height);
  ScrollThumb thumb;
  // With 20 of 100 rows in view and a height of 600, the share is 120, two whole steps make 96,
  // and the length is 84.
  thumb.length = std::max(share / kThumbStep * kThumbStep - kThumbInset, kShortestThumb);
  thumb.top =
      static_cast<int>(std::min(scrollPosition / rows * height, static_cast<double>(height - thumb.length)));
  return thumb;
}

int ScrollThumbTopAtPointer(int pointerY, int length, int height) {
  const int centred = std::max(static_cast<int>(pointerY - length / 2.0), 0);
  // The bottom limit comes last, so it wins over the 0 when the indicator is shorter than the
  // thumb.
  return std::min(centred, height - length);
}

}  // namespace qrv
