/*
 * Keeps one process-wide pointer to the current services, which installing and scoped overrides
 * swap and each lookup reads afresh.
 */
#include "common/AppServices.h"

#ifndef QRV_STAGE_CODE
// A build that sets no stage counts as a final release.
#define QRV_STAGE_CODE 3
#endif

namespace qrv {

namespace {

class BuildDefaults final : public AppServices {
public:
  int StageCode() const override { return BuildStageCode(); }
};

BuildDefaults& Defaults() {
  static BuildDefaults defaults;
  return defaults;
}

// Returned by reference, so callers can assign the slot itself.
AppServices*& Installed() {
  static AppServices* installed = nullptr;
  return installed;
}

}  // namespace

AppServices& AppServices::Current() {
  AppServices* installed = Installed();
  return installed != nullptr ? *installed : Defaults();
}

void AppServices::Install(AppServices* services) { Installed() = services; }

int AppServices::BuildStageCode() { return QRV_STAGE_CODE; }

// Saves the old pointer before the body overwrites it; nested scopes must therefore end in reverse
// order.
ScopedAppServices::ScopedAppServices(AppServices& services) : previous_(Installed()) {
  Installed() = &services;
}

ScopedAppServices::~ScopedAppServices() { Installed() = previous_; }

}  // namespace qrv
