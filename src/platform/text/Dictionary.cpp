/*
 * Keeps the entries in a vector in insertion order, with a hash index from key to position beside
 * it. Lookups by key go through the index to the vector, while access by position reads the vector
 * alone. Every change must leave both in step: each entry has one index item holding its current
 * position.
 */
#include "platform/text/Dictionary.h"

#include <cmath>
#include <memory>
#include <string>

#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

std::string Describe(const Variant& key) {
  if (key.IsObject()) return "an object";
  return "'" + key.StringValue() + "'";
}

// Dates are objects that can change, and a key that changed would be lost in the index: a date
// key is kept, and handed out, as a copy of its own.
Variant Detached(const Variant& key) {
  if (key.Type() != Variant::TypeDate) return key;
  return std::make_shared<Date>(*key.DateValue());
}

}  // namespace

std::size_t Dictionary::CheckedIndex(std::int64_t index) const {
  // Checked while still signed, since a negative index would become a huge position after the
  // cast.
  if (index < 0 || index >= Count()) {
    throw OutOfBoundsException("Dictionary: index " + std::to_string(index) + " out of bounds (count " +
                               std::to_string(Count()) + ")");
  }
  return static_cast<std::size_t>(index);
}

Variant Dictionary::Key(std::int64_t index) const { return Detached(entries_[CheckedIndex(index)].key); }

Variant Dictionary::ValueAt(std::int64_t index) const { return entries_[CheckedIndex(index)].value; }

Variant Dictionary::Value(const Variant& key) const {
  const auto found = index_.find(key);
  if (found == index_.end()) throw KeyNotFoundException("Dictionary: no key " + Describe(key));
  return entries_[found->second].value;
}

void Dictionary::Value(const Variant& key, Variant value) {
  const auto found = index_.find(key);
  if (found != index_.end()) {
    // Only the value changes, so position, index and the key's first spelling stay as they are.
    entries_[found->second].value = std::move(value);
    return;
  }
  if (key.Type() == Variant::TypeDouble && std::isnan(key.DoubleValue())) {
    // NaN equals nothing, not even itself: such a key could never be found or removed again.
    throw InvalidArgumentException("Dictionary: NaN cannot be a key");
  }
  // The entry goes in first, and the index is then given the stored key, so a date is indexed by
  // the detached copy and not by the caller's object.
  entries_.push_back({Detached(key), std::move(value)});
  try {
    index_.emplace(entries_.back().key, entries_.size() - 1);
  } catch (...) {
    // If the index cannot take the key, the new entry is taken out again; otherwise it would be
    // counted but not found by key.
    entries_.pop_back();
    throw;
  }
}

Variant Dictionary::Lookup(const Variant& key, const Variant& defaultValue) const {
  const auto found = index_.find(key);
  return found == index_.end() ? defaultValue : entries_[found->second].value;
}

void Dictionary::Remove(const Variant& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) throw KeyNotFoundException("Dictionary: no key " + Describe(key));
  // Copied out because erasing the index item invalidates the iterator.
  const std::size_t position = found->second;
  index_.erase(found);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  // Later entries have moved down by one and their positions must follow: with A, B, C at 0, 1, 2,
  // removing A sets B to 0 and C to 1. The find cannot miss, as each remaining entry is still
  // indexed.
  for (std::size_t i = position; i < entries_.size(); ++i) index_.find(entries_[i].key)->second = i;
}

void Dictionary::Clear() {
  entries_.clear();
  index_.clear();
}

std::vector<Variant> Dictionary::Keys() const {
  std::vector<Variant> keys;
  keys.reserve(entries_.size());
  for (const Entry& e : entries_) keys.push_back(Detached(e.key));
  return keys;
}

std::vector<Variant> Dictionary::Values() const {
  std::vector<Variant> values;
  values.reserve(entries_.size());
  for (const Entry& e : entries_) values.push_back(e.value);
  return values;
}

}  // namespace qrv
