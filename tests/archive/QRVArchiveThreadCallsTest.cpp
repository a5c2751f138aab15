// The call copy: the newest-date rule, the values it keeps, its failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/QRVArchiveThread.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::DeviceContent;
using test::LogCapture;
using test::PhoneCall;
using test::Rows;
using test::VersionBand;

constexpr const char* kCallsDevice = "cccccccccccccccccccccccccccccccccccccccc";

class CallCopyTest : public test::ArchiveTest {
protected:
  void SetUp() override { archive = test::NewArchive(); }

  // Loads a backup of the device holding these calls (a new backup folder each time, as a later
  // backup of the same device would be).
  void Load(const std::vector<PhoneCall>& calls, const std::string& replacedDb = {}) {
    DeviceContent content;
    content.calls = calls;
    content.withSms = content.withNotes = false;
    if (!replacedDb.empty()) content.replaced.push_back({"call_history.db", replacedDb});
    const fs::path folder =
        test::WriteDeviceBackup(test::Sandbox::NewFolder("calls") / "dev", VersionBand::From40000,
                                kCallsDevice, content, test::BackupForm::Mbdb);
    device = test::LoadDevice(folder, archive);
    thread = std::make_shared<QRVArchiveThread>(device, archive);
  }
  void Copy() { thread->ProcessCalls(test::MapEntry(*device, "call_history.db")); }

  static PhoneCall Call(std::int64_t date, const std::string& address) {
    PhoneCall c;
    c.date = date;
    c.address = address;
    c.duration = 30;
    return c;
  }

  std::vector<std::string> Dates() {
    return Rows(*archive, "SELECT date FROM call ORDER BY CAST(date AS REAL)");
  }

  ProtectedDBPtr archive;
  std::shared_ptr<qrvDevice> device;
  QRVArchiveThreadPtr thread;
};

TEST_F(CallCopyTest, OnlyCallsAfterTheNewestArchivedOneAreCopiedComparedAsNumbers) {
  // Nine and ten digits: compared as text, "999999999" would be the newest and the ten-digit
  // call would be copied again by every run.
  Load({Call(999999999, "+1"), Call(1000000000, "+2")});
  Copy();
  EXPECT_EQ(Dates(), (std::vector<std::string>{"999999999", "1000000000"}));

  Load({Call(999999999, "+1"), Call(1000000000, "+2"), Call(1000000000, "+3 same second"),
        Call(1000000001, "+4")});
  Copy();
  EXPECT_EQ(Dates(), (std::vector<std::string>{"999999999", "1000000000", "1000000001"}));
  Copy();
  EXPECT_EQ(Dates().size(), 3u);
  EXPECT_EQ(Rows(*archive,
                 "SELECT address, duration, flags, id, device_id, modification_date, ROWID FROM call "
                 "WHERE date='1000000001'"),
            std::vector<std::string>{"+4|30|4|-1|" + std::string(kCallsDevice) + "|300000000C|NULL"});
}

TEST_F(CallCopyTest, ValuesKeepTheirTypesFractionsAndSixtyFourBits) {
  const fs::path file = test::Sandbox::NewFolder("custom") / "call_history.db";
  test::MakeDatabase(
      file,
      "CREATE TABLE call(ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER, duration REAL, "
      "flags INTEGER, id INTEGER);"
      "INSERT INTO call VALUES (1, 'O''Brien ☎', 300000000, 12.5, 5, 1099511627776);"
      "INSERT INTO call VALUES (2, NULL, 300000100, 0.25, 4, -1);");
  Load({}, test::ReadFile(file));
  Copy();
  EXPECT_EQ(
      Rows(*archive, "SELECT address, date, duration, typeof(duration), id FROM call ORDER BY date"),
      (std::vector<std::string>{"O'Brien ☎|300000000|12.5|real|1099511627776", "|300000100|0.25|real|-1"}));
}

TEST_F(CallCopyTest, AnUnreadableCallDatabaseIsReportedAndRaised) {
  Load({Call(1, "+1")});
  // The record of a file that is no database (the map leaves such files out; the copy is given
  // one all the same).
  const fs::path bad = test::Sandbox::NewFolder("bad") / "call_history.db";
  test::WriteFile(bad, std::string(4096, 'z'));
  auto entry = std::make_shared<QRVmdbackup>(FolderItem::FromPath(bad.string()),
                                             "Library/CallHistory/call_history.db");
  EXPECT_THROW(thread->ProcessCalls(entry), RuntimeException);
  EXPECT_TRUE(LogCapture::Has("QRVArchiveThread.ProcessDatabase Error: Could Not Connect"));
  EXPECT_TRUE(LogCapture::HasPrefix("QRVArchiveThread.ProcessCalls could not open call_history.db: "));
  EXPECT_TRUE(LogCapture::Has("! EXCEPTIONQRVArchiveThread.ProcessCalls"));
  EXPECT_EQ(Dates().size(), 0u);
}

TEST_F(CallCopyTest, AFractionalDateIsKeptAndItsCallIsNotCopiedAgain) {
  // A fraction in the phone's column of integers, and one longer than the archive's text form of
  // a number keeps (it is rounded down there).
  struct Case {
    const char* declared;
    const char* date;
    const char* archived;
    const char* later;
  };
  for (const Case& c : {Case{"INTEGER", "500.7", "500.7", "500.9"},
                        Case{"REAL", "1234567890.1234541", "1234567890.12345", "1234567890.2"}}) {
    SCOPED_TRACE(c.declared);
    archive = test::NewArchive();
    const auto backup = [&](const std::string& rows) {
      const fs::path file = test::Sandbox::NewFolder("fraction") / "call_history.db";
      test::MakeDatabase(
          file, std::string("CREATE TABLE call(ROWID INTEGER PRIMARY KEY, address TEXT, date ") + c.declared +
                    ", duration INTEGER, flags INTEGER, id INTEGER);" + rows);
      Load({}, test::ReadFile(file));
    };
    const std::string first = std::string("INSERT INTO call VALUES (1, '+1', ") + c.date + ", 30, 4, -1);";
    backup(first);
    Copy();
    EXPECT_EQ(Dates(), std::vector<std::string>{c.archived});
    Copy();
    EXPECT_EQ(Dates().size(), 1u);
    backup(first + "INSERT INTO call VALUES (2, '+2', " + c.later + ", 30, 4, -1);");
    Copy();
    Copy();
    EXPECT_EQ(Dates(), (std::vector<std::string>{c.archived, c.later}));
  }
}

}  // namespace
}  // namespace qrv
