#include "platform/time/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/runtime/Exceptions.h"
#include "platform/time/LocalZone.h"

namespace qrv {

namespace {

std::optional<double>& Pinned() {
  static std::optional<double> pinned;
  return pinned;
}

// The zone of this thread's recent calls (a thread of its own needs no lock), and the TZ text it
// was read under. Dates in a history come in order, so the zone's kept hours serve them.
struct OffsetCache {
  bool tzUnset = true;
  std::string tz;
  std::optional<LocalZone> zone;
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
  // The zone is read again, and the old zone's hours dropped, only when TZ's text changed: a
  // test's switch of zone is seen at once, while a long export pays for neither.
  const char* tz = std::getenv("TZ");
  const bool unset = tz == nullptr;
  if (!cache.zone || unset != cache.tzUnset || (!unset && cache.tz != tz)) {
    cache.tzUnset = unset;
    cache.tz = unset ? std::string() : std::string(tz);
    cache.zone.emplace();
  }
  return cache.zone->OffsetSeconds(unixSeconds);
}

}  // namespace qrv
