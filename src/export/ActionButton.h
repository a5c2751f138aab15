#pragma once

namespace qrv {

class Main;

// What the action button does on each screen: the screen table's `action` column names these
// (ui/navigation/ScreenTable.cpp), so that one table says for every screen what its button runs;
// Main::UI_BtnAction finds the row of the screen in view and runs its action.
//
// A page that can be saved two ways first asks the export question: its own way (left button)
// or "HTML", a page opened in the web browser (Export_HTML). Any answer but "HTML" takes the
// page's own way; during a test run the question is not shown and answers with its message text,
// so the own way runs. On the error log the left button is the copy: its source without "<br/>"
// on the clipboard; any other answer saves the page.
namespace actions {

void ConvoPage(Main& w);    // question "Text": Export_ConvoText(param)
void CallsPage(Main& w);    // question "Text": Export_CallHistoryText
void NotePage(Main& w);     // question "Text": Export_NoteText
void EventPage(Main& w);    // Export_CalendarEvent(param)
void ContactPage(Main& w);  // Export_ContactsSingle(Data_FetchContact(param))
// The backed-up file on show (param; over a screen, the file of a link's picture): at once for a
// picture, else after the question "Export".
void FilePage(Main& w);
void ConvoList(Main& w);    // every message of the device: Export_ConvoText("")
void ContactList(Main& w);  // Export_ContactsAll
void NoteList(Main& w);     // Export_RecordsAsText(currentrecords, "notes")
void FileList(Main& w);     // Export_Item("", ""): the selection, or the folder on view
void EventList(Main& w);    // Export_Calendar(""): the events in view
void ErrorLog(Main& w);     // question "Copier": the clipboard, else Export_HTML

}  // namespace actions

}  // namespace qrv
