#pragma once

#include <cstdint>

namespace qrv {

// The wall clock and the local time zone, as dates read them.
//
// Now() is the system's real time unless a moment has been pinned: then every reading gives that
// moment until Unpin, so code that asks for "now" (a new Date, "today") can be tested at a fixed
// time. The monotonic clock for elapsed times is Scheduler::Microseconds, not this one.
//
// The local time zone is the process's TZ (as the C library reads it); tests switch it with
// ScopedTimeZone.
class Clock {
public:
  Clock() = delete;

  // Seconds since 1970-01-01 00:00:00 UTC, with the fraction.
  static double Now();

  // Pins Now() to this moment (seconds since 1970-01-01 UTC). Raises InvalidArgumentException for
  // NaN or an infinity.
  static void PinNow(double unixSeconds);
  // Lets Now() follow the real time again.
  static void Unpin();
  static bool IsPinned();

  // The offset of local time from UTC at that instant, in seconds (east of Greenwich positive),
  // daylight-saving time included: what a local clock read at that moment minus UTC. Answers for
  // recent hours are kept (per thread) while TZ keeps its text, so dates read in order cost
  // little; a change of TZ is seen at the next call.
  static std::int64_t LocalOffsetSeconds(std::int64_t unixSeconds);
};

}  // namespace qrv
