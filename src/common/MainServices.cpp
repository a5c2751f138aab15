#include "common/MainServices.h"

#include <string>
#include <utility>
#include <vector>

#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"

namespace qrv {

namespace {

struct Hold {
  int depth = 0;
  std::vector<std::vector<std::string>> alerts;
  bool dropped = false;
};

Hold& TheHold() {
  static Hold hold;
  return hold;
}

// Keeps an alert for the window while a hold is on; false when none is.
bool Keep(std::vector<std::string> texts) {
  Hold& hold = TheHold();
  if (hold.depth == 0 || texts.empty()) return false;
  if (hold.alerts.size() >= HeldAlerts::kMaxHeld) {
    if (!hold.dropped) {
      Logging::WriteLog("HeldAlerts: more alerts than are kept; the later ones stay in the log only",
                        Logging::kLevelAlways);
    }
    hold.dropped = true;
    return false;
  }
  // Shown later, a notice would be taken down by the next alert before anyone read it.
  if (texts.size() == 1) texts.push_back(MyLocalizableStrings::kOKButton());
  hold.alerts.push_back(std::move(texts));
  return true;
}

// Without a window nobody can see an alert or answer it now: the texts go to the log, and are
// held for the window while a hold is on.
class NoWindow final : public MainServices {
public:
  // The line says whether the alert waits for the window (where it is logged again when shown).
  void UI_Alert(const std::vector<std::string>& texts) override {
    const std::string message = texts.empty() ? std::string() : texts.front();
    Logging::WriteLog(
        (Keep(texts) ? "Main.UI_Alert held for the window '" : "Main.UI_Alert '") + message + "'",
        Logging::kLevelAlways);
  }
  std::string UI_AlertResult() const override { return {}; }
  void MsgBox(const std::string& text) override {
    Logging::WriteLog((Keep({text}) ? "MsgBox held for the window '" : "MsgBox '") + text + "'",
                      Logging::kLevelAlways);
  }
};

NoWindow& Defaults() {
  static NoWindow defaults;
  return defaults;
}

MainServices*& InstalledMain() {
  static MainServices* installed = nullptr;
  return installed;
}

}  // namespace

std::shared_ptr<Thread> MainServices::StartListFilesThread(const std::shared_ptr<DeviceServices>& device,
                                                           const std::string& path) {
  (void)device;
  Logging::WriteLog("Main.StartListFilesThread " + path + ": no window lists files", Logging::kLevelAlways);
  return nullptr;
}

namespace {

class PlainWork final : public MainServices::Work {
public:
  explicit PlainWork(MainServices& services) : services_(services) { services_.UI_ScreenShow(true); }
  ~PlainWork() override { services_.UI_ScreenShow(false); }
  PlainWork(const PlainWork&) = delete;
  PlainWork& operator=(const PlainWork&) = delete;
  bool Tick(long long, long long) override { return !services_.isEscPressed(); }

private:
  MainServices& services_;
};

}  // namespace

std::unique_ptr<MainServices::Work> MainServices::StartWork(int delayMs) {
  (void)delayMs;
  return std::make_unique<PlainWork>(*this);
}

MainServices& MainServices::Current() {
  MainServices* installed = InstalledMain();
  return installed != nullptr ? *installed : Defaults();
}

void MainServices::Install(MainServices* services) {
  InstalledMain() = services;
  MessageBoxServices::Install(services);
}

HeldAlerts::HeldAlerts() { ++TheHold().depth; }

HeldAlerts::~HeldAlerts() {
  Hold& hold = TheHold();
  if (--hold.depth > 0) return;
  if (!hold.alerts.empty()) {
    Logging::WriteLog("HeldAlerts: " + std::to_string(hold.alerts.size()) +
                          " alerts were never shown (no window opened); they are in the log above",
                      Logging::kLevelAlways);
  }
  hold.alerts.clear();
  hold.dropped = false;
}

std::vector<std::vector<std::string>> HeldAlerts::Take() {
  std::vector<std::vector<std::string>> taken;
  taken.swap(TheHold().alerts);
  return taken;
}

bool HeldAlerts::Pending() { return !TheHold().alerts.empty(); }

ScopedMainServices::ScopedMainServices(MainServices& services)
    : previous_(InstalledMain()), previousBox_(MessageBoxServices::Installed()) {
  InstalledMain() = &services;
  MessageBoxServices::Install(&services);
}

ScopedMainServices::~ScopedMainServices() {
  InstalledMain() = previous_;
  MessageBoxServices::Install(previousBox_);
}

}  // namespace qrv
