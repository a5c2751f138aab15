#pragma once

#include <string_view>

// The log lines of the screens that show a device's data which someone other than a person reads:
// the tests and the end-to-end walk (tests/e2e/walk.tsv) wait for them, so their texts are made in
// one place. A text ending in a space is a prefix: the line goes on with what it names.
namespace qrv::ViewsLog {

// A file picked in a device's file tree, and the backed-up item found for it:
// "Main.Display_ShowFile <path>: <item>" (" (derived)" when the tree did not name it).
inline constexpr std::string_view kShowFilePrefix = "Main.Display_ShowFile ";
// The file opened in the picture screen, and in the sound player.
inline constexpr std::string_view kShowImage = "Main.Display_showImage";
inline constexpr std::string_view kPlaySound = "Main.Display_MediaSound";
// A file's hash asked for and stopped, by Esc or a quit: "Main.Pro_ShowHash stopped: <why>".
inline constexpr std::string_view kHashStopped = "Main.Pro_ShowHash stopped: ";

// The event list of a calendar, shown: "Main.Display_ListEvents <key>".
inline constexpr std::string_view kListEventsPrefix = "Main.Display_ListEvents ";
// A calendar exported as a whole: "Main.Export_Calendar <key>"; one event, and one card.
inline constexpr std::string_view kExportCalendarPrefix = "Main.Export_Calendar ";
inline constexpr std::string_view kExportEvent = "Main.exportvCal";
inline constexpr std::string_view kExportCard = "Main.Export_vCard";

// A conversation's text export: "Main.Export_ConvoText (<key>, <clause>)".
inline constexpr std::string_view kExportConvoTextPrefix = "Main.Export_ConvoText (";
// A conversation too long for one page, offered in ranges: "Display_SplitConvo <key>".
inline constexpr std::string_view kSplitConvoPrefix = "Display_SplitConvo ";
// The parts of one message read through the backup's record, a trace (kLevelDetail):
// "Main.Util_ProcessMMSNotDirect @<device identifier> +<record name>".
inline constexpr std::string_view kPartsThroughRecordPrefix = "Main.Util_ProcessMMSNotDirect @";

// Esc while the home screen read its counts: the device list stays.
inline constexpr std::string_view kCategoriesStopped =
    "Main.ListCategories: stopped by Esc before the counts were read";

}  // namespace qrv::ViewsLog
