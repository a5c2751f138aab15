// One holder of an archive connection at a time: who waits, when the wait is given up, and the
// commit that is left to the run under way.
#include "archive/ArchiveTurn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveDeviceFixture.h"
#include "archive/ArchiveTestSupport.h"
#include "archive/ArchiveTransaction.h"
#include "common/ProtectedDB.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::QueryRows;

class ArchiveTurnTest : public test::ArchiveTest {
protected:
  void SetUp() override {
    file = test::Sandbox::NewFolder("turn") / "Quorvane.data";
    archive = test::NewArchive(file);
  }
  void Finish(const std::shared_ptr<Thread>& thread) { test::WaitEnded(*thread); }

  fs::path file;
  ProtectedDBPtr archive;
};

TEST_F(ArchiveTurnTest, AWaiterGetsTheTurnOnlyOnceItsHolderGaveItBackAndNoCommitComesBetween) {
  // A run on a thread of its own writes a row inside its transaction and holds on for a while.
  bool released = false;
  bool holding = false;
  auto holder = std::make_shared<Thread>([&] {
    ArchiveTurn turn(*archive, false);
    archive->SQLExecute("SAVEPOINT work; INSERT INTO devices(identifier) VALUES ('half')");
    holding = true;
    for (int i = 0; i < 50; ++i) Application::YieldToNextThread();
    archive->SQLExecute("ROLLBACK TO work; RELEASE work");
    released = true;
  });
  holder->Run();
  while (!holding) Application::YieldToNextThread();

  // A commit asked for meanwhile (the end of the batch over all devices, the closing) would
  // commit the half-done work: it is left to the holder.
  EXPECT_FALSE(ArchiveTransaction::CommitArchive(*archive));
  EXPECT_TRUE(LogCapture::Has("ArchiveTransaction.CommitArchive: left to the run under way"));
  EXPECT_TRUE(ArchiveTurn::HeldElsewhere(*archive));

  ArchiveTurn waiter(*archive, true);
  EXPECT_TRUE(waiter.Held());
  EXPECT_TRUE(released);
  EXPECT_FALSE(ArchiveTurn::HeldElsewhere(*archive));
  EXPECT_TRUE(ArchiveTransaction::CommitArchive(*archive));  // the holder's own commit goes through
  EXPECT_EQ(QueryRows(file, "SELECT count(*) FROM devices"), std::vector<std::string>{"0"});
  Finish(holder);
}

TEST_F(ArchiveTurnTest, AWaitThatCouldNeverEndIsGivenUp) {
  // The caller's own context holds the turn already.
  {
    ArchiveTurn first(*archive, false);
    ASSERT_TRUE(first.Held());
    ArchiveTurn second(*archive, false);
    EXPECT_FALSE(second.Held());
  }
  // The holding thread is suspended: nothing would give the turn back while the caller waits.
  auto holder = std::make_shared<Thread>([&] {
    ArchiveTurn turn(*archive, false);
    Thread::Current()->Suspend();
  });
  holder->Run();
  while (!ArchiveTurn::HeldElsewhere(*archive)) Application::YieldToNextThread();
  {
    ArchiveTurn waiter(*archive, false);
    EXPECT_FALSE(waiter.Held());
  }
  EXPECT_TRUE(
      LogCapture::HasPrefix("ArchiveTurn: the archive is held by work that cannot end while this waits"));
  holder->Resume();
  Finish(holder);
  ArchiveTurn after(*archive, false);
  EXPECT_TRUE(after.Held());
}

}  // namespace
}  // namespace qrv
