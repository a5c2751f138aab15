#pragma once

#include <string>
#include <vector>

namespace qrv {

// One row of the main list made from a device list text.
struct DeviceListRow {
  // 0: the fields of cell 0 without the icon field, one per line (CR between them); 1: "i" when
  // the row opens a device, else "/"; 2: the device's key, else "beep"; 3: the sort key, the
  // date's total seconds in decimal, or "" for a row without a date.
  std::string columns[4];
  // The icon name ("@deviceicon", "@devicelock"), or "" for a row that names none.
  std::string icon;
};

namespace DeviceList {

// Turns a device list text (rows separated by CR, cells by NUL, fields of cell 0 by TAB) into
// rows, latest date first and rows without a date last. Reports the progress in the status line.
std::vector<DeviceListRow> Util_DataboxList(const std::string& text);

}  // namespace DeviceList

}  // namespace qrv
