/*
 * Converts one cell of a shared, read-only record set to the type a caller asks for. Value
 * accessors fetch the cell through CellOf, directly or by way of another accessor, so a nil field
 * or a row past the end ends in an exception. They then choose a conversion by the cell's storage
 * class; text and blobs go to small parsers that read a leading number and ignore what follows it.
 */
#include "platform/db/DatabaseField.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

using Data = detail::RecordSetData;
using Kind = Data::Kind;

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

bool IsSqlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading integer of a text, as SQLite's CAST(text AS INTEGER) reads it: blanks, a sign,
// digits; saturates at the 64-bit range; 0 when no digit follows.
std::int64_t TextToInt64(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsSqlSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Accumulate as a negative number so that the smallest value is representable.
  std::int64_t value = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    const int d = s[i] - '0';
    // Division truncates toward zero, so this stops exactly those digits that would take the value
    // below the minimum. With -922337203685477580 so far, an 8 passes and gives
    // -9223372036854775808, while a 9 makes the bound -922337203685477579 and saturates.
    if (value < (kMin64 + d) / 10) return negative ? kMin64 : kMax64;
    value = value * 10 - d;
  }
  if (negative) return value;
  // The minimum has no positive counterpart, so 9223372036854775808 without a minus is clamped
  // here instead of overflowing in the negation.
  return value == kMin64 ? kMax64 : -value;
}

// The leading decimal number of a text, as SQLite reads text as a real: blanks, a sign, digits
// with an optional point, an optional exponent; 0.0 when there is none.
double TextToDouble(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsSqlSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The number is parsed from after the sign, as from_chars accepts no leading plus; the minus is
  // applied at the end.
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is taken only when a digit follows it, so "2e+" leaves i after the 2 and reads
    // as 2.0.
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  double value = 0.0;
  const auto result = std::from_chars(s.data() + start, s.data() + i, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow; SQLite gives infinity (or zero on underflow).
    const std::string_view text = s.substr(start, i - start);
    const auto e = text.find_first_of("eE");
    const bool tinyExponent = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    value = tinyExponent ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

std::int64_t RealToInt64(double r) {
  // NaN compares false with both limits below and would reach the cast, where its conversion is
  // undefined.
  if (std::isnan(r)) return 0;
  if (r <= static_cast<double>(kMin64)) return kMin64;
  // The largest 64-bit integer rounds up to 2^63 as a double, so the test must include equality:
  // 2^63 itself does not fit the cast.
  if (r >= static_cast<double>(kMax64)) return kMax64;
  return static_cast<std::int64_t>(r);
}

bool IsTrueWord(std::string_view s) {
  if (s.size() != 4) return false;
  const char* word = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

DatabaseField::DatabaseField(std::shared_ptr<const detail::RecordSetData> data, std::size_t row,
                             std::size_t column)
    : data_(std::move(data)), row_(row), column_(column) {}

namespace {

// The nil test comes first because the checks after it read the data. The column is not
// range-checked: RecordSet makes fields only with an index it has checked.
const Data::Cell& CellOf(const std::shared_ptr<const Data>& data, std::size_t row, std::size_t column) {
  if (!data) throw NilObjectException("database field is nil (no such column)");
  if (row >= data->RowCount()) {
    throw OutOfBoundsException("database field '" + data->Name(column) + "' read past the last record");
  }
  return data->At(row, column);
}

}  // namespace

std::string DatabaseField::Name() const {
  if (!data_) throw NilObjectException("database field is nil (no such column)");
  return data_->Name(column_);
}

bool DatabaseField::IsNull() const { return CellOf(data_, row_, column_).kind == Kind::Null; }

std::string DatabaseField::StringValue() const {
  const Data::Cell& c = CellOf(data_, row_, column_);
  switch (c.kind) {
    case Kind::Null:
      return {};
    case Kind::Integer:
      return std::to_string(c.integer);
    // For a real, Bytes gives the text stored with it, so no number is formatted here.
    case Kind::Real:
    case Kind::Text:
    case Kind::Blob:
      return std::string(data_->Bytes(c));
  }
  return {};
}

std::int64_t DatabaseField::Int64Value() const {
  const Data::Cell& c = CellOf(data_, row_, column_);
  switch (c.kind) {
    case Kind::Null:
      return 0;
    case Kind::Integer:
      return c.integer;
    case Kind::Real:
      return RealToInt64(data_->Real(c));
    case Kind::Text:
    case Kind::Blob:
      return TextToInt64(data_->Bytes(c));
  }
  return 0;
}

// Going through the unsigned type keeps the value modulo 2^32: 4294967297 reads as 1 and
// 2147483648 as -2147483648.
std::int32_t DatabaseField::IntegerValue() const {
  // The low 32 bits, as SQLite's own 32-bit reading of a value gives them.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Int64Value()));
}

double DatabaseField::DoubleValue() const {
  const Data::Cell& c = CellOf(data_, row_, column_);
  switch (c.kind) {
    case Kind::Null:
      return 0.0;
    case Kind::Integer:
      return static_cast<double>(c.integer);
    case Kind::Real:
      return data_->Real(c);
    case Kind::Text:
    case Kind::Blob:
      return TextToDouble(data_->Bytes(c));
  }
  return 0.0;
}

bool DatabaseField::BooleanValue() const {
  const Data::Cell& c = CellOf(data_, row_, column_);
  switch (c.kind) {
    case Kind::Null:
      return false;
    case Kind::Integer:
      return c.integer != 0;
    case Kind::Real:
      return data_->Real(c) != 0.0;
    case Kind::Text:
    case Kind::Blob: {
      const std::string_view s = data_->Bytes(c);
      // The word must fill the whole value: " true" with a leading blank is read as a number
      // instead, gives 0.0 and so false, while "2abc" is true.
      return IsTrueWord(s) || TextToDouble(s) != 0.0;
    }
  }
  return false;
}

std::string DatabaseField::NativeValue() const { return StringValue(); }

}  // namespace qrv
