#pragma once

#include <string>
#include <string_view>

// The log lines that say which screen the window shows: whoever follows the program from its log
// (the tests, the end-to-end walk in tests/e2e/) reads them, so they are made in one place.
namespace qrv::NavLog {

// A screen shown on top: "Main.NAV_PushNode <name> <type>".
inline constexpr std::string_view kPushPrefix = "Main.NAV_PushNode ";
// A screen shown again by Back: "Main.NAV_Back <name>".
inline constexpr std::string_view kBackPrefix = "Main.NAV_Back ";

inline std::string Push(std::string_view name, std::string_view type) {
  return std::string(kPushPrefix).append(name).append(" ").append(type);
}

inline std::string Back(std::string_view name) { return std::string(kBackPrefix).append(name); }

}  // namespace qrv::NavLog
