#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/runtime/Object.h"
#include "platform/time/Date.h"

namespace qrv {

namespace detail {

// The integer types a Variant takes implicitly: character types are left out (a char is a
// character, not a number), and so are the 64-bit unsigned ones, whose values may not fit.
template <class T>
concept VariantInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, signed char> &&
    !std::same_as<T, unsigned char> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
    (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t));

}  // namespace detail

// A value of any of the framework's kinds: nothing (nil), a Boolean, a 32-bit or 64-bit integer,
// a double, a text, a Date, or another object (XmlNode, BinaryStream, FolderItem, Dictionary ...).
//
// Kinds. A Variant keeps the kind it was made from: an int32_t makes an Int32, an int64_t an
// Int64 (other integer types: signed ones up to 32 bits and unsigned ones below 32 bits give
// Int32, the rest Int64). A null pointer, whether a Date or another object, makes nil. A Date, or
// an object of a class derived from Date, is of kind Date; every other Object is of kind Object.
// Dates and objects are held by reference: the Variant shares the object, it does not copy it.
//
// Conversions (a kind the table does not name raises TypeMismatchException):
//   StringValue   Int32/Int64 in decimal, Double by Str, Boolean "True"/"False", Date its
//                 SQLDateTime, nil "".
//   BooleanValue  a String is true when it is "True" in any letter case, else false; a number is
//                 true when it is not zero; nil is false.
//   IntegerValue, Int64Value
//                 numbers truncated towards zero and held to the type's range (NaN gives 0);
//                 a String by Val, then the same; Boolean 1 or 0; nil 0.
//   DoubleValue   numbers; a String by Val; Boolean 1 or 0; nil 0.
//   DateValue     a Date; nil gives nullptr.
//   ObjectValue   an Object or a Date; nil gives nullptr.
//   As<T>()       the Object or Date when it is a T, else nullptr (never raises).
//
// Equality (==):
// - Texts compare WITHOUT regard to letter case, as the framework's text comparison does
//   (CIEquals): Variant("Sms") == "SMS". So `value == "Not Found"` is a case-insensitive test.
// - Numbers compare by value across Int32, Int64 and Double: 5, int64_t{5} and 5.0 are equal.
// - Dates compare by instant, objects by identity (the same object), Booleans by value; nil
//   equals nil.
// - Values of different kinds are never equal otherwise: the text "5" is not the number 5, and
//   true is not 1.
// std::hash<Variant> agrees with this equality (texts are hashed case-folded, whole numbers alike
// whatever their kind), so a Variant can key an unordered map.
class Variant {
public:
  // The kinds. Their numbers are fixed, so code may keep or compare them.
  enum Kind : int {
    TypeNil = 0,
    TypeInt32 = 2,
    TypeInt64 = 3,
    TypeDouble = 5,
    TypeDate = 7,
    TypeString = 8,
    TypeObject = 9,
    TypeBoolean = 11,
  };

  Variant() = default;
  Variant(std::nullptr_t) {}
  // Only a real bool, so that a stray pointer does not turn into a Boolean.
  template <std::same_as<bool> B>
  Variant(B value) : value_(std::in_place_type<bool>, value) {}
  template <detail::VariantInteger T>
  Variant(T value) {
    if constexpr (std::is_signed_v<T> ? sizeof(T) <= sizeof(std::int32_t)
                                      : sizeof(T) < sizeof(std::int32_t)) {
      value_.emplace<std::int32_t>(static_cast<std::int32_t>(value));
    } else {
      value_.emplace<std::int64_t>(static_cast<std::int64_t>(value));
    }
  }
  // Only floating-point types, so that a char or a 64-bit unsigned value does not quietly
  // become a Double.
  template <std::floating_point F>
  Variant(F value) : value_(std::in_place_type<double>, static_cast<double>(value)) {}
  // A null text pointer makes nil.
  Variant(const char* text);
  Variant(std::string text) : value_(std::in_place_type<std::string>, std::move(text)) {}
  Variant(std::string_view text) : value_(std::in_place_type<std::string>, text) {}
  template <class T>
  requires std::derived_from<T, Object> Variant(std::shared_ptr<T> object) {
    if (!object) return;
    if constexpr (std::derived_from<T, Date>) {
      value_.emplace<std::shared_ptr<Date>>(std::move(object));
    } else {
      value_.emplace<std::shared_ptr<Object>>(std::move(object));
    }
  }

  Kind Type() const;
  bool IsNull() const { return Type() == TypeNil; }
  // True for the Object kind only (a Date is a kind of its own).
  bool IsObject() const { return Type() == TypeObject; }
  // True for Int32, Int64 and Double (not for a text that holds a number).
  bool IsNumeric() const;

  std::string StringValue() const&;
  // The same from a Variant about to go: a text is moved out, not copied (a backup's text can be
  // megabytes).
  std::string StringValue() &&;
  // The text held, without a copy; nullptr when the Variant holds no text (StringValue converts
  // the other kinds). Valid while the Variant lives unchanged.
  const std::string* HeldText() const { return std::get_if<std::string>(&value_); }
  bool BooleanValue() const;
  std::int32_t IntegerValue() const;
  std::int64_t Int64Value() const;
  double DoubleValue() const;
  std::shared_ptr<Date> DateValue() const;
  std::shared_ptr<Object> ObjectValue() const;

  template <class T>
  requires std::derived_from<T, Object> std::shared_ptr<T> As()
  const { return std::dynamic_pointer_cast<T>(HeldObject()); }

  // See the class comment: texts ignore case, numbers compare across kinds.
  friend bool operator==(const Variant& a, const Variant& b);

  // Consistent with ==.
  std::size_t Hash() const;

private:
  // The Date or Object held, else nullptr.
  std::shared_ptr<Object> HeldObject() const;

  std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, std::shared_ptr<Date>,
               std::shared_ptr<Object>>
      value_;
};

}  // namespace qrv

template <>
struct std::hash<qrv::Variant> {
  std::size_t operator()(const qrv::Variant& value) const { return value.Hash(); }
};
