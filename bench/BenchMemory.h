// What a process holds in memory, as the kernel reports it: the figures the benchmarks print
// beside their times.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace qrv::bench {

// One field of /proc/<process>/status ("VmRSS", "VmHWM"), in KiB, of `process` ("self" or a
// process number); -1 when it cannot be read (a process that has ended).
inline std::int64_t StatusKiB(const std::string& process, std::string_view field) {
  std::ifstream status("/proc/" + process + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.size() > field.size() && line.starts_with(field) && line[field.size()] == ':')
      return std::atoll(line.c_str() + field.size() + 1);
  }
  return -1;
}

// The same of this process, in MB; -1 when it cannot be read.
inline double StatusMB(std::string_view field) {
  const std::int64_t kib = StatusKiB("self", field);
  return kib < 0 ? -1 : static_cast<double>(kib) / 1024.0;
}

}  // namespace qrv::bench
