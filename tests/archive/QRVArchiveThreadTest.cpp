/*
 * Runs the archive thread from start to end over generated device backups and compares the
 * archive's rows with the content that went in. A test writes a backup folder, loads it as a
 * device tied to the test's archive, then lets the thread run while the statuses it shows are
 * recorded. Rows are counted by device identifier, so several devices can share one archive.
 * Copying happens only with direct reading off, a global setting that is switched off before each
 * test and on again after it. The last two tests call single methods of the thread without running
 * it.
 */
#include "archive/QRVArchiveThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveTestSupport.h"
#include "common/buildSettings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/runtime/Application.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::Count;
using test::DeviceContent;
using test::LogCapture;
using test::Rows;
using test::VersionBand;

class ArchiveRunTest : public test::ArchiveTest {
protected:
  void SetUp() override {
    // With direct reading on, a run copies no rows, so the copy tests would find an empty archive.
    buildSettings::File_enableDirectRead(false);
    archive = test::NewArchive();
  }
  void TearDown() override { buildSettings::File_enableDirectRead(true); }

  std::shared_ptr<qrvDevice> Device(VersionBand band, const std::string& identifier,
                                    const DeviceContent& content) {
    const fs::path folder = test::WriteDeviceBackup(test::Sandbox::NewFolder("backup") / identifier, band,
                                                    identifier, content, test::FormOf(band));
    return test::LoadDevice(folder, archive);
  }

  // Runs the thread to its end, noting every status it showed while running.
  QRVArchiveThreadPtr RunThread(const std::shared_ptr<qrvDevice>& device) {
    auto thread = std::make_shared<QRVArchiveThread>(device, archive);
    statuses.clear();
    // A thread that already has a status after construction is handed back without being run, and
    // statuses stays empty.
    if (thread->status != 0) return thread;
    thread->Run();
    // The thread advances while this loop yields to it. The limit on turns makes a thread that
    // hangs end in failed checks instead of an endless test. A status is noted only when it
    // differs from the last one noted.
    for (int turns = 0; thread->State() != ThreadState::NotRunning && turns < 10'000'000; ++turns) {
      if (statuses.empty() || statuses.back() != thread->status) statuses.push_back(thread->status);
      Application::YieldToNextThread();
    }
    // Added without comparing: a 100 seen while the thread was still running then stands before
    // the last entry, where the test of the copies rejects it.
    statuses.push_back(thread->status);
    return thread;
  }

  std::int64_t Total(const std::string& identifier) {
    return Count(*archive, "message", identifier) + Count(*archive, "call", identifier) +
           Count(*archive, "note_bodies", identifier);
  }

  ProtectedDBPtr archive;
  std::vector<int> statuses;
};

TEST_F(ArchiveRunTest, EveryVersionBandIsCopiedOnceAndASecondRunAddsNothing) {
  for (const VersionBand band : test::AllVersionBands()) {
    SCOPED_TRACE(test::BandName(band));
    const DeviceContent content = test::GeneratedContent(11, band, 80, 40, 12);
    // The band's name is part of the identifier, because the bands share one archive and the
    // counts below must not mix.
    const std::string id = "dev" + test::BandName(band) + std::string(20, '0');
    auto device = Device(band, id, content);

    QRVArchiveThreadPtr first = RunThread(device);
    EXPECT_EQ(first->status, 100);
    EXPECT_FALSE(first->failed);
    EXPECT_TRUE(device->wasArchived);
    // 100 shows only once the run is over.
    for (std::size_t i = 0; i + 1 < statuses.size(); ++i) EXPECT_LT(statuses[i], 100);

    EXPECT_EQ(Count(*archive, "call", id), static_cast<std::int64_t>(content.calls.size()));
    // Expected note rows are the distinct last bodies plus one for every note without a body.
    // Notes with bodies {A}, {B, A}, {} and {} would give 1 + 2 = 3 rows.
    std::set<std::string> bodies;
    std::size_t bodyless = 0;
    for (const auto& note : content.notes) {
      if (note.bodies.empty())
        ++bodyless;
      else
        bodies.insert(note.bodies.back());
    }
    EXPECT_EQ(Count(*archive, "note_bodies", id), static_cast<std::int64_t>(bodies.size() + bodyless));
    std::size_t withText = 0;
    for (const auto& message : content.messages) {
      if (message.text && !message.text->empty() && message.date && *message.date > 0) ++withText;
    }
    // A lower bound only, since the parts of a message are written as rows of their own.
    EXPECT_GE(Count(*archive, "message", id), static_cast<std::int64_t>(withText));
    // Every message's own text is archived (non-ASCII, emoji and very long texts included), as
    // the end of a row of that message.
    std::size_t checked = 0;
    for (const auto& message : content.messages) {
      if (!message.text || message.text->empty() || !message.date || *message.date <= 0) continue;
      ASSERT_NE(message.rowId, 0);
      // Compares the end of the row's text, because a subject heading can stand before it: for
      // "body", length 4, the last four characters of a row ending in "\nbody" match. SQLite's
      // length and substr both count characters in text, so emoji do not shift the cut. Bound
      // values need no quoting.
      RecordSetPtr rows = archive->SQLSelect(
          "SELECT count(*) FROM message WHERE device_id=? AND ROWID=? AND substr(text, -length(?))=?",
          {id, message.rowId, *message.text, *message.text});
      ASSERT_NE(rows, nullptr) << archive->ErrorMessage();
      EXPECT_GE(rows->IdxField(1).Int64Value(), 1) << *message.text;
      ++checked;
    }
    // Shows that the loop above really looked at as many messages as were counted, so it cannot
    // pass by skipping them.
    EXPECT_EQ(checked, withText);
    // One distinct date means that the whole run stamped its calls alike.
    EXPECT_EQ(
        Rows(*archive, "SELECT DISTINCT modification_date FROM call WHERE device_id='" + id + "'").size(),
        1u);

    // The same device is run again with a new thread; an equal total over the three tables shows
    // that no row was added.
    const std::int64_t before = Total(id);
    device->Displayable(false);
    QRVArchiveThreadPtr second = RunThread(device);
    EXPECT_FALSE(second->failed);
    EXPECT_EQ(Total(id), before);
  }
}

TEST_F(ArchiveRunTest, DirectReadingOnlyPreparesTheDevice) {
  // Undoes what SetUp chose, for this test only.
  buildSettings::File_enableDirectRead(true);
  const DeviceContent content = test::GeneratedContent(3, VersionBand::From40000, 5, 5, 0);
  auto device = Device(VersionBand::From40000, "directdirectdirectdirectdirectdirect0000", content);
  QRVArchiveThreadPtr thread = RunThread(device);
  EXPECT_EQ(statuses.front(), 0);
  EXPECT_EQ(statuses.back(), 100);
  // Exactly two statuses, 0 and then 100: no progress steps show in between, as nothing is copied.
  EXPECT_EQ(statuses.size(), 2u);
  EXPECT_EQ(Total(device->identifier()), 0);
  EXPECT_TRUE(device->Displayable());
  // The device's row still gets its updated value, although no message, call or note was written.
  EXPECT_EQ(Rows(*archive,
                 "SELECT updated IS NOT NULL FROM devices WHERE identifier='" + device->identifier() + "'"),
            std::vector<std::string>{"1"});
}

TEST_F(ArchiveRunTest, TheAddressBookLocationAndTheFileLookupAnswerFromTheBackup) {
  const DeviceContent content = test::GeneratedContent(8, VersionBand::From40000, 0, 3, 0);
  auto device = Device(VersionBand::From40000, "abababababababababababababababababababab", content);
  auto thread = std::make_shared<QRVArchiveThread>(device, archive);

  const fs::path book = test::Sandbox::NewFolder("book") / "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
  // The file can be empty because what ends up in ab_loc is its name, not anything read from it.
  test::WriteFile(book, "");
  thread->ProcessAddressBook(std::make_shared<QRVmdbackup>(FolderItem::FromPath(book.string()),
                                                           "Library/AddressBook/AddressBook.sqlitedb"));
  EXPECT_EQ(Rows(*archive, "SELECT ab_loc FROM devices WHERE identifier='" + device->identifier() + "'"),
            std::vector<std::string>{book.filename().string()});

  // The hashed name of the first file of that name in the tree; the path itself when there is none.
  const std::string hashed = thread->Util_GetMddata("Library/CallHistory/call_history.db");
  // The lookup is given the path without its domain, yet must return the name hashed from domain
  // and path together.
  EXPECT_EQ(hashed, test::BackupBuilder::Stem("WirelessDomain", "Library/CallHistory/call_history.db"));
  // The path holds both kinds of quotes, so the lookup has to cope with them and still hand the
  // path back unchanged.
  EXPECT_EQ(thread->Util_GetMddata("Library/it's \"nowhere\".db"), "Library/it's \"nowhere\".db");
}

TEST_F(ArchiveRunTest, TheVariantsNothingCallsWorkLikeTheCopies) {
  const DeviceContent content = test::GeneratedContent(12, VersionBand::From40000, 0, 7, 3);
  auto device = Device(VersionBand::From40000, "twintwintwintwintwintwintwintwintwintwin", content);
  auto thread = std::make_shared<QRVArchiveThread>(device, archive);
  // Called directly on a new archive, so the seven generated calls are the only ones counted.
  thread->ProcessCalls1(test::MapEntry(*device, "call_history.db"));
  EXPECT_EQ(Count(*archive, "call", device->identifier()), 7);
  EXPECT_TRUE(LogCapture::Has("QRVArchiveThread.ProcessCalls1"));
  // The older names whatever the version: a notes.sqlite has no Note table.
  EXPECT_FALSE(thread->ProcessNotes3x(test::MapEntry(*device, "notes.sqlite")));
  EXPECT_TRUE(LogCapture::Has("QRVArchiveThread.ProcessNotes Exception."));
}

}  // namespace
}  // namespace qrv
