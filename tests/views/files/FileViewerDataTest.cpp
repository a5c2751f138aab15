#include "platform/text/QuotedText.h"
#include "views/files/FileViewerData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/BackupFixtures.h"

namespace qrv::fileviewer {
namespace {

const std::string kSms = "/Files/HomeDomain/Library/SMS/sms.db";

// The digits the fixtures' own SHA-1 gives for the hashing key.
std::string Digits(const std::string& key) { return test::HexText(test::Sha1(key)); }

TEST(FileViewerDataTest, TheDataFileAndRecordPathFollowVersionFormatAndTree) {
  const std::string digits = Digits("HomeDomain-Library/SMS/sms.db");
  struct Case {
    int version;
    std::string format, treeValue, item, recordPath;
    bool fromTree;
  };
  const std::vector<Case> cases = {
      {19999, "mdinfo", "Not Found", digits + ".mdbackup", "HomeDomain-Library/SMS/sms.db", false},
      {20000, "mdinfo", "Not Found", digits + ".mddata", "HomeDomain-Library/SMS/sms.db", false},
      {39999, "mdinfo", "Not Found", digits + ".mddata", "HomeDomain-Library/SMS/sms.db", false},
      {40000, "mdinfo", "Not Found", digits, "HomeDomain-Library/SMS/sms.db", false},
      // An mbdb backup gives the record the tree path, found or not; the suffix still follows the version.
      {40000, "mbdb", "Not Found", digits, "/HomeDomain/Library/SMS/sms.db", false},
      {31000, "mbdb", "Not Found", digits + ".mddata", "/HomeDomain/Library/SMS/sms.db", false},
      {40000, "mbdb", "abc123", "abc123", "/HomeDomain/Library/SMS/sms.db", true},
      {30000, "mdinfo", "abc123.mdinfo", "abc123.mdinfo", "", true},
      // A tree value that is no plain name never reaches the backup folder.
      {40000, "mdinfo", "../x", digits, "HomeDomain-Library/SMS/sms.db", false},
      {40000, "mdinfo", "a/b", digits, "HomeDomain-Library/SMS/sms.db", false},
      {40000, "mdinfo", "", digits, "HomeDomain-Library/SMS/sms.db", false},
      {40000, "mdinfo", "..", digits, "HomeDomain-Library/SMS/sms.db", false},
      {40000, "mdinfo", std::string("a\0b", 3), digits, "HomeDomain-Library/SMS/sms.db", false},
  };
  for (const Case& c : cases) {
    const DataLocation where = Locate(kSms, c.treeValue, c.version, c.format);
    EXPECT_EQ(where.itemName, c.item) << c.version << " " << c.format << " " << c.treeValue;
    EXPECT_EQ(where.recordPath, c.recordPath) << c.version << " " << c.format << " " << c.treeValue;
    EXPECT_EQ(where.fromTree, c.fromTree) << c.treeValue;
  }
}

TEST(FileViewerDataTest, OnlyTheFirstDomainAndFilesPartsChange) {
  EXPECT_EQ(HashingKey("/Files/HomeDomain/Library/MyDomain/x"), "HomeDomain-Library/MyDomain/x");
  EXPECT_EQ(HashingKey("/Files/AppDomain/com.example.app/Documents/a.jpg"),
            "AppDomain-com.example.app/Documents/a.jpg");
  // The application's identifier keeps its "/": only the first "Domain/" becomes "Domain-".
  EXPECT_EQ(DerivedBackupName("/Files/AppDomain/com.example.app/Documents/a.jpg", 50000),
            Digits("AppDomain-com.example.app/Documents/a.jpg"));
}

TEST(FileViewerDataTest, TheNameDecidesTheViewByItsLastPart) {
  struct Case {
    std::string name, key;
    View view;
  };
  const std::vector<Case> cases = {
      {"IMG_0001.JPG", ".JPG", View::Image},
      {"img_0001.jpg", ".JPG", View::Image},
      {"IMG_0001.jpeg", ".JPEG", View::Image},
      {"x-PREVIEW", "-PREVIEW", View::Image},
      {"x-preview", "-PREVIEW", View::Image},
      {"IMG_0001.THM", ".THM", View::Image},
      {"voice.amr", ".AMR", View::Sound},
      {"Memo 01.m4a", ".M4A", View::Sound},
      {"song.mp3", ".MP3", View::Sound},
      {"com.apple.springboard.plist", ".PLIST", View::Plist},
      {"sms.db", ".DB", View::Export},
      {"README", "-README", View::Export},
      {"archive.", ".", View::Export},
      {"a.", ".", View::Export},
      {"photo.jpg.db", ".DB", View::Export},
      {"notes.db.png", ".PNG", View::Image},
      {"a.tar.gz", ".GZ", View::Export},
      {"memo.wav", ".WAV", View::Export},
      {"", "-", View::Export},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KindKey(c.name), c.key) << c.name;
    EXPECT_EQ(ViewFor(KindKey(c.name)), c.view) << c.name;
  }
}

TEST(FileViewerDataTest, TheHashTextBreaksAtTheAlertsMarksAndCopiesWithRealLineEnds) {
  // The name is the user's text in the alert, marked to keep its own direction.
  const std::string sms = QuotedText::Mark("sms.db");
  const std::string text = HashDialogText("sms.db", "Not Found", "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(text, sms +
                      "\\n\\nSHA1 in Manifest:\\nNot Found\\n\\nSHA1 On Disk:\\n"
                      "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(
      WithLineEnds(text, "\n"),
      sms + "\n\nSHA1 in Manifest:\nNot Found\n\nSHA1 On Disk:\nda39a3ee5e6b4b0d3255bfef95601890afd80709");
  // A backslash that starts no "\n" stays as it is.
  EXPECT_EQ(WithLineEnds("a\\b\\", "\r\n"), "a\\b\\");
  // A name or recorded value of megabytes shows its first part, cut on a character, and says how
  // much that is. The name is held to a phone's longest name, so that in the narrow alert both
  // hashes below it stay in view.
  struct Case {
    std::string what;
    std::string name;
    std::string recorded;
    std::string expected;
  };
  const std::string e = "\xC3\xA9";
  const Case cases[] = {
      {"a longest name", std::string(kHashNameBytes, 'n'), "r",
       QuotedText::Mark(std::string(kHashNameBytes, 'n')) +
           "\\n\\nSHA1 in Manifest:\\nr\\n\\nSHA1 On Disk:\\nd"},
      {"one byte over", std::string(kHashNameBytes + 1, 'n'), "r",
       QuotedText::Mark(std::string(kHashNameBytes, 'n')) +
           " (first 255 bytes of 256 bytes)\\n\\nSHA1 in Manifest:\\nr" + "\\n\\nSHA1 On Disk:\\nd"},
      {"a character across the cut", std::string(kHashNameBytes - 1, 'n') + e + std::string(3 << 20, 'n'),
       std::string(8 << 20, 'a'),
       QuotedText::Mark(std::string(kHashNameBytes - 1, 'n')) +
           " (first 254 bytes of 3.0 MB)\\n\\nSHA1 in Manifest:\\n" + std::string(kHashTextBytes, 'a') +
           " (first 128 bytes of 8.0 MB)\\n\\nSHA1 On Disk:\\nd"},
      {"a recorded value at its bound", "sms.db", std::string(kHashTextBytes, 'a'),
       sms + "\\n\\nSHA1 in Manifest:\\n" + std::string(kHashTextBytes, 'a') + "\\n\\nSHA1 On Disk:\\nd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HashDialogText(c.name, c.recorded, "d"), c.expected) << c.what;
  }
}

TEST(FileViewerDataTest, ASoundsCopyIsNamedByUsNeverByTheBackup) {
  const std::string name = SoundCopyName("MediaDomain-Media/Recordings/Memo 01.m4a", ".M4A");
  EXPECT_EQ(name, Digits("MediaDomain-Media/Recordings/Memo 01.m4a") + ".m4a");
  EXPECT_EQ(SoundCopyName("x", "./../AMR").substr(40), ".amr");
  EXPECT_EQ(SoundCopyName("x", ".").substr(40), ".sound");
}

TEST(FileViewerDataTest, RawTextShowsUtf8AsItIsOtherBytesAsLatin1AndNulAsASymbol) {
  struct Case {
    std::string bytes, shown;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain text\n", "plain text\n"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {std::string("a\0b", 3),
       "a\xE2\x90\x80"
       "b"},
      {"caf\xE9", "caf\xC3\xA9"},                    // Latin-1 e acute
      {"bplist00\xD1\x01", "bplist00\xC3\x91\x01"},  // not UTF-8: each byte as Latin-1
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate is no UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(RawDisplayText(c.bytes), c.shown) << c.bytes;
  // Cut by the read limit inside a character: the piece is left out, the rest stays UTF-8.
  EXPECT_EQ(RawDisplayText("caf\xC3\xA9 \xE2\x82", true), "caf\xC3\xA9 ");
}

TEST(FileViewerDataTest, TheRawTitleSaysWhenOnlyTheBeginningIsShown) {
  EXPECT_EQ(RawTitle("Info", 0), "Info");
  EXPECT_EQ(RawTitle("Info", kRawLimit), "Info");
  EXPECT_EQ(RawTitle("Info", std::int64_t{2} << 30), "Info (first 4 MB of 2.0 GB)");
  EXPECT_EQ(RawTitle("Info", kRawLimit + 1), "Info (first 4 MB of 4.0 MB)");
  EXPECT_EQ(SizeText(512), "512 bytes");
  EXPECT_EQ(SizeText(3584), "3.5 KB");
}

TEST(FileViewerDataTest, TheCameraFolderFollowsTheVersion) {
  EXPECT_EQ(CameraRollFolder(19000), "/Files/RootDomain/Media/DCIM/");
  EXPECT_EQ(CameraRollFolder(20000), "/Files/HomeDomain/Media/DCIM/");
  EXPECT_EQ(CameraRollFolder(31000), "/Files/MediaDomain/DCIM/");
  EXPECT_EQ(CameraRollFolder(40100), "/Files/MediaDomain/Media/DCIM/");
}

}  // namespace
}  // namespace qrv::fileviewer
