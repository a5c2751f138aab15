#pragma once

#include <string>

// The build flags: the feature switches the program asks before it offers a feature or chooses
// how to draw. Most are fixed when the program is built; two follow the user's preferences; one
// (File_enableDirectRead) the program turns on and off as it runs.
namespace qrv::buildSettings {

// Backup protection ("Always protect backups"): the preference "/Options/AnCS".
// The main list's vertical scroll bar: the preference "/Options/scrl".
// Each reads the preference afresh (false when it is missing) and writes the value back, so a
// missing preference is created as false. Raise NilObjectException while there are no
// preferences (AppServices::prefs() gives nullptr).
bool File_enableProtectBackups();
bool UI_enablePhoneScroll();

// Phone-style buttons drawn by the program instead of native push buttons.
constexpr bool UI_enablePhoneNavButtons() { return true; }
// The chevron pictures of phone-style list rows.
constexpr bool UI_enablePhoneListIcons() { return true; }
// Return on a row that offers verbs opens the row's pop-up menu.
constexpr bool UI_enableReturnKeyPopUp() { return true; }
// The "Rename" verb of a device row and the renaming itself.
constexpr bool File_enableRenameBackups() { return true; }
// Pop-up menus drawn inside the window; they go with the phone-style buttons.
constexpr bool UI_enablePhonePopup() { return UI_enablePhoneNavButtons(); }
// The Reveal Folder menu items and verb.
constexpr bool File_enableRevealFolder() { return true; }
// Core restore: its menu, its verbs and the writing of clones.
constexpr bool File_enableCoreRestore() { return true; }
// The HTML choice among the export formats.
constexpr bool File_AllowHTMLExports() { return true; }

// True: device screens read a backup's own databases; false: the archive database. True at
// program entry; the "Archive" verb turns it off, showing the device list turns it on again.
bool File_enableDirectRead();
void File_enableDirectRead(bool value);

// The application identifier, which names the preference file (with ".plist"), the temporary
// folder and the support folder.
std::string App_Identifier();

// The start-up check of the build settings; a failed assertion is shown in a native message box
// ("Error in buildSettings.Verify list: Check settings" and its message) and start-up goes on.
void Verify();

}  // namespace qrv::buildSettings
