// The application of a benchmark that drives the main window: offscreen, in a home of the run's
// own, with the program's resources of the same build, so that what is timed is the window as a
// user meets it and never the user's own folders.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>

#include "app/App.h"
#include "common/StringTools.h"
#include "platform/files/FolderItem.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/TextMeasure.h"
#include "platform/runtime/Scheduler.h"
#include "plist/bplist.h"

namespace qrv::bench {

// Points HOME and the XDG folders at `home`, starts the application with empty preferences and
// returns it; once per process. Pages are shown by the plain page view unless `engine` says
// otherwise: most benchmarks measure the window's own work, not the web engine's.
inline App& StartWindowApp(const std::filesystem::path& home,
                           HTMLViewer::Engine engine = HTMLViewer::Engine::Plain) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  GuiApplication::Install();
  // An error anywhere in the window is the benchmark's failure, said plainly.
  Scheduler::SetUnhandledExceptionHook([](const std::exception& e) {
    std::fprintf(stderr, "unhandled: %s\n", e.what());
    std::abort();
    return true;
  });
  StringTools::setTextWidthMeasure(TextMeasure::AsFunction());
  // The web engine's processes run without their sandbox, which root may not enter.
  if (engine == HTMLViewer::Engine::Web) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  HTMLViewer::SetDefaultEngine(engine);
  const auto resources = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                         "Quorvane" / "Contents" / "Resources";
  if (std::filesystem::exists(resources))
    SpecialFolder::SetResourcesForTesting(FolderItem::FromPath(resources));
  static App app;
  app.prefs(std::make_shared<bplist>());
  return app;
}

}  // namespace qrv::bench
