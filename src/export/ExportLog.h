#pragma once

#include <string_view>

// The log lines of the exports which someone other than a person reads: the tests and the
// end-to-end walk (tests/e2e/walk.tsv) wait for them, so their texts are made in one place. A text
// ending in a space is a prefix: the line goes on with what it names.
namespace qrv::ExportLog {

// The bar's Export button was pressed (the first line of every export it starts).
inline constexpr std::string_view kButton = "Main.UI_BtnAction";
// The screen in view saved as a page for the browser.
inline constexpr std::string_view kPage = "Main.ExportHTML";
// A text saved through the save dialog (a note, a page's text).
inline constexpr std::string_view kText = "Main.Util_ExportStringAsText";
// A list's records saved as text: "Main.Util_ExportRecordsAsText: <kind> (<count>)".
inline constexpr std::string_view kRecordsPrefix = "Main.Util_ExportRecordsAsText: ";
// One backed-up file saved as itself, and the picked rows of a file list.
inline constexpr std::string_view kFile = "Main.Util_ExportFile";
inline constexpr std::string_view kSelection = "Main.Util_ExportSelection";

}  // namespace qrv::ExportLog
