/*
 * Holds the static table that says what each screen does, with the handlers its rows point at and
 * the lookups that find a row. A key picked on the home screen goes through OfCategory to a row,
 * whose open function builds the screen on the Main passed in; an element of the navigation
 * document leads back to its row through Of. The handlers keep no state of their own: what they
 * change is Main's current device, list and navigation document. The current device has to be set
 * before a screen that shows its data is opened.
 */
#include "ui/navigation/ScreenTable.h"

#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "export/ActionButton.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "views/home/CustomCats.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;
using namespace screens;

// Empty when the window has no current device, so the calendar rows can pass the result on without
// a null check.
std::string DeviceId(const Main& w) {
  return w.CurrentDevice() ? w.CurrentDevice()->identifier() : std::string();
}

std::string_view PickDevice(Main& w, int, const std::string& key) {
  std::shared_ptr<qrvDevice> device = w.Util_GetDevice(key);
  // Util_GetDevice answers nullptr for an unknown identifier instead of raising, so the failure is
  // raised here, before the current device is replaced.
  if (!device) throw NilObjectException("Main.DataboxPick: no device '" + key + "'");
  w.SetCurrentQRVDevice(device);
  w.Display_ListCategories();
  return kListCategories;
}

// The key is handed on to the screen's open function, which may ignore it: "note_bodies" opens
// ListNotes, which needs no key, while "files" reaches OpenFiles, which turns it into the top
// folder.
std::string_view PickCategory(Main& w, int, const std::string& key) {
  if (const Screen* screen = OfCategory(key)) {
    screen->open(w, key);
    return screen->name;
  }
  // The shortcut row's own action deals with the pick: it offers what it opens and takes the
  // cover down; nothing is pushed.
  CustomCats::CustomActions();
  return {};
}

std::string_view PickConversation(Main& w, int row, const std::string& key) {
  // A long conversation offers its ranges instead of opening whole.
  if (w.Databox->Mark(row) == RowMark::Verbs) {
    w.UI_DisclosureClicked(row);
    // Empty tells the caller that the pick ended here; whatever the pop-up's answer opens is shown
    // by the verbs themselves.
    return {};
  }
  // Used without a null check, which holds only as long as kScreens has a row named kShowConvo.
  Find(kShowConvo)->open(w, key);
  return kShowConvo;
}

void OpenFiles(Main& w, const std::string& key) {
  // Display_ListFiles returns nothing, so the count of opened screens tells whether it listed a
  // folder: 7 before and 8 after means it did, 7 and 7 means it did not.
  const unsigned before = w.ShownGeneration();
  w.Display_ListFiles(key);
  // A folder listed pushes its element; a file handed to the export, or a beep, pushes nothing.
  if (w.ShownGeneration() == before) return;
  // The home screen's row lists the top folder.
  const std::string folder = IsScreen(key, kFilesKey) ? std::string(kFilesRoot) : key;
  // The folder becomes the element's param, which AtFilesRoot and FilesAgain read back later.
  // Without force, listing the folder that is already current adds no second element.
  w.NAV_PushNode(std::string(kListFiles), "", folder, false);
  // Has to follow the push: FilesCaption judges the folder by the current element, which until
  // then is still the screen the pick came from.
  w.UI_OfferAction();
}

// Lists the folder that OpenFiles stored in the element. Nothing is pushed, because the element is
// already current when Back lands on it.
void FilesAgain(Main& w, const XmlNode& element) { w.Display_ListFiles(element.GetAttribute("param")); }

void SelectDevice(Main& w, int row, const std::string& key) {
  // A cleared selection or a beep row names no device, so the current one stays.
  if (row < 0 || IsScreen(key, kBeepKey)) return;
  // A key that matches no device gives nullptr here, which leaves the window without a current
  // device; PickDevice raises in that case.
  w.SetCurrentQRVDevice(w.Util_GetDevice(key));
  // The user's choice of a device offers its verbs at once in the wide form; Back selecting the
  // device it came from does not.
  if (w.is_Wide() && !w.UI_DisclosureOpen && !w.isBackBtn) w.UI_DisclosureClicked(row);
}

// False when there is no current element. The whole param is compared, ignoring case, so "/files"
// is the top folder and "/Files/Media" is not.
bool AtFilesRoot(const Main& w) {
  return w.currentNavNode && IsScreen(w.currentNavNode->GetAttribute("param"), kFilesRoot);
}

// A selected item exports itself; with none, the folder on view, everything at the top.
std::string FilesCaption(const Main& w) {
  // With nothing selected at "/Files" this gives kExportAll; with nothing selected at
  // "/Files/Media", or with row 0 selected at "/Files", it gives kExportButton.
  return w.Databox->ListIndex() < 0 && AtFilesRoot(w) ? L::kExportAll() : L::kExportButton();
}

// Changes only the caption; that the button is offered comes from the table row's selectionAction.
void SelectFile(Main& w, int row, const std::string&) {
  // A selection cleared in a folder below the top leaves the caption as it was.
  if (row >= 0 || AtFilesRoot(w)) NavBar::RightCaption(FilesCaption(w));
}

// Rows are found by name, so their order is free but each name may appear once. Within a row the
// designated initializers must follow the order of Screen's members, and a member left out keeps
// its default: ListNotes names no selectionAction, so a selection there hides the action button,
// and no again, so Back to it shows the home screen. The lambdas must capture nothing, or they
// would not convert to the plain function pointers.
const Screen kScreens[] = {
    // The root stands for no screen: Back down to it shows the first screen, the device list.
    {.name = kMain, .again = [](Main& w, const XmlNode&) { w.Display_ListDevices(); }},
    {.name = kListDevices,
     .pick = &PickDevice,
     .state = "devices",
     .hook = "Xtest_ListDevices",
     .again = [](Main& w, const XmlNode&) { w.Display_ListDevices(); },
     .selected = &SelectDevice,
     .selectionAction = Screen::Action::Leave,
     .verbs = [](Main& w, int row, const std::string&) { return w.UI_DeviceRowVerbs(row); }},
    {.name = kListCategories,
     .pick = &PickCategory,
     .open = [](Main& w, const std::string&) { w.Display_ListCategories(); },
     .caption = &L::kExportButton,
     .state = "databases",
     .hook = "Xtest_ListCategories",
     .again = [](Main& w, const XmlNode&) { w.Display_ListCategories(); }},
    {.name = kListConvos,
     .pick = &PickConversation,
     .open = [](Main& w, const std::string&) { w.Display_ListConvos(); },
     .exportable = true,
     .caption = &L::kExportAll,
     .state = "SMS",
     .selectionAction = Screen::Action::Offer,
     .verbs = [](Main& w, int row, const std::string& key) { return w.UI_ConvoRowVerbs(row, key); },
     .action = &actions::ConvoList},
    {.name = kListNotes,
     .opens = kShowNote,
     .open = [](Main& w, const std::string&) { w.Display_ListNotes(); },
     .exportable = true,
     .caption = &L::kExportAll,
     .state = "NotesList",
     .hook = "xTest_ListNotes",
     .action = &actions::NoteList},
    {.name = kListContacts,
     .opens = kShowContact,
     .open = [](Main& w, const std::string&) { w.Display_ListContacts(); },
     .exportable = true,
     .caption = &L::kExportAll,
     .state = "ContactsList",
     .hook = "xTest_ListContacts",
     .selectionAction = Screen::Action::Offer,
     .openVerb = &L::klexPreview,
     .exportItem = [](Main& w, const std::string& key) { w.Export_ContactsSingle(key); },
     .action = &actions::ContactList},
    {.name = kListCalendars,
     .opens = kListEvents,
     .open = [](Main& w, const std::string&) { w.Display_ListCalendars(DeviceId(w)); },
     .caption = &L::kExportAll,
     .state = "CalendarList",
     .hook = "xTest_ListCalendars",
     .again = [](Main& w, const XmlNode&) { w.Display_ListCalendars(DeviceId(w)); },
     .openVerb = &L::kLexOpen,
     .exportItem = [](Main& w, const std::string& key) { w.Export_Calendar(key); }},
    {.name = kListEvents,
     .opens = kShowEvent,
     .open = [](Main& w, const std::string& key) { w.Display_ListEvents(key); },
     .exportable = true,
     .caption = &L::kExportAll,
     .state = "EventsList",
     .hook = "xTest_ListEvents",
     .selectionAction = Screen::Action::Offer,
     .openVerb = &L::klexPreview,
     .exportItem = [](Main& w, const std::string& key) { w.Export_CalendarEvent(key); },
     .action = &actions::EventList},
    {.name = kListFiles,
     .opens = kListFiles,
     .open = &OpenFiles,
     .exportable = true,
     .state = "FileBrowser",
     .captionOf = &FilesCaption,
     .again = &FilesAgain,
     .selected = &SelectFile,
     .selectionAction = Screen::Action::Offer,
     .verbs = [](Main& w, int row, const std::string& key) { return w.UI_FileRowVerbs(row, key); },
     .action = &actions::FileList},
    {.name = kPrefs, .backHome = true, .action = [](Main& w) { w.UI_PrefsApply(); }},
    {.name = kErrorLog,
     .exportable = true,
     .caption = &L::kExportButton,
     .state = "ErrorLog",
     .backHome = true,
     .action = &actions::ErrorLog},
    {.name = kShowConvo,
     .page = true,
     // A range of a long conversation shows whole.
     .pageBytes = PageCut::kRangeBytes,
     .open = [](Main& w, const std::string& key) { w.Display_ShowConvo(key); },
     .exportable = true,
     .caption = &L::kExportButton,
     .hook = "Xtest_ShowConvo",
     .action = &actions::ConvoPage},
    {.name = kShowCalls,
     .page = true,
     .open = [](Main& w, const std::string&) { w.Display_ShowCalls(); },
     .exportable = true,
     .caption = &L::kExportAll,
     .hook = "xTest_ShowCalls",
     .action = &actions::CallsPage},
    {.name = kShowNote,
     .page = true,
     .open = [](Main& w, const std::string& key) { w.Display_ShowNote(key); },
     .exportable = true,
     .caption = &L::kExportButton,
     .hook = "xTest_ShowNote",
     .action = &actions::NotePage},
    {.name = kShowContact,
     .page = true,
     .open = [](Main& w, const std::string& key) { w.Display_ShowContact(key); },
     .exportable = true,
     .caption = &L::kExportButton,
     .state = "ViewContact",
     .action = &actions::ContactPage},
    {.name = kShowEvent,
     .page = true,
     .open = [](Main& w, const std::string& key) { w.Display_ShowEvent(key); },
     .exportable = true,
     .caption = &L::kExportButton,
     .hook = "xTest_ShowEvent",
     .action = &actions::EventPage},
    {.name = kShowFile,
     .page = true,
     .open = [](Main& w, const std::string& key) { w.Display_ShowFile(key); },
     .exportable = true,
     .caption = &L::kExportButton,
     .action = &actions::FilePage},
};

// The home screen's rows and the screens they open.
struct Category {
  std::string_view key;
  // Must name a row of kScreens; otherwise Find answers nullptr and PickCategory treats the key as
  // a shortcut row's.
  std::string_view screen;
};
constexpr Category kCategories[] = {
    {kMessagesKey, kListConvos},   {kCallsKey, kShowCalls},         {kNotesKey, kListNotes},
    {kContactsKey, kListContacts}, {kCalendarsKey, kListCalendars}, {kFilesKey, kListFiles},
};

}  // namespace

namespace screens {

// The table has static storage, so the span and the pointers the lookups return stay valid while
// the program runs.
std::span<const Screen> All() { return kScreens; }

// The first match wins: "listnotes" finds the ListNotes row. kPage is no row's name, so a page
// element has to go through Of.
const Screen* Find(std::string_view name) {
  for (const Screen& screen : kScreens) {
    if (IsScreen(name, screen.name)) return &screen;
  }
  return nullptr;
}

const Screen* Of(const XmlNode& element) {
  const std::string name = element.Name();
  // Page elements share one name, so their "type" picks the row: UI_DisplayContent with type
  // "ShowNote" gives the ShowNote row.
  if (!IsScreen(name, kPage)) return Find(name);
  const Screen* page = Find(element.GetAttribute("type"));
  // A type that names a list screen, such as "ListNotes", is no page and gives nullptr, as an
  // unknown type does.
  return page && page->page ? page : nullptr;
}

const Screen* OfCategory(std::string_view key) {
  for (const Category& category : kCategories) {
    if (IsScreen(key, category.key)) return Find(category.screen);
  }
  // The "beep" rows and the shortcut rows end here.
  return nullptr;
}

}  // namespace screens

}  // namespace qrv
