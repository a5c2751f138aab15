/*
 * Shapes contact rows for the two forms of the list and cuts a contact's card to one page. Both
 * forms pass names through OneLine() and keep the order and keys of the rows given, so a person
 * has the same title and key in each.
 */
#include "views/contacts/ContactsView.h"

#include <string>

#include "backup/index/ABContact.h"
#include "platform/text/HtmlBuilder.h"
#include "ui/navigation/PageCut.h"

namespace qrv::ContactsView {

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Steps over the CR of a CR LF pair so that the pair gives one blank: "a\r\nb" becomes "a b",
    // while "a\n\nb" keeps two blanks.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    line += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
  }
  return line;
}

std::vector<ListRow> ListRows(const std::vector<ContactRow>& rows, const PicturePtr& icon) {
  std::vector<ListRow> list;
  list.reserve(rows.size());
  for (const ContactRow& row : rows) list.push_back({{OneLine(row.name)}, RowMark::Verbs, row.key, icon});
  return list;
}

std::vector<QRVDataboxListDB::Row> ListTableRows(const std::vector<ContactRow>& rows) {
  std::vector<QRVDataboxListDB::Row> table;
  table.reserve(rows.size());
  for (const ContactRow& row : rows) table.push_back({OneLine(row.name), "i", row.key});
  return table;
}

std::string CardPage(ABContact& contact) {
  return PageCut::Ended(contact.CardPart(PageCut::kPageBytes), "line", "lines",
                        "of the card not shown in full; Export saves the whole card");
}

}  // namespace qrv::ContactsView
