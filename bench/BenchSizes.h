// The sizes a scaled benchmark runs at: QRV_BENCH_FILES names them (a comma-separated list, such
// as "1000,100000"), so that a quick run of every benchmark stays quick and a figure at scale is
// one setting away.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qrv::bench {

// The sizes QRV_BENCH_FILES lists, in its order; `fallback` alone when it is unset or lists none.
inline std::vector<std::int64_t> SizesFromEnvironment(std::int64_t fallback) {
  std::vector<std::int64_t> sizes;
  if (const char* list = std::getenv("QRV_BENCH_FILES")) {
    const std::string text = list;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t comma = text.find(',', start);
      const std::string part =
          text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!part.empty()) sizes.push_back(std::stoll(part));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (sizes.empty()) sizes.push_back(fallback);
  return sizes;
}

}  // namespace qrv::bench
