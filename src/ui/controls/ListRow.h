#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Picture.h"

namespace qrv {

// What a row of the main list offers, drawn as its chevron (column 1 of the list).
enum class RowMark {
  None,   // no chevron: a row that only shows
  Opens,  // ">": a pick opens a further screen
  Verbs,  // "i": the row offers a pop-up of verbs
  Inert,  // "/": greyed, a pick only beeps (with kBeepKey)
};

// The key of a row that opens nothing: a pick gives the error sound.
inline constexpr std::string_view kBeepKey = "beep";

// One row of the main list, as every list screen makes it: up to three lines of text (title,
// subtitle, detail), its mark, its key (never shown; what a pick or a verb works on), its icon
// and an optional sort key (the device list's). DataList::AddListRow lays it into the columns.
struct ListRow {
  std::vector<std::string> lines = {};
  RowMark mark = RowMark::None;
  std::string key = {};
  PicturePtr picture = {};
  std::string sortKey = {};

  // The lines as the list's first column holds them, joined by carriage returns.
  std::string Text() const;
  bool operator==(const ListRow& other) const = default;
};

// The mark's text in the list's column 1, and back ("" and unknown texts are RowMark::None).
std::string_view MarkText(RowMark mark);
RowMark MarkOf(std::string_view text);

}  // namespace qrv
