#pragma once

#include <gtest/gtest.h>

#include "backup/library/QRVData.h"
#include "common/MainServices.h"
#include "fixtures/ServiceFakes.h"
#include "log/AppServices.h"

namespace qrv::test {

// Installs the recording application and window for one test and captures its log: the history
// starts empty and the console stays quiet.
class ArchiveTest : public ::testing::Test {
protected:
  RecordingApp app;
  ScopedAppServices appInstalled{app};
  RecordingMain window;
  ScopedMainServices windowInstalled{window};
  LogCapture log;
};

}  // namespace qrv::test
