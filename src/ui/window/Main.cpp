#include "ui/window/Main.h"

#include "backup/library/qrvDevice.h"
#include "log/Logging.h"

namespace qrv {

Main::Main() = default;

Main::~Main() {
  if (&MainServices::Current() == this) MainServices::Install(nullptr);
}

Main& MainWindow() { return *Window::Instance<Main>(); }

std::shared_ptr<DeviceServices> Main::CurrentQRVDevice() const { return m_CurrentQRVDevice; }

void Main::SetCurrentQRVDevice(std::shared_ptr<qrvDevice> device) { m_CurrentQRVDevice = std::move(device); }

void Main::Build() {}
void Main::Open() {}
void Main::Closed() {}
bool Main::CancelClose(bool) { return false; }
bool Main::KeyDown(const std::string&) { return false; }
void Main::MouseMove(int, int) {}
void Main::MouseDrag(int, int) {}
void Main::EnableMenuItems() {}
void Main::Resizing() {}
void Main::Resized() {}
void Main::Moved() {}
void Main::Minimized() {}
void Main::Maximized() {}

void Main::UI_Alert(const std::vector<std::string>& texts) {
  Logging::WriteLog("Main.UI_Alert '" + (texts.empty() ? std::string() : texts.front()) + "'",
                    Logging::kLevelAlways);
}
void Main::MsgBox(const std::string& text) { UI_Alert(std::vector<std::string>{text}); }
void Main::UI_BarStatus(const Variant&) {}
void Main::UI_ScreenShow(bool) {}
void Main::UI_ProgressBarShow(bool) {}
void Main::Display_ListDevices() {}
void Main::Display_ListFiles(const std::string&) {}
std::string Main::CurrentNavName() const { return {}; }
std::string Main::CurrentNavParam() const { return {}; }
void Main::Reveal(const std::string&) {}

}  // namespace qrv
