#pragma once

#include <string_view>

// The log lines of the backup index which the tests and the end-to-end walk read, made in one
// place. A text ending in a space is a prefix: the line goes on with what it names.
namespace qrv::IndexLog {

// A database file that connected but could not be copied into memory:
// "Main.Util_MemDB Error: <database name or file>".
inline constexpr std::string_view kMemoryCopyFailed = "Main.Util_MemDB Error";
// A Manifest.mbdb cut short inside a record: "...: Manifest.mbdb ends inside the record of <hex>".
inline constexpr std::string_view kMbdbEndsInsidePrefix =
    "ListFileTree.ScanMBDB: Manifest.mbdb ends inside the record of ";

}  // namespace qrv::IndexLog
