#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Thread.h"
#include "platform/text/Dictionary.h"

namespace qrv {

class QRVData;

// The archive's own work, which lives in the archive library above this one: opening the archive,
// moving it to disk and the two starters of the archive thread. The archive library installs its
// implementation at start-up, before the collection is made; until then (and in tests that install
// nothing) the collection uses the stand-ins of this library: an archive in memory holding the
// devices table, and a run that prepares the device without copying anything.
class ArchiveHooks {
public:
  virtual ~ArchiveHooks() = default;
  // Opens the archive and hands it to the collection; `previous` is the connection held before.
  virtual void InitializeArchive(QRVData& data, const ProtectedDBPtr& previous) = 0;
  // Copies an archive in memory to the archive file; `archiver` is the collection's registered
  // archive thread, waited for first.
  virtual bool MoveToDisk(QRVData& data, std::shared_ptr<Thread>& archiver) = 0;
  // Prepares one device (display path when `display`, else the queued path, which registers its
  // thread in `archiver`); returns the thread that prepares it.
  virtual std::shared_ptr<Thread> MakeArchive(QRVData& data, std::shared_ptr<Thread>& archiver,
                                              const qrvDevicePtr& device, bool display) = 0;
  // The queued path for every device, then a commit of the archive.
  virtual void MakeArchiveAll(QRVData& data, std::shared_ptr<Thread>& archiver) = 0;

  // The installed hooks, or nullptr. Not owning.
  static ArchiveHooks* Installed();
  static void Install(ArchiveHooks* hooks);
};

// The program's one collection of devices: device identifier (or a re-filing key, the identifier,
// "-" and the stamp of the device's last backup) to qrvDevice, in the order they were filed. It
// owns the archive connection.
class QRVData : public Dictionary {
public:
  // An empty collection with its archive opened (InitializeArchive). The flag is not consulted.
  explicit QRVData(bool flag = false);
  ~QRVData() override = default;

  // The backup root, read afresh from the application each time.
  FolderItemPtr MobileSyncFolder() const;

  // The archive connection; opened when none is.
  ProtectedDBPtr Archive();
  // The archive connection held now, or nullptr; never opens one.
  ProtectedDBPtr OpenArchive() const { return mArchive; }
  // Makes `value` the archive connection. Every device filed here that read and wrote through the
  // connection held before takes the new one as well: the archive screens read a device's own
  // connection, and one left on a connection that was closed or let go would show nothing. Given
  // nullptr, the devices keep what they have.
  void Archive(ProtectedDBPtr value);

  // Files one device per backup folder of the backup root, in the folder's (sorted) order. A
  // folder that fails to load is logged and skipped.
  void Harvest();
  // The device list text: one row per device, CR between rows, NUL between the two cells; the
  // second cell is the key the collection holds the device under (empty for an encrypted one).
  std::string ListDevices();
  // Prepares a device for display on a cooperative thread (file tree, database map, readiness);
  // with `wait` it pumps events until that run has ended. Returns the run's thread. With the
  // archive hooks installed, `wait` selects the display path (see ArchiveHooks).
  std::shared_ptr<Thread> MakeArchive(const qrvDevicePtr& device, bool wait);
  // Prepares every device in turn (the archive hooks' queued path; nothing without them).
  void MakeArchive();
  // Copies an archive in memory to the archive file (the archive hooks); false without them.
  bool MoveToDisk();
  // Does nothing.
  void SwitchToDisk() {}
  // Protects every device's backup (the preference decides): the devices of one identifier one
  // after the other, oldest backup first; a device whose folder no longer holds its backup (an
  // earlier protection moved it on) is skipped. One device's failure is logged and the others go
  // on. Every device of the collection follows the folders a protection moved (its records and
  // counts are made again from the new place); a device whose folder it deleted (an old "+1")
  // leaves the collection. `askedFor` makes this one run protect although the preference is off:
  // the user said Yes to protecting when asked at quit.
  void AnceStore(bool askedFor = false);
  // Stops the archive thread when it runs and every device's file-tree thread.
  void Finish();
  // Starts one tree-cache writer per device.
  void CacheTrees();
  // The self-test's check of the collection (REALunit): an archive file, and some device.
  void test_startup();

  // Opens the archive connection through the archive hooks; without them, this is an archive in
  // memory holding the table the device loader keeps its rows in.
  virtual void InitializeArchive();

  // The device filed under a key, or at an index; nullptr when there is none.
  qrvDevicePtr Device(const std::string& key) const;
  qrvDevicePtr DeviceAt(std::int64_t index) const;
  // The key the collection holds this very device under (its identifier, or for the older of two
  // backups of one device its re-filing key); nullopt when the collection does not hold it.
  std::optional<std::string> KeyOf(const qrvDevice& device) const;

  // The name of the device the archive thread works on.
  std::string CurrentDeviceName() const;

  // How many times the harvests looked a key up in the collection: the measure of their work, a
  // few look-ups per folder however many folders hold backups of one device.
  std::uint64_t KeyLookups() const { return keyLookups_; }

  bool IsArchiving = false;
  bool FinishSignal = false;
  FolderItemPtr datafile;
  bool archiveToDisk = false;

protected:
  // HasKey, counted in KeyLookups.
  bool Holds(const std::string& key);

  ProtectedDBPtr mArchive;
  std::shared_ptr<Thread> archiver;
  std::weak_ptr<qrvDevice> archiverDevice_;
  std::uint64_t keyLookups_ = 0;
};

}  // namespace qrv
