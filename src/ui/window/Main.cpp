#include "ui/window/Main.h"

#include "backup/library/qrvDevice.h"
#include "log/Logging.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/iProgress.h"
#include "ui/navigation/Screens.h"
#include "ui/window/ShellServices.h"

namespace qrv {

Main::Main() = default;

Main::~Main() {
  if (&MainServices::Current() == this) MainServices::Install(nullptr);
}

Main& MainWindow() { return *Window::Instance<Main>(); }

std::shared_ptr<DeviceServices> Main::CurrentQRVDevice() const { return m_CurrentQRVDevice; }

void Main::SetCurrentQRVDevice(std::shared_ptr<qrvDevice> device) { m_CurrentQRVDevice = std::move(device); }

// The lower layers reach the window through MainServices from the moment its controls exist,
// so that a report made while it opens (the status line, an alert) already shows in it.
void Main::Build() {
  Layout();
  // The page view is made once the preferences have said how pages are shown.
  if (ShellServices::Installed() != nullptr) Util_Prefs_WebKit();
  CreateControls();
  AddMenuHandlers();
  MainServices::Install(this);
}

void Main::Open() { Event_Open(); }
void Main::Closed() { Event_Close(); }
bool Main::CancelClose(bool appQuitting) { return Event_CancelClose(appQuitting); }
bool Main::KeyDown(const std::string& key) { return Event_KeyDown(key); }
void Main::MouseMove(int x, int y) { Event_MouseMove(x, y); }
void Main::MouseDrag(int x, int y) { Event_MouseDrag(x, y); }
void Main::EnableMenuItems() { Event_EnableMenuItems(); }
void Main::Resizing() { Event_Resizing(); }
void Main::Resized() { Event_Resized(); }
void Main::Moved() { Event_Moved(); }
void Main::Minimized() { Event_Minimize(); }
void Main::Maximized() { Event_Maximize(); }

void Main::MsgBox(const std::string& text) { UI_Alert(std::vector<std::string>{text}); }

void Main::UI_ProgressBarShow(bool visible) {
  if (ProgressBar1) ProgressBar1->SetVisible(visible);
}

std::string Main::CurrentNavName() const { return currentNavNode ? currentNavNode->Name() : std::string(); }

std::string Main::CurrentNavParam() const {
  return currentNavNode ? currentNavNode->GetAttribute("param") : std::string();
}

void Main::RestoreMarksChanged() {
  // Only the file list shows the marks, as its rows' pictures.
  if (screens::IsScreen(CurrentNavName(), screens::kListFiles)) Display_ListFiles(CurrentNavParam());
}

}  // namespace qrv
