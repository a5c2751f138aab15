// The notes list, the note page and the note's text export.
#include <optional>
#include <string>

#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "export/AppFileTypes.h"
#include "log/Logging.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "views/calls_notes_calendars/NotesData.h"
#include "views/calls_notes_calendars/NotesView.h"
#include "views/calls_notes_calendars/ScreenWork.h"

namespace qrv {

namespace L = MyLocalizableStrings;

void Main::Display_ListNotes() {
  Logging::WriteLog("Main.ListNotes", Logging::kLevelAlways);
  const std::shared_ptr<qrvDevice> device = CurrentDevice();
  if (!device) {
    Logging::WriteLog("Main.ListNotes: no current device", Logging::kLevelAlways);
    Sound_Play("error");
    return;
  }
  const Source source = buildSettings::File_enableDirectRead() ? Source::Backup : Source::Archive;
  UI_BarStatus(Variant(L::kLoading() + " " + L::kNotesCategory()));
  Content.clear();
  currentrecords.reset();
  {
    ScreenWork::Cover cover(*this);
    std::optional<NotesRead> read = NotesData::Read(*device, source);
    if (source == Source::Backup && read) currentQRVmdBackup = read->backup;
    // An unreadable database lists no notes rather than the rows of the screen before.
    Databox->DeleteAllRows();
    if (read) {
      currentrecords = read->records;
      const PicturePtr picture = mainsupport::AppPicture("notescat");
      ScreenWork::Pump pump(*this);
      for (std::size_t i = 0; i < read->entries.size() && pump(i, read->entries.size()); ++i) {
        Databox->AddListRow(NotesView::Row(read->entries[i], source, picture));
      }
    }
  }
  UI_DataboxState = "NotesList";
  UI_DataboxShow(true);
  NavBar::RightCaption(L::kExportAll());
  NavBar::RightButton(true);
  NAV_PushNode(std::string(screens::kListNotes), "", "", false);
  RunTestHook("xTest_ListNotes");
}

// Kept as the one list that reads nothing: no query, no row, no element.
void Main::Display_ListNotesDirect() {}

void Main::Display_ShowNote(const std::string& key) {
  Logging::WriteLog("Main.Display_showNote", Logging::kLevelAlways);
  NavBar::RightCaption(L::kExportButton());
  // The phone's own emoji characters show as their pictures; the text export keeps them as written.
  ShowPage(Util_ConvertEmoji(
      NotesView::BoundedPage(NotesData::Body(CurrentDevice(), key, NotesView::kPageBytes)), true));
  UI_ScreenShow(Variant(false), false);
  NAV_PushNode(std::string(screens::kPage), std::string(screens::kShowNote), key, false);
  NavBar::RightCaption(L::kExportButton());
  NavBar::RightButton(true);
  RunTestHook("xTest_ShowNote");
}

void Main::Export_NoteText() {
  const bool onNote =
      currentNavNode && screens::IsScreen(currentNavNode->GetAttribute("type"), screens::kShowNote);
  if (!onNote) {
    Logging::WriteLog("Main.Export_NoteText: no note page in view; nothing to save", Logging::kLevelAlways);
    return;
  }
  const std::string title = NavTitle ? NavTitle->Label() : std::string();
  const std::optional<NoteBody> body =
      NotesData::Body(CurrentDevice(), currentNavNode->GetAttribute("param"));
  if (!body) return;
  Export_StringAsText(NotesView::Text(body->text), title, AppFileTypes::Text(), true);
}

}  // namespace qrv
