// The call, note and calendar screens as the navigation sees them, until they are built.
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "views/StandInScreen.h"

namespace qrv {

// Each member defined here is also defined in MainCalls.cpp, MainNotes.cpp or MainCalendars.cpp,
// so one program can link this set or those, not both.
void Main::Display_ShowCalls() { standin::ShowPage("Display_ShowCalls", screens::kShowCalls, ""); }

void Main::Display_ListNotes() { standin::ShowList("Display_ListNotes", screens::kListNotes, ""); }

void Main::Display_ShowNote(const std::string& key) {
  standin::ShowPage("Display_ShowNote", screens::kShowNote, key);
}

void Main::Display_ListCalendars(const std::string& deviceKey) {
  standin::ShowList("Display_ListCalendars", screens::kListCalendars, deviceKey);
}

// The key is handed on without opening a database here, so an unknown or empty calendar is not
// turned away at this point as it is in MainCalendars.cpp.
void Main::Display_ListEvents(const std::string& calendarKey) {
  standin::ShowList("Display_ListEvents", screens::kListEvents, calendarKey);
}

void Main::Display_ShowEvent(const std::string& eventKey) {
  standin::ShowPage("Display_ShowEvent", screens::kShowEvent, eventKey);
}

void Main::Export_CallHistoryText() { standin::NotBuilt("Export_CallHistoryText"); }

void Main::Export_NoteText() { standin::NotBuilt("Export_NoteText"); }

// An empty rowid is passed on as it is, with no fallback here to the calendar of the list in view.
void Main::Export_Calendar(const std::string& rowid) { standin::NotBuilt("Export_Calendar", rowid); }

void Main::Export_CalendarEvent(const std::string& rowid) {
  standin::NotBuilt("Export_CalendarEvent", rowid);
}

}  // namespace qrv
