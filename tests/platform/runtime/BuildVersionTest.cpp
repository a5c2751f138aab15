#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/BuildVersion.h"
#include "platform/text/Strings.h"

namespace qrv {
namespace {

// The program reports the version its project names, field by field (a field the project leaves
// out is 0), and the build's number and stage.
TEST(BuildVersionTest, TheProgramReportsTheProjectsVersion) {
  const std::string project = QRV_PROJECT_VERSION;
  ASSERT_FALSE(project.empty());
  const int fields[] = {BuildVersion::MajorVersion(), BuildVersion::MinorVersion(),
                        BuildVersion::MaintenanceVersion()};
  for (int i = 0; i < 3; ++i) {
    const std::string field = NthField(project, ".", i + 1);
    EXPECT_EQ(fields[i], field.empty() ? 0 : std::stoi(field)) << "field " << i + 1 << " of " << project;
  }
  EXPECT_EQ(BuildVersion::NonReleaseVersion(), QRV_PROJECT_NONRELEASE);
  EXPECT_EQ(BuildVersion::StageCode(), QRV_PROJECT_STAGE);
  EXPECT_GE(BuildVersion::StageCode(), BuildVersion::kDevelopment);
  EXPECT_LE(BuildVersion::StageCode(), BuildVersion::kFinal);
  // The version text quotes the long version from its copyright sign on.
  EXPECT_NE(BuildVersion::LongVersion().find("\xC2\xA9"), std::string::npos);
}

}  // namespace
}  // namespace qrv
