#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The named texts the user sees. Each is asked for by name every time it is needed, so that a
// translation installed at any moment changes every place at once; nothing is cached.
//
// Conventions the texts follow and their users rely on:
// - the two characters backslash and n ("\\n" in C++) mark a line break, which the in-window
//   alert turns into a line end;
// - "^1" and "^2" in kRequestNewSync are placeholders the caller fills in;
// - a button caption is also the answer value, so callers compare an answer with the text they
//   offered, looked up again;
// - the five category names also key a device's databases and name the archive's tasks.
//
// The list below is the one table of the texts: name and English default, byte for byte.
#define QRV_MY_LOCALIZABLE_STRINGS(X)                                                              \
  /* Buttons and answer values */                                                                  \
  X(kOKButton, "OK")                                                                               \
  X(kCancelButton, "Cancel")                                                                       \
  X(kLexYes, "Yes")                                                                                \
  X(kLexNo, "No")                                                                                  \
  X(kBackButton, "Back")                                                                           \
  X(kExportButton, "Export")                                                                       \
  X(kExportAll, "Export All")                                                                      \
  X(kPrefsApplyButton, "Apply")                                                                    \
  X(kRescanFull, "Full")                                                                           \
  X(kRescanFast, "Fast")                                                                           \
  X(kExportText, "Text")                                                                           \
  X(kLexCopy, "Copier")                                                                            \
  X(kSave, "Save")                                                                                 \
  /* Categories, counts and archive mark */                                                        \
  X(kSMSCategory, "SMS Messages")                                                                  \
  X(kCallCategory, "Call History")                                                                 \
  X(kNotesCategory, "Notes")                                                                       \
  X(kContactsCategory, "Contacts")                                                                 \
  X(kCalendarCategory, "Calendars")                                                                \
  X(kFileCategory, "Photos & Other Files")                                                         \
  X(kLexCameraRoll, "Camera Roll")                                                                 \
  X(kLexPhotos, "Photos")                                                                          \
  X(kSMSCategoryItemLabel, "message records")                                                      \
  X(kCallCategoryItemLabel, "call records")                                                        \
  X(kNotesCategoryItemLabel, "note records")                                                       \
  X(kContactsCategoryItemLabel, "contact records")                                                 \
  X(kCalendarCategoryItemLabel, "event records")                                                   \
  X(kLexFolders, "folders")                                                                        \
  X(kLexFiles, "files")                                                                            \
  X(kLexArchiveNoun, "Archive")                                                                    \
  /* Menus and screen titles */                                                                    \
  X(kMenuExport, "Export\u2026")                                                                   \
  X(kMenuRevealFolder, "Reveal Folder")                                                            \
  X(kMenuSubBackup, "Backups")                                                                     \
  X(kMenuSubPrefs, "QRV Preferences")                                                              \
  X(kCoreMenuCoreItems, "Core Items")                                                              \
  X(kCoreMenuClearAll, "Clear All")                                                                \
  X(kMenuPreferences, "Preferences")                                                               \
  X(kAboutQRV, "About QRV...")                                                                     \
  /* Preferences screen */                                                                         \
  X(kPrefsPhoneFormatLabel, "Telephone Format:")                                                   \
  X(kDefaultPhoneFormat, "0000000000")                                                             \
  X(kPrefsScrollbarOptionLabel, "Show scrollbar in lists")                                         \
  X(kPrefsAlwaysProtect, "Always protect backups")                                                 \
  X(kEnableArchive, "Data Archive")                                                                \
  X(kLocaleCredit, "English texts by the Quorvane developers")                                     \
  /* Verbs of the row pop-ups */                                                                   \
  X(kLexOpen, "Open")                                                                              \
  X(klexPreview, "Preview")                                                                        \
  X(kLexInfo, "Info")                                                                              \
  X(kLexArchiveVerb, "Archive")                                                                    \
  X(kRename, "Rename")                                                                             \
  X(kLexSelect, "Select")                                                                          \
  X(kLexDeselect, "Deselect")                                                                      \
  X(kLexAll, "All")                                                                                \
  X(kLexHide, "Hide")                                                                              \
  /* Questions and prompts */                                                                      \
  X(kAsHTMLDialog,                                                                                 \
    "Export\\nSelect 'Text' to save as a plain-text file or 'HTML' to use your web browser for "   \
    "saving and/or printing.\r")                                                                   \
  X(kMultifiles, "EXPORT\\nSplit into multiple files?")                                            \
  X(kSaveTextPrompt, "Save as Tab-delimited text:")                                                \
  X(kRescanModePrompt, "Rescan Mode\\nChoose 'Fast' to reset without a full backup scan")          \
  X(kRollbackProtectPrompt,                                                                        \
    "Protect all current backups?\\nThis will prevent them from being replaced by the next "       \
    "backup.")                                                                                     \
  X(kCoreRestoreClearPrompt, "CoreRestore\\nDo you want to clear the current selection?")          \
  X(kCoreRestoreCorePrompt, "CoreRestore\\nSelect only SMS, Notes, Calls, Contacts and Calendars") \
  X(kCoreRestoreCreatePrompt, "CoreRestore\\nwill create a custom backup:")                        \
  X(kCoreRestoreWarning,                                                                           \
    "CoreRestore\\nFor safety, copy your backup folder before restoring. Reveal it now?")          \
  X(kCheckSite, "Your version of QRV may require an update.")                                      \
  /* Errors, warnings and notices */                                                               \
  X(kFileReadError, "File Error\\ncould not read the file")                                        \
  X(kNoSoundOutput, "Sound Error\\nthere is no sound output to play it on")                        \
  X(kPageNotShown, "Page Error\\nno program could show the page")                                  \
  X(kListCategoriesCantDisplay, "Error\\nCould not prepare device for display")                    \
  X(kBackupEncryted, "Backup Encrypted.\\nQRV cannot display it.")                                 \
  X(kBadArchive, "Main.ListCategories\\nA problem occurred trying to access the archive file.")    \
  X(kRequestNewSync, "^1 has not been synced in ^2 days.\\nResync to see the latest data.")        \
  X(kNavigationReset, "Navigation Error\\nThe program must return to the initial view")            \
  X(kErrorBackupEmpty, "Error\\nBackup folder is empty")                                           \
  X(kErrorShowingLog, "ERROR\\nQRV will attempt to display a log of the previous actions\r  ")     \
  X(kPrefsSaveError, "An error occured when saving preferences.")                                  \
  X(kRestartRequest, "Please restart QRV")                                                         \
  X(kFinishingBackgrounders, "Finishing processes")                                                \
  /* Words in pages, rows and status texts */                                                      \
  X(kLoading, "Loading")                                                                           \
  X(kLexProcessing, "Processing")                                                                  \
  X(kSafeMode, "Safe Mode")                                                                        \
  X(kNotFound, "Not Found")                                                                        \
  X(kLexUntitled, "Untitled")                                                                      \
  X(kLexAttachment, "Attachment")                                                                  \
  X(kLexEncryted, "Encrypted")                                                                     \
  X(kLexCreated, "CR")                                                                             \
  X(kLexModified, "MOD")                                                                           \
  X(kInLabel, "In")                                                                                \
  X(kOutLabel, "Out")                                                                              \
  X(kMissedLabel, "Missed")                                                                        \
  X(kAltKeyName, "Option")

namespace qrv::MyLocalizableStrings {

// One named text: its name ("kOKButton"), its look-up key ("MyLocalizableStrings.kOKButton")
// and its English default.
struct Entry {
  std::string_view name;
  std::string_view key;
  std::string_view englishDefault;
};

// Every named text, in the order of the list above.
std::span<const Entry> Table();

// A translation: the text for a key in the user's language, or nullopt when it has none for
// that key (the English default is used then).
using Translation = std::function<std::optional<std::string>(std::string_view key)>;

// Installs the translation every later look-up consults; an empty function goes back to the
// English defaults.
void SetTranslation(Translation translation);

// The text for `key` in the installed translation, else `englishDefault` unchanged. Also serves
// texts named outside this list (the date words use keys of their own).
std::string Lookup(std::string_view key, std::string_view englishDefault);

// One function per named text: the text as the current translation has it.
#define QRV_DECLARE_LOCALIZABLE(name, text) std::string name();
QRV_MY_LOCALIZABLE_STRINGS(QRV_DECLARE_LOCALIZABLE)
#undef QRV_DECLARE_LOCALIZABLE

}  // namespace qrv::MyLocalizableStrings
