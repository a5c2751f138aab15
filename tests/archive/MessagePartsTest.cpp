// What a message's parts become, shared by the archive copy and the pages read from the backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/MessageParts.h"
#include "fixtures/OddNameBackup.h"
#include "fixtures/Sandbox.h"

namespace qrv {
namespace {

using MessageParts::PartTypeOf;

TEST(MessagePartsTest, ContentTypesAreKnownWhateverTheirCase) {
  struct Case {
    const char* contentType;
    const char* extension;  // nullptr: not a known type
    bool text;
    bool marker;
  };
  const Case cases[] = {
      {"image/jpeg", ".jpg", false, false},   {"IMAGE/JPEG", ".jpg", false, false},
      {"Image/Png", ".png", false, false},    {"video/3gpp", ".3gp", false, false},
      {"TEXT/X-VCARD", ".vcf", true, true},   {"text/plain", ".txt", true, false},
      {"audio/amr", nullptr, false, false},   {"", nullptr, false, false},
      {"image/jpeg ", nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType);
    const MessageParts::PartType* type = PartTypeOf(c.contentType);
    if (!c.extension) {
      EXPECT_EQ(type, nullptr);
      continue;
    }
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->extension, c.extension);
    EXPECT_EQ(type->text, c.text);
    EXPECT_EQ(type->marker != nullptr, c.marker);
  }
  EXPECT_STREQ(PartTypeOf("text/x-vcard")->marker, "MMS[text/x-vcard]");
}

TEST(MessagePartsTest, APartsFileLiesInTheFolderOfItsMessagesNumber) {
  EXPECT_EQ(MessageParts::PartStem(1234, "2"), "*/02/1234-2");
  EXPECT_EQ(MessageParts::PartStem(16, "1"), "*/00/16-1");
  EXPECT_EQ(MessageParts::PartStem(15, "10"), "*/15/15-10");
  // A negative number still names one of the sixteen folders.
  EXPECT_EQ(MessageParts::PartStem(-17, "1"), "*/01/-17-1");
}

// The place a backup keeps a part at: by the conversation's number modulo 256 in hexadecimal, and
// by the message's modulo 16 in two digits; a JPEG's extension in capitals from 4.0 on.
TEST(MessagePartsTest, APartsPathInTheBackupAndItsExtension) {
  EXPECT_EQ(MessageParts::PartPath(1234, 300, "1"), "Library/SMS/Parts/2C/02/1234-1");
  EXPECT_EQ(MessageParts::PartPath(16, 256, "1"), "Library/SMS/Parts/0/00/16-1");
  EXPECT_EQ(MessageParts::PartPath(15, 255, "3"), "Library/SMS/Parts/FF/15/15-3");
  EXPECT_EQ(MessageParts::FileExtension(*PartTypeOf("image/jpeg"), 39999), ".jpg");
  EXPECT_EQ(MessageParts::FileExtension(*PartTypeOf("IMAGE/JPEG"), 40000), ".JPG");
  EXPECT_EQ(MessageParts::FileExtension(*PartTypeOf("image/png"), 40000), ".png");
}

TEST(MessagePartsTest, ThePictureElementIsMirroredForAReceivedMessageAndEscapesTheName) {
  EXPECT_EQ(MessageParts::PictureTag("a.jpg", "", true), "");
  EXPECT_EQ(MessageParts::PictureTag("a.jpg", "QUJD\r\nREVG\n", true),
            "\\<img src=\"data:image/png;base64,QUJDREVG\" ALT=\"a.jpg\" TITLE=\"a.jpg\"/\\>");
  const std::string received = MessageParts::PictureTag("x\" onerror=\"y\\", "QUJD", false);
  EXPECT_EQ(received,
            "\\<img style=\"-moz-transform: scaleX(-1); -webkit-transform: scaleX(-1); transform: "
            "scaleX(-1); filter: fliph;\" src=\"data:image/png;base64,QUJD\" "
            "ALT=\"x&quot; onerror=&quot;y&#92;\" TITLE=\"x&quot; onerror=&quot;y&#92;\"/\\>");
}

class MessagePartFilesTest : public test::ArchiveTest {};

// A part found in the full file tree by the name the phone kept for it is named by the tree's path
// of it, every name in that path as it is: a name the tree holds in escaped form is found by its
// own text, and the path joined from the tree's names shows them unescaped.
TEST_F(MessagePartFilesTest, APartKeptUnderAnOddNameIsFoundAndNamedAsItIs) {
  const std::filesystem::path folder = test::WriteOddNameBackup(test::Sandbox::NewFolder("parts") / "backup");
  const std::shared_ptr<qrvDevice> device = test::LoadDevice(folder, test::NewArchive());
  const std::shared_ptr<bplist> tree = MessageParts::PartsTree(*device);
  MessageParts::MediaPart part;
  part.messageId = 1234;
  part.groupId = 300;
  part.partId = "7";  // no file of the part's number: found by its kept name
  part.extension = ".JPG";
  part.contentLoc = test::kOddPartName;
  const MessageParts::MediaFile found = MessageParts::FindMediaFile(*device, tree, part);
  EXPECT_EQ(found.name, "/MediaDomain/" + std::string(test::kOddPartFolder) + "/" + test::kOddPartName);
  // In another letter case, as the look-up compares names.
  part.contentLoc = "ANNA'S <B> \"X\" & CO.JPG";
  EXPECT_EQ(MessageParts::FindMediaFile(*device, tree, part).name, found.name);
}

}  // namespace
}  // namespace qrv
