/*
 * Holds a query's result in block storage and lets a cursor walk it, hand out fields and change
 * rows in their table. A result is built by appending cells row by row and then calling Finish
 * once, which fills in the column types; record sets and fields share it as constant data. Update
 * therefore has the database write the collected changes and then swaps in a rebuilt copy of the
 * rows, while DeleteRecord takes the row out of an index over the old data. Both go to the table
 * first, so an exception from there leaves the set as it was.
 */
#include "platform/db/RecordSet.h"

#include <cstring>
#include <limits>
#include <utility>

#include "platform/db/Database.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string AsciiUppercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool Has(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

bool FitsIn32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

constexpr int kTypeUnknown = 0;
constexpr int kTypeInt32 = 3;
constexpr int kTypeText = 5;
constexpr int kTypeDouble = 7;
constexpr int kTypeBlob = 14;
constexpr int kTypeInt64 = 19;

// SQLite's result code for a misuse, which a record set that cannot change rows reports.
constexpr int kMisuse = 21;

}  // namespace

namespace detail {

static_assert(sizeof(RecordSetData::Cell) == 16, "a cell is meant to stay small: one per value of a result");

RecordSetData::RecordSetData(std::vector<std::string> names, std::vector<std::string> declaredTypes)
    : names_(std::move(names)), declaredTypes_(std::move(declaredTypes)) {
  // One entry per column is needed because DeriveColumnType indexes by column; a missing type
  // becomes an empty string, which matches no type rule and leaves the choice to the values.
  declaredTypes_.resize(names_.size());
}

void RecordSetData::Push(const Cell& cell) {
  const std::size_t slot = cellCount_ % kCellsPerBlock;
  // A block holds 4096 cells of 16 bytes, so cell 4096, counted from 0, gives slot 0 and opens the
  // second block.
  if (slot == 0) cellBlocks_.push_back(std::make_unique_for_overwrite<Cell[]>(kCellsPerBlock));
  cellBlocks_.back()[slot] = cell;
  ++cellCount_;
  // A row counts only when its last cell is in: with 3 columns, 7 cells make 2 rows. A set without
  // columns keeps 0 rows, and the test avoids dividing by zero.
  if (!names_.empty() && cellCount_ % names_.size() == 0) rowCount_ = cellCount_ / names_.size();
}

char* RecordSetData::Reserve(std::size_t size) {
  if (size == 0) return nullptr;
  // A value over 16384 bytes gets its own block and leaves free_ alone, so the block being filled
  // goes on serving smaller values.
  if (size > kByteBlockSize / 4) {
    byteBlocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    return byteBlocks_.back().get();
  }
  if (size > freeSize_) {
    byteBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kByteBlockSize));
    free_ = byteBlocks_.back().get();
    freeSize_ = kByteBlockSize;
  }
  char* room = free_;
  free_ += size;
  freeSize_ -= size;
  return room;
}

// For a real, the prefix is the 8 bytes of its value: 2.5 with the text "2.5" takes 11 bytes, and
// length is 3 because it leaves the prefix out. Reserve gives null for no bytes, so the copies are
// skipped when there is nothing to copy.
RecordSetData::Cell RecordSetData::StoredCell(Kind kind, std::string_view bytes, std::string_view prefix) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw OutOfBoundsException("value too large for a record set");
  }
  char* room = Reserve(prefix.size() + bytes.size());
  if (!prefix.empty()) std::memcpy(room, prefix.data(), prefix.size());
  if (!bytes.empty()) std::memcpy(room + prefix.size(), bytes.data(), bytes.size());
  Cell c;
  c.kind = kind;
  c.length = static_cast<std::uint32_t>(bytes.size());
  c.bytes = room;
  return c;
}

void RecordSetData::AddNull() { Push(Cell{}); }

void RecordSetData::AddInteger(std::int64_t value) {
  Cell c;
  c.kind = Kind::Integer;
  c.integer = value;
  Push(c);
}

void RecordSetData::AddReal(double value, std::string_view text) {
  Push(StoredCell(Kind::Real, text, std::string_view(reinterpret_cast<const char*>(&value), sizeof value)));
}

void RecordSetData::AddText(std::string_view bytes) { Push(StoredCell(Kind::Text, bytes)); }

void RecordSetData::AddBlob(std::string_view bytes) { Push(StoredCell(Kind::Blob, bytes)); }

// Appending through the Add methods copies the bytes into this set's own blocks, so the copy stays
// readable after the other set is gone.
void RecordSetData::AddCopy(const RecordSetData& from, const Cell& cell) {
  switch (cell.kind) {
    case Kind::Null:
      AddNull();
      break;
    case Kind::Integer:
      AddInteger(cell.integer);
      break;
    case Kind::Real:
      AddReal(from.Real(cell), from.Bytes(cell));
      break;
    case Kind::Text:
      AddText(from.Bytes(cell));
      break;
    case Kind::Blob:
      AddBlob(from.Bytes(cell));
      break;
  }
}

void RecordSetData::Finish() {
  columnTypes_.resize(names_.size());
  for (std::size_t col = 0; col < names_.size(); ++col) columnTypes_[col] = DeriveColumnType(col);
}

std::string_view RecordSetData::Bytes(const Cell& cell) const {
  if (cell.kind == Kind::Real) return std::string_view(cell.bytes + sizeof(double), cell.length);
  if (cell.kind == Kind::Null || cell.kind == Kind::Integer || cell.bytes == nullptr) return {};
  return std::string_view(cell.bytes, cell.length);
}

double RecordSetData::Real(const Cell& cell) const {
  if (cell.kind != Kind::Real) return 0.0;
  double value = 0.0;
  // Byte blocks are packed without alignment, so the value is copied out rather than read through
  // a double pointer.
  std::memcpy(&value, cell.bytes, sizeof value);
  return value;
}

std::size_t RecordSetData::FindColumn(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (AsciiEqualNoCase(names_[i], name)) return i;
  }
  return npos;
}

int RecordSetData::DeriveColumnType(std::size_t column) const {
  auto integerCode = [&] {
    for (std::size_t row = 0; row < rowCount_; ++row) {
      const Cell& c = At(row, column);
      if (c.kind == Kind::Integer && !FitsIn32(c.integer)) return kTypeInt64;
    }
    return kTypeInt32;
  };

  // SQLite's own order of the affinity rules, so the code agrees with how the column stores.
  const std::string decl = AsciiUppercase(declaredTypes_[column]);
  // The first match wins, so a declared type such as "POINT" counts as an integer because it
  // contains INT.
  if (Has(decl, "INT")) {
    if (Has(decl, "INT64") || Has(decl, "BIGINT")) return kTypeInt64;
    return integerCode();
  }
  if (Has(decl, "CHAR") || Has(decl, "CLOB") || Has(decl, "TEXT")) return kTypeText;
  if (Has(decl, "BLOB")) return kTypeBlob;
  if (Has(decl, "REAL") || Has(decl, "FLOA") || Has(decl, "DOUB")) return kTypeDouble;

  for (std::size_t row = 0; row < rowCount_; ++row) {
    switch (At(row, column).kind) {
      case Kind::Null:
        // The continue goes on to the next row, so leading NULLs are skipped and a column of NULLs
        // alone ends as unknown.
        continue;
      case Kind::Integer:
        return integerCode();
      case Kind::Real:
        return kTypeDouble;
      case Kind::Text:
        return kTypeText;
      case Kind::Blob:
        return kTypeBlob;
    }
  }
  return kTypeUnknown;
}

}  // namespace detail

RecordSet::RecordSet(std::shared_ptr<const detail::RecordSetData> data, detail::RecordSource source)
    : data_(std::move(data)), source_(std::move(source)) {}

std::size_t RecordSet::Rows() const {
  if (!data_) return 0;
  return trimmed_ ? kept_.size() : data_->RowCount();
}

std::size_t RecordSet::DataRow(std::size_t row) const {
  // Past the end maps past the end of the data, so that a field taken there has no value.
  if (row >= Rows()) return data_ ? data_->RowCount() : 0;
  return trimmed_ ? kept_[row] : row;
}

int RecordSet::RecordCount() const { return static_cast<int>(Rows()); }

bool RecordSet::IsEOF() const { return row_ >= Rows(); }

void RecordSet::EndEdit() {
  editing_ = false;
  changes_.clear();
}

void RecordSet::MoveNext() {
  EndEdit();
  if (!IsEOF()) ++row_;
}

void RecordSet::MoveFirst() {
  EndEdit();
  row_ = 0;
}

int RecordSet::FieldCount() const { return data_ ? static_cast<int>(data_->ColumnCount()) : 0; }

DatabaseField RecordSet::IdxField(int i) const {
  if (!data_ || i < 1 || static_cast<std::size_t>(i) > data_->ColumnCount()) return {};
  return DatabaseField(data_, DataRow(row_), static_cast<std::size_t>(i - 1));
}

DatabaseField RecordSet::Field(std::string_view name) const {
  if (!data_) return {};
  const std::size_t col = data_->FindColumn(name);
  if (col == detail::RecordSetData::npos) return {};
  return DatabaseField(data_, DataRow(row_), col);
}

int RecordSet::ColumnType(int i) const {
  if (!data_ || i < 1 || static_cast<std::size_t>(i) > data_->ColumnCount()) {
    throw OutOfBoundsException("ColumnType: no column " + std::to_string(i));
  }
  return data_->ColumnType(static_cast<std::size_t>(i - 1));
}

Database& RecordSet::Source() const {
  const std::shared_ptr<Database* const> database = source_.database.lock();
  if (!database)
    throw DatabaseException("the database that ran the record set's query no longer exists", kMisuse);
  return **database;
}

void RecordSet::Fail(int code, const std::string& message) const {
  if (const std::shared_ptr<Database* const> database = source_.database.lock()) {
    (*database)->FailRecordChange(code, message);
  }
  throw DatabaseException(message, code);
}

void RecordSet::RequireChangeable() const {
  // The position is tested first, so on no row the exception is OutOfBoundsException even when the
  // set could not change rows at all.
  if (IsEOF()) throw OutOfBoundsException("no current record to change");
  if (!source_.refusal.empty()) Fail(kMisuse, "the record set cannot change rows: " + source_.refusal);
}

void RecordSet::Edit() {
  RequireChangeable();
  editing_ = true;
  changes_.clear();
}

void RecordSet::Set(std::string_view name, detail::FieldChange change) {
  // This test also guards the use of data_ below: editing starts only on a current row, and Close
  // ends it.
  if (!editing_) throw UnsupportedOperationException("a field is set between Edit and Update");
  const std::size_t col = data_->FindColumn(name);
  if (col == detail::RecordSetData::npos) {
    throw NilObjectException("the record set has no field '" + std::string(name) + "'");
  }
  change.origin = col < source_.origins.size() ? source_.origins[col] : std::string();
  if (change.origin.empty()) {
    throw UnsupportedOperationException("field '" + std::string(name) + "' shows no column of the table");
  }
  // Two fields of one column: the last value set is the one written.
  for (detail::FieldChange& earlier : changes_) {
    // Replacing in place keeps one entry per table column and its position, which Update uses to
    // find the value read back.
    if (AsciiEqualNoCase(earlier.origin, change.origin)) {
      earlier = std::move(change);
      return;
    }
  }
  changes_.push_back(std::move(change));
}

void RecordSet::SetField(std::string_view name, std::string_view text) {
  detail::FieldChange change;
  change.kind = detail::RecordSetData::Kind::Text;
  change.bytes = text;
  Set(name, std::move(change));
}

void RecordSet::SetIntegerField(std::string_view name, std::int32_t value) { SetInt64Field(name, value); }

void RecordSet::SetInt64Field(std::string_view name, std::int64_t value) {
  detail::FieldChange change;
  change.kind = detail::RecordSetData::Kind::Integer;
  change.integer = value;
  Set(name, std::move(change));
}

void RecordSet::SetDoubleField(std::string_view name, double value) {
  detail::FieldChange change;
  change.kind = detail::RecordSetData::Kind::Real;
  change.real = value;
  Set(name, std::move(change));
}

void RecordSet::SetBlobField(std::string_view name, std::string_view bytes) {
  detail::FieldChange change;
  change.kind = detail::RecordSetData::Kind::Blob;
  change.bytes = bytes;
  Set(name, std::move(change));
}

void RecordSet::SetNullField(std::string_view name) { Set(name, detail::FieldChange{}); }

void RecordSet::Update() {
  if (!editing_) throw UnsupportedOperationException("Update without Edit");
  RequireChangeable();
  if (changes_.empty()) {
    EndEdit();
    return;
  }
  const std::size_t current = DataRow(row_);
  // This comes before any change to the set, so when it throws, the rows and the open edit stay.
  // Row 0 of the result is read below with one column per entry of changes_, in the same order.
  const RecordSetPtr stored = Source().UpdateRow(source_, *data_, current, changes_);
  const detail::RecordSetData& fresh = *stored->data_;

  // A new copy of the rows with the current one as the table now holds it; fields taken before
  // keep the old copy.
  std::vector<std::string> names;
  for (std::size_t c = 0; c < data_->ColumnCount(); ++c) names.push_back(data_->Name(c));
  auto next = std::make_shared<detail::RecordSetData>(std::move(names), data_->DeclaredTypes());
  for (std::size_t r = 0; r < Rows(); ++r) {
    const std::size_t from = DataRow(r);
    for (std::size_t c = 0; c < data_->ColumnCount(); ++c) {
      // The size of changes_ stands for no change. With changes to name and age, a column showing
      // age gets 1 and takes cell 1 of the row read back; each column showing the same table
      // column is refreshed, not just the field that was named.
      std::size_t changed = changes_.size();
      if (r == row_ && c < source_.origins.size()) {
        for (std::size_t k = 0; k < changes_.size(); ++k) {
          if (AsciiEqualNoCase(changes_[k].origin, source_.origins[c])) changed = k;
        }
      }
      if (changed < changes_.size()) {
        next->AddCopy(fresh, fresh.At(0, changed));
      } else {
        next->AddCopy(*data_, data_->At(from, c));
      }
    }
  }
  next->Finish();
  data_ = std::move(next);
  // The copy holds only the rows still in the set, in their order, so the old index must go: with
  // kept_ at 0 and 2, data row 2 has become row 1. The cursor therefore stays valid as it is.
  kept_.clear();
  trimmed_ = false;
  EndEdit();
}

void RecordSet::DeleteRecord() {
  RequireChangeable();
  Source().DeleteRow(source_, *data_, DataRow(row_));
  // The first deletion starts an index of all rows. Deleting row 1 of 3, counted from 0, leaves 0
  // and 2, and the unchanged cursor then shows data row 2. The flag is needed beside kept_,
  // because an empty kept_ must mean no rows left once rows have been deleted.
  if (!trimmed_) {
    kept_.resize(data_->RowCount());
    for (std::size_t r = 0; r < kept_.size(); ++r) kept_[r] = r;
    trimmed_ = true;
  }
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(row_));
  EndEdit();
}

void RecordSet::Close() {
  // Fields share ownership of the data, so this drops only the set's own hold on it. With no data
  // Rows gives 0, so IsEOF is true and a later Edit or DeleteRecord raises OutOfBoundsException.
  data_.reset();
  kept_.clear();
  trimmed_ = false;
  row_ = 0;
  EndEdit();
}

}  // namespace qrv
