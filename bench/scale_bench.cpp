// The whole program on the scale root that make_scale_root writes: start-up to the device list,
// each screen's first display and each export a screen offers, on the largest device and on a
// small one beside it (so that a figure growing faster than its data shows), and the process's
// peak memory over the whole walk. Prints a table; the figures are also the benchmark's counters.
//
//   QRV_SCALE_ROOT=<the folder given to make_scale_root> scale_bench
//
// Without QRV_SCALE_ROOT the benchmark is skipped at once: the test run starts every benchmark
// once, and the root is far too large to write there. Measure a Release build.
//
// Everything runs offscreen in a home of the run's own whose data folder is the scale root, which
// is only read. The screens are reached as the user reaches them (a row's pick, Back, the action
// button); a page counts as shown once the page view has loaded it. Exports go to the test run's
// output folder (no save dialog), the file tree's to a folder of the run. The start-up is timed
// twice: in this process (the application's start-up sequence, toolkit already up) and as the
// program of this build started afresh, until its log says the list is shown.
//
// While one figure is worked on, QRV_SCALE_DEVICES narrows the walk ("big", "small" or "none"),
// and QRV_SCALE_VERBOSE=1 says on standard error where each step left the window. With "tree" it
// walks only the file tree's figures of the largest device: the pick of its longest conversation
// to the painted page on a device just opened, the window's full build of the tree beside the
// reader's build of the same backup in the same run (their ratio), and the log lines that the
// window's build wrote.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "ProgramStart.h"
#include "app/App.h"
#include "app/AppMenuBar.h"
#include "backup/library/qrvDevice.h"
#include "common/StringTools.h"
#include "diagnostics/REALunit.h"
#include "export/AppFileTypes.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace {

using namespace qrv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::ProgramStart;

constexpr double kScreenGoalSeconds = 1.0;
constexpr double kStartupGoalSeconds = 1.0;
constexpr double kPeakGoalMiB = 500;
// No single step of a sound build comes near this; one that does is reported, not waited for.
constexpr int kPageLoadPatienceMs = 60000;

// The largest device of the root and a small one of the same form, by folder name.
constexpr const char* kBigFolder = "scale-big";
constexpr const char* kSmallFolder = "scale-06";

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A line "<name>: <n> kB" of /proc/self/status, in MiB; 0 when missing.
double StatusMiB(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
  }
  return 0;
}

// The identifier of the device in a folder of the root, from the table make_scale_root wrote
// beside it (first column the folder, identifier in the column headed "identifier").
std::string IdentifierOf(const fs::path& table, const std::string& folder) {
  std::ifstream in(table);
  std::string header;
  std::getline(in, header);
  const auto columns = [](const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) return out;
      start = tab + 1;
    }
  };
  const std::vector<std::string> names = columns(header);
  const auto at = std::find(names.begin(), names.end(), "identifier");
  if (at == names.end()) throw std::runtime_error("no identifier column in " + table.string());
  const std::size_t column = static_cast<std::size_t>(at - names.begin());
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> cells = columns(line);
    if (!cells.empty() && cells[0] == folder && column < cells.size()) return cells[column];
  }
  throw std::runtime_error("no device " + folder + " in " + table.string());
}

// ---- The walk through the window ----

struct Figure {
  std::string name;
  std::string device;
  double seconds = 0;
  double goalSeconds = 0;  // 0: no goal of its own
  int rows = -1;           // rows of the list it leaves, when it leaves one
  double rssMiB = 0;       // the process's resident memory after it
};

class Walk {
public:
  explicit Walk(fs::path exports) : exports_(std::move(exports)) {}

  std::vector<Figure> figures;
  std::vector<std::string> failures;
  std::vector<std::string> notes;  // printed under the table
  std::size_t logLines = 0;        // every line the log has written, counted by the run's sink

  // Runs a step, then lets the page it shows load; records its time against `goal`.
  void Timed(const std::string& name, double goal, const std::function<void()>& step) {
    const std::size_t before = failures.size();
    const auto start = Clock::now();
    try {
      step();
    } catch (const std::exception& e) {
      failures.push_back(name + " (" + device_ + "): " + e.what());
    }
    Main& w = MainWindow();
    const auto loadStart = Clock::now();
    while (w.MainViewer && w.MainViewer->IsLoading()) {
      if (Seconds(loadStart) * 1000 > kPageLoadPatienceMs) {
        failures.push_back(name + " (" + device_ + "): the page did not finish loading");
        break;
      }
      Application::DoEvents(5);
    }
    Application::DoEvents(-1);
    Figure figure{name, device_, Seconds(start), goal, -1, StatusMiB("VmRSS")};
    if (w.is_databox_visible() && w.Databox) figure.rows = w.Databox->ListCount();
    if (failures.size() > before) figure.name += " (failed)";
    figures.push_back(figure);
    if (std::getenv("QRV_SCALE_VERBOSE") != nullptr) {
      // Where the step left the window: its screen, the screen's argument and its first rows.
      std::fprintf(stderr, "%s (%s): %s [%s]", name.c_str(), device_.c_str(), w.CurrentNavName().c_str(),
                   w.CurrentNavParam().substr(0, 80).c_str());
      for (int i = 0; i < std::min(figure.rows, 4); ++i)
        std::fprintf(stderr, " | %s", w.Databox->Row(i).key.c_str());
      std::fprintf(stderr, "\n");
    }
  }

  void Screen(const std::string& name, const std::function<void()>& step) {
    Timed(name, kScreenGoalSeconds, step);
  }
  void Export(const std::string& name, const std::function<void()>& step) {
    Timed("export: " + name, 0, step);
  }

  static int RowOf(const std::string& key) {
    Main& w = MainWindow();
    for (int i = 0; i < w.Databox->ListCount(); ++i) {
      if (w.Databox->Row(i).key == key) return i;
    }
    return -1;
  }

  // The first row that opens something, from `from` on; -1 when none.
  static int OpeningRow(int from = 0) {
    Main& w = MainWindow();
    for (int i = std::max(from, 0); i < w.Databox->ListCount(); ++i) {
      const ListRow row = w.Databox->Row(i);
      if (row.key != kBeepKey && row.mark != RowMark::Inert) return i;
    }
    return -1;
  }

  void Pick(const std::string& name, int row) {
    if (row < 0) {
      failures.push_back(name + " (" + device_ + "): no row to pick");
      return;
    }
    Screen(name, [row] { MainWindow().UI_DataboxPick(row); });
  }

  // Back until the screen in view is `screen` (a few steps at most).
  void BackTo(std::string_view screen) {
    Main& w = MainWindow();
    for (int i = 0; i < 8 && w.CurrentNavName() != screen; ++i) {
      w.UI_BtnBack();
      Application::DoEvents(-1);
    }
    if (w.CurrentNavName() != screen) failures.push_back("Back did not reach " + std::string(screen));
  }

  // Every screen of one device and every export they offer, from the device list and back to it.
  void Device(const std::string& label, const std::string& identifier) {
    device_ = label;
    Main& w = MainWindow();
    Pick("home", RowOf(identifier));
    if (w.CurrentNavName() != "ListCategories") {
      failures.push_back(label + ": the home screen did not open");
      return;
    }

    Pick("conversations", RowOf("message"));
    Export("every message (text)", [&] { w.UI_BtnAction(); });
    // The long conversation offers its ranges; the pop-up is answered with the first.
    int longest = -1;
    for (int i = 0; i < w.Databox->ListCount() && longest < 0; ++i) {
      if (w.Databox->Mark(i) == RowMark::Verbs) longest = i;
    }
    Pick(longest >= 0 ? "the longest conversation's first range" : "a conversation",
         longest >= 0 ? longest : OpeningRow());
    Export("the conversation (text)", [&] { w.UI_BtnAction(); });
    Export("the conversation (HTML page)", [&] { w.Export_HTML(); });
    BackTo("ListCategories");

    Pick("contacts", RowOf("contacts"));
    Export("every contact (vCard)", [&] { w.UI_BtnAction(); });
    Pick("a card", OpeningRow(w.Databox->ListCount() / 2));
    Export("the card (vCard)", [&] { w.UI_BtnAction(); });
    BackTo("ListCategories");

    Pick("calls", RowOf("call"));
    Export("the calls (text)", [&] { w.UI_BtnAction(); });
    Export("the calls (HTML page)", [&] { w.Export_HTML(); });
    BackTo("ListCategories");

    Pick("notes", RowOf("note_bodies"));
    Export("every note (text)", [&] { w.UI_BtnAction(); });
    Pick("a note", OpeningRow());
    Export("the note (text)", [&] { w.UI_BtnAction(); });
    BackTo("ListCategories");

    Pick("calendars", RowOf("calendars"));
    const int calendarRow = OpeningRow();
    const std::string calendar = calendarRow >= 0 ? w.Databox->Row(calendarRow).key : std::string();
    Export("a calendar (iCalendar, from its row)", [&] { w.Export_Calendar(calendar); });
    Pick("a calendar's events", calendarRow);
    Export("the calendar's events (iCalendar)", [&] { w.UI_BtnAction(); });
    Pick("an event", OpeningRow());
    Export("the event (iCalendar)", [&] { w.UI_BtnAction(); });
    BackTo("ListCategories");

    Pick("files", RowOf("files"));
    Screen("camera roll", [&] { w.Display_ListCameraRoll(); });
    // The folder the camera roll shows, as its element names it.
    const std::string camera = w.CurrentNavParam();
    Export("the camera roll's files",
           [&] { w.Export_Item(camera, (exports_ / ("camera-" + label)).string()); });
    Export("every file", [&] { w.Export_Item("/Files", (exports_ / ("files-" + label)).string()); });
    BackTo("ListDevices");
  }

  // The file tree's figures of one device, from the device list and back to it (see the top).
  void TreeFigures(const std::string& label, const std::string& identifier, const fs::path& backupFolder) {
    device_ = label;
    Main& w = MainWindow();
    Pick("home", RowOf(identifier));
    if (w.CurrentNavName() != "ListCategories") {
      failures.push_back(label + ": the home screen did not open");
      return;
    }
    Pick("conversations", RowOf("message"));
    int longest = -1;
    for (int i = 0; i < w.Databox->ListCount() && longest < 0; ++i) {
      if (w.Databox->Mark(i) == RowMark::Verbs) longest = i;
    }
    Pick("the longest conversation's first range", longest);
    BackTo("ListCategories");

    const std::shared_ptr<qrvDevice> device = w.CurrentDevice();
    if (!device) {
      failures.push_back(label + ": no current device");
      return;
    }
    // Three rounds, each build once, the best of each compared: the machine's other load moves a
    // single pair by more than the difference looked for.
    constexpr int kRounds = 3;
    double window = 0;
    double read = 0;
    std::size_t windowLines = 0;
    std::int32_t windowFiles = 0;
    const auto reader = std::make_shared<bench::BenchDevice>(backupFolder.string());
    for (int round = 0; round < kRounds; ++round) {
      const std::size_t linesBefore = logLines;
      Timed("the window's full tree", 0, [&] { device->makeFileTree(false); });
      window = round == 0 ? figures.back().seconds : std::min(window, figures.back().seconds);
      windowLines = logLines - linesBefore;
      windowFiles = device->TreeFileCount;
      Timed("the reader's build of the same tree", 0, [&] { (void)bench::BuildTree(reader); });
      read = round == 0 ? figures.back().seconds : std::min(read, figures.back().seconds);
    }
    if (reader->TreeFileCount != windowFiles) {
      failures.push_back(label + ": the window's tree lists " + std::to_string(windowFiles) +
                         " files, the reader's " + std::to_string(reader->TreeFileCount));
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "best of %d: window's tree %.3f s / reader's build %.3f s: %.2fx (%d files); "
                  "log lines of one window's build: %zu",
                  kRounds, window, read, read > 0 ? window / read : 0.0, windowFiles, windowLines);
    notes.emplace_back(line);
    BackTo("ListDevices");
  }

private:
  fs::path exports_;
  std::string device_;
};

// The web engine and the page view's pictures make the window as the program makes it.
void InstallToolkit(const fs::path& home, const fs::path& dataHome) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  Scheduler::ResetForTesting();
  GuiApplication::Install();
  StringTools::setTextWidthMeasure(TextMeasure::AsFunction());
  const char* engine = std::getenv("QRV_SCALE_ENGINE");
  HTMLViewer::SetDefaultEngine(engine != nullptr && std::string(engine) == "plain" ? HTMLViewer::Engine::Plain
                                                                                   : HTMLViewer::Engine::Web);
  const fs::path resources = ProgramStart::Program().parent_path().parent_path() / "Resources";
  if (fs::exists(resources)) SpecialFolder::SetResourcesForTesting(FolderItem::FromPath(resources.string()));
  AppFileTypes::_Initialize();
  MMSFileTypes::_Initialize();
}

void ShutDownToolkit() {
  if (auto window = qrv::Window::ExistingInstance<Main>()) window->Close();
  qrv::Window::ReleaseClosedWindows();
  for (int i = 0; i < 3; ++i) Application::DoEvents(-1);
  Scheduler::ResetForTesting();
  GuiApplication::Install();
  for (int i = 0; i < 5; ++i) Scheduler::DoEvents(-1);
  GuiApplication::Shutdown();
}

std::string Met(double value, double goal) { return goal <= 0 ? "" : value < goal ? "met" : "MISSED"; }

void PrintTable(const std::vector<Figure>& figures, const std::vector<std::string>& failures,
                const std::vector<std::string>& notes, double peakMiB) {
  std::printf("\n%-46s %-10s %8s %7s %9s %6s\n", "figure", "device", "seconds", "rows", "RSS MiB", "goal");
  for (const Figure& f : figures) {
    const std::string rows = f.rows >= 0 ? std::to_string(f.rows) : "";
    std::printf("%-46s %-10s %8.3f %7s %9.0f %6s\n", f.name.c_str(), f.device.c_str(), f.seconds,
                rows.c_str(), f.rssMiB, Met(f.seconds, f.goalSeconds).c_str());
  }
  std::printf("%-46s %-10s %8s %7s %9.0f %6s\n", "peak memory of the walk (VmHWM)", "", "", "", peakMiB,
              Met(peakMiB, kPeakGoalMiB).c_str());
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  for (const std::string& failure : failures) std::printf("FAILED: %s\n", failure.c_str());
  std::fflush(stdout);
}

void BM_ScaleWalk(benchmark::State& state) {
  const char* given = std::getenv("QRV_SCALE_ROOT");
  if (given == nullptr || *given == '\0') {
    state.SkipWithError("QRV_SCALE_ROOT names no scale root (write one with make_scale_root)");
    return;
  }
  const fs::path folder = given;
  const fs::path dataHome = folder / "scale";
  if (!fs::is_directory(dataHome / "MobileSync" / "Backup") || !fs::exists(folder / "devices.tsv")) {
    state.SkipWithError(("no scale root in " + folder.string()).c_str());
    return;
  }
  const std::string big = IdentifierOf(folder / "devices.tsv", kBigFolder);
  const std::string small = IdentifierOf(folder / "devices.tsv", kSmallFolder);
  const fs::path world = fs::temp_directory_path() / ("qrv-scale-bench-" + std::to_string(::getpid()));

  for (auto _ : state) {
    std::vector<Figure> figures;
    if (fs::exists(ProgramStart::Program())) {
      for (int i = 0; i < 3; ++i) {
        const ProgramStart::Result start = ProgramStart::ToDeviceList(world / "program", dataHome);
        figures.push_back({"start-up to the device list (the program)", "", start.seconds,
                           kStartupGoalSeconds, -1, start.peakMiB});
      }
    }

    fs::remove_all(world / "home");
    for (const char* sub : {"config", "cache"}) fs::create_directories(world / "home" / sub);
    fs::create_directories(world / "exports");
    InstallToolkit(world / "home", dataHome);
    std::vector<std::string> unhandled;
    Scheduler::SetUnhandledExceptionHook([&unhandled](const std::exception& e) {
      unhandled.push_back(e.what());
      return true;
    });
    // Alerts take their first button, but a question whether to show a backup's page as its
    // source is answered No; a pop-up takes its first row (a long conversation's first range).
    DialogHooks::SetHookForTesting([](const DialogRequest& r) -> std::optional<DialogAnswer> {
      switch (r.kind) {
        case DialogRequest::Kind::Alert:
          for (const std::string& b : r.buttons) {
            if (b == "No") return DialogAnswer::Choose("No");
          }
          return DialogAnswer("", 0);
        case DialogRequest::Kind::PopUpMenu:
          return r.buttons.empty() ? DialogAnswer::Escape() : DialogAnswer::Choose(r.buttons.front());
        case DialogRequest::Kind::Message:
          return DialogAnswer("", 0);
        default:
          return DialogAnswer(std::string());
      }
    });
    // The log goes nowhere but its failures, which the table lists.
    std::vector<std::string> logged;
    Walk walk(world / "exports");
    Logging::SetConsoleSink([&logged, &walk](const std::string& line) {
      ++walk.logLines;
      // The builder's own closing line says how long its run took, apart from the wait around it.
      if (line.starts_with("ListFileTree.Run for ")) walk.notes.push_back(line.substr(0, 200));
      if (line.find("Exception") != std::string::npos || line.find("reason:") != std::string::npos) {
        logged.push_back(line.substr(0, 200));
      }
    });

    {
      auto app = std::make_unique<App>();
      Menubar1();
      app->_ApplicationAddMenuHandlers();
      walk.Timed("start-up to the device list (in process)", kStartupGoalSeconds,
                 [&] { app->Open_Startup(); });
      if (app->QuitRequested() || MainWindow().CurrentNavName() != "ListDevices") {
        walk.failures.push_back("the start-up did not reach the device list");
      } else {
        const ScopedTestRun exportsWithoutDialogs;
        // QRV_SCALE_DEVICES narrows the walk while one figure is worked on: "big", "small" or "none".
        const char* only = std::getenv("QRV_SCALE_DEVICES");
        const std::string devices = only != nullptr ? only : "small,big";
        if (devices == "tree") {
          walk.TreeFigures("big", big, dataHome / "MobileSync" / "Backup" / kBigFolder);
        } else {
          if (devices.find("small") != std::string::npos) walk.Device("small", small);
          if (devices.find("big") != std::string::npos) walk.Device("big", big);
        }
      }
      app->onBoot = false;
      if (auto window = qrv::Window::ExistingInstance<Main>()) window->Close();
      qrv::Window::ReleaseClosedWindows();
      Application::DoEvents(-1);
      app.reset();
    }
    const double peakMiB = StatusMiB("VmHWM");
    figures.insert(figures.end(), walk.figures.begin(), walk.figures.end());
    std::vector<std::string> failures = walk.failures;
    for (const std::string& e : unhandled) failures.push_back("unhandled: " + e);
    for (const std::string& line : logged) failures.push_back("log: " + line);
    PrintTable(figures, failures, walk.notes, peakMiB);

    Logging::SetConsoleSink(nullptr);
    DialogHooks::SetHookForTesting(nullptr);
    ShutDownToolkit();
    for (const Figure& f : figures) {
      if (f.device != "small") state.counters[f.name] = f.seconds;
    }
    state.counters["peak MiB"] = peakMiB;
    if (!failures.empty()) state.SkipWithError("the walk had failures; see the table");
  }
  std::error_code ignored;
  fs::remove_all(world, ignored);
}
BENCHMARK(BM_ScaleWalk)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The window's toolkit and fontconfig keep process-wide caches until exit; those are theirs.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:libfontconfig.so\n";
}
