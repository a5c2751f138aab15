#pragma once

#include "platform/db/Database.h"

namespace qrv {

// Copies every table of `source` into `target`, a database in memory, as CopyTables does: the
// source's file attached to the target read-only, each table made only by its own CREATE TABLE
// statement, the source closed at the end. A table whose SQL text is refused or cannot be made
// gets a log line, is not copied, and the copy counts as failed; so does a failed attach.
// False when the target cannot be connected, the source cannot be attached, a table is not
// copied, or the commit fails; an exception shows the in-window alert
// "!EXCEPTION app.Util_CopyDatabase" and gives false.
bool Util_CopyDatabase(Database& source, Database& target);

}  // namespace qrv
