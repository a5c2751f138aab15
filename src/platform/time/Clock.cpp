#include "platform/time/Clock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>

#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

std::optional<double>& Pinned() {
  static std::optional<double> pinned;
  return pinned;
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
  // localtime_r need not notice a change of TZ by itself; tzset re-reads it (cheaply when it is
  // unchanged).
  ::tzset();
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace qrv
