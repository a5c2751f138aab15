#include "backup/index/HashThread.h"

#include <exception>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/QRVmdbackup.h"
#include "common/SHA1.h"
#include "common/SHA1_Support.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"

namespace qrv {

namespace {

// The digest of the file's content, read a chunk per turn; "" when there is nothing to hash.
std::string HashInTurns(const FolderItemPtr& file) {
  if (!BackupDataAccess::IsRegularFile(file)) {
    return {};
  }
  const BinaryStreamPtr stream = file->OpenAsBinaryFile(false);
  if (!stream) {
    return {};
  }
  SHA1::Digest digest;
  for (;;) {
    const std::string chunk = stream->Read(HashThread::kChunkBytes);
    if (chunk.empty()) {
      break;
    }
    digest.Add(chunk);
    Application::YieldToNextThread();
  }
  return digest.Finish();
}

}  // namespace

std::shared_ptr<HashThread> HashThread::Start(const std::shared_ptr<QRVmdbackup>& record) {
  auto thread = std::make_shared<HashThread>(record);
  record->hashRunning_ = true;
  thread->Run();
  return thread;
}

void HashThread::Event_Run() {
  // However the body ends (also killed while it waits for its next turn), the record's hashing
  // is no longer under way, so that a later read may start it again.
  struct RunningFlag {
    QRVmdbackup& record;
    ~RunningFlag() { record.hashRunning_ = false; }
  };
  const std::shared_ptr<QRVmdbackup> record = target;
  {
    RunningFlag running{*record};
    std::string digest;
    try {
      digest = HashInTurns(record->Datafile());
    } catch (const std::exception& e) {
      digest.clear();
      Logging::WriteFailure("HashThread could not hash " + record->name(), e);
    }
    if (digest.empty()) {
      record->hashFailed_ = true;
    } else {
      record->mHash = SHA1_Support::Hexify(digest, false);
    }
  }
  target.reset();
}

}  // namespace qrv
