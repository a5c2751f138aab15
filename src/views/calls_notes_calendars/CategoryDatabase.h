#pragma once

#include <string>

#include "backup/index/QRVmdbackup.h"
#include "platform/db/Database.h"

namespace qrv {

class qrvDevice;

// A category's database inside a device's backup, as the database map names it.
namespace CategoryDatabase {

// The backup record the device's database map holds under the category; nullptr when it holds
// none.
QRVmdbackupPtr Record(qrvDevice& device, const std::string& category);

// The record's data file opened read-only as a new connection (not yet connected); nullptr for
// no record, or a record without a data file (an encrypted one).
DatabasePtr Open(const QRVmdbackupPtr& record);

// A key of a row (a ROWID carried as text) as the value to bind: the integer when the text is
// one, else the text itself, which then matches no integer key.
Database::Value Key(const std::string& text);

}  // namespace CategoryDatabase

}  // namespace qrv
