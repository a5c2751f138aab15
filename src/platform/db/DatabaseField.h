#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qrv {

namespace detail {
class RecordSetData;
}

// One value of a record set: the column and row it was taken from. A small handle, copied by
// value; it shares the record set's rows, so it stays readable after the set moves on, is closed
// or is released. It keeps the row it was taken from (moving the set does not change it).
//
// A field may be nil: the set has no column of the asked name or index. Every accessor of a nil
// field raises NilObjectException, so using a missing column fails loudly while a presence test
// (IsNil, or the bool conversion) does not.
//
// A field taken while its set stands past the last row has a name but no value: Name works, and
// every value accessor raises OutOfBoundsException.
//
// Conversions follow SQLite's own readings of a value:
//   NULL     "" / 0 / 0.0 / false; IsNull true; Value nil
//   integer  decimal text; IntegerValue keeps the low 32 bits (as SQLite's 32-bit reading does);
//            Value an Int32 when it fits, an Int64 otherwise
//   real     the text SQLite prints for it ("2.5", "290340000.0"); integers truncate toward zero,
//            saturating at the 64-bit range
//   text     the bytes; integers and doubles read the leading number as SQLite's CAST does
//            (blanks, sign, digits; "12abc" is 12, "abc" and "" are 0)
//   blob     as text; NativeValue gives the raw bytes, NULs included
// BooleanValue: false for NULL, 0, 0.0, "" and any text that is neither "true" (any case) nor
// a non-zero number.
class DatabaseField {
public:
  // A nil field.
  DatabaseField() = default;
  DatabaseField(std::shared_ptr<const detail::RecordSetData> data, std::size_t row, std::size_t column);

  bool IsNil() const { return data_ == nullptr; }
  explicit operator bool() const { return !IsNil(); }

  // The column's name as SQLite reports it.
  std::string Name() const;
  bool IsNull() const;
  std::string StringValue() const;
  std::int32_t IntegerValue() const;
  std::int64_t Int64Value() const;
  double DoubleValue() const;
  bool BooleanValue() const;
  // The stored bytes of a text or blob; the text form of a number; "" for NULL.
  std::string NativeValue() const;

private:
  std::shared_ptr<const detail::RecordSetData> data_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

}  // namespace qrv
