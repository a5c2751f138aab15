#pragma once

#include <memory>

#include "backup/library/QRVData.h"

namespace qrv {

// The archive's work for the device collection: installed as its ArchiveHooks, it opens the
// archive (ArchiveLocation), moves it to disk and starts the archive thread (ArchiveStarter).
class QRVDataArchive : public ArchiveHooks {
public:
  void InitializeArchive(QRVData& data, const ProtectedDBPtr& previous) override;
  bool MoveToDisk(QRVData& data, std::shared_ptr<Thread>& archiver) override;
  std::shared_ptr<Thread> MakeArchive(QRVData& data, std::shared_ptr<Thread>& archiver,
                                      const qrvDevicePtr& device, bool display) override;
  void MakeArchiveAll(QRVData& data, std::shared_ptr<Thread>& archiver) override;

  // Installs the one instance; called at start-up before the device collection is made.
  static void Install();
};

// Installs the archive's hooks for the life of a scope, then restores the ones before; for tests.
class ScopedArchiveHooks {
public:
  ScopedArchiveHooks();
  ~ScopedArchiveHooks();
  ScopedArchiveHooks(const ScopedArchiveHooks&) = delete;
  ScopedArchiveHooks& operator=(const ScopedArchiveHooks&) = delete;

private:
  ArchiveHooks* previous_;
};

}  // namespace qrv
