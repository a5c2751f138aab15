#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "backup/library/Source.h"

namespace qrv {

class qrvDevice;

// One counted category: its row key (screens::kMessagesKey, kCallsKey or kNotesKey) and count
// (-1 when its database cannot be opened).
struct HomeCount {
  std::string_view key;
  std::int64_t count = 0;
};

// The Files row: the device's file tree as the home screen sees it.
struct HomeFiles {
  enum class State { NotFound, SafeMode, Listed };
  State state = State::NotFound;
  // Only the quick tree is read (a Manifest.mbdb backup's first listing): no counts are shown.
  bool quick = false;
  std::int64_t folders = 0;
  std::int64_t files = 0;
  std::int64_t bad = 0;
};

// What a device's home screen shows, as plain values.
struct HomeCounts {
  // Messages and calls (a phone only), then notes.
  std::vector<HomeCount> counts;
  // The rows after the counts were read (contacts, calendars, files); none in the archive's
  // own form of the screen.
  bool others = false;
  // The address book: nullopt when there is none or it answers no query (the row is closed).
  std::optional<std::int64_t> contacts;
  // False when the book exists but cannot be opened: the screen then shows no contacts row.
  bool contactsRow = true;
  std::int64_t events = 0;
  HomeFiles files;
};

namespace HomeData {

// Reads the counts of the device's categories from the source, and with `others` the address
// book, the calendar and the file tree from the backup (`safeMode` closes the Files row). A
// count that cannot be read is 0 (or the "not found" form of its row), after a log line; nothing
// raises for a device that is there. Whether the device is a phone comes from its Info.plist.
HomeCounts Read(qrvDevice& device, Source source, bool others, bool safeMode);

}  // namespace HomeData

}  // namespace qrv
