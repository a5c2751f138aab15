#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/QRVDataArchive.h"
#include "backup/library/LibraryTestSupport.h"
#include "fixtures/HostileDataFixtures.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "views/messages/MessagesData.h"

namespace qrv::test {
namespace {

constexpr const char* kHostileDevice = "0123456789abcdef0123456789abcdef01234567";

// The message screens' data on backups that a careless reader would hang on, or read whole.
class MessagesHostileTest : public LibraryTest {
protected:
  ScopedArchiveHooks hooks_;
  // No query may wait its two minutes: a test that failed would still end.
  ScopedQueryLimit limit_{20};

  // A device of the band whose messages database had `alter` run on it.
  qrvDevicePtr Device(VersionBand band, const std::vector<PhoneMessage>& messages,
                      const std::string& alter = {}) {
    const auto folder = WriteMessagesBackup(Sandbox::NewFolder("hostile-messages") / "backup", kHostileDevice,
                                            band, messages, alter);
    qrvDevicePtr device = Load(folder);
    device->makeFileTree(false);
    EXPECT_TRUE(device->Displayable());
    return device;
  }
};

// Every table the screens' queries name is checked when the database is opened: a view (or a
// full-text table over one) in the place of any of them may be an endless query, and the
// database is then not read at all.
TEST_F(MessagesHostileTest, EveryTableTheScreensReadMustBeAPlainTable) {
  const struct {
    const char* what;
    std::string alter;
  } cases[] = {
      {"message, a view", "DROP TABLE message;" + EndlessViewSql("message", {"ROWID", "address", "date",
                                                                             "text", "flags", "group_id"})},
      {"message, a full-text table over a view",
       "DROP TABLE message;" +
           EndlessVirtualTableSql("message", {"address", "date", "text", "flags", "group_id"})},
      {"msg_group",
       "DROP TABLE msg_group;" + EndlessViewSql("msg_group", {"ROWID", "newest_message", "unread_count"})},
      {"group_member", "DROP TABLE group_member;" + EndlessViewSql("group_member", {"group_id", "address"})},
      {"msg_pieces", "DROP TABLE msg_pieces;" +
                         EndlessViewSql("msg_pieces", {"message_id", "preview_part", "content_type"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qrvDevicePtr device = Device(VersionBand::From30001, TwoConversations(VersionBand::From30001), c.alter);
    log.Clear();
    EXPECT_FALSE(MessagesData::Open(*device, Source::Backup));
    EXPECT_TRUE(Logged("Messages: the messages database is not read"));
  }
  // The same rule for the archive's messages.
  qrvDevicePtr device = Device(VersionBand::From30001, TwoConversations(VersionBand::From30001));
  ASSERT_TRUE(MessagesData::Open(*device, Source::Archive));
  device->Archive->SQLExecute("CREATE TABLE IF NOT EXISTS message(x); DROP TABLE message;" +
                              EndlessViewSql("message", {"address", "date", "text", "device_id"}));
  ASSERT_FALSE(device->Archive->Error()) << device->Archive->ErrorMessage();
  EXPECT_FALSE(MessagesData::Open(*device, Source::Archive));
  EXPECT_TRUE(Logged("one of its tables is no plain table: "));
}

// A messages database that does not connect is named in the line that says so, with the reason.
TEST_F(MessagesHostileTest, ADatabaseThatDoesNotConnectIsNamed) {
  qrvDevicePtr device = Device(VersionBand::From30001, TwoConversations(VersionBand::From30001));
  // A folder where the archive's file should be: SQLite cannot open it.
  const std::string folder = Sandbox::NewFolder("archive-is-a-folder").string();
  device->Archive = std::make_shared<Database>();
  device->Archive->DatabaseFile(folder);
  log.Clear();
  EXPECT_FALSE(MessagesData::Open(*device, Source::Archive));
  EXPECT_TRUE(Logged("Main.showSMSConvo app.myQrvData.archive.Connect failed. " + folder + ": "));
}

// The list of a phone before 2.0 counts its conversations in one grouped query, not one query over
// every message per conversation; its counts are what the pages of its keys count.
TEST_F(MessagesHostileTest, ListsCountTheirConversationsInOneQuery) {
  constexpr int kConversations = 300;
  for (const VersionBand band : {VersionBand::Before20000, VersionBand::From20000}) {
    SCOPED_TRACE(BandName(band));
    qrvDevicePtr device = Device(band, ManyConversations(kConversations, 2, band));
    auto db = MessagesData::Open(*device, Source::Backup);
    ASSERT_TRUE(db);
    const std::uint64_t before = db->QueryCount();
    const auto list = MessagesData::Conversations(*device, Source::Backup, *db);
    EXPECT_LT(db->QueryCount() - before, 10u);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kConversations));
    for (const ConversationSummary& c : {list.front(), list[kConversations / 2], list.back()}) {
      EXPECT_EQ(c.count, 2) << c.key;
      EXPECT_EQ(MessagesData::CountConversation(*device, Source::Backup, *db, c.key), c.count);
    }
    // Keyed by significant address, from the msg_group rows a phone before 2.0 does not have.
    if (band == VersionBand::Before20000) continue;
    const std::uint64_t byAddressBefore = db->QueryCount();
    const auto byAddress = MessagesData::ConversationsByAddress(*device, *db, false);
    EXPECT_LT(db->QueryCount() - byAddressBefore, 10u);
    ASSERT_EQ(byAddress.size(), static_cast<std::size_t>(kConversations));
    for (const ConversationSummary& c : byAddress) {
      ASSERT_EQ(c.count, 2) << c.key;
    }
  }
}

// The list's builders stop when their progress says so, with the rows built so far.
TEST_F(MessagesHostileTest, ListsStopWhenTheirProgressSaysSo) {
  qrvDevicePtr device = Device(VersionBand::From20000, ManyConversations(50, 1, VersionBand::From20000));
  auto db = MessagesData::Open(*device, Source::Backup);
  ASSERT_TRUE(db);
  int calls = 0;
  const auto stopAfterThree = [&](std::int64_t done, std::int64_t total) {
    ++calls;
    EXPECT_EQ(total, 50);
    return done < 3;
  };
  EXPECT_EQ(MessagesData::Conversations(*device, Source::Backup, *db, stopAfterThree).size(), 3u);
  EXPECT_EQ(calls, 4);
  calls = 0;
  EXPECT_EQ(MessagesData::ConversationsByAddress(*device, *db, false, stopAfterThree).size(), 3u);
  EXPECT_EQ(calls, 4);
}

// A row reads what it shows: the newest message's first characters, not its megabytes; a
// recipient list far beyond any honest size names no party.
TEST_F(MessagesHostileTest, ARowReadsOnlyWhatItShows) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From30001);
  PhoneMessage huge = messages.back();
  huge.rowId = 9;
  huge.date = kMessagesNow;
  huge.text = "Huge " + std::string(3 * 1024 * 1024, 'x');
  huge.recipients = std::vector<std::string>(40000, "+15551230009");
  messages.push_back(huge);
  qrvDevicePtr device = Device(VersionBand::From30001, messages);
  auto db = MessagesData::Open(*device, Source::Backup);
  ASSERT_TRUE(db);
  const auto list = MessagesData::Conversations(*device, Source::Backup, *db);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text.size(), 1000u);
  EXPECT_TRUE(list[0].text.starts_with("Huge xxx"));
  EXPECT_EQ(list[0].party, huge.address);
  EXPECT_EQ(list[1].text, "Line one\r\nLine two") << "a short text is read whole";
  const auto byAddress = MessagesData::ConversationsByAddress(*device, *db, false);
  ASSERT_FALSE(byAddress.empty());
  EXPECT_EQ(byAddress[0].text.size(), 1000u);
}

// An inline preview is checked within the preview's byte bound and at thumbnail size: a picture
// of many megapixels in a few kilobytes, or one over the bound, is never decoded whole.
TEST_F(MessagesHostileTest, PreviewsBeyondTheirBoundsAreNotDecoded) {
  qrvDevicePtr device = Device(VersionBand::From40000, TwoConversations(VersionBand::From40000));
  const struct {
    const char* what;
    std::string png;
    bool inline_;
    const char* logged;
  } cases[] = {
      {"25 megapixels in 20 KB", SolidPng(5000, 5000, 1), false, "over 1048576 pixels"},
      {"over the byte bound", SolidPng(5000, 5000, 8), false, "over the bound of 32000"},
      {"a thumbnail", SolidPng(120, 90, 8), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    const std::vector<std::string> texts = MessagesData::MessageTexts(
        *device, {7, 1, false}, "", "",
        {{"0", 0, 0, "image/png", 0, c.png, ""}, {"1", -1, 1, "image/png", 0, "", ""}});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].find("\\<img") != std::string::npos, c.inline_);
    if (!c.inline_) {
      EXPECT_TRUE(Logged(c.logged)) << ::testing::PrintToString(log.Console());
    }
  }
}

}  // namespace
}  // namespace qrv::test
