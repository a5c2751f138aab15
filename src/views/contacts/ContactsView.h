#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Picture.h"
#include "ui/controls/ListRow.h"
#include "views/contacts/ContactsData.h"
#include "views/contacts/QRVDataboxListDB.h"

namespace qrv {
class ABContact;
}

namespace qrv::ContactsView {

// The text on one line: each line break (CR LF, CR or LF) a blank. A name is one line of its row
// and of the title; a break in it would start a row's second line.
std::string OneLine(std::string_view text);

// The contact list's rows, in the records' order: the name on one line, the verbs mark "i", the
// key, and the icon.
std::vector<ListRow> ListRows(const std::vector<ContactRow>& rows, const PicturePtr& icon);

// The same rows as the list table keeps them: title, chevron "i", param the key.
std::vector<QRVDataboxListDB::Row> ListTableRows(const std::vector<ContactRow>& rows);

// The card page's fragment: the contact's card (ABContact::CardPart) cut at PageCut::kPageBytes,
// and when it was cut, a line saying how many of its lines are not shown in full and that Export
// saves the whole card. Raises as the card does.
std::string CardPage(ABContact& contact);

}  // namespace qrv::ContactsView
