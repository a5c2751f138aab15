#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Names holding "&" (with and without the characters the list escapes): the tree built from the
// records, the same tree read back from its cache and from a binary copy hold the same names (the
// cache, an XML file, holds them as they read, where the tree in memory holds them escaped), and
// each name is found under its own text in all three.
TEST_F(CacheFixture, KeysWithAmpersandsAreTheSameInTheBuiltTreeItsCacheAndABinaryCopy) {
  const std::vector<std::string> names = {"a & b.jpg", "R&D <1>.plist", "Q&A \"2\".txt", "&.txt"};
  for (const BackupForm form : {BackupForm::InlineRecord, BackupForm::Mbdb}) {
    SCOPED_TRACE(static_cast<int>(form));
    const auto folder = Sandbox::NewFolder("amp");
    BackupBuilder builder(folder, form);
    for (const std::string& name : names) builder.Add("HomeDomain", "Media/" + name, "data of " + name);
    builder.Write();
    auto device = std::make_shared<FakeDevice>(folder, form == BackupForm::Mbdb ? "mbdb" : "MobileSync");
    device->tree = BuildTree(device, false)->filetree;
    ASSERT_TRUE(device->tree);
    WaitFor(CacheFileTree::Start(device));
    bplist cached(Item(folder / (device->id + ".qrvdata")), false);
    const auto binaryFile = folder / "tree.bplist";
    device->tree->Save(Item(binaryFile), true);
    bplist binary(Item(binaryFile), false);
    ASSERT_TRUE(cached.xmlplist && binary.xmlplist);
    auto keyTexts = [](const bplist& tree) {
      std::vector<std::string> texts;
      const XmlNodePtr media = tree.Key("/Files/HomeDomain/Media", true).As<XmlNode>();
      for (XmlNodePtr child = media ? media->FirstChild() : nullptr; child; child = child->NextSibling()) {
        if (child->Name() == "key") texts.push_back(bplist::Util_UnEscape(child->Value()));
      }
      std::sort(texts.begin(), texts.end());
      return texts;
    };
    const std::vector<std::string> built = keyTexts(*device->tree);
    ASSERT_EQ(built.size(), names.size());
    EXPECT_EQ(keyTexts(cached), built);
    EXPECT_EQ(keyTexts(binary), built);
    for (const bplist* tree : {device->tree.get(), &cached, &binary}) {
      for (const std::string& name : names) {
        EXPECT_NE(tree->KeyValue("/Files/HomeDomain/Media/" + name).StringValue(), bplist::kNotFound) << name;
      }
    }
  }
}

}  // namespace
}  // namespace qrv::test
