// The counts of a device's home screen against the lists they announce, from the backup and from
// the archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/QRVDataArchive.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/SampleBackups.h"
#include "fixtures/SampleMedia.h"
#include "platform/db/RecordSet.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"
#include "views/messages/MessagesData.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

class HomeCountsTest : public HomeWindowFixture {
protected:
  void TearDown() override {
    buildSettings::File_enableDirectRead(true);
    HomeWindowFixture::TearDown();
  }

  // The number each row of the home screen on show announces ("28 call records"), by the row's key.
  std::map<std::string, std::int64_t> Announced() const {
    std::map<std::string, std::int64_t> counts;
    for (const ListRow& row : Rows()) {
      if (row.lines.size() < 2 || row.key == "beep" || row.key == "files") continue;
      counts[row.key] = std::stoll(row.lines[1]);
    }
    return counts;
  }
};

// Each count of the home screen is the number of records its list shows: every call, from a
// withheld number too; every message, a picture without text too and a message of several parts
// once; every note, contact and event. So in the backup's own form and in the archive's.
TEST_F(HomeCountsTest, EachCountIsTheNumberOfRecordsItsListShows) {
  ScopedArchiveHooks hooks;
  UseRoot(SampleRoot());
  Main& w = Ready();
  int withheld = 0;
  for (const bool direct : {true, false}) {
    const Source source = direct ? Source::Backup : Source::Archive;
    for (const SampleDevice& d : SampleDevices()) {
      if (d.encrypted) continue;
      SCOPED_TRACE(d.folder + (direct ? " (backup)" : " (archive)"));
      auto device = Device(d.identifier);
      ASSERT_TRUE(device);
      buildSettings::File_enableDirectRead(direct);
      // From the archive the device's records are copied there first.
      ASSERT_TRUE(device->Displayable());
      w.SetCurrentQRVDevice(device);
      w.Display_ListCategories();
      const std::map<std::string, std::int64_t> announced = Announced();
      const auto count = [&](const std::string& key) {
        const auto found = announced.find(key);
        return found == announced.end() ? std::int64_t{0} : found->second;
      };

      // What the backup holds decides what is looked at: a row gone, or announcing nothing,
      // fails too.
      EXPECT_EQ(count("message"), d.messages) << "the messages the backup holds";
      if (d.messages > 0) {
        std::shared_ptr<Database> db = MessagesData::Open(*device, source);
        ASSERT_TRUE(db);
        std::int64_t listed = 0;
        for (const ConversationSummary& c : MessagesData::Conversations(*device, source, *db)) {
          SCOPED_TRACE(c.key);
          listed += c.count;
          // The count the ranges are made from is the number of messages the page shows. (From the
          // archive a party's page also shows the group messages the party took part in.)
          const ConversationPage page =
              MessagesData::Conversation(*device, source, *db, c.key, std::nullopt, false, {});
          const auto shown = static_cast<std::int64_t>(page.messages.size());
          EXPECT_EQ(MessagesData::CountConversation(*device, source, *db, c.key), shown);
          if (direct) {
            EXPECT_EQ(c.count, shown);
          }
        }
        EXPECT_EQ(count("message"), listed) << "the conversation list's messages";
      }
      EXPECT_EQ(count("call"), d.calls) << "the calls the backup holds";
      if (d.calls > 0) {
        w.Display_ShowCalls();
        ASSERT_TRUE(w.currentrecords());
        EXPECT_EQ(count("call"), w.currentrecords()->RecordCount()) << "calls";
        if (direct) {
          for (w.currentrecords()->MoveFirst(); !w.currentrecords()->IsEOF(); w.currentrecords()->MoveNext())
            withheld += w.currentrecords()->Field("address").IsNull() ? 1 : 0;
        }
      }
      EXPECT_EQ(count("note_bodies"), d.notes) << "the notes the backup holds";
      if (d.notes > 0) {
        w.Display_ListNotes();
        EXPECT_EQ(count("note_bodies"), w.Databox->ListCount()) << "notes";
      }
      if (!direct) continue;
      EXPECT_EQ(count("contacts"), d.contacts) << "the contacts the backup holds";
      if (d.contacts > 0) {
        w.Display_ListContacts();
        EXPECT_EQ(count("contacts"), w.Databox->ListCount()) << "contacts";
      }
      EXPECT_EQ(count("calendars"), d.events) << "the events the backup holds";
      if (d.events > 0) {
        w.Display_ListCalendars(device->identifier());
        std::vector<std::string> calendars;
        for (const ListRow& row : Rows()) calendars.push_back(row.key);
        std::int64_t events = 0;
        for (const std::string& calendar : calendars) {
          w.Display_ListEvents(calendar);
          events += w.Databox->ListCount();
        }
        EXPECT_EQ(count("calendars"), events) << "events";
      }
    }
  }
  // The root holds what the counts once left out.
  EXPECT_GT(withheld, 0);
}

// A picture sent without any text (its message's text NULL) is a message of the home screen's
// count, as its conversation shows it, from the backup and from the archive.
TEST_F(HomeCountsTest, APictureWithoutTextIsCounted) {
  ScopedArchiveHooks hooks;
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  PhoneMessage picture = PartsMessage(6);
  picture.text = std::nullopt;
  picture.subject.clear();
  picture.parts = {picture.parts[0], picture.parts[1]};
  messages.push_back(picture);
  const fs::path root = Sandbox::NewFolder("picture-root");
  WriteMessagesBackup(root / "phone", std::string(40, 'c'), VersionBand::From40000, messages);
  UseRoot(root);
  Main& w = Ready();
  auto device = Device(std::string(40, 'c'));
  ASSERT_TRUE(device);
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "backup" : "archive");
    buildSettings::File_enableDirectRead(direct);
    ASSERT_TRUE(device->Displayable());
    w.SetCurrentQRVDevice(device);
    w.Display_ListCategories();
    EXPECT_EQ(Announced()["message"], 6);
  }
}

}  // namespace
}  // namespace qrv::test
