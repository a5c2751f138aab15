/*
 * Checks what Variant promises: which C++ types convert into it and under which kind, what its
 * accessors return or raise, and when two values are equal. The larger tests walk a table whose
 * rows build their Variant by implicit conversion, with SCOPED_TRACE naming the row that fails.
 * The parts rest on each other: equality ignores case in texts and compares numbers across kinds,
 * and Hash has to follow both, or unordered containers would keep duplicates. Objects and dates
 * are held through shared pointers, so a test can compare the pointer that went in with the one
 * that comes out.
 */
#include "platform/text/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "platform/files/BinaryStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Dictionary.h"
#include "platform/text/Strings.h"

namespace qrv {
namespace {

// A value that would silently change meaning if it converted must not convert at all.
static_assert(!std::is_convertible_v<const int*, Variant>);  // a pointer is no Boolean
static_assert(!std::is_convertible_v<char, Variant>);        // a character is no number
// The upper half of this type's range does not fit a signed 64-bit integer. uint32_t does fit,
// which is why it may convert and becomes TypeInt64 below.
static_assert(!std::is_convertible_v<std::uint64_t, Variant>);

// A date class of the program's own still travels as a Date.
class PhoneDate : public Date {
public:
  using Date::Date;
};

// Gives a new object on each call, so two dates from here that compare equal do so by their time
// and not by their address.
DatePtr MakeDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return std::make_shared<Date>(y, mo, d, h, mi, s);
}

TEST(VariantKinds, EachValueKeepsItsKind) {
  const auto stream = std::make_shared<BinaryStream>();
  struct Case {
    const char* what;
    // Copy-initialised from the second item of each row, so the table compiles only while these
    // types convert implicitly.
    Variant value;
    Variant::Kind kind;
    bool numeric;
    bool object;
  };
  const Case cases[] = {
      {"default", Variant(), Variant::TypeNil, false, false},
      {"nullptr", nullptr, Variant::TypeNil, false, false},
      {"null object", std::shared_ptr<BinaryStream>(), Variant::TypeNil, false, false},
      {"null date", DatePtr(), Variant::TypeNil, false, false},
      {"bool", true, Variant::TypeBoolean, false, false},
      {"int", 5, Variant::TypeInt32, true, false},
      {"int32_t", std::int32_t{-5}, Variant::TypeInt32, true, false},
      {"short", short{7}, Variant::TypeInt32, true, false},
      {"uint16_t", std::uint16_t{65535}, Variant::TypeInt32, true, false},
      {"int64_t", std::int64_t{5}, Variant::TypeInt64, true, false},
      {"long long", 5LL, Variant::TypeInt64, true, false},
      {"uint32_t", std::uint32_t{4000000000u}, Variant::TypeInt64, true, false},
      {"double", 5.0, Variant::TypeDouble, true, false},
      {"float", 1.5f, Variant::TypeDouble, true, false},
      {"literal", "text", Variant::TypeString, false, false},
      {"std::string", std::string("text"), Variant::TypeString, false, false},
      {"string_view", std::string_view("text"), Variant::TypeString, false, false},
      {"date", MakeDate(2008, 12, 31), Variant::TypeDate, false, false},
      {"derived date", std::make_shared<PhoneDate>(2008, 12, 31), Variant::TypeDate, false, false},
      {"object", stream, Variant::TypeObject, false, true},
      {"dictionary", std::make_shared<Dictionary>(), Variant::TypeObject, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.Type(), c.kind);
    // A null pointer, whether to an object or a date, has to become nil rather than an object that
    // holds nothing.
    EXPECT_EQ(c.value.IsNull(), c.kind == Variant::TypeNil);
    EXPECT_EQ(c.value.IsNumeric(), c.numeric);
    // A date answers false here although ObjectValue hands it out as an object, as a later test
    // shows.
    EXPECT_EQ(c.value.IsObject(), c.object);
  }
  // The value lies above the int32 maximum of 2147483647. Squeezed into 32 signed bits it would
  // read -294967296, so it has to be widened before it is stored.
  EXPECT_EQ(Variant(std::uint32_t{4000000000u}).Int64Value(), 4000000000);
  // The cast makes this a C string pointer instead of a plain nullptr. A null one means nil, not
  // empty text.
  EXPECT_EQ(Variant(static_cast<const char*>(nullptr)).Type(), Variant::TypeNil);
}

TEST(VariantConversions, Table) {
  constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
  // One value with the result expected from five accessors. Numbers are cut towards zero (-2.75
  // gives -2) and clamped at the limits of the target (5000000000 gives kMax32). Text yields its
  // leading number, so "12.9abc" gives 12 and 12.9, and 0 if it has none. As a Boolean, text is
  // true only when it spells "true" in some mix of case, which makes "1" false although the number
  // 1 would be true.
  struct Case {
    const char* what;
    Variant value;
    std::string text;
    bool boolean;
    std::int32_t integer;
    std::int64_t int64;
    double number;
  };
  const Case cases[] = {
      {"nil", Variant(), "", false, 0, 0, 0},
      {"true", true, "True", true, 1, 1, 1},
      {"false", false, "False", false, 0, 0, 0},
      {"int32", -7, "-7", true, -7, -7, -7},
      {"int32 zero", 0, "0", false, 0, 0, 0},
      {"int64 beyond int32", std::int64_t{5000000000}, "5000000000", true, kMax32, 5000000000, 5e9},
      {"int64 below int32", std::int64_t{-5000000000}, "-5000000000", true, kMin32, -5000000000, -5e9},
      {"double", 2.75, "2.75", true, 2, 2, 2.75},
      {"negative double", -2.75, "-2.75", true, -2, -2, -2.75},
      {"double zero", 0.0, "0", false, 0, 0, 0},
      {"huge double", 1e20, "1e+20", true, kMax32, kMax64, 1e20},
      {"True", "True", "True", true, 0, 0, 0},
      {"tRUE", "tRUE", "tRUE", true, 0, 0, 0},
      {"yes", "yes", "yes", false, 0, 0, 0},
      {"1", "1", "1", false, 1, 1, 1},
      {"number with tail", "12.9abc", "12.9abc", false, 12, 12, 12.9},
      {"negative text", "-3.5", "-3.5", false, -3, -3, -3.5},
      {"Not Found", "Not Found", "Not Found", false, 0, 0, 0},
      {"empty", "", "", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.StringValue(), c.text);
    EXPECT_EQ(c.value.BooleanValue(), c.boolean);
    EXPECT_EQ(c.value.IntegerValue(), c.integer);
    EXPECT_EQ(c.value.Int64Value(), c.int64);
    EXPECT_DOUBLE_EQ(c.value.DoubleValue(), c.number);
  }

  // NaN compares false with both limits, so clamping alone would let it through to an integer cast
  // whose result C++ leaves undefined. It needs a case of its own.
  const Variant nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(nan.IntegerValue(), 0);
  EXPECT_EQ(nan.Int64Value(), 0);
  EXPECT_EQ(nan.StringValue(), "NaN");

  const Variant date = MakeDate(2008, 12, 31, 14, 5, 9);
  EXPECT_EQ(date.StringValue(), "2008-12-31 14:05:09");
}

// Objects, dates and texts raise when asked for something they cannot become, instead of giving a
// default that would hide the mistake. Nil is the exception: it gives a null pointer for a date or
// an object.
TEST(VariantConversions, KindsWithoutAConversionRaise) {
  const Variant object = std::make_shared<BinaryStream>();
  const Variant date = MakeDate(2008, 12, 31);
  const Variant text = "2008-12-31";
  EXPECT_THROW(object.StringValue(), TypeMismatchException);
  EXPECT_THROW(object.BooleanValue(), TypeMismatchException);
  EXPECT_THROW(object.IntegerValue(), TypeMismatchException);
  EXPECT_THROW(object.DoubleValue(), TypeMismatchException);
  EXPECT_THROW(object.DateValue(), TypeMismatchException);
  EXPECT_THROW(date.BooleanValue(), TypeMismatchException);
  EXPECT_THROW(date.Int64Value(), TypeMismatchException);
  EXPECT_THROW(text.DateValue(), TypeMismatchException);
  EXPECT_THROW(text.ObjectValue(), TypeMismatchException);
  EXPECT_EQ(Variant().DateValue(), nullptr);
  EXPECT_EQ(Variant().ObjectValue(), nullptr);
}

TEST(VariantObjects, HeldByReferenceAndCastByClass) {
  const auto stream = std::make_shared<BinaryStream>();
  const Variant v = stream;
  EXPECT_EQ(v.As<BinaryStream>(), stream);
  EXPECT_EQ(v.ObjectValue(), stream);
  // As answers a wrong class with null, so callers can use it as a test. ObjectValue on a text
  // raises instead.
  EXPECT_EQ(v.As<Dictionary>(), nullptr);
  EXPECT_EQ(v.As<Date>(), nullptr);
  stream->Write("abc");
  EXPECT_EQ(v.As<BinaryStream>()->Length(), 3);  // the same stream, not a copy

  const auto phone = std::make_shared<PhoneDate>(2008, 12, 31);
  const Variant d = phone;
  // Storing the date under TypeDate must not lose its class: the same pointer comes back as a
  // Date, as a PhoneDate and as a plain object.
  EXPECT_EQ(d.DateValue(), phone);
  EXPECT_EQ(d.As<PhoneDate>(), phone);
  EXPECT_EQ(d.ObjectValue(), phone);
  EXPECT_EQ(Variant("text").As<BinaryStream>(), nullptr);
  EXPECT_EQ(Variant().As<BinaryStream>(), nullptr);
}

// --- Equality -----------------------------------------------------------------------------------

TEST(VariantEquality, Table) {
  const auto stream = std::make_shared<BinaryStream>();
  const DatePtr berlinNoon = MakeDate(2008, 12, 31, 12);
  berlinNoon->GMTOffset(1);  // 13:00 on a clock one hour ahead
  const DatePtr utcNoon = MakeDate(2008, 12, 31, 12);
  // This is 2 to the power 53, from where a double can no longer hold every whole number.
  // 9007199254740993 rounds to this value when converted, so comparing an Int64 with a double by
  // converting it would wrongly call them equal.
  const double two53 = 9007199254740992.0;
  struct Case {
    const char* what;
    Variant a;
    Variant b;
    bool equal;
  };
  // Some UTF-8 texts are split into adjacent literals because a hex escape swallows every hex
  // digit that follows: written in one piece, the c of "cole" would become part of the escape.
  const Case cases[] = {
      {"texts ignore case", "Sms", "SMS", true},
      {"beyond ASCII",
       "\xC3\xA9"
       "cole",
       "\xC3\x89"
       "COLE",
       true},  // école, ÉCOLE
      {"marker", "Not Found", "not found", true},
      {"trailing space", "Not Found", "Not Found ", false},
      {"int32 and int64", 5, std::int64_t{5}, true},
      {"int32 and double", 5, 5.0, true},
      {"int64 and double", std::int64_t{-5}, -5.0, true},
      {"fraction", 5, 5.5, false},
      {"past double precision", std::int64_t{9007199254740993}, two53, false},
      {"big whole double", std::int64_t{9007199254740992}, two53, true},
      {"zeros", 0.0, -0.0, true},
      {"text is no number", "5", 5, false},
      {"Boolean is no number", true, 1, false},
      {"Booleans", false, false, true},
      {"nil", Variant(), Variant(), true},
      {"nil is no empty text", Variant(), "", false},
      {"nil is no zero", Variant(), 0, false},
      {"same object", stream, stream, true},
      {"other object", stream, std::make_shared<BinaryStream>(), false},
      {"same instant, another clock", berlinNoon, utcNoon, true},
      {"same reading, another instant", MakeDate(2008, 12, 31, 13), berlinNoon, false},
      {"text is no date", "2008-12-31 12:00:00", utcNoon, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Swapped operands may take another path when the kinds differ, so symmetry is checked for
    // each row.
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
    // Equal values must share a hash, even 0.0 and -0.0, whose bits differ. Unequal values may
    // collide, so nothing is asked of them.
    if (c.equal) {
      EXPECT_EQ(c.a.Hash(), c.b.Hash());
    }
  }
}

TEST(VariantEquality, NotFoundMarker) {
  const Variant marker = "Not Found";
  // A plain literal may stand on either side, since it converts to a Variant first.
  EXPECT_TRUE(marker == "Not Found");
  EXPECT_TRUE("Not Found" == marker);
  EXPECT_TRUE(Variant("NOT FOUND") == "Not Found");
  EXPECT_FALSE(marker.BooleanValue());
  // What a key lookup gives when the key is there: never the marker, and no conversion raises.
  const Variant found[] = {Variant(),
                           true,
                           false,
                           0,
                           std::int64_t{1},
                           0.0,
                           "",
                           "Found",
                           MakeDate(2008, 12, 31),
                           std::make_shared<BinaryStream>()};
  for (const Variant& v : found) {
    // The found values have no names, so the trace shows the number of their kind.
    SCOPED_TRACE(static_cast<int>(v.Type()));
    EXPECT_FALSE(v == "Not Found");
    EXPECT_TRUE(v != "Not Found");
  }
}

TEST(VariantEquality, HashAgreesWithCaseInsensitiveEquality) {
  // Pairs that CIEquals calls equal although their letters are not simply upper and lower case
  // of each other in both directions.
  const std::pair<std::string, std::string> pairs[] = {
      {"Sms", "SMS"},
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin"},  // Kelvin sign
      {"\xC5\xBF"
       "ms",
       "SMS"},                   // long s
      {"\xC2\xB5", "\xCE\x9C"},  // micro sign, capital mu
      {"\xCF\x82", "\xCE\xA3"},  // final sigma, capital sigma
      {"caf\xC3\xA9", "CAF\xC3\x89"},
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " / " + b);
    // Stops the test if the pair is not equal to begin with, because the two checks below would
    // then have no ground.
    ASSERT_TRUE(CIEquals(a, b));
    EXPECT_TRUE(Variant(a) == Variant(b));
    EXPECT_EQ(Variant(a).Hash(), Variant(b).Hash());
  }
  std::unordered_set<Variant> set{"Sms", "SMS", "sms", 5, std::int64_t{5}, 5.0, 5.5};
  // The three spellings of "sms" collapse into one entry and so do the three forms of 5, while 5.5
  // stays apart: 1 + 1 + 1 = 3.
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace
}  // namespace qrv
