#pragma once

#include "platform/db/Database.h"

namespace qrv {

// Copies every table of `source` into `target`, a database in memory: the source's file is
// attached to the target read-only (so nothing is ever written to or replayed into it), each
// table is made from its own SQL text and filled, yielding once per table; then the source is
// detached, the target committed and the source closed. A table's SQL text runs only as the one
// statement that makes that table (Database::CreateTableOnly); any other text (statements after
// it, a TEMP or virtual table, a trigger, another table) is refused with a log line, its table is
// not copied and the copy counts as failed.
// False when the target cannot be connected, the source cannot be attached, a table is refused
// or cannot be made, or the target reports an error after the commit;
// an exception shows the in-window alert "!EXCEPTION app.Util_CopyDatabase" and gives false.
bool Util_CopyDatabase(Database& source, Database& target);

}  // namespace qrv
