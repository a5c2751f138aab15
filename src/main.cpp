#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/App.h"
#include "app/AppMenuBar.h"
#include "common/StringTools.h"
#include "export/AppFileTypes.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Application.h"
#include "ui/controls/ProgressWin.h"

namespace {

bool HasVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// "-archive" as an argument of its own, in any case, makes a batch run that needs no screen.
bool IsBatchRun(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcasecmp(argv[i], "-archive") == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The program entry: brings the runtime and the window system up, makes the application object
// with its menu bar and handlers, and runs the event loop until the program quits.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool batch = IsBatchRun(argc, argv);
  if (batch) {
    // A batch run shows nothing; it works on any machine, with or without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else if (!HasVariable("DISPLAY") && !HasVariable("WAYLAND_DISPLAY") && !HasVariable("QT_QPA_PLATFORM")) {
    std::fputs(
        "quorvane: no display to show the window on (DISPLAY is not set); start it on a desktop, "
        "or under xvfb-run\n",
        stderr);
    return 2;
  }
  qrv::Application::SetArguments(argc, argv);
  qrv::GuiApplication::Install();
  qrv::StringTools::setTextWidthMeasure(qrv::TextMeasure::AsFunction());
  int result = 0;
  {
    // The save dialogs' file types exist before any window can open.
    qrv::AppFileTypes::_Initialize();
    qrv::MMSFileTypes::_Initialize();
    qrv::App app;
    qrv::Menubar1();
    app._ApplicationAddMenuHandlers();
    result = app.Run();
  }
  // The loading window may outlive the quit hidden; it is closed while the toolkit is still up,
  // not left to the registry's teardown at exit.
  if (auto loading = qrv::Window::ExistingInstance<qrv::ProgressWin>()) {
    loading->Close();
  }
  return result;
}
