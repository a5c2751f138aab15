#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/QRVDataArchive.h"
#include "backup/library/LibraryTestSupport.h"
#include "fixtures/MessagesFixtures.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "views/messages/MessagesData.h"

namespace qrv::test {
namespace {

constexpr const char* kDataDevice = "0123456789abcdef0123456789abcdef01234567";

class MessagesDataTest : public LibraryTest {
protected:
  // The real archive run copies each device's messages when it is first displayed.
  ScopedArchiveHooks hooks_;

  // A device of the band whose backup holds the messages, read without a window.
  // With `archived` the archive run copies its messages into the archive first.
  qrvDevicePtr Device(VersionBand band, const std::vector<PhoneMessage>& messages,
                      const std::string& identifier = kDataDevice, bool archived = false) {
    const auto folder =
        WriteMessagesBackup(Sandbox::NewFolder("messages") / "backup", identifier, band, messages);
    qrvDevicePtr device = Load(folder);
    // The full tree: it lists the part files, and the oldest backups' databases.
    device->makeFileTree(false);
    buildSettings::File_enableDirectRead(!archived);
    EXPECT_TRUE(device->Displayable());
    buildSettings::File_enableDirectRead(true);
    return device;
  }

  static std::vector<std::string> Keys(const std::vector<ConversationSummary>& list) {
    std::vector<std::string> keys;
    for (const ConversationSummary& c : list) keys.push_back(c.key);
    return keys;
  }

  static std::vector<std::string> Texts(const ConversationPage& page) {
    std::vector<std::string> texts;
    for (const ConversationMessage& m : page.messages) {
      for (const std::string& t : m.texts) texts.push_back(t);
    }
    return texts;
  }
};

// Every band lists its two conversations newest first with the keys its pages take, and each
// key's page holds that conversation's messages in date order.
TEST_F(MessagesDataTest, EveryBandListsAndOpensItsConversations) {
  for (const VersionBand band : AllVersionBands()) {
    SCOPED_TRACE(BandName(band));
    qrvDevicePtr device = Device(band, TwoConversations(band));
    auto db = MessagesData::Open(*device, Source::Backup);
    ASSERT_TRUE(db) << ::testing::PrintToString(log.History());
    const std::vector<ConversationSummary> list = MessagesData::Conversations(*device, Source::Backup, *db);
    const bool older = band == VersionBand::Before20000;
    ASSERT_EQ(Keys(list), older ? std::vector<std::string>({"1230002", "1230001"})
                                : std::vector<std::string>({"2", "1"}));
    EXPECT_EQ(list[0].party, kBobAddress);
    EXPECT_EQ(list[0].text, "Unread from Bob");
    EXPECT_EQ(list[0].count, 2);
    EXPECT_EQ(list[1].count, 3);
    EXPECT_EQ(list[1].text, "Line one\r\nLine two");
    if (older) {
      EXPECT_FALSE(list[0].unread);
    } else {
      EXPECT_EQ(list[0].unread, 1);
      EXPECT_EQ(list[1].unread, 0);
    }

    const ConversationPage page =
        MessagesData::Conversation(*device, Source::Backup, *db, list[1].key, std::nullopt, false, {});
    EXPECT_EQ(Texts(page), std::vector<std::string>({"Hi Ann <b>&", "Reply", "Line one\r\nLine two"}));
    ASSERT_EQ(page.messages.size(), 3u);
    EXPECT_FALSE(page.messages[0].sent);
    EXPECT_TRUE(page.messages[1].sent);
    EXPECT_EQ(page.records->RecordCount(), 3);
    EXPECT_EQ(MessagesData::CountConversation(*device, Source::Backup, *db, list[1].key), 3);
  }
}

// Keys, patterns and ranges are values bound to the statements: an address with an apostrophe
// is a conversation like any other, and a range reads exactly its rows.
TEST_F(MessagesDataTest, KeysAndRangesAreBound) {
  std::vector<PhoneMessage> messages = LongConversation(1001, "O'Neil", 0, VersionBand::Before20000);
  qrvDevicePtr device = Device(VersionBand::Before20000, messages);
  auto db = MessagesData::Open(*device, Source::Backup);
  ASSERT_TRUE(db);
  const auto list = MessagesData::Conversations(*device, Source::Backup, *db);
  ASSERT_EQ(Keys(list), std::vector<std::string>({"O'Neil"}));
  EXPECT_EQ(list[0].count, 1001);
  const ConversationPage page =
      MessagesData::Conversation(*device, Source::Backup, *db, "O'Neil", MessageRange{1000, 1000}, false, {});
  EXPECT_EQ(Texts(page), std::vector<std::string>({"message 1001"}));
  // Stored order: the newest row written first comes first.
  const ConversationPage stored =
      MessagesData::Conversation(*device, Source::Backup, *db, "O'Neil", MessageRange{0, 2}, true, {});
  EXPECT_EQ(Texts(stored), std::vector<std::string>({"message 1", "message 2"}));
  // A progress that says stop ends the read after the messages so far.
  int calls = 0;
  const ConversationPage stopped =
      MessagesData::Conversation(*device, Source::Backup, *db, "O'Neil", std::nullopt, false,
                                 [&](std::int64_t done, std::int64_t total) {
                                   ++calls;
                                   EXPECT_EQ(total, 1001);
                                   return done < 5;
                                 });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.messages.size(), 5u);
  EXPECT_EQ(calls, 6);
}

TEST_F(MessagesDataTest, MarkersAtOneThousandAndOneThousandAndOne) {
  std::vector<PhoneMessage> messages = LongConversation(1000, kAnnAddress, 1, VersionBand::From40000);
  for (PhoneMessage& m : LongConversation(1001, kBobAddress, 2, VersionBand::From40000))
    messages.push_back(m);
  qrvDevicePtr device = Device(VersionBand::From40000, messages);
  auto db = MessagesData::Open(*device, Source::Backup);
  const auto list = MessagesData::Conversations(*device, Source::Backup, *db);
  ASSERT_EQ(list.size(), 2u);
  for (const ConversationSummary& c : list) EXPECT_EQ(c.count, c.key == "1" ? 1000 : 1001) << c.key;
}

// The party of a conversation with a recipient list is read from the list from 3.0.1 on; an
// empty string in the list names nobody and the recipients after it still count.
TEST_F(MessagesDataTest, RecipientListsNameTheParty) {
  for (const VersionBand band : {VersionBand::Exactly30000, VersionBand::From30001}) {
    SCOPED_TRACE(BandName(band));
    PhoneMessage group;
    group.rowId = 1;
    group.date = kMessagesNow - 60;
    group.text = "To all";
    group.flags = 3;
    group.recipientsStored =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>+15551230001</string><string/>"
        "<string>555-123-0002</string></array></plist>";
    qrvDevicePtr device = Device(band, {group});
    auto db = MessagesData::Open(*device, Source::Backup);
    const auto list = MessagesData::Conversations(*device, Source::Backup, *db);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].party, band == VersionBand::From30001 ? "+15551230001,555-123-0002" : "");
  }
}

TEST_F(MessagesDataTest, RecipientListTable) {
  const std::string array =
      "<plist><array><string>+15551230002</string><string>+15551230003</string></array></plist>";
  struct Case {
    std::string address;
    std::string recipients;
    std::string list;
  };
  const std::vector<Case> cases = {
      {"+15551230001", array, "+15551230001,+15551230002,+15551230003"},
      {"", array, "+15551230002,+15551230003"},
      {"+1", "", "+1"},
      {"+1", "bplist00\x01\x02", "+1"},
      {"+1", "not xml at all", "+1"},
      {"", "", ""},
      {"a",
       "<plist><array><array><string>b</string></array><dict><key>k</key><string>c</string></dict>"
       "<string>d</string></array></plist>",
       "a,b,d"},
      {"a", "<plist><array><string>a</string><string/><string>b</string></array></plist>", "a,a,b"},
      {"a", "<!DOCTYPE plist [<!ENTITY e \"expanded\">]><plist><array><string>&e;</string></array></plist>",
       "a"},
      // The phone writes its lists with the usual header and document type.
      {"a",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist "
       "version=\"1.0\">\n<array>\n\t<string>b</string>\n"
       "</array>\n</plist>\n",
       "a,b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipients);
    EXPECT_EQ(MessagesData::RecipientList(c.address, c.recipients), c.list);
  }
}

TEST_F(MessagesDataTest, SignificantAddressTable) {
  struct Case {
    std::string address;
    int digits;
    std::string significant;
  };
  const std::vector<Case> cases = {
      {"+1 (555) 123-4567", 7, "1234567"},
      {"555.123.4567", 7, "1234567"},
      {"5551234", 7, "5551234"},
      {"1234", 7, "1234"},
      {"+1 (555) 123-4567", 10, "5551234567"},
      {"07700 900123", 7, "07700900123"},
      {"+44 7700 900123", 7, "0900123"},
      {"0", 7, "0"},
      {"00", 7, "00"},
      {"", 7, ""},
      {"Voicemail", 7, "Voicemail"},
      {"me2009@example.org", 7, "2009"},
      {"12345678901234567890", 7, "12345678901234567890"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessagesData::SignificantAddress(c.address, c.digits), c.significant) << c.address;
  }
}

TEST_F(MessagesDataTest, PatternsKeysAndClauses) {
  EXPECT_EQ(MessagesData::LikePattern("1234567"), "%1%2%3%4%5%6%7%");
  EXPECT_EQ(MessagesData::LikePattern(""), "%");
  EXPECT_EQ(MessagesData::LikePattern("L\xC3\xA9"), "%L%\xC3\xA9%");
  EXPECT_EQ(MessagesData::OlderFormKey("555-123-4567"), "1234567");
  EXPECT_EQ(MessagesData::OlderFormKey("12"), "12");
  EXPECT_EQ(MessagesData::OlderFormKey("L\xC3\xA9-bcdefg"),
            "\xC3\xA9"
            "bcdefg");
  EXPECT_EQ(MessagesData::ParseRange(" LIMIT 1000,500"), (MessageRange{1000, 500}));
  EXPECT_EQ(MessagesData::ParseRange("LIMIT 0 , 1"), (MessageRange{0, 1}));
  for (const char* bad :
       {"", " LIMIT 1", " LIMIT a,b", " LIMIT 1,2; DROP TABLE message", " LIMIT -1,5", "1,2"}) {
    EXPECT_FALSE(MessagesData::ParseRange(bad)) << bad;
  }
}

TEST_F(MessagesDataTest, RangesCoverEveryMessageBelowOneThousandEach) {
  struct Case {
    std::int64_t total;
    std::size_t parts;
    std::int64_t size;
    std::int64_t lastFirst;
    std::int64_t lastLast;
  };
  const std::vector<Case> cases = {
      {1, 1, 1, 1, 1},  // the second part would begin after the only message
      {1001, 2, 501, 502, 1001},
      {1997, 2, 999, 1000, 1997},
      {1998, 3, 667, 1335, 1998},
      {2500, 3, 834, 1669, 2500},
      {50000, 51, 981, 49051, 50000},
      {100000, 101, 991, 99101, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const std::vector<RangeItem> items = MessagesData::Ranges(c.total);
    ASSERT_EQ(items.size(), c.parts);
    EXPECT_EQ(items.front().first, 1);
    EXPECT_EQ(items.front().range, (MessageRange{0, c.size}));
    EXPECT_EQ(items.back().first, c.lastFirst);
    EXPECT_EQ(items.back().last, c.lastLast);
    EXPECT_EQ(items.back().range.size, c.size);
    EXPECT_GE(static_cast<std::int64_t>(c.parts) * c.size, c.total);
  }
  EXPECT_TRUE(MessagesData::Ranges(0).empty());

  // Every total, about the sizes where a part more is needed and up to millions of messages:
  // the items follow one another from the first message to the last, none empty, none over 999.
  std::vector<std::int64_t> totals;
  for (std::int64_t t = 1001; t <= 5000; ++t) totals.push_back(t);
  for (std::int64_t t : {998001LL, 999000LL, 999999LL, 1000998LL, 2000000LL, 9999991LL}) totals.push_back(t);
  for (const std::int64_t total : totals) {
    const std::vector<RangeItem> items = MessagesData::Ranges(total);
    std::int64_t next = 1;
    for (const RangeItem& item : items) {
      ASSERT_EQ(item.first, next) << total;
      ASSERT_LE(item.first, item.last) << total;
      ASSERT_EQ(item.range.offset, item.first - 1) << total;
      ASSERT_LT(item.range.size, 1000) << total;
      next = item.last + 1;
    }
    ASSERT_EQ(next, total + 1) << total;
  }
}

// The parts of a multimedia message: each shown part its own text, the subject on the first
// text part, then the message's own text; a picture labelled by its file's place in the backup
// with its preview inline, mirrored as a received message's.
TEST_F(MessagesDataTest, PartsBecomeTextsInTheArchiveCopysForm) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  qrvDevicePtr device = Device(VersionBand::From40000, messages);
  auto db = MessagesData::Open(*device, Source::Backup);
  const ConversationPage page =
      MessagesData::Conversation(*device, Source::Backup, *db, "1", std::nullopt, false, {});
  ASSERT_EQ(page.messages.size(), 4u);
  const std::vector<std::string>& texts = page.messages.back().texts;
  ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
  EXPECT_TRUE(
      texts[0].starts_with("MMS[image/jpeg] /MediaDomain/Library/SMS/Parts/1/06/6-1.JPG\\<img style=\""))
      << texts[0];
  EXPECT_NE(texts[0].find("src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_EQ(texts[1],
            "MMS[text/x-vcard]" + EndOfLine() + EndOfLine() + "BEGIN:VCARD\r\nFN:Ann <Archer>\r\nEND:VCARD");
  EXPECT_TRUE(texts[2].starts_with("MMS[audio/amr] ")) << texts[2];
  EXPECT_EQ(texts[3], "See you");
  // The media parts' labels are told from the card's text and the message's own.
  EXPECT_EQ(page.messages.back().labels, (std::vector<bool>{true, false, true, false}));
  // The list says "Attachment" only for a message without text of its own.
  const auto list = MessagesData::Conversations(*device, Source::Backup, *db);
  EXPECT_FALSE(list[0].hasParts);

  // The subject goes to the first part that is text.
  const std::vector<std::string> withSubject = MessagesData::MessageTexts(
      *device, {6, 1, true}, "Hi", "x", {{"1", -1, 1, "TEXT/PLAIN", 0, "Hello", ""}});
  EXPECT_EQ(withSubject, std::vector<std::string>({"[\"Hi\"] Hello", "x"}));
  EXPECT_EQ(MessagesData::MessageTexts(*device, {6, 1, true}, "Hi", "x", {}),
            std::vector<std::string>({"[\"Hi\"] " + EndOfLine() + "x"}));
  // A preview that no picture reader takes is no picture: the part keeps its label alone.
  const std::vector<std::string> huge = MessagesData::MessageTexts(
      *device, {7, 1, false}, "", "",
      {{"0", 0, 0, "image/png", 0, HugePng(), ""}, {"1", -1, 1, "image/png", 0, "", ""}});
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].find("\\<img"), std::string::npos);
  EXPECT_TRUE(Logged("is no picture that can be shown"));
  // A file name is only looked up in the tree: a path from the database reaches no file.
  const std::vector<std::string> escape = MessagesData::MessageTexts(
      *device, {8, 1, false}, "", "", {{"1", -1, 1, "image/jpeg", 0, "", "../../etc/passwd"}});
  ASSERT_EQ(escape.size(), 1u);
  EXPECT_EQ(escape[0], "MMS[image/jpeg] Not Found 8");
}

// The archive holds what the archive run copied: its list merges a party's spellings, and the
// page of a key shows the same texts as the backup's own page.
TEST_F(MessagesDataTest, TheArchiveAgreesWithTheBackup) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  PhoneMessage other = messages[0];
  other.rowId = 7;
  other.address = "555 123 0001";
  other.date = kMessagesNow - 10;
  other.text = "From another spelling";
  messages.push_back(other);
  qrvDevicePtr device = Device(VersionBand::From40000, messages, kDataDevice, true);
  auto archive = MessagesData::Open(*device, Source::Archive);
  ASSERT_TRUE(archive);
  const auto list = MessagesData::Conversations(*device, Source::Archive, *archive);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].key, "5551230001");
  EXPECT_EQ(list[0].text, "From another spelling");
  // Three texts, the multimedia message (four rows: three parts and its text), the other spelling.
  EXPECT_EQ(list[0].count, 5);
  EXPECT_EQ(list[1].key, "5551230002");
  EXPECT_EQ(list[1].count, 2);
  EXPECT_EQ(MessagesData::CountConversation(*device, Source::Archive, *archive, "5551230001"), 5);
  EXPECT_EQ(MessagesData::ArchivedMessageCount(*device, *archive), 7);

  auto backup = MessagesData::Open(*device, Source::Backup);
  const ConversationPage direct =
      MessagesData::Conversation(*device, Source::Backup, *backup, "1", std::nullopt, false, {});
  const ConversationPage archived =
      MessagesData::Conversation(*device, Source::Archive, *archive, "5551230001", std::nullopt, false, {});
  EXPECT_EQ(Texts(archived), Texts(direct));
  ASSERT_EQ(archived.messages.size(), direct.messages.size());
  EXPECT_EQ(archived.messages.size(), 5u);
  for (std::size_t i = 0; i < direct.messages.size(); ++i) {
    EXPECT_EQ(archived.messages[i].date, direct.messages[i].date);
    EXPECT_EQ(archived.messages[i].sent, direct.messages[i].sent);
  }
  // Another device's rows never show.
  qrvDevicePtr second =
      Device(VersionBand::From40000, {messages[2]}, "fedcba9876543210fedcba9876543210fedcba98", true);
  auto secondArchive = MessagesData::Open(*second, Source::Archive);
  EXPECT_EQ(MessagesData::Conversations(*second, Source::Archive, *secondArchive).size(), 1u);
  EXPECT_EQ(MessagesData::AllMessages(*second, Source::Archive, *secondArchive, std::nullopt)->RecordCount(),
            1);
}

// A page holds at most the first part of a text longer than it can show, cut where a character
// starts, with the whole text's length; reading the page's texts whole again, from its records and
// a message's parts from the database, gives the messages as they are read whole, the others as
// they were. From the backup and from the archive, a long text and a long text part alike.
TEST_F(MessagesDataTest, APageHoldsTheFirstPartOfALongTextAndReadsItWholeAgain) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  // Two bytes a character: the bound falls inside one.
  std::string accents;
  while (accents.size() < 5000) accents += "caf\xC3\xA9 ";
  messages[1].text = accents + "the end of the long text";
  PhoneMessage parts = PartsMessage(6);
  parts.parts[2].data = "BEGIN:VCARD\r\nNOTE:" + accents + "\r\nEND:VCARD";
  messages.push_back(parts);
  qrvDevicePtr device = Device(VersionBand::From40000, messages, kDataDevice, true);
  constexpr std::size_t kKept = 1000;
  for (const auto& [source, key] :
       {std::pair<Source, std::string>{Source::Backup, "1"}, {Source::Archive, "5551230001"}}) {
    SCOPED_TRACE(key);
    auto db = MessagesData::Open(*device, source);
    ASSERT_TRUE(db);
    const ConversationPage whole =
        MessagesData::Conversation(*device, source, *db, key, std::nullopt, false, {});
    const ConversationPage page =
        MessagesData::Conversation(*device, source, *db, key, std::nullopt, false, {}, kKept);
    ASSERT_EQ(page.messages.size(), whole.messages.size());
    int inPart = 0;
    for (std::size_t i = 0; i < page.messages.size(); ++i) {
      const ConversationMessage& message = page.messages[i];
      ASSERT_EQ(message.texts.size(), whole.messages[i].texts.size()) << i;
      for (std::size_t j = 0; j < message.texts.size(); ++j) {
        const std::string& text = whole.messages[i].texts[j];
        EXPECT_EQ(message.ReadInPart(j), text.size() > kKept) << i << " " << j;
        if (!message.ReadInPart(j)) {
          EXPECT_EQ(message.texts[j], text);
          continue;
        }
        ++inPart;
        EXPECT_TRUE(text.starts_with(message.texts[j]));
        EXPECT_GE(message.texts[j].size(), kKept - 3);
        EXPECT_LE(message.texts[j].size(), kKept);
        EXPECT_TRUE(IsValidUTF8(message.texts[j]));
        EXPECT_EQ(message.wholeBytes[j], text.size());
      }
    }
    EXPECT_EQ(inPart, 2);
    // Read again whole wherever the records stand; they are left at their first row.
    page.records->MoveNext();
    const std::vector<ConversationMessage> read =
        MessagesData::WholeMessages(*device, source, *db, *page.records, page.messages);
    ASSERT_EQ(read.size(), whole.messages.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].texts, whole.messages[i].texts) << i;
      EXPECT_EQ(read[i].labels, whole.messages[i].labels) << i;
      EXPECT_EQ(read[i].date, whole.messages[i].date) << i;
      EXPECT_FALSE(read[i].ReadInPart()) << i;
    }
    ASSERT_FALSE(page.records->IsEOF());
    EXPECT_EQ(page.records->Field("date").StringValue(), whole.messages[0].date);
  }
}

// Read in ranges, a conversation gives each of its messages once and whole, in order: from the
// archive, where a multimedia message fills a row for each part and one for its text, and a
// picture without text only its part rows, as from the backup. The count that makes the ranges
// is the number of messages the page shows.
TEST_F(MessagesDataTest, RangesHoldEveryMessageOnceAndWhole) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  PhoneMessage pictureOnly = PartsMessage(8);
  pictureOnly.date = kMessagesNow - 1700;
  pictureOnly.text = std::nullopt;
  pictureOnly.subject.clear();
  pictureOnly.parts = {pictureOnly.parts[0], pictureOnly.parts[1]};
  messages.push_back(pictureOnly);
  PhoneMessage twoParts = PartsMessage(9);
  twoParts.date = kMessagesNow - 1600;
  messages.push_back(twoParts);
  qrvDevicePtr device = Device(VersionBand::From40000, messages, kDataDevice, true);

  struct Source_ {
    Source source;
    std::string key;
  };
  for (const Source_& s : {Source_{Source::Backup, "1"}, Source_{Source::Archive, "5551230001"}}) {
    SCOPED_TRACE(s.key);
    auto db = MessagesData::Open(*device, s.source);
    ASSERT_TRUE(db);
    const ConversationPage whole =
        MessagesData::Conversation(*device, s.source, *db, s.key, std::nullopt, false, {});
    ASSERT_EQ(whole.messages.size(), 6u);
    EXPECT_EQ(MessagesData::CountConversation(*device, s.source, *db, s.key), 6);
    for (const std::int64_t size : {1, 2, 3, 4}) {
      SCOPED_TRACE(size);
      std::vector<ConversationMessage> read;
      for (std::int64_t offset = 0; offset < 6; offset += size) {
        const ConversationPage part =
            MessagesData::Conversation(*device, s.source, *db, s.key, MessageRange{offset, size}, false, {});
        EXPECT_LE(part.messages.size(), static_cast<std::size_t>(size));
        read.insert(read.end(), part.messages.begin(), part.messages.end());
      }
      ASSERT_EQ(read.size(), whole.messages.size());
      for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].date, whole.messages[i].date) << i;
        EXPECT_EQ(read[i].texts, whole.messages[i].texts) << i;
      }
    }
  }
}

TEST_F(MessagesDataTest, AllMessagesInDateOrderWithinARange) {
  qrvDevicePtr device = Device(VersionBand::From30001, TwoConversations(VersionBand::From30001));
  auto db = MessagesData::Open(*device, Source::Backup);
  RecordSetPtr all = MessagesData::AllMessages(*device, Source::Backup, *db, std::nullopt);
  ASSERT_EQ(all->RecordCount(), 5);
  // flags, date, address, text, and the words of a message's text parts (from 3.0 on).
  EXPECT_EQ(all->FieldCount(), 5);
  EXPECT_EQ(all->Field("text").StringValue(), "Hi Ann <b>&");
  RecordSetPtr some = MessagesData::AllMessages(*device, Source::Backup, *db, MessageRange{0, 2});
  EXPECT_EQ(some->RecordCount(), 2);
}

// A database without the conversation table cannot be listed: a clear error, not a crash.
TEST_F(MessagesDataTest, AListThatCannotBeReadIsAnError) {
  qrvDevicePtr device = Device(VersionBand::From20000, TwoConversations(VersionBand::From20000));
  Database empty;
  ASSERT_TRUE(empty.Connect());
  EXPECT_THROW(MessagesData::Conversations(*device, Source::Backup, empty), DatabaseException);
  EXPECT_THROW(MessagesData::Conversation(*device, Source::Backup, empty, "1", std::nullopt, false, {}),
               DatabaseException);
  EXPECT_FALSE(MessagesData::CountConversation(*device, Source::Backup, empty, "1"));
}

}  // namespace
}  // namespace qrv::test
