/*
 * Passes the device collection's archive requests on to ArchiveLocation, which opens and moves the
 * archive, and to ArchiveStarter, which starts its threads.
 */
#include "archive/QRVDataArchive.h"

#include "archive/ArchiveLocation.h"
#include "archive/ArchiveStarter.h"

namespace qrv {

namespace {

QRVDataArchive& Instance() {
  static QRVDataArchive instance;
  return instance;
}

}  // namespace

void QRVDataArchive::InitializeArchive(QRVData& data, const ProtectedDBPtr& previous) {
  ArchiveLocation::InitializeArchive(data, previous);
}

bool QRVDataArchive::MoveToDisk(QRVData& data, std::shared_ptr<Thread>& archiver) {
  // The reference lets the test see the caller's pointer as it is when asked, not as it was here.
  return ArchiveLocation::MoveToDisk(data, [&archiver] { return archiver != nullptr; });
}

std::shared_ptr<Thread> QRVDataArchive::MakeArchive(QRVData& data, std::shared_ptr<Thread>& archiver,
                                                    const qrvDevicePtr& device, bool display) {
  return ArchiveStarter::MakeArchive(data, archiver, device, display);
}

void QRVDataArchive::MakeArchiveAll(QRVData& data, std::shared_ptr<Thread>& archiver) {
  ArchiveStarter::MakeArchiveAll(data, archiver);
}

void QRVDataArchive::Install() { ArchiveHooks::Install(&Instance()); }

// The initializer reads the former hooks before the body replaces them; the destructor needs that
// pointer to put them back.
ScopedArchiveHooks::ScopedArchiveHooks() : previous_(ArchiveHooks::Installed()) { QRVDataArchive::Install(); }

ScopedArchiveHooks::~ScopedArchiveHooks() { ArchiveHooks::Install(previous_); }

}  // namespace qrv
