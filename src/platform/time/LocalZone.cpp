#include "platform/time/LocalZone.h"

#include <ctime>

namespace qrv {

namespace {

constexpr std::int64_t kHour = 3600;
// Instants further out than this (about a billion years) are not kept, so no hour's bounds
// overflow.
constexpr std::int64_t kKeptRange = std::int64_t{1} << 55;

std::int64_t SystemOffset(std::int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

// localtime_r itself does not re-read TZ: tzset makes the C library take the zone as it is now.
LocalZone::LocalZone() { ::tzset(); }

std::int64_t LocalZone::OffsetSeconds(std::int64_t unixSeconds) {
  if (unixSeconds < -kKeptRange || unixSeconds > kKeptRange) return SystemOffset(unixSeconds);
  const std::int64_t hour = unixSeconds >= 0 ? unixSeconds / kHour : -((-unixSeconds + kHour - 1) / kHour);
  Entry& entry = entries_[static_cast<std::size_t>(hour) % entries_.size()];
  if (entry.known && entry.hour == hour) return entry.offset;
  const std::int64_t offset = SystemOffset(unixSeconds);
  // An hour with a change inside it (not every zone changes on the hour) is asked at every instant.
  const std::int64_t start = hour * kHour;
  if (SystemOffset(start) == offset && SystemOffset(start + kHour - 1) == offset)
    entry = {true, hour, offset};
  return offset;
}

}  // namespace qrv
