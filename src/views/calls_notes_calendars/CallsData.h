#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/library/Source.h"
#include "views/calls_notes_calendars/CategoryDatabase.h"

namespace qrv {

class qrvDevice;

// One call as the call page shows it.
struct CallEntry {
  std::int64_t flags = 0;
  std::string date;  // a phone date string; "" for NULL
  std::string address;
  std::int64_t duration = 0;
};

// The calls of a device: the record set the text export writes (in the table's order) and the
// same rows as values.
using CallsRead = CategoryRead<CallEntry>;

namespace CallsData {

// The columns the record set keeps: the four a call is shown by (flags, date, address, duration),
// or every column of the table (the archive's also carries ROWID, id, device_id and
// modification_date).
enum class Columns { Shown, All };

// Reads the device's calls from its call database, or from its rows of the archive (the
// identifier bound, compared without regard to case). nullopt, after a log line saying why, when
// there is nothing to read them from: no call database in the backup, one that does not open or
// connect, a `call` that is no plain table, or a query that fails (a missing column, say).
std::optional<CallsRead> Read(qrvDevice& device, Source source, Columns columns = Columns::Shown);

// The calls of a record set, read by column name from its first row; nullopt, after a log line,
// when it lacks flags, date, address or duration.
std::optional<std::vector<CallEntry>> Entries(RecordSet& rows);

}  // namespace CallsData

}  // namespace qrv
