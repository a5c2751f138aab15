// The message copy: the rows and the markup it writes, its second run, its failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVArchiveThread.h"
#include "common/buildSettings.h"
#include "fixtures/DeviceDataGenerator.h"
#include "fixtures/Sandbox.h"
#include "platform/db/Database.h"
#include "platform/text/Base64.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::DeviceContent;
using test::LogCapture;
using test::PhoneMessage;
using test::PhoneMessagePart;
using test::Rows;
using test::VersionBand;

constexpr const char* kMessagesDevice = "5555555555555555555555555555555555555555";

class MessageCopyTest : public test::ArchiveTest {
protected:
  void SetUp() override { archive = test::NewArchive(); }

  void Load(const std::vector<PhoneMessage>& messages, VersionBand band = VersionBand::From32001,
            const std::optional<test::SmsSchema>& schema = std::nullopt) {
    DeviceContent content;
    content.messages = messages;
    content.customSmsSchema = schema.has_value();
    if (schema) content.smsSchema = *schema;
    content.withCalls = content.withNotes = false;
    const fs::path folder = test::WriteDeviceBackup(test::Sandbox::NewFolder("sms") / "dev", band,
                                                    kMessagesDevice, content, test::FormOf(band));
    device = test::LoadDevice(folder, archive);
    thread = std::make_shared<QRVArchiveThread>(device, archive);
  }

  bool Copy() { return thread->ProcessSMS(test::MapEntry(*device, "sms.db")); }

  std::vector<std::string> Texts(std::int64_t rowid) {
    return Rows(*archive, "SELECT text FROM message WHERE device_id='" + std::string(kMessagesDevice) +
                              "' AND ROWID=" + std::to_string(rowid) + " ORDER BY _rowid_");
  }
  std::string Address(std::int64_t rowid) {
    return Rows(*archive, "SELECT DISTINCT address FROM message WHERE ROWID=" + std::to_string(rowid)).at(0);
  }

  static PhoneMessage Message(std::int64_t rowid, std::int64_t date, std::string text, int flags = 2) {
    PhoneMessage m;
    m.rowId = rowid;
    m.date = date;
    m.address = "+15550001";
    m.text = std::move(text);
    m.flags = flags;
    return m;
  }
  static PhoneMessagePart Picture(int partId, const std::string& preview) {
    PhoneMessagePart p;
    p.partId = partId;
    p.previewPart = -1;
    p.contentType = "image/jpeg";
    p.contentLoc = "IMG_0001.jpg";
    p.fileBytes = std::string("\xFF\xD8\xFF", 3) + std::string(200, 'j');
    p.previewBytes = preview;
    return p;
  }

  ProtectedDBPtr archive;
  std::shared_ptr<qrvDevice> device;
  QRVArchiveThreadPtr thread;
};

TEST_F(MessageCopyTest, TextsSubjectsAndAddressListsAreWrittenInTheMarkup) {
  PhoneMessage subject = Message(1, 1000, "body ✓");
  subject.subject = "Hi \"there\"";
  PhoneMessage group = Message(2, 1001, "to both");
  group.address.clear();
  group.recipients = {"+111", "+222"};
  PhoneMessage binaryList = Message(3, 1002, "binary list");
  binaryList.address.clear();
  binaryList.recipientsStored = std::string("bplist00\xD1\x01\x02", 11);
  PhoneMessage empty = Message(4, 1003, "");
  PhoneMessage undated = Message(5, 0, "never copied");
  // An empty string in a recipient list, as the phone leaves one, before a real recipient.
  PhoneMessage blankFirst = Message(6, 1004, "to one");
  blankFirst.address.clear();
  blankFirst.recipientsStored =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><string/>"
      "<string>+333</string></array></plist>";
  Load({subject, group, binaryList, empty, undated, blankFirst});

  ASSERT_TRUE(Copy());
  EXPECT_EQ(Texts(1), std::vector<std::string>{"[\"Hi \"there\"\"] \nbody ✓"});
  EXPECT_EQ(Address(2), "+111,+222");
  EXPECT_EQ(Address(3), "Not Found");
  EXPECT_TRUE(LogCapture::Has("QRVArchiveThread.ProcessMMS could not find recipients " +
                              std::string(kMessagesDevice) + " msg 3"));
  EXPECT_EQ(Address(6), "+333");
  EXPECT_TRUE(Texts(4).empty());
  EXPECT_TRUE(Texts(5).empty());
  // One modification date for the whole run, the device's last backup date in the 2001 form.
  EXPECT_EQ(Rows(*archive, "SELECT DISTINCT modification_date FROM message"),
            std::vector<std::string>{"300000000C"});
}

TEST_F(MessageCopyTest, PartsAreWrittenWithThumbnailsAndTheMessageKeepsItsOwnText) {
  const std::string preview = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'p');
  PhoneMessage received = Message(20, 2000, "look at this", 2);
  received.subject = "Trip";
  PhoneMessagePart caption;
  caption.partId = 2;
  caption.previewPart = -1;
  caption.contentType = "text/plain";
  caption.flags = 4;
  caption.data = "caption text";
  received.parts = {Picture(1, preview), caption};
  PhoneMessage sent = Message(21, 2001, "", 3);
  sent.parts = {Picture(1, preview)};
  PhoneMessage card = Message(22, 2002, "", 2);
  PhoneMessagePart vcard;
  vcard.partId = 1;
  vcard.previewPart = -1;
  vcard.contentType = "text/x-vcard";
  vcard.data = "BEGIN:VCARD\nEND:VCARD";
  card.parts = {vcard};
  Load({received, sent, card});

  ASSERT_TRUE(Copy());
  const std::string base64 = EncodeBase64(preview, 0);
  const std::vector<std::string> rows = Texts(20);
  ASSERT_EQ(rows.size(), 3u);
  // Both parts have preview_part -1, so they come in the table's order: the picture, then the text.
  EXPECT_EQ(rows[0].rfind("MMS[image/jpeg] /MediaDomain/Library/SMS/Parts/", 0), 0u) << rows[0];
  EXPECT_NE(rows[0].find("\\<img style=\"-moz-transform: scaleX(-1);"),
            std::string::npos);  // received: mirrored
  EXPECT_NE(rows[0].find("src=\"data:image/png;base64," + base64 + "\" ALT=\""), std::string::npos);
  EXPECT_EQ(rows[0].substr(rows[0].size() - 4), "\"/\\>");
  EXPECT_EQ(rows[1], "caption text");  // the picture took the heading
  EXPECT_EQ(rows[2], "look at this");  // the message's own text, not the last part's again

  const std::vector<std::string> sentRows = Texts(21);
  ASSERT_EQ(sentRows.size(), 1u);
  EXPECT_NE(sentRows[0].find("\\<img src=\"data:image/png;base64,"),
            std::string::npos);  // sent: not mirrored
  EXPECT_EQ(Texts(22), std::vector<std::string>{"MMS[text/x-vcard]\n\nBEGIN:VCARD\nEND:VCARD"});
  // Progress went to the status line, never to the thread's status.
  EXPECT_EQ(thread->status, 0);
  EXPECT_FALSE(window.StatusTexts().empty());
  EXPECT_EQ(window.StatusTexts().back(), "100");
}

// In safe mode (the batch run) no full file tree is built: a part's file and its preview are found
// by the SHA-1 names of their paths, in the record form of the backup's time, and the part is named
// as the full tree names it; a part whose file the backup lacks is "Not Found", never the tree's
// search pattern, and a preview kept in its row still goes inline.
TEST_F(MessageCopyTest, InSafeModeAPartIsFoundByTheHashedNameOfItsPath) {
  app.safeMode = true;
  const std::string preview = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'p');
  const struct {
    VersionBand band;
    std::int64_t rowid;
    const char* name;
  } bands[] = {
      {VersionBand::From32001, 30, "/MediaDomain/Library/SMS/Parts/1/14/30-1.jpg"},
      {VersionBand::From40000, 31, "/MediaDomain/Library/SMS/Parts/1/15/31-1.JPG"},
  };
  for (const auto& b : bands) {
    SCOPED_TRACE(test::BandName(b.band));
    // Each band's messages newer than the last band's: the copy takes only what is newer.
    PhoneMessage photo = Message(b.rowid, 100 * b.rowid, "", 2);
    photo.parts = {Picture(1, preview)};
    PhoneMessage gif = Message(b.rowid + 10, 100 * b.rowid + 1, "", 3);
    PhoneMessagePart thumb;
    thumb.partId = 0;
    thumb.previewPart = 0;
    thumb.contentId = 0;
    thumb.contentType = "image/jpeg";
    thumb.data = "thumbnail bytes";
    PhoneMessagePart part;
    part.partId = 1;
    part.previewPart = -1;
    part.contentType = "image/gif";
    part.contentLoc = "a\"b' onerror=\"x.gif";
    gif.parts = {thumb, part};
    Load({photo, gif}, b.band);
    ASSERT_TRUE(device->filetree());
    ASSERT_TRUE(device->filetree()->KeyValue("/Minitree").BooleanValue()) << "only the quick tree";

    ASSERT_TRUE(Copy());
    const std::vector<std::string> rows = Texts(b.rowid);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("MMS[image/jpeg] " + std::string(b.name) + "\\<img style=", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("src=\"data:image/png;base64," + EncodeBase64(preview, 0) + "\" ALT=\"" + b.name),
              std::string::npos)
        << rows[0];
    const std::vector<std::string> gifRows = Texts(b.rowid + 10);
    ASSERT_EQ(gifRows.size(), 1u);
    EXPECT_EQ(gifRows[0].rfind("MMS[image/gif] Not Found " + std::to_string(b.rowid + 10) + "\\<img src=", 0),
              0u)
        << gifRows[0];
    EXPECT_NE(gifRows[0].find(EncodeBase64("thumbnail bytes", 0)), std::string::npos);
    EXPECT_EQ(gifRows[0].find('*'), std::string::npos) << gifRows[0];
  }
}

// A preview kept in a part's row is put inline only within the preview's byte bound, as a
// preview file is: a larger one (a picture of many megapixels, say) is left out with a log line.
TEST_F(MessageCopyTest, ARowsPreviewOverTheByteBoundIsNotPutInline) {
  const auto withPreview = [](std::int64_t rowid, std::string bytes) {
    PhoneMessage message = Message(rowid, 4000 + rowid, "", 3);
    PhoneMessagePart thumb;
    thumb.partId = 0;
    thumb.previewPart = 0;
    thumb.contentId = 0;
    thumb.contentType = "image/png";
    thumb.data = std::move(bytes);
    PhoneMessagePart picture;
    picture.partId = 1;
    picture.previewPart = -1;
    picture.contentType = "image/png";
    picture.contentLoc = "IMG_0002.png";
    message.parts = {thumb, picture};
    return message;
  };
  Load({withPreview(40, std::string(31999, 'p')), withPreview(41, std::string(32000, 'q'))});
  ASSERT_TRUE(Copy());
  ASSERT_EQ(Texts(40).size(), 1u);
  EXPECT_NE(Texts(40)[0].find(EncodeBase64(std::string(31999, 'p'), 0)), std::string::npos);
  ASSERT_EQ(Texts(41).size(), 1u);
  EXPECT_EQ(Texts(41)[0].find("\\<img"), std::string::npos) << Texts(41)[0].substr(0, 200);
  EXPECT_TRUE(LogCapture::Has(
      "QRVArchiveThread.ProcessMMS: the preview of message 41 has 32000 bytes: not put inline"));
}

// The content type, in any letter case, picks the extension under which the part's file is
// looked up; a type without one is looked up by its original name, and is named "Not Found"
// with the ROWID when that fails too.
TEST_F(MessageCopyTest, APartsFileIsFoundByTheExtensionOfItsContentType) {
  const struct {
    std::int64_t rowid;
    const char* contentType;
    const char* contentLoc;
    std::string name;  // how the row's name ends
  } cases[] = {
      {41, "IMAGE/PNG", "IMG_0002.PNG", "/41-1.png"},
      {42, "Video/3GPP", "clip.3gp", "/42-1.3gp"},
      {43, "image/jpeg", "IMG_0003.jpg", "/43-1.jpg"},
      {44, "application/pdf", "doc.pdf", "] Not Found 44"},
  };
  std::vector<PhoneMessage> messages;
  for (const auto& c : cases) {
    PhoneMessage message = Message(c.rowid, 4000 + c.rowid, "");
    PhoneMessagePart part;
    part.partId = 1;
    part.previewPart = -1;
    part.contentType = c.contentType;
    part.contentLoc = c.contentLoc;
    part.fileBytes = "file of " + std::string(c.contentType);
    message.parts = {part};
    messages.push_back(message);
  }
  Load(messages);

  ASSERT_TRUE(Copy());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    const std::vector<std::string> rows = Texts(c.rowid);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("MMS[" + std::string(c.contentType) + "] ", 0), 0u) << rows[0];
    EXPECT_TRUE(rows[0].ends_with(c.name)) << rows[0];
  }
}

// A database of 3.0 or later without its parts table is copied as one whose parts table is
// empty: each message with its subject heading and its own text.
TEST_F(MessageCopyTest, ADatabaseWithoutItsPartsTableIsCopiedWithoutParts) {
  PhoneMessage subject = Message(1, 1000, "body");
  subject.subject = "Hi";
  Load({subject, Message(2, 1001, "plain"), Message(3, 1002, "")}, VersionBand::From32001,
       test::SmsSchema::WithoutParts(VersionBand::From32001));
  ASSERT_TRUE(Copy());
  EXPECT_EQ(Texts(1), std::vector<std::string>{"[\"Hi\"] \nbody"});
  EXPECT_EQ(Texts(2), std::vector<std::string>{"plain"});
  EXPECT_TRUE(Texts(3).empty());
}

// A message whose ROWID is not above 0 is copied like any other and the run goes on after it; a
// second run adds nothing.
TEST_F(MessageCopyTest, AMessageWithoutAPositiveRowidDoesNotEndTheRun) {
  Load({Message(-1, 5000, "negative"), Message(7, 5001, "after it")});
  ASSERT_TRUE(Copy());
  EXPECT_EQ(Texts(-1), std::vector<std::string>{"negative"});
  EXPECT_EQ(Texts(7), std::vector<std::string>{"after it"});
  ASSERT_TRUE(Copy());
  EXPECT_EQ(Texts(7), std::vector<std::string>{"after it"});
  EXPECT_EQ(Texts(-1), std::vector<std::string>{"negative"});
}

TEST_F(MessageCopyTest, ASecondRunOverTheSameBackupAddsNothing) {
  test::DeviceDataGenerator generator(5);
  std::vector<PhoneMessage> messages = generator.Messages(60, VersionBand::From32001);
  Load(messages);
  ASSERT_TRUE(Copy());
  const auto first = Rows(*archive, "SELECT count(*) FROM message");
  ASSERT_TRUE(Copy());
  EXPECT_EQ(Rows(*archive, "SELECT count(*) FROM message"), first);
}

TEST_F(MessageCopyTest, AFailedNewestDateQueryEndsTheCopyInsteadOfCopyingAllAgain) {
  Load({Message(1, 1000, "one")});
  archive->SQLExecute("ALTER TABLE message RENAME TO message_gone");
  EXPECT_FALSE(Copy());
  EXPECT_TRUE(
      LogCapture::HasPrefix("QRVArchiveThread.ProcessSMS: the newest archived message cannot be read"));
  archive->SQLExecute("ALTER TABLE message_gone RENAME TO message");
  EXPECT_EQ(Rows(*archive, "SELECT count(*) FROM message"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace qrv

namespace qrv {
namespace {

// Row numbers are the phone's: any sign. A row numbered -5 or 0 is copied like the others, and
// does not end the copy; the rows come in their ROWID order whatever order the table keeps.
TEST_F(MessageCopyTest, RowsOfAnySignAreAllCopiedInRowidOrder) {
  Load({Message(7, 1000, "seven"), Message(-5, 1001, "minus five"), Message(-1, 1002, "minus one"),
        Message(3, 1003, "three")});
  EXPECT_TRUE(Copy());
  EXPECT_EQ(Rows(*archive, "SELECT ROWID || ':' || text FROM message ORDER BY _rowid_"),
            (std::vector<std::string>{"-5:minus five", "-1:minus one", "3:three", "7:seven"}));
}

// A messages table that is a view over an endless recursive query is no table: refused at once.
TEST_F(MessageCopyTest, AMessageViewIsRefused) {
  Load({Message(1, 1000, "real")});
  const fs::path file = test::MapEntry(*device, "sms.db")->Datafile()->NativePath();
  {
    Database db(file.string());
    ASSERT_TRUE(db.Connect());
    db.SQLExecute("ALTER TABLE message RENAME TO real_message");
    db.SQLExecute(
        "CREATE VIEW message AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) "
        "SELECT x AS ROWID, 'spam' AS text, x AS date, 2 AS flags, '+1' AS address, NULL AS subject FROM r");
    ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  }
  // The device again: a read-only connection takes the file as it was when it opened it.
  device = test::LoadDevice(device->BackupFolder()->NativePath(), archive);
  thread = std::make_shared<QRVArchiveThread>(device, archive);
  // At once: before a row of the view is asked for. Reading its rows would run the device's query
  // for many steps, up to its time limit; reading what the file holds takes none.
  const std::uint64_t steps = Database::ProgressStepsForTesting();
  EXPECT_FALSE(thread->ProcessSMS(test::MapEntry(*device, "sms.db")));
  EXPECT_LE(Database::ProgressStepsForTesting() - steps, 1u);
  EXPECT_TRUE(LogCapture::HasPrefix("QRVArchiveThread.ProcessSMS: the messages of "));
  EXPECT_EQ(Rows(*archive, "SELECT count(*) FROM message"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace qrv
