// Files that are no regular files (named pipes above all) are refused by every opener without
// waiting: a pipe's open() waits for a writer, and every thread of the program would wait with it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixtures/HostileFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/files/TextInputStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// One way of opening or copying a file, with the check that it was refused. The name appears in
// failure messages and is also compared by the link test to pick the cases it leaves out, so
// renaming an entry can change what runs.
struct Opener {
  const char* name;
  // True when the opener refused the file.
  std::function<bool(const fs::path&)> refuses;
};

// Both tests of refusal walk this table. Each check builds its own objects, so no opener's outcome
// hangs on the one before it.
const Opener kOpeners[] = {
    {"BinaryStream::OpenFile", [](const fs::path& p) { return BinaryStream::OpenFile(p, false) == nullptr; }},
    {"BinaryStream::OpenFile writable",
     [](const fs::path& p) { return BinaryStream::OpenFile(p, true) == nullptr; }},
    {"FolderItem::OpenAsBinaryFile",
     [](const fs::path& p) {
       // The item is kept in a variable because the error code is read from the same item after
       // the open: a null stream with no error recorded does not count as a refusal.
       FolderItemPtr item = FolderItem::FromPath(p);
       return item->OpenAsBinaryFile(false) == nullptr && item->LastErrorCode() != FolderItem::kNoError;
     }},
    {"FolderItem::OpenAsTextFile",
     [](const fs::path& p) { return FolderItem::FromPath(p)->OpenAsTextFile() == nullptr; }},
    {"XmlDocument::LoadXmlFile",
     [](const fs::path& p) {
       XmlDocument document;
       // Only an IOException counts as a refusal. A load that returns normally gives false, and an
       // exception of another type leaves the lambda and fails the test.
       try {
         document.LoadXmlFile(p);
       } catch (const IOException&) {
         return true;
       }
       return false;
     }},
    {"Database::Connect read-only",
     [](const fs::path& p) {
       Database db(p.string());
       // Read-only is set before connecting, and a failed connection must also leave an error code
       // other than zero.
       db.ReadOnly(true);
       return !db.Connect() && db.ErrorCode() != 0;
     }},
    {"Database::Connect",
     [](const fs::path& p) {
       Database db(p.string());
       return !db.Connect();
     }},
    {"Database::AttachDatabase",
     [](const fs::path& p) {
       Database db;
       // The connection without a path has to succeed first. Were it to fail, the result would be
       // false, so a broken Connect cannot pass for a refused attachment.
       return db.Connect() && !db.AttachDatabase(p.string(), "other", true);
     }},
    {"FolderItem::CopyFileTo",
     [](const fs::path& p) {
       const fs::path to = Sandbox::NewFolder("copy") / "copied";
       const bool refused = !FolderItem::FromPath(p)->CopyFileTo(FolderItem::FromPath(to));
       // The target is looked at without following links, so a refused copy that still left an
       // entry there, even a dangling link, fails.
       return refused && !fs::exists(fs::symlink_status(to));
     }},
};

TEST(NonRegularFileTest, NamedPipeIsRefusedWithoutWaiting) {
  for (const Opener& opener : kOpeners) {
    // Each opener gets a pipe of its own, so a sprung trap points to the opener that set it off.
    FifoTrap fifo(Sandbox::NewFolder("fifo") / "Info.plist");
    EXPECT_TRUE(opener.refuses(fifo.Path())) << opener.name;
    EXPECT_FALSE(fifo.Sprung()) << opener.name << " waited on the pipe";
  }
}

TEST(NonRegularFileTest, LinkToPipeAndSocketAreRefused) {
  const fs::path folder = Sandbox::NewFolder("special");
  FifoTrap fifo(folder / "pipe");
  fs::create_symlink(fifo.Path(), folder / "link-to-pipe");
  // A socket bound in the folder: there is no reader to wait for, but nothing to read either.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (folder / "sock").string();
  // Strictly less, because copy() writes no terminating zero: the last byte has to stay as the
  // zero initialisation left it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const fs::path& path : {folder / "link-to-pipe", folder / "sock", fs::path("/dev/zero")}) {
    for (const Opener& opener : kOpeners) {
      // Only the entry named "BinaryStream::OpenFile writable" matches, so the device is not
      // offered to that opener.
      if (path == "/dev/zero" && std::string(opener.name).find("writable") != std::string::npos) continue;
      // A copy takes a link as a link, whatever it leads to.
      if (path.filename() == "link-to-pipe" && std::string(opener.name) == "FolderItem::CopyFileTo") continue;
      EXPECT_TRUE(opener.refuses(path)) << opener.name << " " << path;
    }
  }
  // One pipe serves the whole loop here, so this tells that some opener waited on it but not
  // which.
  EXPECT_FALSE(fifo.Sprung());
  ::close(sock);
}

TEST(NonRegularFileTest, RegularFileStillOpensAndReads) {
  const fs::path file = Sandbox::NewFolder("regular") / "data.bin";
  WriteFile(file, "abc");
  BinaryStreamPtr stream = BinaryStream::OpenFile(file, false);
  ASSERT_TRUE(stream);
  // Asking for ten bytes of a three-byte file returns the three there are, not an error.
  EXPECT_EQ(stream->Read(10), "abc");
  int errorNumber = 0;
  // A folder is refused as well, with the system's reason handed back through the third argument.
  EXPECT_EQ(BinaryStream::OpenFile(file.parent_path(), false, &errorNumber), nullptr);
  EXPECT_EQ(errorNumber, EISDIR);
}

}  // namespace
}  // namespace qrv::test
