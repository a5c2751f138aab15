/*
 * Builds the File, Edit and Help menus and hands out one shared bar that holds them. The
 * constructor runs three builders; each appends its top-level menu, looks it up again by name and
 * fills it with items from MakeItem. Names are the keys for look-ups and texts are what the user
 * sees, so renaming an item means changing the code that searches for it.
 */
#include "app/AppMenuBar.h"

#include "app/HelpBook.h"
#include "common/MyLocalizableStrings.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// An empty shortcut sets none, which is how separators and plain items are made.
MenuItemPtr MakeItem(const std::string& name, const std::string& text, const std::string& shortcut,
                     bool autoEnable, MenuItem::Kind kind = MenuItem::Kind::Normal) {
  auto item = std::make_shared<MenuItem>(name, text, kind);
  item->SetAutoEnable(autoEnable);
  if (!shortcut.empty()) {
    item->SetKeyboardShortcut(shortcut);
  }
  return item;
}

}  // namespace

// The order of these calls is the order in which the menus are appended.
AppMenuBar::AppMenuBar() {
  Untitled0();
  Untitled1();
  Untitled2();
}

void AppMenuBar::Untitled0() {
  Append(MakeItem("FileMenu", "&File", "", true));
  MenuItemPtr file = Child("FileMenu");
  file->Append(MakeItem("FileSave", L::kMenuExport(), "Cmd+S", false));
  file->Append(MakeItem("UntitledSeparator5", "-", "", true));
  // The submenus go into the File menu first and get their items through a look-up by name, so
  // that each is filled where it actually hangs.
  file->Append(MakeItem("FileShowBackupFolder", L::kMenuRevealFolder(), "", true));
  MenuItemPtr reveal = file->Child("FileShowBackupFolder");
  reveal->Append(MakeItem("RevealFolderBackup", L::kMenuSubBackup(), "", true));
  reveal->Append(MakeItem("RevealFolderPreferences", L::kMenuSubPrefs(), "", true));
  file->Append(MakeItem("FileCoreRestore", "CoreRestore", "", true));
  MenuItemPtr core = file->Child("FileCoreRestore");
  core->Append(MakeItem("CoreRestoreCore", L::kCoreMenuCoreItems(), "", true));
  core->Append(MakeItem("CoreRestoreClear", L::kCoreMenuClearAll(), "", true));
  core->Append(MakeItem("UntitledSeparator", "-", "", true));
  core->Append(MakeItem("CoreRestoreCreate", L::kSave(), "", true));
  file->Append(MakeItem("UntitledSeparator2", "-", "", true));
  file->Append(MakeItem("FileQuit", "&Quit", "Cmd+Q", true, MenuItem::Kind::Quit));
}

void AppMenuBar::Untitled1() {
  Append(MakeItem("EditMenu", "&Edit", "", true));
  MenuItemPtr edit = Child("EditMenu");
  edit->Append(MakeItem("EditUndo", "&Undo", "Cmd+Z", false));
  edit->Append(MakeItem("UntitledMenu1", "-", "", true));
  edit->Append(MakeItem("EditCopy", "&Copy", "Cmd+C", false));
  edit->Append(MakeItem("EditPaste", "&Paste", "Cmd+V", false));
  edit->Append(MakeItem("UntitledMenu0", "-", "", true));
  edit->Append(MakeItem("PrefsMenu", L::kMenuPreferences(), "Cmd+,", false, MenuItem::Kind::Preferences));
}

void AppMenuBar::Untitled2() {
  Append(MakeItem("HelpMenu", "Help", "", true));
  MenuItemPtr help = Child("HelpMenu");
  help->Append(MakeItem("AboutBox", L::kAboutQRV(), "", true, MenuItem::Kind::About));
  // The application registers its help handler under this same name, so the two must change
  // together.
  help->Append(MakeItem("HelpOpenAH", HelpBook::kAHMenuText(), "", true));
}

// The static is built on the first call and kept until the program ends. Callers all get a pointer
// to the same bar, so a menu appended through one is seen by the others.
std::shared_ptr<AppMenuBar> Menubar1() {
  static std::shared_ptr<AppMenuBar> bar = std::make_shared<AppMenuBar>();
  return bar;
}

MenuItemPtr FileMenu() { return Menubar1()->FindItem("FileMenu"); }

MenuItemPtr HelpMenu() { return Menubar1()->FindItem("HelpMenu"); }

}  // namespace qrv
