#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/BackupRootFixtures.h"
#include "fixtures/HostileFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/ScopeExit.h"
#include "ui/navigation/NavLog.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// The built program, in the bundle beside the tests' folder.
fs::path Program() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Quorvane" / "Contents" / "MacOS" /
         "quorvane";
}

// A world of its own for one run of the program: HOME, the XDG folders and TMPDIR.
struct World {
  fs::path root = test::Sandbox::NewFolder("binary");
  fs::path Config() const { return root / "config"; }
  fs::path Data() const { return root / "data"; }
  fs::path Documents() const { return root / "documents"; }
  // The system's temporary folder; worlds of one user may share it, as runs of one user do.
  fs::path temp = root / "tmp";
  fs::path Temp() const { return temp; }
  fs::path BackupRoot() const { return Data() / "MobileSync" / "Backup"; }
  fs::path PrefFile() const { return Config() / "Quorvane" / "com.tovramesh-kl.wQAR.plist"; }

  std::vector<std::string> Environment(bool display) const {
    fs::create_directories(Temp());
    std::vector<std::string> env = {"HOME=" + root.string(),
                                    "XDG_CONFIG_HOME=" + Config().string(),
                                    "XDG_DATA_HOME=" + Data().string(),
                                    "XDG_DOCUMENTS_DIR=" + Documents().string(),
                                    "TMPDIR=" + Temp().string(),
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "QTWEBENGINE_DISABLE_SANDBOX=1",
                                    "PATH=/usr/bin:/bin"};
    if (display) env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
  }

  void ArchiveOnDisk() const {
    fs::create_directories(Documents());
    test::WriteFile(
        PrefFile(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Options</key>"
        "<dict><key>ddat</key><true/></dict></dict></plist>");
  }
};

struct ChildRun {
  pid_t pid = -1;
  fs::path errors;
};

// Starts `program` (the built one unless another copy is given) in the world; with `user`, as that
// user: the child gives up root's privileges before it becomes the program.
ChildRun Start(const World& world, const std::vector<std::string>& args, bool display,
               const fs::path& program = Program(), std::optional<uid_t> user = std::nullopt) {
  ChildRun run;
  run.errors = world.root / "stderr.txt";
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env = world.Environment(display);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  if (user) {
    const int errors = ::open(run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const ScopeExit close([&] {
      if (errors >= 0) ::close(errors);
      if (nothing >= 0) ::close(nothing);
    });
    if (errors < 0 || nothing < 0) {
      ADD_FAILURE() << "cannot open the program's outputs: " << std::strerror(errno);
      return run;
    }
    // Only system calls between fork and exec: the test process runs other threads.
    run.pid = ::fork();
    if (run.pid == 0) {
      if (::dup2(errors, 2) < 0 || ::dup2(nothing, 1) < 0 || ::setgroups(0, nullptr) != 0 ||
          ::setgid(*user) != 0 || ::setuid(*user) != 0) {
        ::_exit(126);
      }
      ::execve(cargv[0], cargv.data(), cenv.data());
      ::_exit(127);
    }
    EXPECT_GT(run.pid, 0) << "cannot start a child: " << std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  EXPECT_EQ(posix_spawn(&run.pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The exit code, or -1 when the program had to be killed after the time allowed. Woken by the
// program's end, never by a clock: `seconds` bounds only a program that hangs.
int Wait(const ChildRun& run, int seconds) {
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, run.pid, 0));
  if (exited < 0) {
    ADD_FAILURE() << "cannot watch the program: " << std::strerror(errno);
  } else {
    pollfd fd{exited, POLLIN, 0};
    static_cast<void>(poll(&fd, 1, seconds * 1000));
    ::close(exited);
  }
  int status = 0;
  if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  kill(run.pid, SIGKILL);
  waitpid(run.pid, &status, 0);
  return -1;
}

// Whether the program's standard error came to hold `text`. Woken by each write to the file and by
// the program's end, never by a clock: `seconds` bounds only a program that hangs.
bool WaitForLine(const ChildRun& run, std::string_view text, int seconds) {
  const int changes = inotify_init1(IN_CLOEXEC);
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, run.pid, 0));
  const ScopeExit close([&] {
    if (changes >= 0) ::close(changes);
    if (exited >= 0) ::close(exited);
  });
  if (changes < 0 || exited < 0 || inotify_add_watch(changes, run.errors.c_str(), IN_MODIFY) < 0) {
    ADD_FAILURE() << "cannot watch the program: " << std::strerror(errno);
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (test::ReadFile(run.errors).find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd fds[] = {{changes, POLLIN, 0}, {exited, POLLIN, 0}};
    if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) return false;
    if (fds[1].revents != 0) return test::ReadFile(run.errors).find(text) != std::string::npos;
    char events[4096];
    static_cast<void>(read(changes, events, sizeof events));
  }
  return true;
}

int ArchivedDevices(const fs::path& file) {
  Database db(file.string());
  if (!fs::exists(file) || !db.Connect()) return -1;
  RecordSetPtr rows = db.SQLSelect("SELECT count(*) AS n FROM devices");
  return rows && !rows->IsEOF() ? static_cast<int>(rows->Field("n").IntegerValue()) : -1;
}

// The rows the archive file holds for one device in one table; a message in parts is one message.
int ArchivedRows(const fs::path& file, const std::string& table, const std::string& identifier) {
  Database db(file.string());
  if (!db.Connect()) return -1;
  const std::string counted = table == "message" ? "count(DISTINCT ROWID)" : "count(*)";
  RecordSetPtr rows = db.SQLSelect(
      "SELECT " + counted + " AS n FROM " + table + " WHERE device_id = ? COLLATE NOCASE", {identifier});
  return rows && !rows->IsEOF() ? static_cast<int>(rows->Field("n").IntegerValue()) : -1;
}

class AppBinaryTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(Program())) GTEST_SKIP() << "the program is not built: " << Program();
  }
};

TEST_F(AppBinaryTest, WithoutADisplayItSaysSoAndExits2) {
  World world;
  ChildRun run = Start(world, {}, false);
  EXPECT_EQ(Wait(run, 30), 2);
  EXPECT_NE(test::ReadFile(run.errors).find("xvfb-run"), std::string::npos);
  EXPECT_FALSE(fs::exists(world.Config() / "Quorvane"));
}

TEST_F(AppBinaryTest, BatchArchivesEveryDeviceWithoutADisplayAndLeavesTheRootAlone) {
  World world;
  const std::vector<test::RootDevice> devices = test::WriteBackupRoot(world.BackupRoot());
  world.ArchiveOnDisk();
  const auto before = test::FingerprintOf(world.BackupRoot());
  ChildRun run = Start(world, {"-ARCHIVE"}, false);
  EXPECT_EQ(Wait(run, 240), 0) << test::ReadFile(run.errors);
  const fs::path file = world.Documents() / "Quorvane.data";
  EXPECT_GE(ArchivedDevices(file), 2);
  // Each readable device's messages, calls and notes are in the archive, as many as it holds.
  int archived = 0;
  for (const test::RootDevice& device : devices) {
    if (device.identifier.empty() || device.encrypted) continue;
    SCOPED_TRACE(device.folder);
    EXPECT_EQ(ArchivedRows(file, "message", device.identifier), device.messages - device.emptyMessages);
    EXPECT_EQ(ArchivedRows(file, "call", device.identifier), device.calls);
    EXPECT_EQ(ArchivedRows(file, "note_bodies", device.identifier), device.notes);
    archived += device.messages - device.emptyMessages + device.calls + device.notes;
  }
  EXPECT_GT(archived, 0) << "no device with rows to archive";
  EXPECT_TRUE(test::FingerprintDiff(before, test::FingerprintOf(world.BackupRoot())).empty());
}

TEST_F(AppBinaryTest, BatchRefusesWhatWouldKeepNothing) {
  struct Case {
    const char* name;
    bool onDisk;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"unknown id", true, {"-archive", std::string(40, 'a')}},
      {"short id", true, {"-archive", "abc"}},
      {"archive in memory", false, {"-archive"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    test::WriteBackupRoot(world.BackupRoot());
    if (c.onDisk) world.ArchiveOnDisk();
    ChildRun run = Start(world, c.args, false);
    EXPECT_EQ(Wait(run, 240), 1) << test::ReadFile(run.errors);
    EXPECT_NE(test::ReadFile(run.errors), "");
    if (!c.onDisk) {
      EXPECT_FALSE(fs::exists(world.Documents() / "Quorvane.data"));
    }
  }
}

TEST_F(AppBinaryTest, SigtermSavesThePreferencesRemovesTheTempFolderAndExits0) {
  World world;
  test::WriteBackupRoot(world.BackupRoot());
  ChildRun run = Start(world, {}, true);
  // Up once the window shows its first screen: the preferences are read by then and the temporary
  // folder made. The wait is for that line, however long a loaded machine takes to get there.
  const fs::path temp = world.Temp() / ("Quorvane-temp-" + std::to_string(::geteuid()));
  if (!WaitForLine(run, NavLog::kPushPrefix, 240)) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    FAIL() << "the window never came up: " << test::ReadFile(run.errors);
  }
  ASSERT_TRUE(fs::exists(world.PrefFile()));
  ASSERT_TRUE(fs::exists(temp));
  kill(run.pid, SIGTERM);
  EXPECT_EQ(Wait(run, 60), 0) << test::ReadFile(run.errors);
  // The window put the phone format into the list; the saved file has it.
  EXPECT_NE(test::ReadFile(world.PrefFile()).find("pFmt"), std::string::npos);
  EXPECT_FALSE(fs::exists(temp));
}

// Whether every folder from the root down to `folder` lets other users through.
bool OthersMayEnter(const fs::path& folder) {
  for (fs::path at = folder;; at = at.parent_path()) {
    if ((fs::status(at).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
    if (at == at.root_path()) return true;
  }
}

// The program run from another file system than the system's, as from a USB stick or a second
// disk: a copy of its bundle at the root of a tmpfs of its own. It keeps its preference, support and
// temporary files in "Quorvane" at that root (the bundle's own folder there, beside "Contents"),
// nothing in the user's configuration, and never makes the backup root it misses; a stick that
// cannot hold the folder leaves it in the user's configuration instead. As root, and as a user
// whose stick it is (the child gives up root). Only root may mount: the tests run as a user skip.
TEST_F(AppBinaryTest, FromAnotherVolumeItsFoldersTravelWithIt) {
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    std::optional<uid_t> user;
    bool readOnly;
  };
  const Case cases[] = {
      {"root", std::nullopt, false},
      {"a user's own stick", kNobody, false},
      {"a read-only stick", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    const fs::path stick = test::Sandbox::NewFolder("stick");
    test::ScopedTmpfs mount(stick, std::size_t{512} << 20, c.user);
    if (!mount.Active()) GTEST_SKIP() << "no file system of its own to run the program from: " << mount.Why();
    const fs::path bundle = stick / "Quorvane";
    fs::copy(Program().parent_path().parent_path().parent_path(), bundle, fs::copy_options::recursive);
    const fs::path own = bundle;  // the program's folder at the stick's root is the bundle's
    const fs::path temp = own / "Temporary Files";
    test::WriteFile(temp / "left.txt", "from an earlier run");
    if (c.readOnly && !mount.MakeReadOnly()) GTEST_SKIP() << mount.Why();
    // The user must reach the world and the stick: the sandbox is root's alone otherwise.
    if (c.user && !OthersMayEnter(test::Sandbox::Root().parent_path())) {
      std::cerr << "skipped: " << c.name << ": another user cannot reach the sandbox in "
                << test::Sandbox::Root().parent_path() << "\n";
      continue;
    }
    const fs::perms sandbox = fs::status(test::Sandbox::Root()).permissions();
    const ScopeExit restore([&] { fs::permissions(test::Sandbox::Root(), sandbox); });
    if (c.user) {
      fs::permissions(test::Sandbox::Root(), fs::perms::others_exec | fs::perms::group_exec,
                      fs::perm_options::add);
      fs::create_directories(world.Temp());
      // The world is the user's, and so is what the user copied onto the stick.
      for (const fs::path& top : {world.root, bundle}) {
        ASSERT_EQ(::chown(top.c_str(), *c.user, *c.user), 0) << top;
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
          ASSERT_EQ(::lchown(entry.path().c_str(), *c.user, *c.user), 0) << entry.path();
        }
      }
    }
    const uid_t uid = c.user.value_or(::geteuid());

    ChildRun run = Start(world, {}, true, bundle / "Contents" / "MacOS" / "quorvane", c.user);
    ASSERT_GT(run.pid, 0);
    const bool alerted = WaitForLine(run, "Backup folder is empty", 240);
    const std::string log = test::ReadFile(run.errors);
    // What the running program has made of its folders.
    const bool ownPreferences = fs::exists(own / "com.tovramesh-kl.wQAR.plist");
    const bool ownSupport = fs::exists(own / "Images" / "TopLeft.png");
    const bool ownTemp = fs::is_directory(temp);
    const fs::perms tempMode = fs::status(temp).permissions() & fs::perms::all;
    const bool leftOver = fs::exists(temp / "left.txt");
    const bool userPreferences = fs::exists(world.Config() / "Quorvane" / "com.tovramesh-kl.wQAR.plist");
    const bool userTemp = fs::exists(world.Temp() / ("Quorvane-temp-" + std::to_string(uid)));
    const bool backupRoot = fs::exists(world.Data() / "MobileSync");
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(Wait(run, 60), 0) << test::ReadFile(run.errors);
    ASSERT_TRUE(alerted) << log;

    EXPECT_EQ(ownPreferences, !c.readOnly);
    EXPECT_EQ(ownSupport, !c.readOnly);
    if (!c.readOnly) {
      EXPECT_TRUE(ownTemp) << "the temporary folder is not made again once emptied";
      EXPECT_EQ(tempMode, fs::perms::owner_all) << "the temporary folder is open to others";
    }
    EXPECT_EQ(leftOver, c.readOnly) << "the temporary files of an earlier run are not emptied";
    EXPECT_EQ(userPreferences, c.readOnly);
    EXPECT_EQ(userTemp, c.readOnly);
    EXPECT_FALSE(backupRoot) << "off the system's volume the backup root is not made";
    if (c.user && ownPreferences) {
      struct stat file {};
      ASSERT_EQ(::stat((own / "com.tovramesh-kl.wQAR.plist").c_str(), &file), 0);
      EXPECT_EQ(file.st_uid, *c.user) << "the program did not run as the user";
    }
    if (c.readOnly) {
      EXPECT_NE(log.find("keeps no folder on " + stick.string()), std::string::npos) << log;
    } else {
      EXPECT_FALSE(fs::exists(temp)) << "the temporary folder is not removed at quit";
    }
  }
}

// What stands at a path, as the entry itself (a link as the link): its mode, its owner and, for a
// folder, the names in it.
struct EntryState {
  mode_t mode = 0;
  uid_t owner = 0;
  std::vector<std::string> names;
  bool operator==(const EntryState&) const = default;
};

void PrintTo(const EntryState& state, std::ostream* out) {
  *out << "mode " << std::oct << state.mode << std::dec << ", owner " << state.owner << ", holding {";
  for (const std::string& name : state.names) *out << " " << name;
  *out << " }";
}

EntryState StateOf(const fs::path& path) {
  EntryState state;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return state;
  state.mode = info.st_mode;
  state.owner = info.st_uid;
  if (S_ISDIR(info.st_mode)) state.names = test::EntryNames(path);
  return state;
}

// A folder of that mode and owner.
void MakeFolder(const fs::path& path, mode_t mode, uid_t owner) {
  fs::create_directory(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
}

// The folders of runs ("run-" and six characters) in a temporary folder shared by the runs.
std::vector<fs::path> RunFolders(const fs::path& shared) {
  std::vector<fs::path> runs;
  if (!fs::is_directory(shared)) return runs;
  for (const std::string& name : test::EntryNames(shared)) {
    if (name.starts_with("run-")) runs.push_back(shared / name);
  }
  return runs;
}

// The program run from a file system whose root every user may write, as a shared /tmp or
// /dev/shm is: another user may have made its folder there first, to read the pages and the
// copies of databases put in it or to plant style sheets. It keeps its folders there only in a
// "Quorvane" of the user's own that nobody else may write in, which it makes the user's alone, and
// its temporary files only in a "Temporary Files" of the user's alone; otherwise it says why and
// uses the user's folders, leaving what it found as it was. As root, and as a user (the child
// gives up root). Only root may mount: the tests run as a user skip.
TEST_F(AppBinaryTest, FromAVolumeEveryoneMayWriteItKeepsOnlyFoldersOfItsOwn) {
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* name;
    std::optional<uid_t> user;
    // Puts on the volume what was there before the run: `self` is the running user, `them` another.
    std::function<void(const fs::path& stick, uid_t self, uid_t them)> plant;
    bool ownFolder;  // the preference and support files are in "Quorvane" on the volume
    bool ownTemp;    // and the temporary files in its "Temporary Files"
  };
  const auto nothing = [](const fs::path&, uid_t, uid_t) {};
  const auto theirs = [](const fs::path& stick, uid_t, uid_t them) {
    MakeFolder(stick / "Quorvane", 0777, them);
    test::WriteFile(stick / "Quorvane" / "com.tovramesh-kl.wQAR.css",
                    "body { background: url(http://them/) }");
  };
  const auto ours = [](mode_t mode) {
    return [mode](const fs::path& stick, uid_t self, uid_t) { MakeFolder(stick / "Quorvane", mode, self); };
  };
  const auto temporary = [](mode_t mode, bool byThem) {
    return [mode, byThem](const fs::path& stick, uid_t self, uid_t them) {
      MakeFolder(stick / "Quorvane", 0700, self);
      MakeFolder(stick / "Quorvane" / "Temporary Files", mode, byThem ? them : self);
    };
  };
  const Case cases[] = {
      {"a fresh volume", std::nullopt, nothing, true, true},
      {"a fresh volume, as a user", kNobody, nothing, true, true},
      {"a folder made by another user", std::nullopt, theirs, false, false},
      {"a folder made by another user, as a user", kNobody, theirs, false, false},
      {"a folder of ours open to the group", std::nullopt, ours(0775), false, false},
      {"a folder of ours open to all, as a user", kNobody, ours(0777), false, false},
      {"a folder of ours from an earlier run", std::nullopt, ours(0755), true, true},
      {"a link to a folder of ours", std::nullopt,
       [](const fs::path& stick, uid_t self, uid_t) {
         MakeFolder(stick / "elsewhere", 0700, self);
         fs::create_directory_symlink(stick / "elsewhere", stick / "Quorvane");
       },
       false, false},
      {"temporary files of another user", std::nullopt, temporary(0700, true), true, false},
      {"temporary files open to all", std::nullopt, temporary(0777, false), true, false},
  };

  const fs::path stick = test::Sandbox::NewFolder("shared-volume");
  test::ScopedTmpfs mount(stick, std::size_t{512} << 20);
  if (!mount.Active()) GTEST_SKIP() << "no file system of its own to run the program from: " << mount.Why();
  ASSERT_EQ(::chmod(stick.c_str(), 01777), 0);
  // The program lies in a folder of its own on the volume, so that "Quorvane" at the root is not
  // its bundle.
  const fs::path bundle = stick / "programs" / "Quorvane";
  fs::create_directories(bundle.parent_path());
  fs::copy(Program().parent_path().parent_path().parent_path(), bundle, fs::copy_options::recursive);
  const fs::path own = stick / "Quorvane";
  const fs::perms sandbox = fs::status(test::Sandbox::Root()).permissions();
  const ScopeExit restore([&] { fs::permissions(test::Sandbox::Root(), sandbox); });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(stick)) {
      if (entry.path().filename() != "programs") fs::remove_all(entry.path());
    }
    World world;
    if (c.user) {
      // The user must reach the world and the program: the sandbox is root's alone otherwise.
      if (!OthersMayEnter(test::Sandbox::Root().parent_path())) {
        std::cerr << "skipped: " << c.name << ": another user cannot reach the sandbox in "
                  << test::Sandbox::Root().parent_path() << "\n";
        continue;
      }
      fs::permissions(test::Sandbox::Root(), fs::perms::others_exec | fs::perms::group_exec,
                      fs::perm_options::add);
      fs::create_directories(world.Temp());
      ASSERT_EQ(::chown(world.root.c_str(), *c.user, *c.user), 0);
      for (const auto& entry : fs::recursive_directory_iterator(world.root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), *c.user, *c.user), 0) << entry.path();
      }
    }
    const uid_t self = c.user.value_or(::geteuid());
    const uid_t them = self == 0 ? kNobody : 0;
    c.plant(stick, self, them);
    if (testing::Test::HasFatalFailure()) return;
    const fs::path planted = fs::is_directory(own / "Temporary Files") ? own / "Temporary Files" : own;
    const EntryState before = StateOf(planted);
    const EntryState elsewhere = StateOf(stick / "elsewhere");
    const fs::path userTemp = world.Temp() / ("Quorvane-temp-" + std::to_string(self));

    ChildRun run = Start(world, {}, true, bundle / "Contents" / "MacOS" / "quorvane", c.user);
    ASSERT_GT(run.pid, 0);
    const bool alerted = WaitForLine(run, "Backup folder is empty", 240);
    // Where the running program keeps its files.
    const bool ownPreferences = fs::exists(own / "com.tovramesh-kl.wQAR.plist");
    const EntryState ownFolder = StateOf(own);
    const std::vector<fs::path> ownRuns = RunFolders(own / "Temporary Files");
    const EntryState ownTemp = StateOf(own / "Temporary Files");
    const std::vector<fs::path> userRuns = RunFolders(userTemp);
    const bool userPreferences = fs::exists(world.Config() / "Quorvane" / "com.tovramesh-kl.wQAR.plist");
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(Wait(run, 60), 0) << test::ReadFile(run.errors);
    const std::string log = test::ReadFile(run.errors);
    ASSERT_TRUE(alerted) << log;

    EXPECT_EQ(ownPreferences, c.ownFolder);
    EXPECT_EQ(userPreferences, !c.ownFolder);
    if (c.ownFolder) {
      EXPECT_EQ(ownFolder.mode & 07777, 0700u) << "the folder on the volume is open to others";
      EXPECT_EQ(ownFolder.owner, self);
    } else {
      EXPECT_NE(log.find("keeps no folder on " + stick.string()), std::string::npos) << log;
    }
    EXPECT_EQ(ownRuns.size(), c.ownTemp ? 1u : 0u);
    EXPECT_EQ(userRuns.size(), c.ownTemp ? 0u : 1u);
    if (c.ownTemp) {
      EXPECT_EQ(ownTemp.mode & 07777, 0700u) << "the temporary folder is open to others";
    }
    if (c.ownFolder && !c.ownTemp) {
      EXPECT_NE(log.find("keeps no temporary files in " + (own / "Temporary Files").string()),
                std::string::npos)
          << log;
    }
    if (!c.ownTemp) {
      EXPECT_EQ(StateOf(planted), before) << "what another user could have made was changed";
    }
    EXPECT_EQ(StateOf(stick / "elsewhere"), elsewhere) << "a link was followed";
  }
}

// The files a run keeps in a temporary folder (its lock files aside), each with its inode.
std::map<fs::path, ino_t> TemporaryFiles(const fs::path& folder) {
  std::map<fs::path, ino_t> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (entry.is_regular_file() && entry.path().filename() != ".lock" &&
        ::lstat(entry.path().c_str(), &info) == 0) {
      files[entry.path()] = info.st_ino;
    }
  }
  return files;
}

// Those of `files` that are no longer there, or that another file has replaced.
std::vector<fs::path> Gone(const std::map<fs::path, ino_t>& files) {
  std::vector<fs::path> gone;
  for (const auto& [file, inode] : files) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || info.st_ino != inode) gone.push_back(file);
  }
  return gone;
}

// Runs of the program by one user at once share the temporary folder, each with a folder of its
// own in it. The second start leaves the temporary files of the first run (the records of its
// UFED extraction among them), and the second's quit leaves them too. A run that crashes leaves
// its folder but not its lock, which the kernel drops: the next start removes that folder, and
// what older versions left loose. The last quit removes the shared folder.
TEST_F(AppBinaryTest, RunsAtOnceKeepEachTheirOwnTemporaryFiles) {
  const auto up = [](const ChildRun& run) {
    if (WaitForLine(run, NavLog::kPushPrefix, 240)) return true;
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
    ADD_FAILURE() << "the window never came up: " << test::ReadFile(run.errors);
    return false;
  };
  // Each run in a world of its own but for the system's temporary folder, which they share.
  World first, second, third;
  second.temp = third.temp = first.temp;
  for (const World* world : {&first, &second, &third}) test::WriteBackupRoot(world->BackupRoot());
  const fs::path shared = first.Temp() / ("Quorvane-temp-" + std::to_string(::geteuid()));

  ChildRun one = Start(first, {}, true);
  if (!up(one)) return;
  const std::map<fs::path, ino_t> made = TemporaryFiles(shared);
  ASSERT_FALSE(made.empty()) << "the first run made no temporary files to keep";
  const std::vector<fs::path> runs = RunFolders(shared);
  EXPECT_EQ(runs.size(), 1u);

  ChildRun two = Start(second, {}, true);
  if (!up(two)) return;
  EXPECT_EQ(Gone(made), std::vector<fs::path>{}) << "the second start deleted the first run's files";
  EXPECT_EQ(RunFolders(shared).size(), 2u);
  kill(two.pid, SIGTERM);
  EXPECT_EQ(Wait(two, 60), 0) << test::ReadFile(two.errors);
  EXPECT_EQ(Gone(made), std::vector<fs::path>{}) << "the second run's quit deleted the first run's files";
  EXPECT_EQ(RunFolders(shared), runs);

  kill(one.pid, SIGKILL);  // the first run crashes
  EXPECT_EQ(Wait(one, 60), 128 + SIGKILL);
  test::WriteFile(shared / "QRVtemp001-sms.db", "left loose by an older version");
  ChildRun three = Start(third, {}, true);
  if (!up(three)) return;
  EXPECT_EQ(Gone(made).size(), made.size()) << "the files of the run that crashed stay";
  EXPECT_FALSE(fs::exists(shared / "QRVtemp001-sms.db"));
  EXPECT_EQ(RunFolders(shared).size(), 1u);
  kill(three.pid, SIGTERM);
  EXPECT_EQ(Wait(three, 60), 0) << test::ReadFile(three.errors);
  EXPECT_FALSE(fs::exists(shared)) << "the last quit leaves the shared temporary folder";
}

}  // namespace
}  // namespace qrv
