#include <gtest/gtest.h>

#include "platform/runtime/BuildVersion.h"

namespace qrv {
namespace {

TEST(BuildVersionTest, TheBuildsVersionIsReadableAtRunTime) {
  EXPECT_GE(BuildVersion::MajorVersion(), 0);
  EXPECT_GE(BuildVersion::MinorVersion(), 0);
  EXPECT_GE(BuildVersion::MaintenanceVersion(), 0);
  EXPECT_GE(BuildVersion::NonReleaseVersion(), 0);
  EXPECT_GE(BuildVersion::StageCode(), BuildVersion::kDevelopment);
  EXPECT_LE(BuildVersion::StageCode(), BuildVersion::kFinal);
  // The version text quotes the long version from its copyright sign on.
  EXPECT_NE(BuildVersion::LongVersion().find("\xC2\xA9"), std::string::npos);
}

}  // namespace
}  // namespace qrv
