// The notes list, the note page and the note's text export.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/library/Source.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "export/AppFileTypes.h"
#include "export/ExportAlert.h"
#include "log/Logging.h"
#include "platform/text/QuotedText.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/PageCut.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/calls_notes_calendars/NotesData.h"
#include "views/calls_notes_calendars/NotesView.h"
#include "views/messages/PageEmoji.h"

namespace qrv {

namespace L = MyLocalizableStrings;

namespace {

// The notes list from either source: the two forms differ only in where they read and in the
// rules of their rows (NotesView::Row). A list from the archive names no backed-up database, so
// its notes' pages ask nothing about their source.
void ListNotes(Main& window, Source source) {
  Logging::WriteLog("Main.ListNotes", Logging::kLevelAlways);
  const qrvDevicePtr device = CheckedDevice(window.CurrentDevice(), DevicePolicy::Beep, "Main.ListNotes");
  if (!device) return;
  ScreenState state;
  std::vector<ListRow> rows;
  {
    WorkCover cover(window);
    WorkPump pump(window);
    window.UI_BarStatus(Variant(L::kLoading() + " " + L::kNotesCategory()));
    std::optional<NotesRead> read = NotesData::Read(*device, source);
    if (source == Source::Backup && read) state.backup = read->backup;
    // An unreadable database lists no notes, and exports none, rather than the screen before's.
    if (read) {
      state.records = read->records;
      const PicturePtr picture = mainsupport::AppPicture("notescat");
      for (std::size_t i = 0; i < read->entries.size(); ++i) {
        if (!pump.Tick(static_cast<long long>(i), static_cast<long long>(read->entries.size()))) {
          Logging::WriteLog("Main.ListNotes stopped by Esc", Logging::kLevelAlways);
          return;
        }
        rows.push_back(NotesView::Row(read->entries[i], source, picture));
      }
    }
  }
  window.ShowList(*screens::Find(screens::kListNotes), std::move(rows), std::move(state));
}

}  // namespace

void Main::Display_ListNotes() {
  if (CurrentSource() == Source::Archive) {
    Display_ListNotesArchive();
    return;
  }
  ListNotes(*this, Source::Backup);
}

void Main::Display_ListNotesArchive() { ListNotes(*this, Source::Archive); }

// Kept as the one list that reads nothing: no query, no row, no element.
void Main::Display_ListNotesDirect() {}

void Main::Display_ShowNote(const std::string& key) {
  Logging::WriteLog("Main.Display_showNote", Logging::kLevelAlways);
  // The phone's own emoji characters show as their pictures; the text export keeps them as written.
  const EmojiSettings emoji = PageEmoji::Of(*this);
  // The page reads as much of the note as it can show; Export > HTML reads it whole again.
  const std::string page = NotesView::Page(NotesData::Body(CurrentDevice(), key, NotesView::kReadBytes),
                                           emoji, PageCut::kPageBytes);
  const auto whole = [device = CurrentDevice(), source = CurrentSource(), key, emoji] {
    return NotesView::Page(device ? NotesData::Body(*device, source, key) : std::nullopt, emoji);
  };
  ShowPage(*screens::Find(screens::kShowNote), page, {.wholeFragment = whole}, key);
  UI_ScreenShow(Variant(false), false);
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
  if (!body) {
    // Gone from its database since its page was shown: nothing is asked for or written, and the
    // person is told, as every export that cannot read what it would write tells them.
    Logging::WriteLog("Main.Export_NoteText: the note could not be read; nothing written",
                      Logging::kLevelAlways);
    ExportAlert(*this, "The note '" + QuotedText::Mark(title) + "' could not be read: nothing was saved.");
    return;
  }
  Export_StringAsText(NotesView::Text(body->text), title, AppFileTypes::Text(), true);
}

}  // namespace qrv
