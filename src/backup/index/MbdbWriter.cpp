/*
 * Collects records in memory and writes them out as a pair of files. Add grows the record bytes
 * and the index entries together, so both keep the same order; Write stores the records first,
 * then the index built from the entries.
 */
#include "backup/index/MbdbWriter.h"

#include <limits>

#include "common/SHA1.h"
#include "common/SHA1_Support.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

void WriteNew(const FolderItemPtr& folder, const std::string& name, const std::string& bytes) {
  const FolderItemPtr file = folder->Child(name);
  if (!file) throw IOException("cannot name " + name);
  const BinaryStreamPtr stream = BinaryStream::CreateNewFile(file->NativePath());
  if (!stream) throw IOException("cannot create " + file->NativePath());
  try {
    stream->Write(bytes);
    stream->Close();
  } catch (const IOException&) {
    stream->Close();
    static_cast<void>(file->Delete());  // best effort: the failure is what is reported
    throw;
  }
}

}  // namespace

void MbdbWriter::Add(const MbdbRecord& record) {
  const std::string bytes = record.Bytes();
  // records_ already begins with the header, so the first record gets offset 0, and a 100-byte
  // first record puts the second at 100.
  const auto offset = static_cast<std::int64_t>(records_.size()) - kHeaderSize;
  if (offset > std::numeric_limits<std::int32_t>::max()) {
    throw UnsupportedFormatException("Manifest.mbdb: a record beyond the offsets the index can give");
  }
  std::string entry = SHA1::Hash(record.domain + "-" + record.path);
  AppendBigEndian(entry, static_cast<std::uint64_t>(offset), 4);
  AppendBigEndian(entry, record.mode, 2);
  // Members change only after the checks that can reject the record.
  records_ += bytes;
  entries_ += entry;
  ++count_;
}

std::string MbdbWriter::IndexBytes() const {
  // The explicit length keeps the trailing zero byte, which would otherwise end the literal.
  std::string out("mbdx\x02\x00", 6);
  AppendBigEndian(out, count_, 4);
  return out + entries_;
}

std::string MbdbWriter::DataFileName(const std::string& domain, const std::string& path) {
  return SHA1_Support::Hexify(SHA1::Hash(domain + "-" + path), false);
}

void MbdbWriter::Write(const FolderItemPtr& folder) const {
  if (!folder) throw IOException("MbdbWriter: no folder");
  // Outside the try, so a failure here never deletes a Manifest.mbdb that was already there.
  WriteNew(folder, "Manifest.mbdb", records_);
  try {
    WriteNew(folder, "Manifest.mbdx", IndexBytes());
  } catch (const IOException&) {
    if (const FolderItemPtr written = folder->Child("Manifest.mbdb")) static_cast<void>(written->Delete());
    throw;
  }
}

}  // namespace qrv
