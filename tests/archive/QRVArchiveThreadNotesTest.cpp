// The note copy: the names of each notes database, repeats, bodies, a missing table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVArchiveThread.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"
#include "platform/files/FolderItem.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::DeviceContent;
using test::LogCapture;
using test::PhoneNote;
using test::Rows;
using test::VersionBand;

constexpr const char* kNotesDevice = "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn";

// The band parameter decides the notes database's file name and its tables, so every test here
// runs once for each band listed at the end. Load has to come before Copy, since it sets the
// device, the thread and the entry name that Copy uses.
class NoteCopyTest : public test::ArchiveTest, public ::testing::WithParamInterface<VersionBand> {
protected:
  void SetUp() override { archive = test::NewArchive(); }

  // Gives the device a backup with notes only. A replacedDb that is not empty takes the place of
  // the generated notes file. The archive is left as it is, so a second Load stands for a later
  // backup met by an archive that already has rows.
  void Load(const std::vector<PhoneNote>& notes, const std::string& replacedDb = {}) {
    DeviceContent content;
    content.notes = notes;
    content.withSms = content.withCalls = false;
    const std::string name = fs::path(test::NotesDbLocation(GetParam()).path).filename();
    if (!replacedDb.empty()) content.replaced.push_back({name, replacedDb});
    const fs::path folder = test::WriteDeviceBackup(test::Sandbox::NewFolder("notes") / "dev", GetParam(),
                                                    kNotesDevice, content, test::FormOf(GetParam()));
    device = test::LoadDevice(folder, archive);
    thread = std::make_shared<QRVArchiveThread>(device, archive);
    entryName = name;
  }
  bool Copy() { return thread->ProcessNotes(test::MapEntry(*device, entryName)); }

  static PhoneNote Note(std::int64_t key, std::vector<std::string> bodies, std::string title = "Title") {
    PhoneNote n;
    n.key = key;
    n.creationDate = 300000000;
    n.title = std::move(title);
    n.summary = "summary";
    n.bodies = std::move(bodies);
    return n;
  }
  std::vector<std::string> Notes() {
    // Ordered by rowid, so the tests check the order in which the copy wrote the rows, and back()
    // is the newest one.
    return Rows(*archive, "SELECT note_id, data, title, creation_date FROM note_bodies ORDER BY rowid");
  }

  ProtectedDBPtr archive;
  std::shared_ptr<qrvDevice> device;
  QRVArchiveThreadPtr thread;
  std::string entryName;
};

TEST_P(NoteCopyTest, EachNoteOnceWithItsLastBodyAndNoRepeatsOnTheNextRun) {
  // With the archive's note index, and without it (an archive whose older rows kept it from
  // being made): the copy adds the same rows.
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "without the index");
    archive = test::NewArchive();
    if (!indexed) archive->SQLExecute("DROP INDEX hash");
    // Checked, because if the drop failed the second pass would merely repeat the indexed one.
    ASSERT_FALSE(archive->Error()) << archive->ErrorMessage();

    // Four notes give three rows: note 2 has no body and is stored with NULL, note 3 keeps only
    // its second body, and note 4 is left out because its body equals note 1's, although key and
    // title differ.
    Load({Note(1, {"<p>first 📝</p>"}), Note(2, {}), Note(3, {"<p>old</p>", "<p>last read</p>"}),
          Note(4, {"<p>first 📝</p>"}, "same body")});
    ASSERT_TRUE(Copy());
    const std::vector<std::string> expected{"1|<p>first 📝</p>|Title|300000000C", "2|NULL|Title|300000000C",
                                            "3|<p>last read</p>|Title|300000000C"};
    EXPECT_EQ(Notes(), expected);
    ASSERT_TRUE(Copy());  // nothing new, the note without a body included
    EXPECT_EQ(Notes(), expected);

    // A later backup in which note 1 was edited: its new body is added, the old one stays.
    Load({Note(1, {"<p>edited</p>"}), Note(2, {}), Note(3, {"<p>old</p>", "<p>last read</p>"})});
    // Only the edited body is new here, so the three earlier rows become four.
    ASSERT_TRUE(Copy());
    EXPECT_EQ(Notes().size(), 4u);
    EXPECT_EQ(Notes().back(), "1|<p>edited</p>|Title|300000000C");
  }
}

// Keys of any sign are notes like the others: every one is copied, in key order.
TEST_P(NoteCopyTest, NotesOfEveryKeyAreCopiedInKeyOrder) {
  const fs::path file = test::Sandbox::NewFolder("keys") / "notes";
  test::WriteNotesDb(file, GetParam(),
                     {Note(7, {"<p>seven</p>"}), Note(-5, {"<p>minus five</p>"}), Note(100, {"<p>zero</p>"}),
                      Note(3, {"<p>three</p>"})});
  // The builder numbers a key of 0 itself; the note is moved there afterwards.
  Database db;
  db.DatabaseFile(FolderItem::FromPath(file.string()));
  ASSERT_TRUE(db.Connect());
  // The note and its body change in one go, for the body finds its note by ZOWNER or note_id;
  // moving only the note would leave the body pointing at 100.
  db.SQLExecute(
      GetParam() == VersionBand::From40000
          ? "UPDATE ZNOTE SET Z_PK=0 WHERE Z_PK=100; UPDATE ZNOTEBODY SET Z_PK=0, ZOWNER=0 WHERE ZOWNER=100"
          : "UPDATE Note SET ROWID=0 WHERE ROWID=100; UPDATE note_bodies SET note_id=0 WHERE note_id=100");
  ASSERT_FALSE(db.Error()) << db.ErrorMessage();
  // Closed first, so that the bytes read next are those of the finished database.
  db.Close();
  // The note "x" is only a filler: the file built above replaces the database it would be in, and
  // no row of it is expected below.
  Load({Note(1, {"x"})}, test::ReadFile(file));
  ASSERT_TRUE(Copy());
  EXPECT_EQ(Rows(*archive, "SELECT note_id, data FROM note_bodies ORDER BY rowid"),
            (std::vector<std::string>{"-5|<p>minus five</p>", "0|<p>zero</p>", "3|<p>three</p>",
                                      "7|<p>seven</p>"}));
}

TEST_P(NoteCopyTest, ANotesDatabaseWithoutItsNoteTableIsReportedAndNothingIsWritten) {
  const fs::path file = test::Sandbox::NewFolder("nonote") / "notes";
  // A real database with an unrelated table, so the device's map still lists it and the copy gets
  // as far as looking for the notes.
  test::MakeDatabase(file, "CREATE TABLE unrelated(x); INSERT INTO unrelated VALUES (1);");
  Load({Note(1, {"x"})}, test::ReadFile(file));
  EXPECT_FALSE(Copy());
  EXPECT_TRUE(LogCapture::Has("QRVArchiveThread.ProcessNotes Exception."));
  EXPECT_TRUE(Notes().empty());
}

// One band for each layout: Note and note_bodies for the first, ZNOTE and ZNOTEBODY for the
// second.
INSTANTIATE_TEST_SUITE_P(Bands, NoteCopyTest,
                         ::testing::Values(VersionBand::From32001, VersionBand::From40000),
                         [](const auto& info) { return test::BandName(info.param); });

}  // namespace
}  // namespace qrv
