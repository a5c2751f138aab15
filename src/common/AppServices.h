#pragma once

namespace qrv {

// The property-list engine sits above this library, so only its name is known here.
class bplist;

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

  // The installed services (the default ones when none is installed).
  static AppServices& Current();
  // Installs services that outlive their installation (the App, a test fake); nullptr restores
  // the default. Not owning.
  static void Install(AppServices* services);

  // The stage code this build was configured with.
  static int BuildStageCode();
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
