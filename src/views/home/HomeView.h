#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/gui/Picture.h"
#include "ui/controls/ListRow.h"
#include "views/home/HomeData.h"

namespace qrv::HomeView {

// The picture of an icon name ("msgcat", "disabledicon" ...); nullptr for none.
using IconFor = std::function<PicturePtr(std::string_view name)>;

// The home screen's rows for its counts: each category with its count and label (a third line
// "Archive" with `archiveLine`), closed and beeping below one; then, when the counts have them,
// the contacts row, the calendars row and the Files row.
std::vector<ListRow> Rows(const HomeCounts& counts, bool archiveLine, const IconFor& icon);

}  // namespace qrv::HomeView
