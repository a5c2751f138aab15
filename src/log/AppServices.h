#pragma once

#include <memory>
#include <string>

#include "platform/files/FolderItem.h"
#include "platform/text/Dictionary.h"

namespace qrv {

// The property-list engine and the pictures sit above this library, so only their names are
// known here.
class bplist;
class Picture;
class QRVData;

// What the lower layers need of the application object. The App implements it and installs itself
// at start-up; until then (and in tests that install nothing) a default stands in that reports
// the build's own settings. Keep this to what lower layers actually call.
class AppServices {
public:
  virtual ~AppServices() = default;

  // The build's release stage, 0 (development) to 3 (final release); constant during a run.
  virtual int StageCode() const = 0;

  // The user's preferences, loaded at start-up; nullptr until there are any (and always from the
  // default services). Not owning: the App keeps the list.
  virtual bplist* prefs() { return nullptr; }

  // True when the program was started in safe mode: no full file scan, no tree cache written.
  virtual bool SafeMode() const { return false; }

  // The background threads that are running: key the thread's identifier, value a text naming
  // the job. Threads add their entry when their run starts and remove it when it ends.
  virtual Dictionary& backgrounders() { return backgrounders_; }

  // The application's temporary folder for this run; the default services use a folder of their
  // own under the system's temporary folder, made on first use. It receives copies of backed-up
  // databases, so it is private to the running user (mode 0700): "Quorvane-temp-<user id>",
  // or, when something else stands under that name (a link, a folder of another owner or open
  // to others), a fresh folder of a unique name beside it, kept for the rest of the run. nullptr
  // when no such folder can be made.
  virtual FolderItemPtr TempFolder();

  // Deletes a file or a folder with everything in it; failures are only logged.
  virtual void Util_ForceDelete(const FolderItemPtr& item);

  // A picture read from the bytes of a picture file; nullptr when they hold none (and always from
  // the default services, which read no pictures).
  virtual std::shared_ptr<Picture> ReadPicture(const std::string& bytes);
  // The fallback picture for one that cannot be shown; nullptr from the default services.
  virtual std::shared_ptr<Picture> badpng() { return nullptr; }

  // The backup root: the folder whose sub-folders are the device backups. The default services
  // give "MobileSync/Backup" in the Application Support folder.
  virtual FolderItemPtr mobilesyncfolder();

  // Set once a backup of a device system newer than the program knows was loaded; the App warns
  // at the end of start-up. Never set back by the loaders.
  virtual bool versionWarning() const { return versionWarning_; }
  virtual void versionWarning(bool value) { versionWarning_ = value; }

  // The device collection, once start-up has made it; nullptr before (and from the default
  // services).
  virtual std::shared_ptr<QRVData> myQrvData() { return nullptr; }

  // The program's version as the user sees it, which the status line shows once a run over every
  // device is over; "" from the default services.
  virtual std::string VersionInfo() const { return std::string(); }

  // The installed services (the default ones when none is installed).
  static AppServices& Current();
  // Installs services that outlive their installation (the App, a test fake); nullptr restores
  // the default. Not owning.
  static void Install(AppServices* services);

  // The stage code this build was configured with.
  static int BuildStageCode();

private:
  Dictionary backgrounders_;
  FolderItemPtr tempFolder_;
  bool versionWarning_ = false;
};

// Installs services for the life of a scope and restores the previous ones after it; for tests.
class ScopedAppServices {
public:
  explicit ScopedAppServices(AppServices& services);
  ~ScopedAppServices();
  ScopedAppServices(const ScopedAppServices&) = delete;
  ScopedAppServices& operator=(const ScopedAppServices&) = delete;

private:
  AppServices* previous_;
};

}  // namespace qrv
