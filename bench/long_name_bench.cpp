// A backup named by a million characters, picked in the device list: the time from the pick of its
// row to its home screen (the pick's work and the window's paint after it), beside the pick of a
// backup of the same content with a short name. Two kinds of name, each against a short one of its
// kind (the first emoji the window draws loads the emoji font, whatever the name's length): one
// word of a million letters against "Anna's phone", and a million of the phone's emoji (four bytes
// each) against three of them. Each backup is picked once, the first time it is opened, as a user
// picks it; the rounds give each kind as many backups, and the figures are each kind's median. The
// goal: a long name's pick within 1.2 times the short name's of its kind. Measure a Release build.
//
//   QRV_NAME_ROUNDS=9 long_name_bench
//
// Without QRV_NAME_ROUNDS one round runs, which is what the test run needs to see it work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "BenchWindow.h"
#include "app/App.h"
#include "backup/library/QRVData.h"
#include "fixtures/BackupFixtures.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/runtime/Application.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace {

using namespace qrv;
using namespace qrv::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalRatio = 1.2;
constexpr std::size_t kLongCharacters = 1'000'000;
constexpr std::int64_t kUnixAt2001 = 978307200;

// One kind of backup: its name, and for each of its backups the pick's time.
struct Kind {
  std::string what;
  std::string name;
  std::vector<std::string> identifiers;
  std::vector<double> seconds;
  std::string shownTitle;
};

std::string Repeated(const std::string& unit, std::size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class NamesWindow {
public:
  explicit NamesWindow(int rounds)
      : home_(fs::temp_directory_path() / ("qrv-long-name-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(home_);
    App& app = bench::StartWindowApp(home_);
    const std::string emoji = "\xF0\x9F\x98\x80";
    kinds_ = {{"short name", "Anna's phone", {}, {}, {}},
              {"a word of a million letters", Repeated("n", kLongCharacters), {}, {}, {}},
              {"three emoji", Repeated(emoji, 3), {}, {}, {}},
              {"a million emoji", Repeated(emoji, kLongCharacters), {}, {}, {}}};
    // Backups made today: no alert that one is old comes between the pick and the screen.
    const std::int64_t today = static_cast<std::int64_t>(std::time(nullptr)) - kUnixAt2001;
    const fs::path root = home_ / "Backup";
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
      for (int round = 0; round < rounds; ++round) {
        std::string identifier = std::to_string(k) + "-" + std::to_string(round);
        identifier += std::string(40 - identifier.size(), 'f');
        BackupBuilder(root / identifier, BackupForm::Mbdb)
            .Info(kinds_[k].name, identifier, "4.2.1", today)
            .Add("HomeDomain", "Library/Notes/a.txt", "a note")
            .Write();
        kinds_[k].identifiers.push_back(identifier);
      }
    }
    app.mobilesyncfolder(FolderItem::FromPath(root.string()));
    data_ = std::make_shared<QRVData>(false);
    app.myQrvData(data_);
    data_->Harvest();
    // Any question the window asks takes its first answer; none is expected.
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      ++questions_;
      return r.kind == DialogRequest::Kind::SaveFile ? DialogAnswer(std::string()) : DialogAnswer("", 0);
    });
    Main& w = MainWindow();
    w.Startup();
    Application::DoEvents(-1);
  }
  ~NamesWindow() {
    DialogHooks::SetHookForTesting(nullptr);
    if (data_) data_->Finish();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::vector<Kind>& Kinds() { return kinds_; }
  int Questions() const { return questions_; }

  // The device list shown as Back to it leaves it, then the pick of the backup's row, timed until
  // the window has painted the backup's home screen. False when the pick did not reach it.
  bool Pick(Kind& kind, const std::string& identifier) {
    Main& w = MainWindow();
    w.init_NavXML();
    w.Display_ListDevices();
    Application::DoEvents(-1);
    int row = -1;
    for (int i = 0; i < w.Databox->ListCount(); ++i) {
      if (w.Databox->Cell(i, 2) == identifier) row = i;
    }
    if (row < 0) return false;
    const auto start = Clock::now();
    w.UI_DataboxPick(row);
    Application::DoEvents(-1);
    kind.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    kind.shownTitle = w.NavTitle->Text();
    return w.CurrentNavName() == "ListCategories" && w.CurrentNavParam() == identifier;
  }

private:
  fs::path home_;
  std::vector<Kind> kinds_;
  std::shared_ptr<QRVData> data_;
  int questions_ = 0;
};

void BM_LongNamePick(benchmark::State& state) {
  const char* given = std::getenv("QRV_NAME_ROUNDS");
  const int rounds = given != nullptr ? std::max(1, std::atoi(given)) : 1;
  for (auto _ : state) {
    static NamesWindow window(rounds);
    std::vector<Kind>& kinds = window.Kinds();
    bool reached = true;
    for (int round = 0; round < rounds; ++round) {
      for (Kind& kind : kinds)
        reached = window.Pick(kind, kind.identifiers[static_cast<std::size_t>(round)]) && reached;
    }
    std::printf("\n%-30s %12s %10s %8s  %s\n", "pick to home screen", "median (s)", "ratio", "goal",
                "title shown");
    bool met = true;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const Kind& kind = kinds[i];
      const double median = Median(kind.seconds);
      // Each long name against the short one of its kind, just before it.
      const bool isLong = i % 2 == 1;
      const double ratio = isLong ? median / Median(kinds[i - 1].seconds) : 1.0;
      if (isLong && ratio > kGoalRatio) met = false;
      std::string title = kind.shownTitle.substr(0, 60);
      if (title.size() < kind.shownTitle.size()) title += "...";
      std::printf("%-30s %12.4f %10.2f %8s  %s\n", kind.what.c_str(), median, ratio, isLong ? "<= 1.2" : "",
                  title.c_str());
      state.counters[kind.what + " median s"] = median;
      if (isLong) state.counters[kind.what + " ratio"] = ratio;
    }
    std::printf("backups of each kind picked: %d; questions asked: %d; goal %s\n", rounds, window.Questions(),
                met ? "met" : "NOT met");
    std::fflush(stdout);
    if (!reached) state.SkipWithError("a pick did not reach the backup's home screen");
  }
}
BENCHMARK(BM_LongNamePick)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// The window opens fontconfig, which keeps its caches until exit: those bytes are fontconfig's
// own, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
