#include "backup/library/Source.h"

#include <gtest/gtest.h>

#include "common/buildSettings.h"

namespace qrv {
namespace {

// Direct reading decides the source for every screen: on (the device list) reads the backup, off
// (the "Archive" verb, batch mode) the archive; it follows each change of the setting.
TEST(SourceTest, DirectReadingChoosesTheBackupOtherwiseTheArchive) {
  const struct {
    bool directRead;
    Source source;
  } cases[] = {{true, Source::Backup}, {false, Source::Archive}, {true, Source::Backup}};
  for (const auto& c : cases) {
    buildSettings::File_enableDirectRead(c.directRead);
    EXPECT_EQ(CurrentSource(), c.source) << c.directRead;
  }
  buildSettings::File_enableDirectRead(true);
}

}  // namespace
}  // namespace qrv
