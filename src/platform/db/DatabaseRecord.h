#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qrv {

// The values of one row to insert (Database::InsertRecord), by column name. Only the columns
// set here are named in the insert, so the others take their defaults. Setting a column again
// (names compare without regard to ASCII case, as SQL names do) replaces its value and keeps its
// place. Values are always bound to the statement, never put into the SQL text.
class DatabaseRecord {
public:
  enum class Kind { Text, Integer, Double, Blob };

  struct Entry {
    std::string name;
    Kind kind = Kind::Text;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string bytes;  // text or blob
  };

  void Column(const std::string& name, const std::string& text);
  void IntegerColumn(const std::string& name, std::int32_t value);
  void Int64Column(const std::string& name, std::int64_t value);
  void DoubleColumn(const std::string& name, double value);
  void BlobColumn(const std::string& name, const std::string& bytes);

  // The columns set, in the order they were first set.
  const std::vector<Entry>& Entries() const { return entries_; }

private:
  Entry& Slot(const std::string& name);

  std::vector<Entry> entries_;
};

}  // namespace qrv
