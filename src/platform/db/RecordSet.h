#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DatabaseField.h"
#include "platform/runtime/Object.h"

namespace qrv {

class Database;

namespace detail {

// The finished result of one query: every row read into memory when the query ran. A record set
// and every field taken from it share one of these, so neither depends on the statement or the
// connection that produced it. Immutable once built; neither copied nor moved, as its cells point
// into its own blocks.
//
// Cells and bytes are kept in blocks of a fixed size that are never moved once written: a result
// of any size is written once, never copied again as it grows, and never needs room for twice
// itself while it is read.
class RecordSetData {
public:
  // SQLite's storage classes.
  enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };

  // One value, in 16 bytes. Text, blob bytes and a real (its value, then the text SQLite gives
  // for it) live in the set's byte blocks, so a large result costs one allocation per block, not
  // per value. Read a real's value with Real and any bytes with Bytes.
  struct Cell {
    union {
      std::int64_t integer = 0;
      // The first stored byte in a byte block (null when there are none); valid as long as the set.
      const char* bytes;
    };
    std::uint32_t length = 0;  // of the bytes Bytes gives
    Kind kind = Kind::Null;
  };

  explicit RecordSetData(std::vector<std::string> names, std::vector<std::string> declaredTypes = {});
  RecordSetData(const RecordSetData&) = delete;
  RecordSetData& operator=(const RecordSetData&) = delete;

  // Appending, while the query is read.
  void AddNull();
  void AddInteger(std::int64_t value);
  // A real with the text SQLite itself gives for it (so StringValue matches SQLite's printing).
  void AddReal(double value, std::string_view text);
  void AddText(std::string_view bytes);
  void AddBlob(std::string_view bytes);
  // Appends a copy of a cell of another set.
  void AddCopy(const RecordSetData& from, const Cell& cell);
  // Called once after the last row; derives the column type codes.
  void Finish();

  const std::vector<std::string>& DeclaredTypes() const { return declaredTypes_; }

  std::size_t ColumnCount() const { return names_.size(); }
  std::size_t RowCount() const { return rowCount_; }
  const std::string& Name(std::size_t column) const { return names_[column]; }
  // Index of the first column whose name equals `name` without regard to ASCII case, or npos.
  std::size_t FindColumn(std::string_view name) const;
  const Cell& At(std::size_t row, std::size_t column) const {
    const std::size_t index = row * names_.size() + column;
    return cellBlocks_[index / kCellsPerBlock][index % kCellsPerBlock];
  }
  // The bytes of a text, blob or real (its text); empty for NULL and integers. Valid as long as
  // the set.
  std::string_view Bytes(const Cell& cell) const;
  // The value of a real; 0.0 for any other cell.
  double Real(const Cell& cell) const;
  int ColumnType(std::size_t column) const { return columnTypes_[column]; }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
  // 64 KiB of cells a block: small enough for the allocator to reuse freed blocks for the next
  // query, large enough that a block is allocated rarely.
  static constexpr std::size_t kCellsPerBlock = 64 * 1024 / sizeof(Cell);
  static constexpr std::size_t kByteBlockSize = 64 * 1024;

  void Push(const Cell& cell);
  // Room for `size` bytes that stays where it is; null for none.
  char* Reserve(std::size_t size);
  // A cell of that kind whose bytes are stored, after `prefix` (a real's value).
  Cell StoredCell(Kind kind, std::string_view bytes, std::string_view prefix = {});
  int DeriveColumnType(std::size_t column) const;

  std::vector<std::string> names_;
  std::vector<std::string> declaredTypes_;
  std::vector<std::unique_ptr<Cell[]>> cellBlocks_;
  std::size_t cellCount_ = 0;
  // Byte blocks, each filled from its start; values larger than a quarter block get one of
  // their own, so that no block is left mostly empty.
  std::vector<std::unique_ptr<char[]>> byteBlocks_;
  char* free_ = nullptr;
  std::size_t freeSize_ = 0;
  std::vector<int> columnTypes_;
  std::size_t rowCount_ = 0;
};

// Where a query's rows came from, so that a record set can change them in their table. Recorded
// when the query runs; the rows can be changed only when `refusal` is empty.
struct RecordSource {
  // The connection, held weakly: the record set never keeps its database alive.
  std::weak_ptr<Database* const> database;
  // Which connection of that object ran the query (one is counted for each time it connects).
  std::uint64_t connection = 0;
  std::string schema;  // "main", "temp" or an attached database's alias
  std::string table;
  // For each column of the set, the table column it shows; empty for an expression.
  std::vector<std::string> origins;
  // Why the rows cannot be changed; empty when they can. Whether the table has a rowid, and
  // which column of the set carries it, is settled when a row is changed, against the table as
  // it is then.
  std::string refusal = "its rows were not read from a table";
};

// A value set on a field while the current row is edited, for the table column `origin`.
struct FieldChange {
  std::string origin;
  RecordSetData::Kind kind = RecordSetData::Kind::Null;
  std::int64_t integer = 0;
  double real = 0.0;
  std::string bytes;
};

}  // namespace detail

// The rows of a query, read into memory when the query ran: it can be counted without being
// consumed, rewound any number of times, and outlives its statement and its connection. Other
// statements on the same connection never disturb it.
//
// Column type codes (ColumnType): 5 text, 3 32-bit integer, 19 64-bit integer, 7 double, 14 blob,
// 0 unknown (no declared type and no value to tell). A column declared with an integer type
// ("INTEGER", "int" ...) reports 3, or 19 when its declared type says 64 bits ("int64",
// "BIGINT") or when any of its values in this set does not fit in 32 bits, so that copying by
// the reported type never cuts a value. A column declared with a text type ("TEXT", "VARCHAR",
// "CLOB") reports 5, a real type 7, "BLOB" 14. A column without a declared type (an expression,
// count(*), an untyped column) or with a numeric one ("NUMERIC", "DATE", "BOOLEAN") reports the
// storage class of its first non-NULL value (integers again 3 or 19 by range).
//
// Changing rows. A set can delete and update its rows in their table when its query reads one
// table only (no join, view, subquery or compound select; a single FROM table with its WHERE,
// ORDER BY and so on) and carries that table's rowid, by name ("rowid", "oid", "_rowid_") or
// by its INTEGER PRIMARY KEY column. "SELECT rowid, * FROM t" qualifies, "SELECT * FROM t"
// only when t has an INTEGER PRIMARY KEY. Each row is addressed by that rowid alone, so no
// other row is ever touched. Values are bound; table and column names are quoted.
//
//   rs->Edit();                         // begins editing the current row
//   rs->SetField("name", "O'Brien");     // any number of fields, each a column of the table
//   rs->Update();                        // one UPDATE of the set fields
//   rs->DeleteRecord();                  // one DELETE of the current row
//
// Failures of Edit, Update and DeleteRecord raise DatabaseException (ErrorNumber: SQLite's
// result code) and, while the database object that ran the query exists, set its error state
// too (an Update or DeleteRecord that succeeds clears it):
//   - the set cannot change rows (see above): 21 (misuse), before any statement runs; Edit
//     already refuses when the query was no plain select of one table, while a missing rowid
//     (or a table WITHOUT ROWID) shows at Update or DeleteRecord, checked against the table;
//   - the database object is gone, or was closed (even if it has connected again since): 21;
//   - the connection is read-only (Database::ReadOnly, or the file opened so), or an override
//     of SQLExecute dropped the statement: 8 (read-only);
//   - an Update that sets the rowid (or its INTEGER PRIMARY KEY column): 21;
//   - an Update of a row that is no longer in the table: 12 (not found);
//   - any error of the statement itself: its code.
// A failure leaves the set as it was (an open edit stays open), and the table too. Setting a
// field before Edit, or one that shows no column of the table (an expression), and Update
// without Edit raise UnsupportedOperationException; a name that is no column of the set raises
// NilObjectException; on no row (past the end) Edit, Update and DeleteRecord raise
// OutOfBoundsException. Setting one table column through two fields writes the last value.
//
// After DeleteRecord the row has left the set: RecordCount is one less and the cursor stands on
// the row that followed (past the end when it was the last), so "MoveFirst; while not EOF:
// DeleteRecord; MoveFirst" empties the set and the table's rows of it. A row that another
// statement had already deleted from the table leaves the set the same way. After Update,
// RecordCount and the cursor stay; the row's set fields read what the table now stores (read
// back, so the column's affinity shows: "42" set on an INTEGER column reads as the integer 42).
// Fields taken before either keep the values they had. Moving the cursor, DeleteRecord and
// Close drop an edit that was not updated; Update without a field set does nothing.
class RecordSet : public Object {
public:
  explicit RecordSet(std::shared_ptr<const detail::RecordSetData> data, detail::RecordSource source = {});

  // The number of rows. Constant time; does not move the cursor.
  int RecordCount() const;
  // True when the cursor stands past the last row (at once for an empty set).
  bool IsEOF() const;
  // Moves to the next row; does nothing past the end.
  void MoveNext();
  // Moves back to the first row.
  void MoveFirst();

  int FieldCount() const;
  // The field of the current row in column i, counted from 1; a nil field when i is outside
  // 1..FieldCount.
  DatabaseField IdxField(int i) const;
  // The field of the current row in the first column named `name` (ASCII case ignored, as SQL
  // names are); a nil field when no column has that name.
  DatabaseField Field(std::string_view name) const;
  // The type code of column i, counted from 1 (see above). Raises OutOfBoundsException outside
  // 1..FieldCount.
  int ColumnType(int i) const;

  // Changing the current row in the table (see above).
  void Edit();
  void SetField(std::string_view name, std::string_view text);
  void SetIntegerField(std::string_view name, std::int32_t value);
  void SetInt64Field(std::string_view name, std::int64_t value);
  void SetDoubleField(std::string_view name, double value);
  void SetBlobField(std::string_view name, std::string_view bytes);
  void SetNullField(std::string_view name);
  void Update();
  void DeleteRecord();

  // Releases the rows. The set then reads as empty; fields taken before keep their values.
  void Close();

private:
  std::size_t Rows() const;
  // The row of data_ that the set's row `row` shows.
  std::size_t DataRow(std::size_t row) const;
  // The database that ran the query; raises DatabaseException when it no longer exists.
  Database& Source() const;
  // Raises DatabaseException (setting the database's error state when it still exists).
  [[noreturn]] void Fail(int code, const std::string& message) const;
  void RequireChangeable() const;
  // Leaves edit mode, dropping the changes not yet written.
  void EndEdit();
  void Set(std::string_view name, detail::FieldChange change);

  std::shared_ptr<const detail::RecordSetData> data_;
  detail::RecordSource source_;
  // The rows of data_ still in the set, in order, once a row has been deleted; before that,
  // every row of data_ (and this stays empty).
  std::vector<std::size_t> kept_;
  bool trimmed_ = false;
  std::size_t row_ = 0;
  bool editing_ = false;
  std::vector<detail::FieldChange> changes_;
};

using RecordSetPtr = std::shared_ptr<RecordSet>;

}  // namespace qrv
