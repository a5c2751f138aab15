#pragma once

#include <string>
#include <string_view>

// The log lines that say which screen the window shows and what the user did: whoever follows the
// program from its log (the tests, the end-to-end walk in tests/e2e/) reads them, so they are made
// in one place.
namespace qrv::NavLog {

// A screen shown on top: "Main.NAV_PushNode <name> <type>".
inline constexpr std::string_view kPushPrefix = "Main.NAV_PushNode ";
// A screen shown again by Back: "Main.NAV_Back <name>".
inline constexpr std::string_view kBackPrefix = "Main.NAV_Back ";

// The working cover came up, and went down (the screen under it is ready).
inline constexpr std::string_view kCoverUp = "Main.screenShow +";
inline constexpr std::string_view kCoverDown = "Main.screenShow -";
// The backups were read again (Option with Back on the device list), and the device list shown.
inline constexpr std::string_view kRescan = "Main.NAV_Rescan";
// A row was picked.
inline constexpr std::string_view kPick = "Main.DataboxPick";
// A row's verb pop-up was asked for: "UI_DisclosureClicked <key>".
inline constexpr std::string_view kVerbsPrefix = "UI_DisclosureClicked ";
// A link followed inside the program: "Main.NAV_LoadURL <url>".
inline constexpr std::string_view kLoadURLPrefix = "Main.NAV_LoadURL ";
// The page viewer finished a page: "Main.MainViewer.DocumentComplete <memory in use>".
inline constexpr std::string_view kPageCompletePrefix = "Main.MainViewer.DocumentComplete ";
// An alert was answered: "Main.UI_Alert <texts joined by commas> > <answer>".
inline constexpr std::string_view kAlertPrefix = "Main.UI_Alert ";

inline std::string Push(std::string_view name, std::string_view type) {
  return std::string(kPushPrefix).append(name).append(" ").append(type);
}

inline std::string Back(std::string_view name) { return std::string(kBackPrefix).append(name); }

}  // namespace qrv::NavLog
