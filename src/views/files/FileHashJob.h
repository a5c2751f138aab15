#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/files/FolderItem.h"

namespace qrv {

// The SHA-1 of one backed-up data file, read in chunks with a turn between them so that the
// window keeps drawing its percentage and can be told to stop. Only a regular file is opened: a
// pipe or a device in a backup would hold the read forever.
class FileHashJob {
public:
  static constexpr std::int64_t kChunkBytes = 1024 * 1024;

  enum class Outcome { Hashed, Missing, Unreadable, Stopped };
  struct Result {
    Outcome outcome = Outcome::Missing;
    // 40 lower-case hexadecimal digits when hashed.
    std::string hex;
    // Why it is not hashed, for the log.
    std::string reason;
  };

  // Called after each chunk with the percentage hashed so far (0-100); answering false stops
  // the job (Outcome::Stopped).
  using Turn = std::function<bool(double percent)>;

  static Result Run(const FolderItemPtr& file, const Turn& turn);
};

}  // namespace qrv
