// The call page of 10,000 and 100,000 calls in the page view, as the window shows it: the screen's
// own boxes inside the program's page template, from LoadPage until the view reports the page
// loaded. Each page is also measured varied, to see where the time goes: without the template's
// load handler (which swaps the style sheet once the page is in), without any style sheet, and
// with the sheet the handler swaps in linked from the start. Each page is built before its clock
// starts. Prints a table, with the part of each load spent in LoadPage itself (before the engine
// has the page); the figures are also the benchmark's counters.
//
// The page view's engine is the web engine; QRV_PAGE_ENGINE=plain measures the plain view. Runs
// offscreen in a home of its own. Measure a Release build.
//
//   QRV_PAGE_VIEW=1 page_view_bench
//
// Without QRV_PAGE_VIEW the benchmark is skipped at once: the test run starts every benchmark once,
// in the sanitized build, where these pages take minutes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "ProgramStart.h"
#include "platform/files/FolderItem.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "ui/navigation/MainPageTemplate.h"
#include "views/calls_notes_calendars/CallsView.h"

namespace {

using namespace qrv;
namespace fs = std::filesystem;

// Calls every ten minutes from 2008 on, of 2,000 numbers, a third of each kind.
std::vector<CallEntry> Calls(int count) {
  std::vector<CallEntry> calls;
  calls.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    CallEntry call;
    call.flags = i % 3 == 0 ? 5 : 4;
    call.date = std::to_string(1199995200 + 600LL * i);
    call.address = "1555" + std::to_string(5000000 + (i * 7919) % 2000);
    call.duration = i % 3 == 2 ? 0 : (i * 37) % 4000;
    calls.push_back(call);
  }
  return calls;
}

std::string PageOf(int count, int variant) {
  const std::string fragment = CallsView::Page(
      Calls(count), [](const std::string& address) { return address.back() == '0' ? "Person" : ""; },
      nullptr);
  std::string page = MainPageTemplate::Assemble(MainPageTemplate::Text(), "Calls", fragment);
  // The window gives the plain view, which runs no script, the page as its load handler leaves it.
  if (variant == 0 && HTMLViewer::DefaultEngine() == HTMLViewer::Engine::Plain)
    page = MainPageTemplate::AsLoaded(page);
  const auto cut = [&page](const std::string& from, const std::string& to) {
    const std::size_t at = page.find(from);
    const std::size_t end = at == std::string::npos ? at : page.find(to, at);
    if (end != std::string::npos) page.erase(at, end + to.size() - at);
  };
  if (variant == 1 || variant == 2) cut("onload=\"", "\"");
  if (variant == 2) cut("<LINK REL=StyleSheet", "/>");
  if (variant == 3) {
    const std::string older = "wQAR.ie6.css";
    const std::size_t at = page.find(older);
    if (at != std::string::npos) page.replace(at, older.size(), "wQAR.css");
  }
  return page;
}

class Toolkit {
public:
  Toolkit() : home_(fs::temp_directory_path() / ("qrv-page-view-bench-" + std::to_string(::getpid()))) {
    for (const char* sub : {"config", "cache"}) fs::create_directories(home_ / sub);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    Scheduler::ResetForTesting();
    GuiApplication::Install();
    const char* engine = std::getenv("QRV_PAGE_ENGINE");
    HTMLViewer::SetDefaultEngine(engine != nullptr && std::string(engine) == "plain"
                                     ? HTMLViewer::Engine::Plain
                                     : HTMLViewer::Engine::Web);
    const fs::path resources = bench::ProgramStart::Program().parent_path().parent_path() / "Resources";
    SpecialFolder::SetResourcesForTesting(FolderItem::FromPath(resources.string()));
    // The style sheets the program lays out in its support folder, from the source tree.
    support_ = (fs::path(QRV_SOURCE_DIR) / "resources" / "Support").string();
    window_ = std::make_shared<Window>();
    window_->SetBounds(0, 0, 640, 480);
    viewer_ = window_->Add<HTMLViewer>("Viewer", nullptr, HTMLViewer::DefaultEngine());
    viewer_->SetBounds(320, 48, 320, 432);
    viewer_->onDocumentComplete = [this](const std::string&) { done_ = true; };
    viewer_->onError = [this](int, const std::string&) { done_ = failed_ = true; };
    window_->Show();
  }
  ~Toolkit() {
    window_->Close();
    viewer_.reset();
    window_.reset();
    Window::ReleaseClosedWindows();
    for (int i = 0; i < 3; ++i) Application::DoEvents(-1);
    GuiApplication::Shutdown();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // Seconds from LoadPage to the loaded page; negative when it failed or took a minute.
  double Load(const std::string& page) {
    done_ = failed_ = false;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&start] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    viewer_->LoadPage(page, support_);
    handedOver_ = seconds();
    while (!done_ && seconds() < 60) Application::DoEvents(1);
    return done_ && !failed_ ? seconds() : -1;
  }

  // Seconds the last Load spent in LoadPage itself: the page handed to the engine, ours.
  double HandedOver() const { return handedOver_; }

private:
  fs::path home_;
  double handedOver_ = 0;
  std::string support_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<HTMLViewer> viewer_;
  bool done_ = false;
  bool failed_ = false;
};

// How each page is varied, in the order they are measured.
constexpr const char* kVariants[] = {"as the window gives it", "without the load handler",
                                     "without a style sheet", "with the final sheet from the start"};

void BM_CallPageInView(benchmark::State& state) {
  if (std::getenv("QRV_PAGE_VIEW") == nullptr) {
    state.SkipWithError("QRV_PAGE_VIEW is not set (see the file's head)");
    return;
  }
  if (!fs::exists(bench::ProgramStart::Program())) {
    state.SkipWithError("the program's bundle (its resources) is not built");
    return;
  }
  for (auto _ : state) {
    // One toolkit for every page: the web engine starts once a process.
    Toolkit toolkit;
    // The engine's first page starts it; that is the start-up's cost, not the page's.
    toolkit.Load("<html><body>warm</body></html>");
    std::printf("\n%-8s %-40s %9s %8s %10s\n", "calls", "page", "MiB", "seconds", "LoadPage");
    for (const int calls : {10000, 100000}) {
      for (int variant = 0; variant < 4; ++variant) {
        const std::string page = PageOf(calls, variant);
        const double seconds = toolkit.Load(page);
        std::printf("%-8d %-40s %9.1f %8.3f %10.3f%s\n", calls, kVariants[variant],
                    static_cast<double>(page.size()) / (1 << 20), seconds, toolkit.HandedOver(),
                    seconds < 0 ? " (did not load)" : "");
        std::fflush(stdout);
        state.counters[std::to_string(calls) + " " + kVariants[variant]] = seconds;
        toolkit.Load("<html><body>between</body></html>");
      }
    }
  }
}
BENCHMARK(BM_CallPageInView)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
