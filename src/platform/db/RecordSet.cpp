#include "platform/db/RecordSet.h"

#include <limits>
#include <utility>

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

bool Has(const std::string& haystack, const char* needle) { return haystack.find(needle) != std::string::npos; }

bool FitsIn32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

constexpr int kTypeUnknown = 0;
constexpr int kTypeInt32 = 3;
constexpr int kTypeText = 5;
constexpr int kTypeDouble = 7;
constexpr int kTypeBlob = 14;
constexpr int kTypeInt64 = 19;

}  // namespace

namespace detail {

RecordSetData::RecordSetData(std::vector<std::string> names, std::vector<std::string> declaredTypes)
    : names_(std::move(names)), declaredTypes_(std::move(declaredTypes)) {
  declaredTypes_.resize(names_.size());
}

void RecordSetData::Push(const Cell& cell) {
  cells_.push_back(cell);
  if (!names_.empty() && cells_.size() % names_.size() == 0) rowCount_ = cells_.size() / names_.size();
}

std::uint64_t RecordSetData::Store(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw OutOfBoundsException("value too large for a record set");
  }
  const std::uint64_t offset = arena_.size();
  arena_.append(bytes);
  return offset;
}

void RecordSetData::AddNull() { Push(Cell{}); }

void RecordSetData::AddInteger(std::int64_t value) {
  Cell c;
  c.kind = Kind::Integer;
  c.integer = value;
  Push(c);
}

void RecordSetData::AddReal(double value, std::string_view text) {
  Cell c;
  c.kind = Kind::Real;
  c.offset = Store(text);
  c.length = static_cast<std::uint32_t>(text.size());
  c.real = value;
  Push(c);
}

void RecordSetData::AddText(std::string_view bytes) {
  Cell c;
  c.kind = Kind::Text;
  c.offset = Store(bytes);
  c.length = static_cast<std::uint32_t>(bytes.size());
  Push(c);
}

void RecordSetData::AddBlob(std::string_view bytes) {
  Cell c;
  c.kind = Kind::Blob;
  c.offset = Store(bytes);
  c.length = static_cast<std::uint32_t>(bytes.size());
  Push(c);
}

void RecordSetData::Finish() {
  columnTypes_.resize(names_.size());
  for (std::size_t col = 0; col < names_.size(); ++col) columnTypes_[col] = DeriveColumnType(col);
}

std::string_view RecordSetData::Bytes(const Cell& cell) const {
  if (cell.kind == Kind::Null || cell.kind == Kind::Integer) return {};
  return std::string_view(arena_).substr(static_cast<std::size_t>(cell.offset), cell.length);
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
  if (Has(decl, "INT")) {
    if (Has(decl, "INT64") || Has(decl, "BIGINT")) return kTypeInt64;
    return integerCode();
  }
  if (Has(decl, "CHAR") || Has(decl, "CLOB") || Has(decl, "TEXT")) return kTypeText;
  if (Has(decl, "BLOB")) return kTypeBlob;
  if (Has(decl, "REAL") || Has(decl, "FLOA") || Has(decl, "DOUB")) return kTypeDouble;

  for (std::size_t row = 0; row < rowCount_; ++row) {
    switch (At(row, column).kind) {
      case Kind::Null: continue;
      case Kind::Integer: return integerCode();
      case Kind::Real: return kTypeDouble;
      case Kind::Text: return kTypeText;
      case Kind::Blob: return kTypeBlob;
    }
  }
  return kTypeUnknown;
}

}  // namespace detail

RecordSet::RecordSet(std::shared_ptr<const detail::RecordSetData> data) : data_(std::move(data)) {}

int RecordSet::RecordCount() const { return data_ ? static_cast<int>(data_->RowCount()) : 0; }

bool RecordSet::IsEOF() const { return !data_ || row_ >= data_->RowCount(); }

void RecordSet::MoveNext() {
  if (!IsEOF()) ++row_;
}

void RecordSet::MoveFirst() { row_ = 0; }

int RecordSet::FieldCount() const { return data_ ? static_cast<int>(data_->ColumnCount()) : 0; }

DatabaseField RecordSet::IdxField(int i) const {
  if (!data_ || i < 1 || static_cast<std::size_t>(i) > data_->ColumnCount()) return {};
  return DatabaseField(data_, row_, static_cast<std::size_t>(i - 1));
}

DatabaseField RecordSet::Field(std::string_view name) const {
  if (!data_) return {};
  const std::size_t col = data_->FindColumn(name);
  if (col == detail::RecordSetData::npos) return {};
  return DatabaseField(data_, row_, col);
}

int RecordSet::ColumnType(int i) const {
  if (!data_ || i < 1 || static_cast<std::size_t>(i) > data_->ColumnCount()) {
    throw OutOfBoundsException("ColumnType: no column " + std::to_string(i));
  }
  return data_->ColumnType(static_cast<std::size_t>(i - 1));
}

void RecordSet::Close() {
  data_.reset();
  row_ = 0;
}

}  // namespace qrv
