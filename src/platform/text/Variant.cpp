/*
 * Converts, compares and hashes the one value a Variant holds, choosing each path by the index of
 * the alternative in value_. The integer conversions answer integers directly; nil, Booleans,
 * doubles and texts go through DoubleValue and are then truncated and clamped. A conversion that
 * has no meaning for the kind held ends in Mismatch, which throws. Equality and Hash follow the
 * same rules for letter case and whole numbers and must change together, or equal keys would land
 * in different buckets of an unordered map.
 */
#include "platform/text/Variant.h"

#include <utility>

#include <cmath>
#include <limits>

#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// Indices of the alternatives in Variant::value_.
enum Index : std::size_t { kNil, kBoolean, kInt32, kInt64, kDouble, kString, kDate, kObject };

// 2^63, the first double beyond int64_t.
constexpr double kTwo63 = 9223372036854775808.0;

// Truncates towards zero and holds the result to I's range; NaN gives 0.
template <class I>
I TruncateToInteger(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  const double whole = std::trunc(value);
  // The lower limit is exact as a double, but the upper one is not for 64 bits, so the upper test
  // uses -least. For int32_t, 2147483647.0 goes on to the cast and 2147483648.0 is clamped.
  const auto least = static_cast<double>(std::numeric_limits<I>::min());
  if (whole <= least) return std::numeric_limits<I>::min();
  if (whole >= -least) return std::numeric_limits<I>::max();
  return static_cast<I>(whole);
}

// The double as an int64_t when it is a whole number that one can hold exactly.
bool AsWholeNumber(double value, std::int64_t& out) {
  // The range test comes first because casting a double outside int64_t is undefined; written as a
  // negation, it also turns NaN away. 2^63 itself is refused, -2^63 is accepted.
  if (!(value >= -kTwo63 && value < kTwo63) || std::trunc(value) != value) return false;
  out = static_cast<std::int64_t>(value);
  return true;
}

[[noreturn]] void Mismatch(const char* conversion, Variant::Kind kind) {
  throw TypeMismatchException(std::string("Variant.") + conversion + ": cannot convert a value of type " +
                              std::to_string(static_cast<int>(kind)));
}

// The text as CIEquals compares it: every character case-folded.
std::string CaseFolded(const std::string& text) {
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Uppercasing first brings together lowercase letters that share one capital, which lowercasing
  // alone would leave apart.
  if (!ascii) return Lowercase(Uppercase(text));
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return folded;
}

}  // namespace

Variant::Variant(const char* text) {
  if (text != nullptr) value_.emplace<std::string>(text);
}

// A Boolean has index 1 but Kind 11, so the index cannot simply be cast to a Kind.
Variant::Kind Variant::Type() const {
  switch (value_.index()) {
    case kBoolean:
      return TypeBoolean;
    case kInt32:
      return TypeInt32;
    case kInt64:
      return TypeInt64;
    case kDouble:
      return TypeDouble;
    case kString:
      return TypeString;
    case kDate:
      return TypeDate;
    case kObject:
      return TypeObject;
    default:
      return TypeNil;
  }
}

bool Variant::IsNumeric() const {
  const std::size_t i = value_.index();
  return i == kInt32 || i == kInt64 || i == kDouble;
}

std::string Variant::StringValue() && {
  if (std::string* text = std::get_if<std::string>(&value_)) return std::move(*text);
  return std::as_const(*this).StringValue();
}

std::string Variant::StringValue() const& {
  switch (value_.index()) {
    case kNil:
      return "";
    case kBoolean:
      return std::get<kBoolean>(value_) ? "True" : "False";
    case kInt32:
      return std::to_string(std::get<kInt32>(value_));
    case kInt64:
      return std::to_string(std::get<kInt64>(value_));
    case kDouble:
      return Str(std::get<kDouble>(value_));
    case kString:
      return std::get<kString>(value_);
    case kDate:
      return std::get<kDate>(value_)->SQLDateTime();
    default:
      Mismatch("StringValue", Type());
  }
}

bool Variant::BooleanValue() const {
  switch (value_.index()) {
    case kNil:
      return false;
    case kBoolean:
      return std::get<kBoolean>(value_);
    case kInt32:
      return std::get<kInt32>(value_) != 0;
    case kInt64:
      return std::get<kInt64>(value_) != 0;
    case kDouble:
      // NaN differs from zero and so is true; -0.0 equals zero and is false.
      return std::get<kDouble>(value_) != 0;
    case kString:
      return CIEquals(std::get<kString>(value_), "True");
    default:
      Mismatch("BooleanValue", Type());
  }
}

std::int32_t Variant::IntegerValue() const {
  if (value_.index() == kInt32) return std::get<kInt32>(value_);
  if (value_.index() == kInt64) {
    const std::int64_t v = std::get<kInt64>(value_);
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
  }
  // Refused here, before DoubleValue would refuse it, so that the message names the conversion the
  // caller asked for.
  if (value_.index() == kDate || value_.index() == kObject) Mismatch("IntegerValue", Type());
  return TruncateToInteger<std::int32_t>(DoubleValue());
}

std::int64_t Variant::Int64Value() const {
  if (value_.index() == kInt32) return std::get<kInt32>(value_);
  // Returned as it stands: by way of a double, 9007199254740993 (2^53 + 1) would come back as
  // 9007199254740992.
  if (value_.index() == kInt64) return std::get<kInt64>(value_);
  if (value_.index() == kDate || value_.index() == kObject) Mismatch("Int64Value", Type());
  // A text's number arrives here as a double, so one beyond 2^53 may be rounded.
  return TruncateToInteger<std::int64_t>(DoubleValue());
}

double Variant::DoubleValue() const {
  switch (value_.index()) {
    case kNil:
      return 0;
    case kBoolean:
      return std::get<kBoolean>(value_) ? 1 : 0;
    case kInt32:
      return std::get<kInt32>(value_);
    case kInt64:
      return static_cast<double>(std::get<kInt64>(value_));
    case kDouble:
      return std::get<kDouble>(value_);
    case kString:
      return Val(std::get<kString>(value_));
    default:
      Mismatch("DoubleValue", Type());
  }
}

std::shared_ptr<Date> Variant::DateValue() const {
  if (value_.index() == kNil) return nullptr;
  if (value_.index() != kDate) Mismatch("DateValue", Type());
  return std::get<kDate>(value_);
}

std::shared_ptr<Object> Variant::ObjectValue() const {
  if (value_.index() == kNil) return nullptr;
  if (value_.index() != kDate && value_.index() != kObject) Mismatch("ObjectValue", Type());
  return HeldObject();
}

// As<T>() casts this result, so a kind without an object must give nullptr and not raise.
std::shared_ptr<Object> Variant::HeldObject() const {
  if (value_.index() == kDate) return std::get<kDate>(value_);
  if (value_.index() == kObject) return std::get<kObject>(value_);
  return nullptr;
}

bool operator==(const Variant& a, const Variant& b) {
  const std::size_t ia = a.value_.index();
  const std::size_t ib = b.value_.index();
  if (a.IsNumeric() && b.IsNumeric()) {
    if (ia == kDouble && ib == kDouble) return std::get<kDouble>(a.value_) == std::get<kDouble>(b.value_);
    if (ia != kDouble && ib != kDouble) return a.Int64Value() == b.Int64Value();
    const double d = ia == kDouble ? std::get<kDouble>(a.value_) : std::get<kDouble>(b.value_);
    const std::int64_t i = ia == kDouble ? b.Int64Value() : a.Int64Value();
    std::int64_t whole = 0;
    // The double is turned into an integer, not the other way round: as doubles, 9007199254740993
    // and 9007199254740992.0 would look equal, and equality would no longer match the hash.
    return AsWholeNumber(d, whole) && whole == i;
  }
  if (ia != ib) return false;
  switch (ia) {
    case kNil:
      return true;
    case kBoolean:
      return std::get<kBoolean>(a.value_) == std::get<kBoolean>(b.value_);
    case kString:
      return CIEquals(std::get<kString>(a.value_), std::get<kString>(b.value_));
    case kDate:
      return *std::get<kDate>(a.value_) == *std::get<kDate>(b.value_);
    default:
      return std::get<kObject>(a.value_) == std::get<kObject>(b.value_);
  }
}

std::size_t Variant::Hash() const {
  switch (value_.index()) {
    case kNil:
      return 0;
    case kBoolean:
      return std::get<kBoolean>(value_) ? 1 : 2;
    case kInt32:
    case kInt64:
      return std::hash<std::int64_t>{}(Int64Value());
    case kDouble: {
      // Whole numbers hash as the integer they equal, so 5.0 meets 5.
      const double d = std::get<kDouble>(value_);
      std::int64_t whole = 0;
      if (AsWholeNumber(d, whole)) return std::hash<std::int64_t>{}(whole);
      // Fractions, NaN, infinities and whole numbers outside int64_t come here; none of them can
      // equal an integer Variant.
      return std::hash<double>{}(d);
    }
    case kString:
      // Texts that CIEquals calls equal must hash alike; folding makes both "Sms" and "SMS" into
      // "sms".
      return std::hash<std::string>{}(CaseFolded(std::get<kString>(value_)));
    case kDate:
      // Adding 0.0 turns -0.0 into 0.0, so both zeros hash alike. The Date is shared, so a change
      // made through another holder changes this hash; it must stay unchanged while its Variant is
      // a key.
      return std::hash<double>{}(std::get<kDate>(value_)->UnixSeconds() + 0.0);
    default:
      return std::hash<const Object*>{}(std::get<kObject>(value_).get());
  }
}

}  // namespace qrv
