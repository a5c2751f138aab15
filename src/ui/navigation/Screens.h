#pragma once

#include <string_view>

#include "platform/text/Strings.h"

// The names of the window's screens, as the navigation document writes its elements, and the keys
// of the home screen's rows. They compare ignoring case everywhere (IsScreen): a name may come back
// from a stored document or a link in any letter case.
namespace qrv::screens {

// The document's root: no screen of its own.
inline constexpr std::string_view kMain = "Main";
inline constexpr std::string_view kListDevices = "ListDevices";
inline constexpr std::string_view kListCategories = "ListCategories";
inline constexpr std::string_view kListConvos = "ListConvos";
inline constexpr std::string_view kListNotes = "ListNotes";
inline constexpr std::string_view kListContacts = "ListContacts";
inline constexpr std::string_view kListCalendars = "ListCalendars";
inline constexpr std::string_view kListEvents = "ListEvents";
inline constexpr std::string_view kListFiles = "ListFiles";
inline constexpr std::string_view kPrefs = "Prefs";
// The error log page renames the element it is shown on.
inline constexpr std::string_view kErrorLog = "ErrorLog";

// A page over the list: one element name, the kind of page in its attribute "type".
inline constexpr std::string_view kPage = "UI_DisplayContent";
inline constexpr std::string_view kShowConvo = "ShowConvo";
inline constexpr std::string_view kShowCalls = "ShowCalls";
inline constexpr std::string_view kShowNote = "ShowNote";
inline constexpr std::string_view kShowContact = "ShowContact";
inline constexpr std::string_view kShowEvent = "ShowEvent";
inline constexpr std::string_view kShowFile = "ShowFile";
// The word of a picture drawn on the working cover (a previewed or linked file's).
inline constexpr std::string_view kShowImage = "ShowImage";

// The keys of the home screen's category rows.
inline constexpr std::string_view kMessagesKey = "message";
inline constexpr std::string_view kCallsKey = "call";
inline constexpr std::string_view kNotesKey = "note_bodies";
inline constexpr std::string_view kContactsKey = "contacts";
inline constexpr std::string_view kCalendarsKey = "calendars";
inline constexpr std::string_view kFilesKey = "files";
// The key of the camera row that the home screen no longer writes (UI_DataboxPick1 knows it).
inline constexpr std::string_view kCameraKey = "camera";
// The top folder of a device's file tree, as the file list's element names it.
inline constexpr std::string_view kFilesRoot = "/Files";

// Whether a name (an element's, a page's type) is the given screen's, ignoring case.
inline bool IsScreen(std::string_view name, std::string_view screen) { return AsciiCIEquals(name, screen); }

}  // namespace qrv::screens
