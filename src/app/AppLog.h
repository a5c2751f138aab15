#pragma once

#include <string_view>

// The log lines of the program's start which the tests read, made in one place.
namespace qrv::AppLog {

// Start-up checked the build's settings (once per start), and went on to list the backups.
inline constexpr std::string_view kVerifyingBuild = "App.Open_Startup Verifying Build Settings";
inline constexpr std::string_view kPopulatingDevices = "App.Open_Startup Populating Devices";

}  // namespace qrv::AppLog
