#pragma once

#include <cstdint>
#include <memory>

#include "platform/runtime/Thread.h"

namespace qrv {

class QRVmdbackup;

// Computes the SHA-1 of a record's data file on a cooperative thread of its own and stores its
// lower-case hexadecimal text into the record's mHash; a file that cannot be hashed (none, no
// regular file, unreadable) marks the record's hash as failed instead, so that it is not tried
// again. The file is read in chunks with a yield after each, so that hashing a file of some
// gigabytes leaves the window answering. Holds its record until done.
class HashThread : public Thread {
public:
  // Bytes hashed per turn.
  static constexpr std::int64_t kChunkBytes = 256 * 1024;

  // Makes the thread for `record` and starts it; it runs when its starter yields.
  static std::shared_ptr<HashThread> Start(const std::shared_ptr<QRVmdbackup>& record);

  explicit HashThread(std::shared_ptr<QRVmdbackup> record) : target(std::move(record)) {}

  std::shared_ptr<QRVmdbackup> target;

protected:
  void Event_Run() override;
};

}  // namespace qrv
