#include "platform/time/Clock.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

std::optional<double>& Pinned() {
  static std::optional<double> pinned;
  return pinned;
}

// The offset as the C library computes it from the zone's rules.
std::int64_t SystemOffset(std::int64_t unixSeconds) {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

constexpr std::int64_t kHour = 3600;
// Instants further out than this (about a billion years) are not cached, so no hour's bounds
// overflow.
constexpr std::int64_t kCachedRange = std::int64_t{1} << 55;

// The offsets of recent hours, per thread (a thread of its own needs no lock), and the TZ text
// they were found under. Dates in a history come in order, so the hours repeat.
struct OffsetCache {
  struct Entry {
    bool known = false;
    std::int64_t hour = 0;
    std::int64_t offset = 0;
  };
  bool read = false;
  bool tzUnset = true;
  std::string tz;
  std::array<Entry, 64> entries{};
};

OffsetCache& Cache() {
  thread_local OffsetCache cache;
  return cache;
}

}  // namespace

double Clock::Now() {
  if (Pinned()) return *Pinned();
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(sinceEpoch).count();
}

void Clock::PinNow(double unixSeconds) {
  if (!std::isfinite(unixSeconds)) throw InvalidArgumentException("Clock::PinNow: not a moment");
  Pinned() = unixSeconds;
}

void Clock::Unpin() { Pinned().reset(); }

bool Clock::IsPinned() { return Pinned().has_value(); }

std::int64_t Clock::LocalOffsetSeconds(std::int64_t unixSeconds) {
  OffsetCache& cache = Cache();
  // tzset re-reads TZ, and the entries are the old zone's, only when TZ's text changed: a test's
  // switch of zone is seen at once, while a long export pays for neither.
  const char* tz = std::getenv("TZ");
  const bool unset = tz == nullptr;
  if (!cache.read || unset != cache.tzUnset || (!unset && cache.tz != tz)) {
    ::tzset();
    cache.read = true;
    cache.tzUnset = unset;
    cache.tz = unset ? std::string() : std::string(tz);
    cache.entries.fill({});
  }
  if (unixSeconds < -kCachedRange || unixSeconds > kCachedRange) return SystemOffset(unixSeconds);

  const std::int64_t hour = unixSeconds >= 0 ? unixSeconds / kHour : -((-unixSeconds + kHour - 1) / kHour);
  OffsetCache::Entry& entry = cache.entries[static_cast<std::size_t>(hour) % cache.entries.size()];
  if (entry.known && entry.hour == hour) return entry.offset;
  const std::int64_t offset = SystemOffset(unixSeconds);
  // An hour is kept only when it begins and ends on this offset: an hour with a change in it (the
  // changes of most zones fall on whole hours, not all of them) is asked about at every instant.
  const std::int64_t start = hour * kHour;
  if (SystemOffset(start) == offset && SystemOffset(start + kHour - 1) == offset)
    entry = {true, hour, offset};
  return offset;
}

}  // namespace qrv
