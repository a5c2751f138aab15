#pragma once

namespace qrv::CustomCats {

// The extra rows at the end of a device's home screen, on the main window's current device.

// The path, in the device's file tree, of the lead-capture application's database file.
inline constexpr const char* kShortcutPath = "Files/AppDomain/com.bartizan.iLeads/Documents/iLeadsDb.db";
// The key of the shortcut row.
inline constexpr const char* kShortcutKey = "custombartizanexport";

// Appends the shortcut row ("Bartizan iLeads" over "Export shortcut", marker ">", picture
// ileadscat) when the device's file tree holds the file; nothing otherwise. The quick tree lists
// no application files, so the row shows once the full tree has been read.
void AppendCustomCats();

// The pick of a home-screen row whose key is none of the category keys. For the shortcut row it
// offers the file in a save dialog, gives the title back the device's name and takes the cover
// down. Answers true for every key: the pick is dealt with and nothing is to be pushed.
bool CustomActions();

}  // namespace qrv::CustomCats
