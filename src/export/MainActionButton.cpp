// The action button: the screen table's row for the screen in view says what it runs.
#include "common/MyLocalizableStrings.h"
#include "diagnostics/REALunit.h"
#include "export/ActionButton.h"
#include "export/ExportLog.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/gui/Clipboard.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

constexpr char kHtmlAnswer[] = "HTML";
// The picture screen's state: a picture is saved as the file at once.
constexpr char kShowImageState[] = "ShowImage";

// True while the button's work runs. Its question and its export pump events, so the button,
// File Save or Return may be pressed again meanwhile; a second export on top of the first would
// ask a second question over the first and race it for the same file.
bool running = false;

// The export question with `own` as the left button: the caption of the button pressed. A test
// run does not stop for it: the answer is the message itself, which is never "HTML".
std::string AskOwnOrHtml(Main& w, const std::string& own) {
  const std::string message = L::kAsHTMLDialog();
  if (REALunit::testInProgress()) {
    w.SetUI_AlertResult(message);
    return message;
  }
  return w.Ask({message, own, kHtmlAnswer}).result;
}

bool WantsHtml(Main& w, const std::string& own) { return CIEquals(AskOwnOrHtml(w, own), kHtmlAnswer); }

std::string Param(const Main& w) { return w.ActionParam(); }

}  // namespace

void Main::UI_BtnAction() {
  Logging::WriteLog(ExportLog::kButton, Logging::kLevelAlways);
  if (running) {
    Logging::WriteLog("Main.UI_BtnAction: ignored, the last one is still under way", Logging::kLevelAlways);
    return;
  }
  const Screen* screen = ActionScreen();
  if (!screen || !screen->action) return;
  running = true;
  const ScopeExit done([] { running = false; });
  screen->action(*this);
}

namespace actions {

void ConvoPage(Main& w) {
  if (WantsHtml(w, L::kExportText())) {
    w.Export_HTML();
  } else {
    w.Export_ConvoText(Param(w));
  }
}

void CallsPage(Main& w) {
  if (WantsHtml(w, L::kExportText())) {
    w.Export_HTML();
  } else {
    w.Export_CallHistoryText();
  }
}

void NotePage(Main& w) {
  if (WantsHtml(w, L::kExportText())) {
    w.Export_HTML();
  } else {
    w.Export_NoteText();
  }
}

void EventPage(Main& w) { w.Export_CalendarEvent(Param(w)); }

void ContactPage(Main& w) { w.Export_ContactsSingle(w.Data_FetchContact(Param(w))); }

void FilePage(Main& w) {
  w.SetUI_AlertResult(L::kExportText());
  if (!CIEquals(w.UI_DataboxState(), kShowImageState) && WantsHtml(w, L::kExportButton())) {
    w.Export_HTML();
  } else {
    w.Export_File(Variant(Param(w)), "", false);
  }
}

void ConvoList(Main& w) { w.Export_ConvoText(""); }

void ContactList(Main& w) { w.Export_ContactsAll(); }

void NoteList(Main& w) {
  // A list that could not be read keeps no records: there is nothing to save, and an older
  // screen's records must not be saved in its place.
  if (!w.currentrecords()) {
    Logging::WriteLog("Main.UI_BtnAction: the note list has no records", Logging::kLevelAlways);
    w.Sound_Play("error");
    return;
  }
  w.Export_RecordsAsText(*w.currentrecords(), "notes");
}

void FileList(Main& w) { w.Export_Item("", ""); }

void EventList(Main& w) { w.Export_Calendar(""); }

void ErrorLog(Main& w) {
  if (CIEquals(AskOwnOrHtml(w, L::kLexCopy()), L::kLexCopy())) {
    // The whole report, as its export writes it: the page shows its first part.
    Clipboard::SetText(ReplaceAll(w.WholePage(), "<br/>", ""));
  } else {
    w.Export_HTML();
  }
}

}  // namespace actions

}  // namespace qrv
