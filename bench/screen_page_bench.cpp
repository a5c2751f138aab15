// The note and conversation pages of a hostile backup as a user meets them: a row picked in the
// main window, "Include Source Info?" answered No, the page shown by the web engine. Four cases: a
// note of a million short lines (each a line end on the page), a note of a million of the phone's
// own emoji characters (each a picture on the page), a conversation of one message of 8 MB of
// short lines, and a conversation of 999 ordinary messages, the most a range page of a long
// conversation holds; and a note of two lines, which shows what the page engine's own start
// costs. For each it prints the seconds from the pick to the question (the screen's own build),
// the seconds from the answer to the page reported loaded, how much the program with its page
// engine grew meanwhile (the resident memory of this process and of every process under it, each
// at its peak, summed, less what they held before) and how much of that was this process's own
// (the program, with the part of the engine that runs inside it), the bytes of the page handed to
// the engine, the bubbles it shows and the bytes of the fragment Export > HTML writes. The range
// page shows every one of its 999 messages. Each case runs in a
// process of its own, where the page is shown first with the page engine cold (its start is part
// of the first page's cost), then, after a small page of the same screen, once more with the
// engine warm. The goals: each page loads within 2 s of the answer and the program with its page
// engine grows by less than 300 MB. Measure a Release build.
//
//   QRV_PAGE_VIEW=1 screen_page_bench
//
// Without QRV_PAGE_VIEW the benchmark is skipped at once: the test run starts every benchmark once,
// in the sanitized build, where the web engine is slow to start.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BenchProcessTree.h"
#include "BenchWindow.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/DeviceDatabases.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"
#include "ui/controls/DataList.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

extern char** environ;

namespace {

using namespace qrv;
using namespace qrv::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a page may take before the run calls it not loaded.
constexpr double kPatienceSeconds = 300;
constexpr double kGoalSeconds = 2;
constexpr double kGoalMiB = 300;
// The case a process of this program measures alone, named by its benchmark.
constexpr const char* kCaseVariable = "QRV_PAGE_CASE";
// The line on which that process hands its figures back.
constexpr std::string_view kFiguresMark = "qrv-page-figures";
const std::string kIdentifier(40, 'c');
constexpr const char* kTemplateName = "com.tovramesh-kl.wQAR.xml";
constexpr const char* kEmoji = "\xEE\x90\x95";  // U+E415

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one showing of a page cost.
struct Load {
  double buildSeconds = -1;  // from the pick to the question (or to the page handed over)
  double seconds = -1;       // from the answer to the page loaded; negative: it did not load
  double growthMiB = 0;
  double ownMiB = 0;  // of which this process, the program with its page engine's browser side
  double pageBytes = 0;
  double wholeBytes = 0;  // the page Export > HTML writes, built whole
  double bubbles = 0;
};

struct Figures {
  Load cold;
  Load warm;
};

// The text of `count` lines "short line", each ended by `end`.
std::string ShortLines(std::size_t count, std::string_view end) {
  std::string text;
  text.reserve(count * (10 + end.size()));
  for (std::size_t i = 0; i < count; ++i) text.append("short line").append(end);
  return text;
}

// A backup of a 4.x phone holding one database, which `write` writes at the path it is given;
// `at` is where the phone keeps it.
fs::path WriteBackupOf(const fs::path& home, const DeviceFileLocation& at,
                       const std::function<void(const fs::path&)>& write) {
  const fs::path scratch = home / "scratch";
  fs::create_directories(scratch);
  const fs::path db = scratch / "database";
  write(db);
  BackupBuilder backup(home / "backup" / kIdentifier, BackupForm::Mbdb);
  backup.Info("Bench", kIdentifier, "4.2.1");
  backup.Add(at.domain, at.path, ReadFile(db));
  return backup.Write();
}

// A backup of a 4.x phone holding the notes database.
fs::path WriteNotesBackup(const fs::path& home, const std::vector<PhoneNote>& notes) {
  return WriteBackupOf(home, NotesDbLocation(VersionBand::From40000),
                       [&](const fs::path& db) { WriteNotesDb(db, VersionBand::From40000, notes); });
}

// A backup of a 4.x phone holding the messages database.
fs::path WriteMessagesBackup(const fs::path& home, const std::vector<PhoneMessage>& messages) {
  return WriteBackupOf(home, SmsDbLocation(VersionBand::From40000),
                       [&](const fs::path& db) { WriteSmsDb(db, VersionBand::From40000, messages); });
}

// `count` messages of the conversation `group`, a minute apart, alternately received and sent.
std::vector<PhoneMessage> Conversation(std::int64_t group, const std::string& address, int count,
                                       const std::function<std::string(int)>& text) {
  std::vector<PhoneMessage> messages;
  for (int i = 1; i <= count; ++i) {
    PhoneMessage m;
    m.date = 1290000000 + 60 * static_cast<std::int64_t>(i);
    m.address = address;
    m.text = text(i);
    m.flags = i % 2 == 0 ? 3 : 2;
    m.groupId = group;
    messages.push_back(std::move(m));
  }
  return messages;
}

// One case: the list it opens from, the backup that list reads, and the keys of the large page and
// of a small one of the same screen.
struct Case {
  std::string_view list;  // screens::kListNotes or screens::kListConvos
  std::function<fs::path(const fs::path& home)> write;
  std::string largeKey;  // the note's title or the conversation's key
  std::string smallKey;
};

// The main window in a home of its own over the case's backup, its pages shown by the web engine,
// the source question answered No.
class PageWindow {
public:
  explicit PageWindow(const Case& c)
      : home_(fs::temp_directory_path() / ("qrv-screen-page-bench-" + std::to_string(::getpid()))), case_(c) {
    fs::create_directories(home_);
    App& app = bench::StartWindowApp(home_, HTMLViewer::Engine::Web);
    // The support folder holds the bubble template; the preference folder, which is the same, the
    // emoji pictures a page shows.
    const fs::path support = home_ / "support";
    fs::create_directories(support / "Xtras" / "Emoji");
    fs::copy_file(fs::path(QRV_SOURCE_DIR) / "resources" / "Support" / kTemplateName,
                  support / kTemplateName);
    WriteFile(support / "Xtras" / "Emoji" / "emoji-E415.png", PictureBytes());
    app.SupportFolder(FolderItem::FromPath(support.string()));
    app.preffolder = FolderItem::FromPath(support.string());
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      if (r.prompt.find("Include Source Info?") != std::string::npos) answered_ = Clock::now();
      return DialogAnswer::Choose("No");
    });
    const fs::path folder = case_.write(home_);
    data_ = std::make_shared<QRVData>(false);
    device_ = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), data_->Archive());
    device_->makeFileTree(false);
    Main& w = MainWindow();
    w.SetCurrentQRVDevice(device_);
    w.init_NavXML();
    w.NAV_PushNode(std::string(screens::kListCategories), "", kIdentifier, false);
    // The list, as its category's row opens it: each page is picked from it, and Back uncovers it.
    w.NAV_PushNode(std::string(case_.list), "", "", false);
    if (case_.list == screens::kListNotes) {
      w.Display_ListNotes();
    } else {
      w.Display_ListConvos();
    }
    auto logged = w.MainViewer->onDocumentComplete;
    w.MainViewer->onDocumentComplete = [this, logged](const std::string& url) {
      ++loads_;
      if (logged) logged(url);
    };
  }
  ~PageWindow() {
    DialogHooks::SetHookForTesting(nullptr);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  Figures Measure() {
    Figures figures;
    figures.cold = Show(case_.largeKey, false);
    Show(case_.smallKey, false);
    figures.warm = Show(case_.largeKey, true);
    return figures;
  }

private:
  // A picture for the emoji folder: the first one of the program's resources.
  static std::string PictureBytes() {
    const fs::path resources = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Quorvane" /
                               "Contents" / "Resources";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(resources, error)) {
      if (entry.path().extension() == ".png") return ReadFile(entry.path());
    }
    return {};
  }

  // Picks the list's row of `key`, waits for its page and goes back to the list; with `whole`, also
  // builds the page Export > HTML writes, after the page's figures are taken.
  Load Show(const std::string& key, bool whole) {
    Main& w = MainWindow();
    int row = -1;
    for (int i = 0; i < w.Databox->ListCount() && row < 0; ++i) {
      const ListRow listed = w.Databox->Row(i);
      if (listed.key == key || (!listed.lines.empty() && listed.lines[0] == key)) row = i;
    }
    Load load;
    if (row < 0) {
      std::fprintf(stderr, "no row %s\n", key.c_str());
      return load;
    }
    // A page still loading (the blank page a list shows) is not this one's cost.
    while (w.MainViewer->IsLoading()) Application::DoEvents(1);
    const std::map<pid_t, std::int64_t> before = bench::ResidentNow();
    const int loadsBefore = loads_;
    answered_.reset();
    const auto start = Clock::now();
    w.UI_DataboxPick(row);
    const auto handed = Clock::now();
    const auto from = answered_.value_or(handed);
    load.buildSeconds = std::chrono::duration<double>(from - start).count();
    while (loads_ == loadsBefore && SecondsSince(from) < kPatienceSeconds) Application::DoEvents(1);
    if (loads_ > loadsBefore) load.seconds = SecondsSince(from);
    load.growthMiB = bench::GrowthMiB(before);
    load.ownMiB = static_cast<double>(bench::StatusKiB("self", "VmHWM") - before.at(::getpid())) / 1024;
    const std::string page = w.Content();
    load.pageBytes = static_cast<double>(page.size());
    if (whole && w.Shown().wholeFragment)
      load.wholeBytes = static_cast<double>(w.Shown().wholeFragment().size());
    for (std::size_t at = page.find("<div class=\"time\">"); at != std::string::npos;
         at = page.find("<div class=\"time\">", at + 1)) {
      ++load.bubbles;
    }
    w.UI_BtnBack();
    return load;
  }

  fs::path home_;
  Case case_;
  std::shared_ptr<QRVData> data_;
  std::shared_ptr<qrvDevice> device_;
  std::optional<Clock::time_point> answered_;
  int loads_ = 0;
};

// The figures as the line that hands them back, and read back from it.
std::string FiguresLine(const Figures& f) {
  char line[512];
  std::snprintf(line, sizeof line, "%s %f %f %f %f %f %f %f %f %f %f %f %f %f %f\n",
                std::string(kFiguresMark).c_str(), f.cold.buildSeconds, f.cold.seconds, f.cold.growthMiB,
                f.cold.pageBytes, f.cold.wholeBytes, f.cold.bubbles, f.warm.buildSeconds, f.warm.seconds,
                f.warm.growthMiB, f.warm.pageBytes, f.warm.wholeBytes, f.warm.bubbles, f.cold.ownMiB,
                f.warm.ownMiB);
  return line;
}

std::optional<Figures> ReadFigures(const std::string& output) {
  const std::size_t at = output.find(kFiguresMark);
  if (at == std::string::npos) return std::nullopt;
  Figures f;
  const int read = std::sscanf(
      output.c_str() + at + kFiguresMark.size(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
      &f.cold.buildSeconds, &f.cold.seconds, &f.cold.growthMiB, &f.cold.pageBytes, &f.cold.wholeBytes,
      &f.cold.bubbles, &f.warm.buildSeconds, &f.warm.seconds, &f.warm.growthMiB, &f.warm.pageBytes,
      &f.warm.wholeBytes, &f.warm.bubbles, &f.cold.ownMiB, &f.warm.ownMiB);
  if (read != 14) return std::nullopt;
  return f;
}

// Runs this program again for the benchmark `name` alone, in a process of its own whose page
// engine starts cold; what it hands back, or nullopt when it failed.
std::optional<Figures> RunAlone(const std::string& name) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = "/proc/self/exe";
  std::string filter = "--benchmark_filter=^" + name + "/";
  std::vector<char*> argv{program.data(), filter.data(), nullptr};
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) variables.emplace_back(*v);
  variables.push_back(std::string(kCaseVariable) + "=" + name);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
      output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return ReadFigures(output);
}

void Print(const std::string& what, const Figures& f) {
  std::printf("\n%s\n", what.c_str());
  std::printf("  %-40s %10s %10s %10s\n", "", "cold", "warm", "goal");
  std::printf("  %-40s %10.3f %10.3f %10s\n", "pick to the question (s)", f.cold.buildSeconds,
              f.warm.buildSeconds, "-");
  std::printf("  %-40s %10.3f %10.3f %10.1f\n", "answer to the page loaded (s)", f.cold.seconds,
              f.warm.seconds, kGoalSeconds);
  std::printf("  %-40s %10.1f %10.1f %10.0f\n", "growth with the page engine (MiB)", f.cold.growthMiB,
              f.warm.growthMiB, kGoalMiB);
  std::printf("  %-40s %10.1f %10.1f %10s\n", "  of which the program's own process", f.cold.ownMiB,
              f.warm.ownMiB, "-");
  std::printf("  %-40s %10.0f %10.0f %10s\n", "page handed to the engine (bytes)", f.cold.pageBytes,
              f.warm.pageBytes, "-");
  std::printf("  %-40s %10s %10.0f %10s\n", "fragment Export > HTML writes (bytes)", "-", f.warm.wholeBytes,
              "-");
  if (f.cold.bubbles > 0) {
    std::printf("  %-40s %10.0f %10.0f %10s\n", "bubbles shown", f.cold.bubbles, f.warm.bubbles, "-");
  }
  std::fflush(stdout);
}

void Count(benchmark::State& state, const std::string& prefix, const Load& load) {
  state.counters[prefix + " build s"] = load.buildSeconds;
  state.counters[prefix + " load s"] = load.seconds;
  state.counters[prefix + " growth MiB"] = load.growthMiB;
  state.counters[prefix + " page bytes"] = load.pageBytes;
}

// The benchmark of a case: in the process that runs it alone, the measure itself; in any other,
// that process started and its figures reported.
void Run(benchmark::State& state, const std::string& name, const std::string& what, const Case& c) {
  if (std::getenv("QRV_PAGE_VIEW") == nullptr) {
    state.SkipWithError("QRV_PAGE_VIEW is not set (see the file's head)");
    return;
  }
  const char* alone = std::getenv(kCaseVariable);
  for (auto _ : state) {
    std::optional<Figures> figures;
    if (alone != nullptr && name == alone) {
      PageWindow window(c);
      figures = window.Measure();
      std::fputs(FiguresLine(*figures).c_str(), stdout);
      std::fflush(stdout);
      continue;
    }
    figures = RunAlone(name);
    if (!figures) {
      state.SkipWithError("the case's own process failed");
      return;
    }
    Print(what, *figures);
    Count(state, "cold", figures->cold);
    Count(state, "warm", figures->warm);
    if (figures->cold.seconds < 0 || figures->warm.seconds < 0) state.SkipWithError("a page did not load");
  }
}

// The large note's body is made only in the process that measures it.
Case NotesCase(const std::function<std::string()>& largeBody) {
  return Case{screens::kListNotes,
              [largeBody](const fs::path& home) {
                PhoneNote large;
                large.creationDate = 300000000;
                large.title = "Large";
                large.bodies = {largeBody()};
                PhoneNote small;
                small.creationDate = 300000060;
                small.title = "Small";
                small.bodies = {"A short note<div>of two lines</div>"};
                return WriteNotesBackup(home, {large, small});
              },
              "Large", "Small"};
}

Case ConversationCase(int count, const std::function<std::string(int)>& text) {
  return Case{screens::kListConvos,
              [count, text](const fs::path& home) {
                std::vector<PhoneMessage> messages = Conversation(1, "+15550100001", count, text);
                for (PhoneMessage& m : Conversation(2, "+15550100002", 3, [](int i) {
                       return "A short message " + std::to_string(i);
                     })) {
                  messages.push_back(std::move(m));
                }
                return WriteMessagesBackup(home, messages);
              },
              "1", "2"};
}

// What the page engine's own start costs: a note of two lines.
void BM_NoteOfTwoLines(benchmark::State& state) {
  Run(state, "BM_NoteOfTwoLines", "a note of two lines (the page engine's own start)",
      NotesCase([] { return std::string("A note<div>of two lines</div>"); }));
}
BENCHMARK(BM_NoteOfTwoLines)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NoteOfAMillionShortLines(benchmark::State& state) {
  Run(state, "BM_NoteOfAMillionShortLines", "a note of a million short lines",
      NotesCase([] { return ShortLines(1000000, "<br>"); }));
}
BENCHMARK(BM_NoteOfAMillionShortLines)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NoteOfAMillionEmoji(benchmark::State& state) {
  Run(state, "BM_NoteOfAMillionEmoji", "a note of a million of the phone's emoji characters", NotesCase([] {
        std::string emoji;
        emoji.reserve(3000000);
        for (int i = 0; i < 1000000; ++i) emoji += kEmoji;
        return emoji;
      }));
}
BENCHMARK(BM_NoteOfAMillionEmoji)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MessageOf8MBOfShortLines(benchmark::State& state) {
  Run(state, "BM_MessageOf8MBOfShortLines", "a conversation of one message of 8 MB of short lines",
      ConversationCase(1, [](int) { return ShortLines(8 * 1024 * 1024 / 11, "\n"); }));
}
BENCHMARK(BM_MessageOf8MBOfShortLines)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RangePageOf999Messages(benchmark::State& state) {
  Run(state, "BM_RangePageOf999Messages", "a conversation of 999 ordinary messages (a range page)",
      ConversationCase(999, [](int i) {
        return "Message " + std::to_string(i) + ": see you at the station at six, I will bring the tickets.";
      }));
}
BENCHMARK(BM_RangePageOf999Messages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The window opens fontconfig, which keeps its caches until exit: those bytes are fontconfig's
// own, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
