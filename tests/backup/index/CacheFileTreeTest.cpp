#include <gtest/gtest.h>

#include "IndexTestSupport.h"
#include "backup/index/CacheFileTree.h"

namespace qrv::test {
namespace {

using CacheFixture = IndexTest;

void WaitFor(const std::shared_ptr<CacheFileTree>& writer) {
  for (int i = 0; i < 100000 && writer->State() != ThreadState::NotRunning; ++i) {
    Application::DoEvents(0);
  }
}

TEST_F(CacheFixture, SavesTheQuickTreeWithTheCounts) {
  const auto folder = Sandbox::NewFolder("cache");
  BackupBuilder(folder, BackupForm::InlineRecord).Add("HomeDomain", "Library/SMS/sms.db", "sms").Write();
  auto device = std::make_shared<FakeDevice>(folder, "MobileSync");
  device->TreeFolderCount = 7;
  device->TreeFileCount = 9;
  device->TreeBadCount = 2;
  auto writer = CacheFileTree::Start(device);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->Priority(), 20);
  WaitFor(writer);
  EXPECT_EQ(app.backgrounders().Count(), 0);
  const auto file = folder / (device->id + ".qrvdata");
  ASSERT_TRUE(std::filesystem::exists(file));
  bplist saved(Item(file), false);
  ASSERT_TRUE(saved.xmlplist);
  EXPECT_TRUE(saved.KeyValue("/Minitree").BooleanValue());
  EXPECT_EQ(saved.KeyValue("/TreeFolderCount").IntegerValue(), 7);
  // The quick tree was built first: its count replaces the stale one, and it holds the messages
  // database.
  EXPECT_EQ(saved.KeyValue("/TreeFileCount").IntegerValue(), 1);
  EXPECT_EQ(saved.KeyValue("/TreeBadCount").IntegerValue(), 2);
  EXPECT_EQ(saved.KeyValue("/Files/HomeDomain/Library/SMS/sms.db").StringValue(),
            HashedName("HomeDomain", "Library/SMS/sms.db") + ".mdbackup");
}

TEST_F(CacheFixture, SafeModeSetsTheCountsButWritesNothing) {
  const auto folder = Sandbox::NewFolder("cachesafe");
  BackupBuilder(folder, BackupForm::InlineRecord).Add("HomeDomain", "Library/SMS/sms.db", "sms").Write();
  auto device = std::make_shared<FakeDevice>(folder, "MobileSync");
  device->TreeFileCount = 3;
  app.safeMode = true;
  auto writer = CacheFileTree::Start(device);
  WaitFor(writer);
  EXPECT_FALSE(std::filesystem::exists(folder / (device->id + ".qrvdata")));
  ASSERT_TRUE(device->tree);
  EXPECT_EQ(device->tree->KeyValue("/TreeFileCount").IntegerValue(), 1);  // the quick tree's
  EXPECT_EQ(app.backgrounders().Count(), 0);
}

TEST_F(CacheFixture, NoDeviceIsLoggedNotRaised) {
  LogCapture log;
  EXPECT_EQ(CacheFileTree::Start(nullptr), nullptr);
  EXPECT_TRUE(log.ConsoleHas("! EXCEPTION THREAD CacheFileTree("));
}

}  // namespace
}  // namespace qrv::test
