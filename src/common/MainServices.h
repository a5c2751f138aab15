#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "log/MessageBoxServices.h"
#include "platform/text/Variant.h"

namespace qrv {

// A device backup (the backup file index declares it); only its name is known here.
class DeviceServices;
// A cooperative thread (the platform's runtime declares it).
class Thread;

// What the lower layers need of the main window: its in-window alert and a native message box.
// The window implements it and installs itself at start-up; until then (and in tests that install
// nothing) a default stands in that only logs and answers nothing. Keep this to what lower layers
// actually call. Installing services installs them as the MessageBoxServices of the layers below
// common/ too (uninstalling them puts those back to the log).
class MainServices : public MessageBoxServices {
public:
  // The in-window alert: the message first, then up to two button captions (a further text makes
  // it an alert with a text field, holding that field's first text). With the message alone it
  // shows no button and returns at once; with buttons it waits for the answer.
  virtual void UI_Alert(const std::vector<std::string>& texts) = 0;
  // The answer of the last alert: the caption of the button pressed, or the text entered.
  virtual std::string UI_AlertResult() const = 0;
  // A native modal message box, outside the window's own alerts (MessageBoxServices).
  void MsgBox(const std::string& text) override = 0;

  // Set when Esc was pressed while the working cover is shown; loops that honour it stop at their
  // next check. Readers never clear it.
  virtual bool isEscPressed() const { return false; }
  // The device being browsed, or nullptr.
  virtual std::shared_ptr<DeviceServices> CurrentQRVDevice() const { return nullptr; }

  // The status line: a text shows that text; a number -1 shows busy, 1 to 100 a percentage (a
  // fraction allowed) and 0 stops and hides the progress display.
  virtual void UI_BarStatus(const Variant& value) { (void)value; }
  // Slides the working cover over the window (true) or takes it away (false).
  virtual void UI_ScreenShow(bool show) { (void)show; }
  // Shows or hides the progress bar of the working cover.
  virtual void UI_ProgressBarShow(bool visible) { (void)visible; }
  // Redraws the whole window (the window's Refresh), as a long run starts.
  virtual void RefreshWindow() {}
  // Shows the device list screen (switching direct reading on), and the file list of one folder
  // of the current device's file tree.
  virtual void Display_ListDevices() {}
  virtual void Display_ListFiles(const std::string& param) { (void)param; }
  // Starts the file browser's listing of one folder (a file-tree key path, or "files") of the
  // device's file tree on a thread of its own and returns that thread at once; the listing is
  // over when the thread has ended, whatever its outcome. nullptr when nothing can list (no
  // window), after a log line.
  virtual std::shared_ptr<Thread> StartListFilesThread(const std::shared_ptr<DeviceServices>& device,
                                                       const std::string& path);
  // Restore marks of the current device's file tree changed: whatever the window shows of them
  // is shown again.
  virtual void RestoreMarksChanged() {}
  // Shows a folder in the desktop's file manager.
  virtual void Reveal(const std::string& absolutePath) { (void)absolutePath; }

  // One piece of long work under the window's working cover, which is up while the Work lives
  // (from the start, or once delayMs have passed when it is > 0) and down when it goes, whichever
  // way the work ends. Tick is called once per item: it shows the progress and hands the window
  // its events at the window's one interval, and answers false once Esc or a quit asks the work
  // to stop; work that gets false stops at once.
  class Work {
  public:
    virtual ~Work() = default;
    virtual bool Tick(long long done, long long total) = 0;
  };
  // The window's own cover and pump (ui/window/WorkCover.h, WorkPump.h). Without the window:
  // the cover through UI_ScreenShow, and a stop when isEscPressed says so.
  virtual std::unique_ptr<Work> StartWork(int delayMs = 0);

  // The installed services (the default ones when none is installed).
  static MainServices& Current();
  // Installs services that outlive their installation (the window, a test fake); nullptr
  // restores the default. Not owning.
  static void Install(MainServices* services);
};

// Alerts raised while no window can show them (the start-up's steps before the window is made)
// are held while a HeldAlerts lives, so that the window can show them once it is open, in the
// order they were raised; without one they only go to the log. Each is logged when raised, as
// before. Only the outermost of nested holds keeps them; at most kMaxHeld are kept.
class HeldAlerts {
public:
  static constexpr std::size_t kMaxHeld = 32;

  HeldAlerts();
  ~HeldAlerts();
  HeldAlerts(const HeldAlerts&) = delete;
  HeldAlerts& operator=(const HeldAlerts&) = delete;

  // The alerts held so far, oldest first, each as UI_Alert takes it (a message raised alone, a
  // notice that nobody could have seen, comes with the OK button, so that each waits to be read);
  // they are held no longer. Empty when no hold is on.
  static std::vector<std::vector<std::string>> Take();
  // Whether a hold is on and holds an alert.
  static bool Pending();
};

// Installs services for the life of a scope and restores the previous ones after it; for tests.
class ScopedMainServices {
public:
  explicit ScopedMainServices(MainServices& services);
  ~ScopedMainServices();
  ScopedMainServices(const ScopedMainServices&) = delete;
  ScopedMainServices& operator=(const ScopedMainServices&) = delete;

private:
  MainServices* previous_;
  MessageBoxServices* previousBox_;
};

}  // namespace qrv
