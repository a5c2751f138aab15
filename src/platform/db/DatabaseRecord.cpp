/*
 * Collects the column values of one row in the order the columns were first set. Each setter gets
 * its entry from Slot, which finds the column by name or appends it, and then fills in the kind
 * and the one value member that belongs to it.
 */
#include "platform/db/DatabaseRecord.h"

namespace qrv {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

DatabaseRecord::Entry& DatabaseRecord::Slot(const std::string& name) {
  for (Entry& e : entries_) {
    if (SameName(e.name, name)) {
      // Clearing the whole entry drops the value of an earlier kind, so text set before an integer
      // leaves no bytes behind. The name takes the newest spelling.
      e = Entry{};
      e.name = name;
      return e;
    }
  }
  entries_.push_back(Entry{});
  entries_.back().name = name;
  return entries_.back();
}

void DatabaseRecord::Column(const std::string& name, const std::string& text) {
  Entry& e = Slot(name);
  e.kind = Kind::Text;
  e.bytes = text;
}

void DatabaseRecord::IntegerColumn(const std::string& name, std::int32_t value) {
  Entry& e = Slot(name);
  e.kind = Kind::Integer;
  e.integer = value;
}

void DatabaseRecord::Int64Column(const std::string& name, std::int64_t value) {
  Entry& e = Slot(name);
  e.kind = Kind::Integer;
  e.integer = value;
}

void DatabaseRecord::DoubleColumn(const std::string& name, double value) {
  Entry& e = Slot(name);
  e.kind = Kind::Double;
  e.real = value;
}

void DatabaseRecord::BlobColumn(const std::string& name, const std::string& bytes) {
  Entry& e = Slot(name);
  e.kind = Kind::Blob;
  e.bytes = bytes;
}

}  // namespace qrv
