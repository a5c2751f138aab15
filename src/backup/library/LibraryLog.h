#pragma once

#include <string_view>

// The log lines of the backup library which the end-to-end walk (tests/e2e/walk.sh and walk.tsv)
// reads to count the devices it found, made in one place.
namespace qrv::LibraryLog {

// The backups were listed: "QRVData.ListDevices> <count>".
inline constexpr std::string_view kListedPrefix = "QRVData.ListDevices> ";
// A backup folder was read as a device: "qrvDevice.Constructor <folder name>".
inline constexpr std::string_view kDevicePrefix = "qrvDevice.Constructor ";

}  // namespace qrv::LibraryLog
