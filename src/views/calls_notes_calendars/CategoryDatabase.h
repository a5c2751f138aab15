#pragma once

#include <string>
#include <vector>

#include "backup/index/QRVmdbackup.h"
#include "backup/library/Source.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"

namespace qrv {

class qrvDevice;

// What a call or notes screen has read of a device: the record set the text export writes, the
// same rows as values in the set's order, and the backup record of the database they came from
// (read from the backup only; nullptr from the archive).
template <class Entry>
struct CategoryRead {
  RecordSetPtr records;
  std::vector<Entry> entries;
  QRVmdbackupPtr backup;
};

// A category's database inside a device's backup, as the database map names it.
namespace CategoryDatabase {

// The backup record the device's database map holds under the category; nullptr when it holds
// none.
QRVmdbackupPtr Record(qrvDevice& device, const std::string& category);

// The record's data file opened read-only as a new connection (not yet connected); nullptr for
// no record, or a record without a data file (an encrypted one).
DatabasePtr Open(const QRVmdbackupPtr& record);

// A database a screen reads, connected, and the backup record it came from.
struct Opened {
  QRVmdbackupPtr backup;
  DatabasePtr db;
};

// The database a call or notes screen reads its category from: the category's database in the
// device's backup (its record in `backup`, also when it does not open), or the device's archive.
// It is connected and each of `tables` it holds is a plain table. A null db, after a log line
// that begins with `logName` and says why, when there is none, it does not connect, or one of
// the tables is a view (an endless one is refused before it runs).
Opened Connect(qrvDevice& device, Source source, const std::string& category,
               const std::vector<std::string>& tables, const std::string& logName);

// A key of a row (a ROWID carried as text) as the value to bind: the integer when the text is
// one, else the text itself, which then matches no integer key.
Database::Value Key(const std::string& text);

}  // namespace CategoryDatabase

}  // namespace qrv
