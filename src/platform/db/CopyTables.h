#pragma once

#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace qrv {

// What CopyTables did. A copy that stopped at a step names it, with the error that stopped it;
// one that ran lists the tables it could not copy. Nothing here raises.
struct TableCopyResult {
  enum class Step {
    None,        // no step failed
    OpenSource,  // the source could not be connected (a copy into a file), or is unfit
    ListTables,  // the source's tables could not be listed
    OpenTarget,  // the target could not be connected, or its file not made
    Attach,      // the one connection that sees both databases could not be made
    Commit,      // the copy could not be committed
  };
  // A table that was not copied: not made in the target (`made` false: its SQL text was refused
  // or failed, the error code then kNotAuthorized or SQLite's own), or made but not filled.
  struct Table {
    std::string name;
    bool made = false;
    int code = 0;
    std::string message;
  };

  bool intoFile = false;
  Step failed = Step::None;
  int code = 0;
  std::string message;
  std::vector<Table> notCopied;

  // True when no step failed and every table was copied.
  bool Copied() const { return failed == Step::None && notCopied.empty(); }
  // One sentence for a log or an exception: the failed step and its reason ("the source cannot
  // be attached: ..."), or the tables not copied with theirs; empty for a copy that succeeded.
  std::string Describe() const;
};

// Copies every table of `source`, with its rows, into `target`. SQLite's own tables
// ("sqlite_...") are left out, as are views, triggers and indexes: only tables are copied.
//
// Each table is made in the target from its own SQL text in the source's schema, and only by
// Database::CreateTableOnly: the text comes from a file and may have been crafted, so it can make
// that one table and nothing else (no statement after it, no other, TEMP or virtual table, no
// view or trigger, no file attached or written). Names are always quoted (QuoteIdentifier). A
// table that cannot be made, or whose rows cannot be copied, is left out and listed; the others
// are copied all the same. Its rows go in one statement, so no table is left half filled. The
// copy yields to the other threads after each table.
//
// Two ways, by the target:
// - A target in memory (no file): it is connected, the source's file is attached to it
//   read-only and immutable (nothing is ever written to or replayed into the source) and
//   detached again; the source object is closed at the end, whatever the outcome. A source in
//   memory as well cannot be seen from the target: refused at OpenSource.
// - A target file: the source is connected (it may be in memory, as the archive is) and its
//   tables listed first, so a source that cannot be read leaves no file behind; then the file is
//   made (or opened when it exists: a table it has already is not made again, and is listed),
//   the tables made in it through the target object, which is then closed, and the rows copied
//   by the source's connection with the file attached (detached again on every way out). The
//   source stays connected. A read-only source could not write into the file: refused at
//   OpenSource, before any file is made.
TableCopyResult CopyTables(Database& source, Database& target);

}  // namespace qrv
