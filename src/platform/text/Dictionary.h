#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/runtime/Object.h"
#include "platform/text/Variant.h"

namespace qrv {

// A map from Variant keys to Variant values that remembers the order in which keys were added.
//
// - Keys compare as Variants do (see Variant.h): texts WITHOUT regard to letter case, so "Sms"
//   and "SMS" are one key, and the spelling first used stays the key's spelling; numbers by
//   value across Int32, Int64 and Double, so 5, int64_t{5} and 5.0 are one key; objects by
//   identity; dates by instant. A date key is kept as a copy, so changing the caller's date
//   afterwards does not move the key (Key and Keys hand out copies too). NaN cannot be a key
//   (it equals nothing): adding it raises InvalidArgumentException.
// - Order: Key(i) and ValueAt(i), 0-based, follow insertion order. Assigning to an existing key
//   keeps its place; Remove shifts every later entry down by one.
// - Lookups by key take constant time on average (a hash index beside the ordered entries);
//   Remove takes time linear in the number of entries after the removed one.
// - A missing key raises KeyNotFoundException (Value, Remove); an index outside 0..Count-1 raises
//   OutOfBoundsException.
//
// The value at an index is ValueAt, not Value: Value always takes a key, so an integer key is
// never mistaken for a position.
//
// A Dictionary is an Object, so it can travel inside a Variant.
class Dictionary : public Object {
public:
  Dictionary() = default;
  Dictionary(const Dictionary&) = default;
  Dictionary& operator=(const Dictionary&) = default;
  ~Dictionary() override = default;

  std::int64_t Count() const { return static_cast<std::int64_t>(entries_.size()); }
  bool HasKey(const Variant& key) const { return index_.contains(key); }

  Variant Key(std::int64_t index) const;
  Variant ValueAt(std::int64_t index) const;

  Variant Value(const Variant& key) const;
  // Adds the key at the end, or replaces the value of an existing key in its place.
  void Value(const Variant& key, Variant value);
  // The value of the key, or `defaultValue` when there is no such key.
  Variant Lookup(const Variant& key, const Variant& defaultValue) const;

  void Remove(const Variant& key);
  void Clear();

  // Keys and values in insertion order.
  std::vector<Variant> Keys() const;
  std::vector<Variant> Values() const;

private:
  struct Entry {
    Variant key;
    Variant value;
  };

  std::size_t CheckedIndex(std::int64_t index) const;

  std::vector<Entry> entries_;
  std::unordered_map<Variant, std::size_t> index_;  // key -> position in entries_
};

using DictionaryPtr = std::shared_ptr<Dictionary>;

}  // namespace qrv
