#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qrv {

// A device backup (the backup file index declares it); only its name is known here.
class DeviceServices;

// What the lower layers need of the main window: its in-window alert and a native message box.
// The window implements it and installs itself at start-up; until then (and in tests that install
// nothing) a default stands in that only logs and answers nothing. Keep this to what lower layers
// actually call.
class MainServices {
public:
  virtual ~MainServices() = default;

  // The in-window alert: the message first, then up to two button captions (a further text makes
  // it an alert with a text field, holding that field's first text). With the message alone it
  // shows no button and returns at once; with buttons it waits for the answer.
  virtual void UI_Alert(const std::vector<std::string>& texts) = 0;
  // The answer of the last alert: the caption of the button pressed, or the text entered.
  virtual std::string UI_AlertResult() const = 0;
  // A native modal message box, outside the window's own alerts.
  virtual void MsgBox(const std::string& text) = 0;

  // Set when Esc was pressed while the working cover is shown; loops that honour it stop at their
  // next check. Readers never clear it.
  virtual bool isEscPressed() const { return false; }
  // The device being browsed, or nullptr.
  virtual std::shared_ptr<DeviceServices> CurrentQRVDevice() const { return nullptr; }

  // The installed services (the default ones when none is installed).
  static MainServices& Current();
  // Installs services that outlive their installation (the window, a test fake); nullptr
  // restores the default. Not owning.
  static void Install(MainServices* services);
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
};

}  // namespace qrv
