#pragma once

#include <ctime>

namespace qrv::test {

// The C library's offset from UTC at `unixSeconds`, asked afresh: what kept answers must agree with.
inline long long LibraryOffset(long long unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace qrv::test
