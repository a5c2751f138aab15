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

namespace detail {

// The finished result of one query: every row read into memory when the query ran. A record set
// and every field taken from it share one of these, so neither depends on the statement or the
// connection that produced it. Immutable once built.
class RecordSetData {
public:
  // SQLite's storage classes.
  enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };

  // One value. Text, blob bytes and the text form of a real live in the shared byte arena, so a
  // cell is small and a large result costs one allocation per growth of the arena, not per value.
  struct Cell {
    Kind kind = Kind::Null;
    std::uint32_t length = 0;
    union {
      std::int64_t integer;
      double real;
    };
    std::uint64_t offset = 0;
    Cell() : integer(0) {}
  };

  explicit RecordSetData(std::vector<std::string> names, std::vector<std::string> declaredTypes = {});

  // Appending, while the query is read.
  void AddNull();
  void AddInteger(std::int64_t value);
  // A real with the text SQLite itself gives for it (so StringValue matches SQLite's printing).
  void AddReal(double value, std::string_view text);
  void AddText(std::string_view bytes);
  void AddBlob(std::string_view bytes);
  // Called once after the last row; derives the column type codes.
  void Finish();

  std::size_t ColumnCount() const { return names_.size(); }
  std::size_t RowCount() const { return rowCount_; }
  const std::string& Name(std::size_t column) const { return names_[column]; }
  // Index of the first column whose name equals `name` without regard to ASCII case, or npos.
  std::size_t FindColumn(std::string_view name) const;
  const Cell& At(std::size_t row, std::size_t column) const { return cells_[row * names_.size() + column]; }
  std::string_view Bytes(const Cell& cell) const;
  int ColumnType(std::size_t column) const { return columnTypes_[column]; }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
  void Push(const Cell& cell);
  std::uint64_t Store(std::string_view bytes);
  int DeriveColumnType(std::size_t column) const;

  std::vector<std::string> names_;
  std::vector<std::string> declaredTypes_;
  std::vector<Cell> cells_;
  std::string arena_;
  std::vector<int> columnTypes_;
  std::size_t rowCount_ = 0;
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
class RecordSet : public Object {
public:
  explicit RecordSet(std::shared_ptr<const detail::RecordSetData> data);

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

  // Releases the rows. The set then reads as empty; fields taken before keep their values.
  void Close();

private:
  std::shared_ptr<const detail::RecordSetData> data_;
  std::size_t row_ = 0;
};

using RecordSetPtr = std::shared_ptr<RecordSet>;

}  // namespace qrv
