/*
 * Checks a dictionary that finds entries by key and also keeps them in order by position. Value
 * with two arguments stores, with one it reads; Key and ValueAt take a position instead. The tests
 * fix which keys count as equal, what replacing and removing do to positions, and which exceptions
 * bad keys and positions raise. A random run at the end compares both ways of access with a simple
 * list.
 */
#include "platform/text/Dictionary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/BinaryStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {
namespace {

// Turns each value into text so that whole lists compare in one line. The type is lost on the way:
// the integer 1 and the text "1" both give "1".
std::vector<std::string> Texts(const std::vector<Variant>& values) {
  std::vector<std::string> out;
  for (const Variant& v : values) out.push_back(v.StringValue());
  return out;
}

TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace) {
  Dictionary d;
  d.Value("b", 1);
  d.Value("a", 2);
  d.Value("c", 3);
  d.Value("a", "two");  // an existing key keeps its place
  ASSERT_EQ(d.Count(), 3);
  EXPECT_EQ(Texts(d.Keys()), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Texts(d.Values()), (std::vector<std::string>{"1", "two", "3"}));
  EXPECT_EQ(d.Key(1).StringValue(), "a");
  EXPECT_EQ(d.ValueAt(1).StringValue(), "two");
  EXPECT_EQ(d.Value("c").IntegerValue(), 3);
  // Lookup returns the given fallback for a missing key, where Value raises.
  EXPECT_EQ(d.Lookup("zz", "none").StringValue(), "none");
  EXPECT_EQ(d.Lookup("b", "none").IntegerValue(), 1);

  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_FALSE(d.HasKey("a"));
  d.Value("a", 1);  // usable again after Clear
  EXPECT_EQ(d.Key(0).StringValue(), "a");
}

TEST(Dictionary, TextKeysIgnoreCaseAndKeepTheFirstSpelling) {
  Dictionary d;
  d.Value("Sms", "first");
  d.Value("SMS", "second");
  d.Value("\xC3\x84rger", 1);  // Ärger
  // Case folding reaches beyond ASCII: the two-byte letters differ only in case, so this replaces
  // the value 1 with 2 and adds no entry.
  d.Value("\xC3\xA4RGER", 2);  // äRGER
  ASSERT_EQ(d.Count(), 2);
  EXPECT_EQ(d.Key(0).StringValue(), "Sms");
  EXPECT_EQ(d.Key(1).StringValue(), "\xC3\x84rger");
  EXPECT_EQ(d.Value("sms").StringValue(), "second");
  EXPECT_EQ(d.Value("\xC3\xA4rger").IntegerValue(), 2);
  d.Remove("sMs");
  EXPECT_FALSE(d.HasKey("Sms"));
  EXPECT_EQ(d.Count(), 1);
}

TEST(Dictionary, NumbersOfEveryKindAreOneKey) {
  Dictionary d;
  d.Value(5, "int32");
  d.Value(std::int64_t{5}, "int64");
  d.Value(5.0, "double");
  ASSERT_EQ(d.Count(), 1);
  // Type tells the three spellings of 5 apart where their text might not: storing under an equal
  // key changes the value but leaves the stored key as it was.
  EXPECT_EQ(d.Key(0).Type(), Variant::TypeInt32);  // the first key stays
  EXPECT_EQ(d.Value(std::int64_t{5}).StringValue(), "double");
  // Not the same key: a fraction, a text, a Boolean, another 64-bit value.
  d.Value(5.5, "fraction");
  d.Value("5", "text");
  d.Value(true, "boolean");
  // 5 + 2^32 has the same low 32 bits as 5, so a key cut to 32 bits would wrongly meet the entry
  // for 5.
  d.Value(std::int64_t{5} + (std::int64_t{1} << 32), "high bits");
  // The five are 5, 5.5, the text "5", true and the large integer.
  EXPECT_EQ(d.Count(), 5);
  EXPECT_EQ(d.Value(5).StringValue(), "double");
  EXPECT_THROW(d.Value(1), KeyNotFoundException);  // true is not 1
}

TEST(Dictionary, RemoveShiftsLaterIndices) {
  Dictionary d;
  for (int i = 0; i < 5; ++i) d.Value("k" + std::to_string(i), i * 10);
  d.Remove("K1");
  ASSERT_EQ(d.Count(), 4);
  EXPECT_EQ(Texts(d.Keys()), (std::vector<std::string>{"k0", "k2", "k3", "k4"}));
  // k2, stored with 2 * 10, has moved from position 2 to 1.
  EXPECT_EQ(d.ValueAt(1).IntegerValue(), 20);
  EXPECT_EQ(d.Value("k4").IntegerValue(), 40);  // the index still finds moved entries
  d.Value("k3", 33);
  EXPECT_EQ(d.ValueAt(2).IntegerValue(), 33);
  d.Value("k1", 11);  // back, at the end
  EXPECT_EQ(d.Key(4).StringValue(), "k1");
  // Removes the entry at position 3, so the re-added k1 moves from 4 to 3 and must still be found
  // by its key.
  d.Remove("k4");
  EXPECT_EQ(Texts(d.Keys()), (std::vector<std::string>{"k0", "k2", "k3", "k1"}));
  EXPECT_EQ(d.Value("k1").IntegerValue(), 11);
}

TEST(Dictionary, MissingKeysAndIndicesRaise) {
  Dictionary d;
  d.Value("a", 1);
  EXPECT_THROW(d.Value("b"), KeyNotFoundException);
  EXPECT_THROW(d.Remove("b"), KeyNotFoundException);
  EXPECT_THROW(d.Value(1), KeyNotFoundException);  // an integer is a key, never a position
  EXPECT_THROW(d.Key(-1), OutOfBoundsException);
  EXPECT_THROW(d.Key(1), OutOfBoundsException);
  EXPECT_THROW(d.ValueAt(1), OutOfBoundsException);
  // NaN equals nothing, itself included, so an entry under it could never be found again; it is
  // refused on storing, and the count below stays at 1.
  EXPECT_THROW(d.Value(std::numeric_limits<double>::quiet_NaN(), 1), InvalidArgumentException);
  EXPECT_EQ(d.Count(), 1);
}

TEST(Dictionary, ObjectKeysByIdentityDateKeysByInstant) {
  Dictionary d;
  const auto one = std::make_shared<BinaryStream>();
  const auto two = std::make_shared<BinaryStream>();
  d.Value(one, "one");
  d.Value(two, "two");
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.Value(two).StringValue(), "two");
  EXPECT_EQ(d.Key(0).As<BinaryStream>(), one);

  const auto date = std::make_shared<Date>(2008, 12, 31, 12);
  d.Value(date, "date");
  const auto sameInstant = std::make_shared<Date>(*date);
  // Gives the copy another offset but the same instant, so it must find the entry stored under the
  // first date.
  sameInstant->GMTOffset(5);
  EXPECT_EQ(d.Value(sameInstant).StringValue(), "date");
  // Changing the caller's date afterwards neither loses nor moves the key.
  date->Year(1999);
  EXPECT_TRUE(d.HasKey(sameInstant));
  EXPECT_FALSE(d.HasKey(date));
  // The date handed out by Key is not the stored one either: changing it leaves the entry findable
  // by its old instant.
  d.Key(2).DateValue()->Year(1999);
  EXPECT_TRUE(d.HasKey(sameInstant));
  // Removing the first entry shifts the date from position 2 to 1, and lookup by instant must
  // still reach it.
  d.Remove(one);
  EXPECT_EQ(d.Value(sameInstant).StringValue(), "date");
}

TEST(Dictionary, TravelsInAVariant) {
  auto inner = std::make_shared<Dictionary>();
  inner->Value("x", 1);
  Dictionary outer;
  outer.Value("inner", inner);
  // The variant carries the shared pointer, so the same object comes back, not a copy of its
  // contents.
  const DictionaryPtr back = outer.Value("INNER").As<Dictionary>();
  ASSERT_EQ(back, inner);
  EXPECT_EQ(back->Value("x").IntegerValue(), 1);
}

// Random adds, replacements and removals, checked against a plain list searched key by key.
TEST(Dictionary, AgreesWithALinearModel) {
  // The 16 values make only 11 different keys, so that equal keys of other spelling or number type
  // meet often. For example 1, the 64-bit 1 and 1.0 are one key, while "1" and true are two more.
  const std::vector<Variant> pool{"alpha",         "ALPHA", "Beta", "beta", "gamma", 1,
                                  std::int64_t{1}, 1.0,     2,      2.5,    "1",     true,
                                  "delta",         "Delta", 7,      8.0};
  std::vector<std::pair<Variant, int>> model;
  Dictionary d;
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> action(0, 2);
  // Gives the position in the model, or -1 when the key is absent. It relies on Variant's ==
  // treating keys as equal just where the dictionary does.
  const auto find = [&](const Variant& key) {
    for (std::size_t i = 0; i < model.size(); ++i) {
      if (model[i].first == key) return static_cast<std::int64_t>(i);
    }
    return std::int64_t{-1};
  };
  for (int step = 0; step < 3000; ++step) {
    const Variant& key = pool[pick(rng)];
    const std::int64_t at = find(key);
    // About one step in three removes; the rest store, so the dictionary fills up and both present
    // and missing keys get removed.
    if (action(rng) == 0) {
      if (at < 0) {
        EXPECT_THROW(d.Remove(key), KeyNotFoundException);
      } else {
        d.Remove(key);
        model.erase(model.begin() + at);
      }
    } else {
      d.Value(key, step);
      if (at < 0) {
        model.emplace_back(key, step);
      } else {
        // Only the value changes: the model keeps the first key and its place, as the dictionary
        // must.
        model[static_cast<std::size_t>(at)].second = step;
      }
    }
    ASSERT_EQ(d.Count(), static_cast<std::int64_t>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) {
      const auto index = static_cast<std::int64_t>(i);
      // Comparing the type as well catches a replacement that swapped the stored key for an equal
      // one, such as 1 for 1.0.
      ASSERT_EQ(d.Key(index).Type(), model[i].first.Type()) << "step " << step;
      ASSERT_EQ(d.Key(index).StringValue(), model[i].first.StringValue()) << "step " << step;
      ASSERT_EQ(d.ValueAt(index).IntegerValue(), model[i].second) << "step " << step;
      // Reads by key what the line above read by position, so a key index left stale by a removal
      // shows up at that step.
      ASSERT_EQ(d.Value(model[i].first).IntegerValue(), model[i].second) << "step " << step;
    }
  }
}

}  // namespace
}  // namespace qrv
