#pragma once

#include <array>
#include <cstdint>

namespace qrv {

// The local time zone as it stands when the object is made: a page or an export makes one when it
// starts and asks it about every row, so a row costs no look at TZ. It answers as
// Clock::LocalOffsetSeconds does (daylight-saving time included); a change of TZ while it lives
// is not seen, and the next page's zone reads it. One thread's object: it is not shared.
class LocalZone {
public:
  // Reads TZ now.
  LocalZone();

  // The offset of local time from UTC at that instant, in seconds (east positive).
  std::int64_t OffsetSeconds(std::int64_t unixSeconds);

private:
  struct Entry {
    bool known = false;
    std::int64_t hour = 0;
    std::int64_t offset = 0;
  };
  // Hours whose offset holds from their first second to their last; rows in date order repeat
  // them, so most rows ask the C library nothing.
  std::array<Entry, 64> entries_{};
};

}  // namespace qrv
