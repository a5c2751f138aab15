#include "diagnostics/DebugMenubar.h"

#include <cstdlib>

namespace qrv {

DebugMenubar::DebugMenubar() { Untitled0(); }

std::shared_ptr<DebugMenubar> DebugMenubar::Instance() {
  static const std::shared_ptr<DebugMenubar> instance = std::make_shared<DebugMenubar>();
  return instance;
}

bool DebugMenubar::Asked() {
  const char* value = std::getenv("QRV_DEBUG_MENU");
  return value != nullptr && *value != '\0';
}

void DebugMenubar::Untitled0() { Append(MakeDebugMenu()); }

MenuItemPtr DebugMenubar::MakeDebugMenu() {
  auto debug = std::make_shared<MenuItem>("DebugMenuItem", "Debug");
  debug->SetAutoEnable(true);
  // The captions are the developer's own, never translated; "kMenuScanNow" is literal.
  const struct {
    const char* name;
    const char* caption;
    const char* shortcut;
  } items[] = {
      {"DebugShowLog", "ShowLog", ""},
      {"FileScanNow", "kMenuScanNow", "Cmd+D"},
      {"UntitledSeparator", "-", ""},
      {"SpecialViewArchive", "View Data", ""},
      {"DebugLoadTree", "Load Tree...", ""},
      {"UntitledSeparator4", "-", ""},
      {"Special_OpenAltFolder", "Open Folder...", "Cmd+O"},
      {"DebugOpenArchive", "Open Archive...", ""},
      {"Special_RenameBackup", "Rename Backup", ""},
      {"ShowTempFolder", "Temp Folder", ""},
      {"DebugMakeStubBackup", "Make Stub Backup", ""},
      {"DataToDisk", "MoveDataToDisk", ""},
      {"RemoveCSS", "RemoveCSS", ""},
      {"DebugPrint", "Print...", ""},
  };
  for (const auto& entry : items) {
    auto item = std::make_shared<MenuItem>(entry.name, entry.caption);
    item->SetAutoEnable(true);
    if (*entry.shortcut != '\0') item->SetKeyboardShortcut(entry.shortcut);
    debug->Append(item);
  }
  return debug;
}

}  // namespace qrv
