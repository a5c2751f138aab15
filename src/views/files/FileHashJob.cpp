/*
 * Turns a file into its SHA-1 text without holding it whole in memory. Run first rules out what
 * cannot be read, then feeds chunks to one running digest and hands control to the caller's turn
 * between them. Each way out fills the same Result, so callers tell the cases apart by its
 * outcome.
 */
#include "views/files/FileHashJob.h"

#include <exception>

#include "backup/index/BackupDataAccess.h"
#include "common/SHA1.h"
#include "common/SHA1_Support.h"
#include "platform/files/BinaryStream.h"

namespace qrv {

FileHashJob::Result FileHashJob::Run(const FolderItemPtr& file, const Turn& turn) {
  Result result;
  // The outcome is not set here because Result starts as Missing.
  if (!file || !file->Exists()) {
    result.reason = "no data file";
    return result;
  }
  if (!BackupDataAccess::IsRegularFile(file)) {
    result.outcome = Outcome::Unreadable;
    result.reason = "not a regular file: " + file->NativePath();
    return result;
  }
  try {
    const BinaryStreamPtr stream = file->OpenAsBinaryFile(false);
    if (!stream) {
      result.outcome = Outcome::Unreadable;
      result.reason = "cannot be opened: " + file->NativePath();
      return result;
    }
    const std::int64_t length = stream->Length();
    std::int64_t done = 0;
    SHA1::Digest digest;
    for (;;) {
      const std::string chunk = stream->Read(kChunkBytes);
      // An empty chunk marks the end, so an empty file is Hashed with the digest of no bytes.
      if (chunk.empty()) break;
      digest.Add(chunk);
      done += static_cast<std::int64_t>(chunk.size());
      const double percent =
          length > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(length) : 100.0;
      if (turn && !turn(percent)) {
        result.outcome = Outcome::Stopped;
        // The cast drops the fraction: 45.9 is logged as 45%.
        result.reason = "stopped at " + std::to_string(static_cast<int>(percent)) + "%";
        return result;
      }
    }
    result.hex = SHA1_Support::Hexify(digest.Finish(), false);
    result.outcome = Outcome::Hashed;
  } catch (const std::runtime_error& e) {
    result.outcome = Outcome::Unreadable;
    result.reason = e.what();
  }
  return result;
}

}  // namespace qrv
