#include "backup/index/HashThread.h"

#include <exception>

#include "backup/index/QRVmdbackup.h"
#include "common/SHA1.h"
#include "common/SHA1_Support.h"

namespace qrv {

std::shared_ptr<HashThread> HashThread::Start(const std::shared_ptr<QRVmdbackup>& record) {
  auto thread = std::make_shared<HashThread>(record);
  record->hashRunning_ = true;
  thread->Run();
  return thread;
}

void HashThread::Event_Run() {
  std::string digest;
  try {
    digest = SHA1::Hash(target->Datafile());
  } catch (const std::exception&) {
    digest.clear();
  }
  target->hashRunning_ = false;
  if (digest.empty()) {
    target->hashFailed_ = true;
  } else {
    target->mHash = SHA1_Support::Hexify(digest, false);
  }
  target.reset();
}

}  // namespace qrv
