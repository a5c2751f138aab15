#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/REALunit.h"
#include "export/AppFileTypes.h"
#include "export/SaveTarget.h"
#include "fixtures/HostileFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/WindowFixture.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// The window with its dialogs answered by the test: a save dialog by `answer` (a path, or "" to
// cancel), every alert by OK; what was asked is kept.
class SaveTargetTest : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    folder_ = Sandbox::NewFolder("exports");
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::SaveFile) {
        saves_.push_back(r);
        return DialogAnswer(answer_);
      }
      if (r.kind == DialogRequest::Kind::Alert) {
        alerts_.push_back(r.prompt);
        return DialogAnswer(std::string(), 0);
      }
      return std::nullopt;
    });
  }
  void TearDown() override {
    DialogHooks::SetHookForTesting(nullptr);
    REALunit::testInProgress(false);
    WindowFixture::TearDown();
  }

  fs::path folder_;
  std::string answer_;
  std::vector<DialogRequest> saves_;
  std::vector<std::string> alerts_;
};

TEST_F(SaveTargetTest, WritesTheTextsBytesExactlyUnderTheProposedName) {
  struct Case {
    std::string text;
    std::string name;
    const FileType* type;
    bool bom;
    std::string proposed;
    std::string bytes;
  };
  const Case cases[] = {
      {"a\rb\nc\r\nd\n\re", "Note\nsecond line", &AppFileTypes::Text(), true, "Note.txt",
       "\xEF\xBB\xBF"
       "a\nb\nc\nd\n\ne"},
      {"BEGIN:VCARD\r\nEND:VCARD\r\n", "Anna/Berg: home", &AppFileTypes::Vcf(), false, "Anna_Berg_ home.vcf",
       "BEGIN:VCARD\nEND:VCARD\n"},
      {"", "", &AppFileTypes::Ics(), true, "Untitled.ics", "\xEF\xBB\xBF"},
      {"", "..", &AppFileTypes::Ics(), false, "Untitled.ics", ""},
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9",
       "x", &AppFileTypes::Text(), false, "x.txt",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9"},
  };
  Main& w = Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed);
    saves_.clear();
    const fs::path target = folder_ / c.proposed;
    answer_ = target.string();
    w.Export_StringAsText(c.text, c.name, *c.type, c.bom);
    ASSERT_EQ(saves_.size(), 1u);
    EXPECT_EQ(saves_[0].suggestedName, c.proposed);
    EXPECT_EQ(saves_[0].prompt, "Save as Tab-delimited text:");
    EXPECT_EQ(ReadFile(target), c.bytes);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(EntryNames(folder_).size(), std::size(cases) - 1);  // the two "Untitled.ics" are one file
}

TEST_F(SaveTargetTest, CancelWritesNothingAndAGivenItemIsReplacedWithoutADialog) {
  Main& w = Ready();
  answer_.clear();
  w.Export_StringAsText("text", "Cancelled", AppFileTypes::Text(), true);
  EXPECT_EQ(saves_.size(), 1u);
  EXPECT_TRUE(EntryNames(folder_).empty());
  EXPECT_FALSE(w.is_screenshow_visible());

  const fs::path given = folder_ / "page.html";
  WriteFile(given, "an older, longer page");
  w.Export_StringAsText("<p>\r\n", FolderItem::FromPath(given.string()), AppFileTypes::Html(), false);
  EXPECT_EQ(saves_.size(), 1u);
  EXPECT_EQ(ReadFile(given), "<p>\n");
  EXPECT_EQ(EntryNames(folder_), std::vector<std::string>{"page.html"});
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(w.is_screenshow_visible());
}

TEST_F(SaveTargetTest, ATestRunWritesIntoTheTestOutputFolderWithoutADialog) {
  Main& w = Ready();
  TheTestApp().preffolder = FolderItem::FromPath(folder_.string());
  REALunit::testInProgress(true);
  w.Export_StringAsText("event", "Dentist\n", AppFileTypes::Ics(), false);
  w.Export_StringAsText("event again", "Dentist", AppFileTypes::Ics(), false);
  EXPECT_TRUE(saves_.empty());
  // No device is current: its folder is the name for untitled things.
  const fs::path exports = folder_ / "Testing" / "Untitled" / "Exports";
  EXPECT_EQ(EntryNames(exports), std::vector<std::string>{"Dentist.ics"});
  EXPECT_EQ(ReadFile(exports / "Dentist.ics"), "event again");
  EXPECT_FALSE(w.is_screenshow_visible());
}

TEST_F(SaveTargetTest, AFailedWriteAlertsKeepsTheOlderFileAndLeavesNoTemporaryFile) {
  Main& w = Ready();
  struct Case {
    std::string what;
    fs::path target;
    std::string reason;
  };
  const fs::path readOnly = folder_ / "read-only";
  const fs::path blocked = folder_ / "blocked";
  const fs::path aFile = folder_ / "a-file";
  WriteFile(readOnly / "old.txt", "older");
  WriteFile(blocked / "taken.txt" / "inside", "a folder's content");
  WriteFile(aFile, "plain file");
  // What the system refuses is said in its own words, as the folder export says it.
  std::vector<Case> cases = {
      {"a folder in the way", blocked / "taken.txt", "a folder of that name is in the way"},
      {"a path under a file", aFile / "name.txt", "the folder does not exist"},
      {"a name longer than a name may be", folder_ / (std::string(300, 'n') + ".txt"), "File name too long"},
  };
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root writes into a read-only folder all the same; the other cases still fail for root.
  if (::geteuid() != 0) cases.push_back({"a read-only folder", readOnly / "old.txt", "Permission denied"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts_.clear();
    answer_ = c.target.string();
    w.Export_StringAsText("new text", "name", AppFileTypes::Text(), true);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_NE(alerts_[0].find(c.target.string()), std::string::npos) << alerts_[0];
    EXPECT_NE(alerts_[0].find(c.reason), std::string::npos) << alerts_[0];
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  EXPECT_EQ(ReadFile(readOnly / "old.txt"), "older");
  EXPECT_EQ(EntryNames(readOnly), std::vector<std::string>{"old.txt"});
  EXPECT_EQ(EntryNames(blocked), std::vector<std::string>{"taken.txt"});
  EXPECT_EQ(EntryNames(blocked / "taken.txt"), std::vector<std::string>{"inside"});
  EXPECT_EQ(ReadFile(aFile), "plain file");
  fs::permissions(readOnly, fs::perms::owner_all);
}

// A stick that is locked, a disc: every way a text export reaches such a file system (a file
// replaced, a new file, the folders of a test run's output) says "Read-only file system", as the
// folder export does, and changes nothing there.
TEST_F(SaveTargetTest, AReadOnlyFileSystemIsSaidInTheSystemsWords) {
  Main& w = Ready();
  ScopedTmpfs disk(Sandbox::NewFolder("locked-stick"), std::size_t{256} * 1024);
  if (!disk.Active()) GTEST_SKIP() << disk.Why();
  WriteFile(disk.Folder() / "old.txt", "older");
  fs::create_directories(disk.Folder() / "preferences");
  if (!disk.MakeReadOnly()) GTEST_SKIP() << disk.Why();

  struct Case {
    std::string what;
    fs::path answer;  // the save dialog's answer; empty: a test run, which asks nothing
    fs::path named;   // what the alert names
  };
  const Case cases[] = {
      {"a file replaced", disk.Folder() / "old.txt", disk.Folder() / "old.txt"},
      {"a new file", disk.Folder() / "new.txt", disk.Folder() / "new.txt"},
      {"a test run's output folder", {}, disk.Folder() / "preferences" / "Testing"},
  };
  TheTestApp().preffolder = FolderItem::FromPath((disk.Folder() / "preferences").string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alerts_.clear();
    answer_ = c.answer.string();
    REALunit::testInProgress(c.answer.empty());
    w.Export_StringAsText("new text", "name", AppFileTypes::Text(), true);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_NE(
        alerts_[0].find(QuotedText::Mark(c.named.string()) + " could not be written: Read-only file system"),
        std::string::npos)
        << alerts_[0];
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  REALunit::testInProgress(false);
  EXPECT_EQ(ReadFile(disk.Folder() / "old.txt"), "older");
  EXPECT_EQ(EntryNames(disk.Folder()), (std::vector<std::string>{"old.txt", "preferences"}));
  EXPECT_TRUE(EntryNames(disk.Folder() / "preferences").empty());
}

// Bytes made while they are written (a long record export) reach the disk in pieces; a stop or a
// failure in the middle must leave the older file as it was, with nothing half-written beside it.
TEST_F(SaveTargetTest, APiecewiseWriteIsAllOrNothing) {
  Ready();
  const fs::path target = folder_ / "calls.txt";
  const std::string piece(70000, 'x');
  const FolderItemPtr file = FolderItem::FromPath(target.string());

  EXPECT_TRUE(SaveTarget::Write(file, [&](const SaveTarget::Sink& sink) {
    for (int i = 0; i < 3; ++i) sink(piece);
    return true;
  }));
  EXPECT_EQ(ReadFile(target), piece + piece + piece);

  EXPECT_FALSE(SaveTarget::Write(file, [&](const SaveTarget::Sink& sink) {
    sink("new start");
    return false;  // stopped by the user
  }));
  EXPECT_THROW(SaveTarget::Write(file,
                                 [&](const SaveTarget::Sink& sink) -> bool {
                                   sink("new start");
                                   throw NilObjectException("no address book");
                                 }),
               NilObjectException);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(ReadFile(target), piece + piece + piece);
  EXPECT_EQ(EntryNames(folder_), std::vector<std::string>{"calls.txt"});
}

// A text export that worked is where the next save dialog opens; one refused (a folder that is
// not there, the kernel's /proc) leaves it where the last one worked.
TEST_F(SaveTargetTest, TheNextSaveDialogOpensWhereTheLastTextExportWorked) {
  Main& w = Ready();
  const auto save = [&](const fs::path& answer) {
    saves_.clear();
    answer_ = answer.string();
    w.Export_StringAsText("text", "name", AppFileTypes::Text(), false);
    return saves_.empty() ? std::string() : saves_.back().initialFolder;
  };
  save(folder_ / "first.txt");
  ASSERT_TRUE(fs::exists(folder_ / "first.txt"));
  EXPECT_EQ(save(folder_ / "Nowhere" / "second.txt"), folder_.string());
  EXPECT_EQ(save("/proc/third.txt"), folder_.string());
  EXPECT_EQ(save(""), folder_.string());
  EXPECT_EQ(alerts_.size(), 2u) << "the two refused";
}

}  // namespace
}  // namespace qrv::test
