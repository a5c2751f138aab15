#include "common/MainServices.h"

#include "log/Logging.h"

namespace qrv {

namespace {

// Without a window nobody can see an alert or answer it: the texts go to the log instead.
class NoWindow final : public MainServices {
public:
  void UI_Alert(const std::vector<std::string>& texts) override {
    Logging::WriteLog("Main.UI_Alert '" + (texts.empty() ? std::string() : texts.front()) + "'",
                      Logging::kLevelAlways);
  }
  std::string UI_AlertResult() const override { return {}; }
  void MsgBox(const std::string& text) override {
    Logging::WriteLog("MsgBox '" + text + "'", Logging::kLevelAlways);
  }
};

NoWindow& Defaults() {
  static NoWindow defaults;
  return defaults;
}

MainServices*& Installed() {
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
  MainServices* installed = Installed();
  return installed != nullptr ? *installed : Defaults();
}

void MainServices::Install(MainServices* services) { Installed() = services; }

ScopedMainServices::ScopedMainServices(MainServices& services) : previous_(Installed()) {
  Installed() = &services;
}

ScopedMainServices::~ScopedMainServices() { Installed() = previous_; }

}  // namespace qrv
