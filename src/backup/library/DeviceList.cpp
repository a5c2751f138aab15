// The main list's rows from a device list text.
#include "backup/library/DeviceList.h"

#include <algorithm>

#include "common/MainServices.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"
#include "platform/time/Date.h"

namespace qrv::DeviceList {

std::vector<DeviceListRow> Util_DataboxList(const std::string& text) {
  std::vector<DeviceListRow> rows;
  if (text.empty()) {
    return rows;
  }
  const std::vector<std::string> lines = Split(text, "\r");
  const std::size_t n = lines.size() - 1;
  std::vector<std::pair<double, bool>> keys;
  MainServices& main = MainServices::Current();
  for (std::size_t i = 0; i <= n; ++i) {
    const std::string nul(1, '\0');
    std::string cell0 = NthField(lines[i], nul, 1);
    const std::string cell1 = CountFields(lines[i], nul) > 1 ? NthField(lines[i], nul, 2) : std::string();
    DeviceListRow row;
    const std::string first = NthField(cell0, "\t", 1);
    if (first.starts_with("@")) {
      row.icon = first;
      cell0 = Replace(cell0, first + "\t", "");
    }
    row.columns[0] = ReplaceAll(cell0, "\t", "\r");
    row.columns[1] = "/";
    row.columns[2] = "beep";
    std::pair<double, bool> key{0.0, false};
    Date parsed;
    if (CountFields(cell0, "\t") >= 2 && Date::ParseDate(NthField(cell0, "\t", 2), parsed)) {
      key = {parsed.TotalSeconds(), true};
      row.columns[3] = Format(parsed.TotalSeconds(), "0");
    }
    if (!cell1.empty()) {
      row.columns[1] = "i";
      row.columns[2] = cell1;
    }
    rows.push_back(std::move(row));
    keys.push_back(key);
    main.UI_ProgressBarShow(true);
    main.UI_BarStatus(Variant(n == 0 ? 100.0 : static_cast<double>(i) / static_cast<double>(n) * 100.0));
    Application::DoEvents(-1);
  }
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  // Latest first by the date's value, not by its text; rows without a date last.
  std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
    if (keys[a].second != keys[b].second) {
      return keys[a].second;
    }
    return keys[a].first > keys[b].first;
  });
  std::vector<DeviceListRow> sorted;
  sorted.reserve(rows.size());
  for (std::size_t index : order) {
    sorted.push_back(std::move(rows[index]));
  }
  return sorted;
}

}  // namespace qrv::DeviceList
