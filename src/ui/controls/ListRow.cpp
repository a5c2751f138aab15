/*
 * Converts a row's lines and mark into the text the list's cells hold, and mark text back into a
 * mark; the match is exact, so "I" or "> " gives None.
 */
#include "ui/controls/ListRow.h"

#include "platform/text/Strings.h"

namespace qrv {

std::string ListRow::Text() const { return Join(lines, "\r"); }

std::string_view MarkText(RowMark mark) {
  switch (mark) {
    case RowMark::Opens:
      return ">";
    case RowMark::Verbs:
      return "i";
    case RowMark::Inert:
      return "/";
    case RowMark::None:
      break;
  }
  return "";
}

RowMark MarkOf(std::string_view text) {
  if (text == ">") return RowMark::Opens;
  if (text == "i") return RowMark::Verbs;
  if (text == "/") return RowMark::Inert;
  return RowMark::None;
}

}  // namespace qrv
