// The selective clone of core restore: 2 and 1,000 marked files of a Manifest.mbdb/.mbdx backup
// cloned as the menu item clones them (marks set through the file browser's toggle, the clone
// made through Restore_CreateBackup with its two questions answered), beside a plain copy (cp)
// of the same files in the same run: the marked files and the index files the clone copies.
// BM_Clone runs it under the library's own services (no window); BM_CloneInWindow under the
// main window, offscreen, with its cover, status line and event pump, as the user meets it.
//
// Each row's time is the clone's as the user waits for it, from the OK of its question to the
// next question; its counters are those seconds per run (clone_s), the whole menu action's with
// both questions (whole_s), cp's (cp_s) and the ratio of the clone's time to cp's (x_cp).
//
// The default backup holds 400 files, 2 and 200 of them marked (only 200 in the window), so that
// a quick run of every benchmark stays quick. QRV_BENCH_FILES=100000 (a comma-separated list of sizes) clones
// 2 and 1,000 files of a backup of each size instead:
//
//   QRV_BENCH_FILES=100000 build/rel/bench/clone_bench
//
// The clone's time should follow what it copies, not the size of the backup it copies from.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BenchMbdb.h"
#include "BenchSizes.h"
#include "BenchWindow.h"
#include "backup/library/CoreRestoreMethods.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/SHA1.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "ui/window/Main.h"

extern char** environ;

namespace {

using namespace qrv;
namespace fs = std::filesystem;

constexpr const char* kIdentifier = "c10e000000000000000000000000000000000001";
// The files that may be marked: at most kMarkable, half the backup's files when it is smaller,
// spread over it, each a small photo's size.
constexpr std::size_t kMarkable = 1000;

std::size_t Markable(std::size_t files) { return std::min(kMarkable, files / 2); }
constexpr std::size_t kPhotoBytes = 24 * 1024;

// Domains and path shapes as a phone backup has them; the markable files are camera-roll photos.
std::pair<std::string, std::string> FileNumber(std::size_t i, bool photo) {
  if (photo) {
    return {"CameraRollDomain",
            "Media/DCIM/" + std::to_string(100 + i % 40) + "APPLE/IMG_" + std::to_string(i) + ".JPG"};
  }
  switch (i % 3) {
    case 0:
      return {"HomeDomain", "Library/Caches/com.vendor.cache" + std::to_string(i % 50) + "/Data/" +
                                std::to_string(i % 7) + "/item" + std::to_string(i) + ".plist"};
    case 1:
      return {"AppDomain-com.vendor.app" + std::to_string(i % 300),
              "Documents/Folder" + std::to_string(i % 11) + "/Sub/file" + std::to_string(i) + ".dat"};
    default:
      return {"MediaDomain",
              "Media/PhotoData/Thumbnails/" + std::to_string(i % 90) + "/t" + std::to_string(i) + ".ithmb"};
  }
}

// A small photo's bytes: one block of varied bytes made once, told apart by its first eight.
std::string PhotoBytes(std::size_t seed) {
  static const std::string block = [] {
    std::string bytes(kPhotoBytes, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (char& c : bytes) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = static_cast<char>(state);
    }
    return bytes;
  }();
  return bench::MbdbWriter::BigEndian(seed, 8) + block.substr(8);
}

const char* kInfo =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>Build Version</key><string>8C148</string>\n"
    "<key>Device Name</key><string>Bench Phone</string>\n"
    "<key>Display Name</key><string>Bench Phone</string>\n"
    "<key>Last Backup Date</key><date>2011-01-10T10:00:00Z</date>\n"
    "<key>Product Type</key><string>iPhone3,1</string>\n"
    "<key>Product Version</key><string>4.2.1</string>\n"
    "<key>Target Identifier</key><string>c10e000000000000000000000000000000000001</string>\n"
    "<key>Unique Identifier</key><string>c10e000000000000000000000000000000000001</string>\n"
    "</dict>\n</plist>\n";

const char* kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>IsEncrypted</key><false/>\n<key>Version</key><string>9.0</string>\n</dict>\n</plist>\n";

const char* kStatus =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>SnapshotState</key><string>finished</string>\n</dict>\n</plist>\n";

// A backup root holding one backup of `files` files, written once per size and removed at exit.
struct Backup {
  fs::path root;
  fs::path folder;
  std::vector<std::string> photoKeys;   // the file-tree key path of every markable file
  std::vector<std::string> photoNames;  // and its hashed name, in the same order
};

struct Made {
  fs::path base;
  std::map<std::size_t, Backup> backups;
  ~Made() {
    std::error_code ignored;
    if (!base.empty()) fs::remove_all(base, ignored);
  }
};

Made& Scratch() {
  static Made made;
  if (made.base.empty()) {
    std::string pattern = (fs::temp_directory_path() / "qrv-clone-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    made.base = pattern;
  }
  return made;
}

const Backup& MakeBackup(std::size_t files) {
  Made& made = Scratch();
  if (auto found = made.backups.find(files); found != made.backups.end()) return found->second;
  Backup backup;
  backup.root = made.base / ("root-" + std::to_string(files));
  backup.folder = backup.root / kIdentifier;
  fs::create_directories(backup.folder);
  const std::size_t markable = Markable(files);
  const std::size_t step = std::max<std::size_t>(1, files / std::max<std::size_t>(markable, 1));
  bench::MbdbWriter index;
  for (std::size_t i = 0; i < files; ++i) {
    const bool photo = i % step == 0 && backup.photoKeys.size() < markable;
    const auto [domain, path] = FileNumber(i, photo);
    const std::string bytes = photo ? PhotoBytes(i) : std::string();
    const std::string name = index.Add(domain, path, SHA1::Hash(bytes), bytes.size());
    std::ofstream(backup.folder / name, std::ios::binary) << bytes;
    if (photo) {
      std::string key = domain;
      if (const auto dash = key.find('-'); dash != std::string::npos) key[dash] = '/';
      backup.photoKeys.push_back("/Files/" + key + "/" + path);
      backup.photoNames.push_back(name);
    }
  }
  index.Save(backup.folder);
  std::ofstream(backup.folder / "Info.plist") << kInfo;
  std::ofstream(backup.folder / "Manifest.plist") << kManifest;
  std::ofstream(backup.folder / "Status.plist") << kStatus;
  return made.backups.emplace(files, std::move(backup)).first->second;
}

// The application: the backup root of the benchmark's backup.
class BenchApp : public AppServices {
public:
  int StageCode() const override { return 3; }
  FolderItemPtr mobilesyncfolder() override { return root; }
  FolderItemPtr root;
};

// The clone's two questions as a person answers them: the first (the clone's name) OK, the second
// (reveal the backup folder) Cancel. The clone's time is the user's: from the OK to the second
// question. Any other question is kept for the run to fail on (the clone could not be written).
struct Questions {
  using Clock = std::chrono::steady_clock;

  // The caption that answers the question whose text is `text`.
  std::string Answer(const std::string& text) {
    if (text.find(LastLine(MyLocalizableStrings::kCoreRestoreCreatePrompt())) != std::string::npos) {
      answered = Clock::now();
      return MyLocalizableStrings::kOKButton();
    }
    asked = Clock::now();
    if (text.find(LastLine(MyLocalizableStrings::kCoreRestoreWarning())) == std::string::npos)
      unexpected = text;
    return MyLocalizableStrings::kCancelButton();
  }
  // An alert's text breaks its lines at "\\n"; the last line names the question.
  static std::string LastLine(const std::string& text) {
    const std::size_t at = text.rfind("\\n");
    return at == std::string::npos ? text : text.substr(at + 2);
  }

  Clock::time_point answered;
  Clock::time_point asked;
  std::string unexpected;
};

// The window of the library's own services: the questions answered as above.
class BenchMain : public MainServices {
public:
  explicit BenchMain(Questions& questions) : questions_(questions) {}
  void UI_Alert(const std::vector<std::string>& texts) override {
    answer_ = questions_.Answer(texts.empty() ? std::string() : texts.front());
  }
  std::string UI_AlertResult() const override { return answer_; }
  void MsgBox(const std::string& text) override { questions_.unexpected = text; }
  std::shared_ptr<DeviceServices> CurrentQRVDevice() const override { return current; }

  std::shared_ptr<DeviceServices> current;

private:
  Questions& questions_;
  std::string answer_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// cp of the files into a new folder, as one process; its wall-clock seconds, or a negative value
// when it failed.
double PlainCopy(const std::vector<fs::path>& files, const fs::path& into) {
  fs::create_directories(into);
  std::vector<std::string> args = {"cp", "-p"};
  for (const fs::path& file : files) args.push_back(file.string());
  args.push_back(into.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return SecondsSince(start);
}

std::size_t EntriesIn(const fs::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// Marks `marked` markable files of the device's tree through the file browser's toggle, spread
// over the whole backup (the first, the last, and evenly between), then clones it once per run
// into `root`. Answers the files a plain copy takes for the same clone; empty after a failure,
// which the state then holds.
std::vector<fs::path> MarkFiles(benchmark::State& state, const Backup& backup, const qrvDevicePtr& device,
                                std::size_t marked) {
  std::vector<fs::path> copied;
  for (const char* index :
       {"Info.plist", "Manifest.plist", "Manifest.mbdb", "Manifest.mbdx", "Status.plist"}) {
    copied.push_back(backup.folder / index);
  }
  for (std::size_t i = 0; i < marked; ++i) {
    const std::size_t at = marked == 1 ? 0 : i * (backup.photoKeys.size() - 1) / (marked - 1);
    if (!CoreRestoreMethods::Restore_ToggleFileNode(device->Util_GetFileTreeNode(backup.photoKeys[at]))) {
      state.SkipWithError("a file could not be marked");
      return {};
    }
    copied.push_back(backup.folder / backup.photoNames[at]);
  }
  return copied;
}

// One clone per run through the menu item's own function; `failure` says what went wrong in the
// window, empty when nothing did.
void CloneRuns(benchmark::State& state, const std::vector<fs::path>& copied, const fs::path& root,
               Questions& questions) {
  const fs::path plain = Scratch().base / "plain-copy";
  double cloneSeconds = 0;
  double wholeSeconds = 0;
  double cpSeconds = 0;
  for (auto _ : state) {
    questions.answered = questions.asked = {};
    const auto start = std::chrono::steady_clock::now();
    CoreRestoreMethods::Restore_CreateBackup();
    wholeSeconds += SecondsSince(start);
    const double seconds = std::chrono::duration<double>(questions.asked - questions.answered).count();
    state.SetIterationTime(std::max(seconds, 0.0));
    cloneSeconds += seconds;

    state.PauseTiming();
    std::vector<fs::path> clones;
    for (const auto& entry : fs::directory_iterator(root)) {
      if (entry.path().filename().string().find("-CR-") != std::string::npos) clones.push_back(entry.path());
    }
    const bool whole = clones.size() == 1 && EntriesIn(clones.front()) == copied.size();
    for (const fs::path& clone : clones) fs::remove_all(clone);
    const double cp = PlainCopy(copied, plain);
    fs::remove_all(plain);
    cpSeconds += cp;
    state.ResumeTiming();
    if (!questions.unexpected.empty() || !whole || cp < 0 || seconds <= 0) {
      state.SkipWithError(!questions.unexpected.empty() ? questions.unexpected.c_str()
                          : !whole                      ? "the clone does not hold every marked file"
                          : cp < 0                      ? "cp failed"
                                                        : "the clone asked its questions out of order");
      return;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["marked"] = static_cast<double>(copied.size() - 5);
  state.counters["clone_s"] = cloneSeconds / runs;
  state.counters["whole_s"] = wholeSeconds / runs;
  state.counters["cp_s"] = cpSeconds / runs;
  state.counters["x_cp"] = cpSeconds > 0 ? cloneSeconds / cpSeconds : 0;
}

void BM_Clone(benchmark::State& state) {
  Logging::SetConsoleSink([](const std::string&) {});
  const auto files = static_cast<std::size_t>(state.range(0));
  const auto marked = static_cast<std::size_t>(state.range(1));
  const Backup& backup = MakeBackup(files);
  BenchApp app;
  app.root = FolderItem::FromPath(backup.root.string());
  ScopedAppServices appScope(app);
  Questions questions;
  BenchMain main(questions);
  ScopedMainServices mainScope(main);

  // The device as the file browser has it: loaded from its folder, its full tree built.
  QRVData data(false);
  auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(backup.folder.string()), data.Archive());
  device->makeFileTree(false);
  main.current = device;
  const std::vector<fs::path> copied = MarkFiles(state, backup, device, marked);
  if (copied.empty()) return;
  CloneRuns(state, copied, backup.root, questions);
  state.counters["files"] = static_cast<double>(files);
}

// The application and its main window, offscreen, in a home of the run's own; its backup root is
// the home's.
Main& TheWindow() {
  static Main* window = [] {
    const fs::path home = Scratch().base / "home";
    fs::create_directories(home / ".local/share/MobileSync/Backup");
    bench::StartWindowApp(home);
    return &MainWindow();
  }();
  return *window;
}

void BM_CloneInWindow(benchmark::State& state) {
  Logging::SetConsoleSink([](const std::string&) {});
  const auto files = static_cast<std::size_t>(state.range(0));
  const auto marked = static_cast<std::size_t>(state.range(1));
  const Backup& backup = MakeBackup(files);
  Main& w = TheWindow();
  Questions questions;
  DialogHooks::SetHookForTesting([&questions](const DialogRequest& request) -> std::optional<DialogAnswer> {
    return DialogAnswer::Choose(questions.Answer(request.prompt));
  });
  QRVData data(false);
  auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(backup.folder.string()), data.Archive());
  device->makeFileTree(false);
  w.SetCurrentQRVDevice(device);
  const std::vector<fs::path> copied = MarkFiles(state, backup, device, marked);
  if (!copied.empty()) {
    const FolderItemPtr root = AppServices::Current().mobilesyncfolder();
    CloneRuns(state, copied, root->NativePath(), questions);
  }
  state.counters["files"] = static_cast<double>(files);
  w.SetCurrentQRVDevice(nullptr);
  DialogHooks::SetHookForTesting(nullptr);
}

void Register(const char* name, void (*run)(benchmark::State&), std::int64_t files, std::int64_t marked) {
  benchmark::RegisterBenchmark(name, run)
      ->Args({files, marked})
      ->ArgNames({"files", "marked"})
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// The quick run clones twice without the window and once in it: each of the window's clones
// costs its cover and questions whatever it copies.
const bool registered = [] {
  const bool quick = std::getenv("QRV_BENCH_FILES") == nullptr;
  for (std::int64_t files : bench::SizesFromEnvironment(400)) {
    const auto most = static_cast<std::int64_t>(Markable(files));
    Register("BM_Clone", BM_Clone, files, 2);
    Register("BM_Clone", BM_Clone, files, most);
    if (!quick) Register("BM_CloneInWindow", BM_CloneInWindow, files, 2);
    Register("BM_CloneInWindow", BM_CloneInWindow, files, most);
  }
  return true;
}();

}  // namespace

// The window bench opens the main window, and fontconfig keeps its caches until exit: those bytes
// are fontconfig's own, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
