#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/MainServices.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Window.h"
#include "platform/text/Variant.h"
#include "ui/controls/ListRow.h"
#include "ui/window/CoverHold.h"
#include "ui/window/ScreenState.h"

namespace qrv {

// The window's controls. The phone-look kinds live in ui/controls, the standard ones in the
// platform layer; the window holds them all by shared_ptr.
class Canvas;
class StaticText;
class TextField;
class GroupBox;
class ListBox;
class HTMLViewer;
class MoviePlayer;
class PushButton;
class DataList;
class NavBarTitle;
class ButtonCanvas;
class SlideSwitch;
class iProgress;
class DelayTimer;

// What the screens keep in the window.
class ABContact;
using ABContactPtr = std::shared_ptr<ABContact>;
class bplist;
class Database;
class DragItem;
class MenuItem;
class QRVDataboxListDB;
class QRVmdbackup;
class RecordSet;
class Sound;
class Timer;
class XmlDocument;
class XmlNode;
class qrvDevice;
class vEvent;
struct FileType;
class BinaryStream;
class FolderItem;
using FolderItemPtr = std::shared_ptr<FolderItem>;

// The one main window: the phone-shaped frame, its controls and overlays, and the methods of
// every screen. Its state is a set of plain fields that every subsystem reads and assigns
// through MainWindow(); nothing is locked, since all threads are fibers of the one UI thread.
//
// Methods are declared here grouped by the subsystem that specifies them and defined in that
// subsystem's folder (one .cpp per group). Reach the window through MainWindow() only.
class Main : public Window, public MainServices {
public:
  Main();
  ~Main() override;

  // ---- Lower layers' face (MainServices); the window installs itself before its opening ----
  void UI_Alert(const std::vector<std::string>& texts) override;
  std::string UI_AlertResult() const override { return m_UI_AlertResult; }
  void MsgBox(const std::string& text) override;
  bool isEscPressed() const override { return m_isEscPressed; }
  std::shared_ptr<DeviceServices> CurrentQRVDevice() const override;
  void UI_BarStatus(const Variant& value) override;
  void UI_ScreenShow(bool show) override;
  void UI_ProgressBarShow(bool visible) override;
  void RefreshWindow() override { Refresh(true); }
  void Display_ListDevices() override;
  void Display_ListFiles(const std::string& param) override;
  // The file list of the current folder is listed again when it is in view.
  void RestoreMarksChanged() override;
  void Reveal(const std::string& absolutePath) override;

  // The current element of the navigation document: its name and its attribute "param" ("" for
  // both without a document).
  std::string CurrentNavName() const;
  std::string CurrentNavParam() const;

  // ---- Stored properties (plain fields; every one starts empty, 0 or false) ----
  double epoch = 0;
  bool working = false;
  std::string cssname;
  std::shared_ptr<DelayTimer> delayed;
  int fileselectioncount = 0;
  int fileselectioniteration = 0;
  std::shared_ptr<XmlDocument> navXML;
  std::shared_ptr<XmlNode> currentNavNode;
  bool DebugNavJumps = false;
  std::shared_ptr<QRVDataboxListDB> DATA_DataboxListDB;
  std::string BlueHelpText;
  std::shared_ptr<Sound> CurrentSound;
  std::string CurrentURL;
  bool isBackBtn = false;
  PicturePtr popMenu;
  bool isPrefsBoxEnabled = false;
  // The "/Options/wKit" preference, read before the page view is made and again when the stored
  // preferences are applied. Pages go through the same engine whatever its value, so that nobody
  // gets a poorer page for a preference never set; it only decides the style-sheet switch of the
  // page export's build option.
  bool useWebKit = false;
  // The value of the pop-up row chosen last; emptied each time a pop-up opens.
  std::string UI_PopMenuParam;
  // The caption of the button that closed the last alert (empty after a notice without
  // buttons): an alert with a text field answers the field's text whichever button closed it.
  std::string UI_AlertButton;
  std::string UI_ViewerState;
  // Kept for stored state only; nothing reads it.
  std::shared_ptr<Database> mLocalAddressBookOLD;

  // Properties that share their name with the lower layers' face: read there, set here.
  void SetUI_AlertResult(const std::string& value) { m_UI_AlertResult = value; }
  void SetisEscPressed(bool value) { m_isEscPressed = value; }
  const std::shared_ptr<qrvDevice>& CurrentDevice() const { return m_CurrentQRVDevice; }
  void SetCurrentQRVDevice(std::shared_ptr<qrvDevice> device);

  // ---- The screen on show (ui/window/MainScreenState.cpp) ----
  // What the screen on show owns (ui/window/ScreenState.h), replaced whole when a screen opens.
  const ScreenState& Shown() const { return m_shown; }
  // Its parts, by the names the screens and exports know them by: the whole page on show, the
  // records its export writes, the backed-up database it reads, its word, and whether the action
  // button is offered.
  const std::string& Content() const { return m_shown.page; }
  // The records of the screen whose element is current: a page beside its list in the wide form
  // pushes none, and the list's action writes the list's records.
  const std::shared_ptr<RecordSet>& currentrecords() const { return InForce().records; }
  const std::shared_ptr<QRVmdbackup>& currentQRVmdBackup() const { return m_shown.backup; }
  // The screen's word; a picture a link drew over it on the cover gives its own meanwhile.
  const std::string& UI_DataboxState() const {
    return m_pictureOver ? m_pictureOver->state.state : m_shown.state;
  }
  bool exportable() const { return m_shown.exportable; }
  // The title the bar shows for the screen in force, as shown (shortened where it had to be); a
  // picture a link drew over it on the cover shows its own title meanwhile, not this one.
  std::string TitleInForce() const;
  // Makes `next` the state of the screen on show, whole; a page keeps the list's state below it,
  // a list replaces that too. The action button follows next.exportable.
  void ReplaceShown(ScreenState next);
  // Back from a page: the list's state below it is on show again, whole, its action button
  // offered as the list offers it.
  void UncoverShown();
  // A picture a link's file drew on the cover over the screen on show: the link pushes no
  // element, so `below`, the state of that screen from before the picture, stays in force whole
  // under it (its page, records and export); `title` is that screen's. Both come back when the
  // cover, and the picture with it, goes down (PictureGone). `path` is the tree path of the file
  // the picture shows.
  void KeepUnderPicture(ScreenState below, std::string title, std::string path);
  void PictureGone();
  // What the action button runs, and on what: the screen of the current element with its "param";
  // while a link's picture lies over that screen, the picture's own file screen with its file,
  // saved as a picture opened from the file list is.
  const Screen* ActionScreen() const;
  std::string ActionParam() const;
  // Counts each screen opened, so that a pick can tell whether its screen opened at all.
  unsigned ShownGeneration() const { return m_shownGeneration; }
  // A list screen shown whole: its rows replace the list's, `state` replaces the screen's state
  // (its row, word and action button from `screen` unless the state names its own word), its
  // element is pushed (the row's name with `param`; nullopt pushes nothing), the action button
  // offered and captioned as the row says, the list shown and, except during Back, the screen's
  // test hook run.
  void ShowList(const Screen& screen, std::vector<ListRow> rows, ScreenState state = {},
                const std::optional<std::string>& param = std::string());
  // A page screen shown whole: the fragment wrapped in the page template and shown (Display_HTML),
  // `state` replaces the screen's state with that page, the element screens::kPage of the row's
  // name pushed with `param`, the action button offered and captioned as the row says, and the
  // screen's test hook run.
  void ShowPage(const Screen& screen, const std::string& fragment, ScreenState state = {},
                const std::string& param = {});

  // ---- Long work (ui/window/WorkCover.h, WorkPump.h) ----
  std::unique_ptr<Work> StartWork(int delayMs) override;

  // ---- Computed properties ----
  bool is_Wide() const;
  void Set_is_Wide(bool wide);
  bool is_HTML_visible() const;
  void Set_is_HTML_visible(bool visible);
  bool is_databox_visible() const;
  void Set_is_databox_visible(bool visible);
  bool is_screenshow_visible() const;
  // Work has asked for its cover after a delay that has not run out yet: the work is running.
  bool is_cover_pending() const;
  // Work is running: its cover is up or still waiting for its delay, or a query hands the window
  // its events meanwhile. The list and the keys start nothing then; Esc asks the work to stop.
  bool IsWorking() const;
  void Set_is_screenshow_visible(bool visible);
  PicturePtr WorkingCover();
  std::shared_ptr<Database> DataboxCache();

  // ---- Window frame: construction and controls (ui/window/MainControls.cpp) ----
  // CreateControls makes the 30 controls in stacking order: the bars and the list, the
  // preferences panel (_CreateControls0, the shell's), the views and the working cover, then
  // _CreateControls1 (alert field, pop-up menu, native buttons).
  void Layout();
  void CreateControls();
  void _CreateControls1();
  std::shared_ptr<Canvas> NavTopIMage;
  std::shared_ptr<ButtonCanvas> ExportBtn;
  std::shared_ptr<NavBarTitle> NavTitle;
  std::shared_ptr<ButtonCanvas> BackBtn;
  std::shared_ptr<DataList> Databox;
  std::shared_ptr<Canvas> NavBottomImage;
  std::shared_ptr<StaticText> StatusText2;
  std::shared_ptr<GroupBox> PrefBox;
  std::shared_ptr<TextField> PhoneFmtField;
  std::shared_ptr<StaticText> PrefsPhoneFormatLabel;
  std::shared_ptr<ButtonCanvas> ApplyBtn;
  std::shared_ptr<SlideSwitch> PrefsListsScrollBarOpt;
  std::shared_ptr<StaticText> PrefsLocalizationCredit;
  std::shared_ptr<SlideSwitch> PrefsModifyBackups;
  std::shared_ptr<SlideSwitch> PrefsArchiveEnabled;
  std::shared_ptr<Canvas> Scroller;
  std::shared_ptr<MoviePlayer> MovieScreen;
  std::shared_ptr<HTMLViewer> MainViewer;
  std::shared_ptr<Canvas> WorkingCanvas;
  std::shared_ptr<iProgress> ProgressBar1;
  std::shared_ptr<StaticText> BarStatus;
  std::shared_ptr<Canvas> DialogBG;
  std::shared_ptr<ButtonCanvas> DialogBtnL;
  std::shared_ptr<ButtonCanvas> DialogBtnR;
  std::shared_ptr<StaticText> DialogText;
  std::shared_ptr<TextField> Alertfield;
  std::shared_ptr<Canvas> PopCanvas;
  std::shared_ptr<ListBox> PopDown;
  std::shared_ptr<PushButton> BackBtnCocoa;
  std::shared_ptr<PushButton> ExportBtnCocoa;

  // ---- Window frame: opening, closing, menus, forms, keys (ui/window/) ----
  void Event_Open();
  void Event_Close();
  bool Event_CancelClose(bool appQuitting);
  bool Event_KeyDown(const std::string& key);
  void Event_MouseMove(int x, int y);
  void Event_MouseDrag(int x, int y);
  void Event_EnableMenuItems();
  void Event_Resized();
  void Event_Resizing();
  void Event_Moved();
  void Event_Minimize();
  void Event_Maximize();
  void AddMenuHandlers();
  void initdatedata();
  void Startup();
  void UI_Resize();
  void UI_ScreenImage(bool burst);

  // ---- Window frame: the main list and its scroll indicator (ui/window/MainList.cpp) ----
  void UI_DataboxShow(bool show);
  void Display_UpdateScroll();
  int Util_DataboxScrollPos();
  void Sound_Play(const std::string& name = {});

  // ---- Overlays: status line, working cover, alert, pop-up menus (ui/window/) ----
  // Reading form: the progress value.
  int UI_BarStatus() const;
  void UI_ScreenShow(int delayMilliseconds);
  void UI_ScreenShow(const Variant& request, bool belowBar);
  // The message, then up to two button captions, then the text field's first text.
  template <class... Texts>
  void UI_Alert(const std::string& message, const Texts&... more) {
    UI_Alert(std::vector<std::string>{message, std::string(more)...});
  }
  // The alert without the burst drawn around it on the working cover.
  void UI_AlertNoBurst(const std::vector<std::string>& texts);
  // The alerts raised before the window could show them (common/MainServices.h, HeldAlerts),
  // each shown and answered in the order they were raised; any alert shows them first.
  void ShowHeldAlerts();
  void UI_PopMenu(const std::vector<std::string>& items, int minimumRows = 0);
  void UI_PopMenuPhone(const std::vector<std::string>& items, int minimumRows = 0);
  void UI_PopMenuMac(const std::vector<std::string>& items);
  // What a question was answered with. An alert: `result` is the caption of the button chosen, or
  // the text field's text when it has one, and `button` the caption of the button that closed it
  // ("" for a notice). A pop-up: `result` the item chosen ("" for none) and `value` its value.
  struct Answer {
    std::string result;
    std::string button;
    std::string value;
  };
  // A pop-up of items (an item's value follows a tab), laid out with at least minimumRows rows.
  struct Menu {
    std::vector<std::string> items;
    int minimumRows = 0;
  };
  // The alert of UI_Alert (message, up to two buttons, the field's first text) and the pop-up
  // of UI_PopMenu, answered. UI_AlertResult, UI_AlertButton and UI_PopMenuParam say the same.
  Answer Ask(const std::vector<std::string>& texts);
  Answer Ask(const Menu& menu);
  void BarStatus_Open();
  bool WorkingCanvas_KeyDown(const std::string& key);
  bool WorkingCanvas_MouseDown(int x, int y);
  void WorkingCanvas_Open();
  void DialogBtnL_Open();
  void DialogBtnL_Action();
  bool DialogBtnL_KeyDown(const std::string& key);
  void DialogBtnL_GotFocus();
  void DialogBtnL_LostFocus();
  void DialogBtnR_Open();
  void DialogBtnR_Action();
  void DialogBtnR_GotFocus();
  void DialogBtnR_LostFocus();
  bool DialogBtnR_KeyDown(const std::string& key);
  void DialogText_Open();
  bool DialogText_KeyDown(const std::string& key);
  void Alertfield_Open();
  void PopDown_LostFocus();
  bool PopDown_CellClick(int row, int column, int x, int y);
  bool PopDown_KeyDown(const std::string& key);
  void PopDown_MouseMove(int x, int y);
  void PopDown_Open();
  void PopDown_Change();

  // ---- Error log page (ui/window/MainErrorLog.cpp) ----
  // Shows the report as the page "Error Log"; with exportOnly the report is saved as a page
  // (Export_HTML) instead, and the screen in view, its title, its element and Content stay.
  void ShowLog(bool exportOnly = false);

  // ---- Application shell: preferences, locale, menus (src/app/Main*.cpp) ----
  void _CreateControls0();
  void Util_Prefs_Load2();
  // Sets useWebKit from the preference list, when there is one.
  void Util_Prefs_WebKit();
  void UI_PrefsShow();
  void UI_PrefsApply();
  void Util_InitLocale();
  void PhoneFmtField_Open();
  void PhoneFmtField_TextChange();
  void PrefsPhoneFormatLabel_Open();
  void ApplyBtn_Open();
  void ApplyBtn_Action();
  void PrefsListsScrollBarOpt_Change();
  void PrefsLocalizationCredit_Open();
  void PrefsArchiveEnabled_Change();
  // The menu bar's items, by name.
  std::shared_ptr<MenuItem> HelpMenu();
  std::shared_ptr<MenuItem> HelpOpenAH();
  std::shared_ptr<MenuItem> AboutBox();
  std::shared_ptr<MenuItem> EditMenu();
  std::shared_ptr<MenuItem> PrefsMenu();
  std::shared_ptr<MenuItem> UntitledMenu0();
  std::shared_ptr<MenuItem> EditPaste();
  std::shared_ptr<MenuItem> EditCopy();
  std::shared_ptr<MenuItem> UntitledMenu1();
  std::shared_ptr<MenuItem> EditUndo();
  std::shared_ptr<MenuItem> FileMenu();
  std::shared_ptr<MenuItem> FileQuit();
  std::shared_ptr<MenuItem> UntitledSeparator2();
  std::shared_ptr<MenuItem> FileCoreRestore();
  std::shared_ptr<MenuItem> CoreRestoreCreate();
  std::shared_ptr<MenuItem> UntitledSeparator();
  std::shared_ptr<MenuItem> CoreRestoreClear();
  std::shared_ptr<MenuItem> CoreRestoreCore();
  std::shared_ptr<MenuItem> FileShowBackupFolder();
  std::shared_ptr<MenuItem> RevealFolderPreferences();
  std::shared_ptr<MenuItem> RevealFolderBackup();
  std::shared_ptr<MenuItem> UntitledSeparator5();
  std::shared_ptr<MenuItem> FileSave();
  // Menu handlers: true when handled.
  bool _PrefsMenu_Action();
  bool _FileSave_Action();
  bool _RevealFolderBackup_Action();
  bool _RevealFolderPreferences_Action();
  bool _FileScanNow_Action();
  bool _Special_OpenAltFolder_Action();
  bool _Special_RenameBackup_Action();
  bool _ShowTempFolder_Action();
  bool _SpecialViewArchive_Action();
  bool _AboutBox_Action();
  bool _DataToDisk_Action();

  // ---- Developer actions (diagnostics) ----
  // The self-test hooks: empty operations a test run finds by name (RunTestHook). Screens call
  // RunTestHook as their last step; only TestScript is registered, its name beginning "test".
  void Xtest_ListDevices() {}
  void Xtest_ListCategories() {}
  void xTest_ListConvos() {}
  void xTest_ShowConvo() {}
  void xTest_ShowCalls() {}
  void xTest_ListNotes() {}
  void xTest_ShowNote() {}
  void xTest_ListContacts() {}
  void xTest_ListCalendars() {}
  void xTest_ListEvents() {}
  void xTest_ShowEvent() {}
  void xTest_ShowPrefs() {}
  void xTest_HTML() {}
  void ListPhotos() {}
  void TestScript() {}
  // Takes a parameter, so no test run ever selects it.
  void UI_HTMLShow2(bool) {}
  // While a test run is in progress, runs the hook of that name (matched ignoring case); the
  // device list's and the home screen's hooks follow their build-time switch (off) instead.
  void RunTestHook(const std::string& name);
  bool _DebugMakeMDB_Action();
  bool _AMBRestoreSelection_Action();
  bool _DebugExportSelection_Action();
  bool _DebugInitLocale_Action();
  bool _DebugAMBBAckup_Action();
  bool _RemoveCss_Action();
  bool _DebugPrint_Action();
  // Four operations that do nothing and return nothing; a caller may invoke them.
  void ExportRTF();
  void updateSignificantDigitsold();
  void exportDMG();
  void ZUNUSEDExport_RecordsAsTextFilter(RecordSet& records, const std::string& kind);

  // ---- Devices and core restore (backup library screens) ----
  bool _CoreRestoreClear_Action();
  bool _CoreRestoreCore_Action();
  bool _CoreRestoreCreate_Action();
  void Util_ProcessTempDeviceFolder(const std::string& absolutePath);

  // ---- Navigation: the document, row pick, Back, list events, row verbs, bar handlers
  // (ui/navigation/) ----
  // The navigation document (navXML) is the chain "Main" > first screen > ... > screen in view;
  // currentNavNode is its last element. Names, "type" and "param" compare ignoring case.
  void init_NavXML();
  // Appends an element for the screen just shown unless it equals the current one (name, type
  // and param; force pushes it anyway). A page pushes nothing in the wide form.
  void NAV_PushNode(const std::string& name, const std::string& type, const std::string& param, bool force);
  // Removes the current element; its parent becomes current and gives the title its "tit".
  void NAV_PopNode();
  // The current element is the root "Main", which stands for no screen (or there is none).
  bool NAV_AtRoot() const;
  // Back from the current element leads to a screen: it is neither the device list nor the root.
  bool NAV_HasScreenBelow() const;
  // Opens the screen of a row by the current element's name and the row's key. A device key
  // that names no device raises NilObjectException; the screens' own failures pass through.
  void UI_DataboxPick(int row);
  // The pick as it stood before the home screen's camera row went: the same, except that on the
  // home screen the key "camera" lists the device's camera folder (pushing "ListFiles" with it),
  // and any other key that no category has runs the shortcut rows' action and then ends as a
  // pick does, pushing nothing. Nothing calls it.
  void UI_DataboxPick1(int row);
  // The cover after a pick or a verb: up while the current page is a previewed picture.
  void UI_CoverForCurrentPage();
  // The action button of the screen whose element is current: its caption (the file list's by
  // its selection and folder), offered as its state says (exportable).
  void UI_OfferAction();
  // The navigation-error alert, then a new document and the device list.
  void UI_NavigationReset();
  // One screen back; held with Option, the device list, and on the device list the rescan.
  // Never raises.
  void UI_BtnBack();
  // Reads the backups again (App::ForceScan, which asks how) after taking the page view away,
  // and shows the device list.
  void UI_Rescan();
  bool UI_RowClick(int row, int column);
  // The verb pop-up of a row marked "i" (any other row is picked).
  void UI_DisclosureClicked(int row);
  // True while the verb pop-up selects its row, so that the selection offers no second pop-up.
  bool UI_DisclosureOpen = false;
  // One screen's verbs: offered, then the answer carried out. False when a declined question
  // ends everything (the end step does not run).
  bool UI_DeviceRowVerbs(int row);
  bool UI_FileRowVerbs(int row, const std::string& key);
  // The range items of Util_SplitConvoParams (none: nothing is offered) and "All"; the whole
  // conversation is asked about first and pushes its page element.
  bool UI_ConvoRowVerbs(int row, const std::string& key);
  bool UI_ConvoRowVerbs(int row, const std::string& key, const std::vector<std::string>& ranges);
  // The Rename alert of the device row; only OK with a changed name renames.
  void UI_RenameDeviceRow(int row);
  // Turns the restore mark of a file-tree node over and gives the row the node's picture.
  void UI_ToggleRestoreMark(int row, const std::shared_ptr<XmlNode>& node);
  // The device of an identifier (ignoring case), or nullptr; never raises.
  std::shared_ptr<qrvDevice> Util_GetDevice(const std::string& key);
  void NavTopIMage_Open();
  void ExportBtn_Open();
  void ExportBtn_Action();
  void NavTitle_Open();
  void BackBtn_Open();
  void BackBtn_Action();
  void StatusText2_Open();
  bool Databox_KeyDown(const std::string& key);
  void Databox_DoubleClick();
  void Databox_Change();
  bool Databox_CellClick(int row, int column, int x, int y);
  // Every folder of the drag becomes one more device; other files are skipped.
  void Databox_DropObject(DragItem& item, int action);
  bool Databox_MouseWheel(int x, int y, int deltaX, int deltaY);
  void Databox_CellLostFocus(int row, int column);
  void Databox_Open();
  bool Databox_ConstructContextualMenu(MenuItem& base, int x, int y);
  bool Databox_DragRow(DragItem& drag, int row);
  // True when the press falls strictly inside the scroll thumb.
  bool Scroller_MouseDown(int x, int y);
  void Scroller_MouseDrag(int x, int y);
  void BackBtnCocoa_Action();
  void ExportBtnCocoa_Action();

  // ---- Page view: the page template, the HTML view's events, the in-app URL (ui/navigation/) ----
  // Opens the device screen an in-app link ("qrv://backups/<identifier>[/messages[/<key>] |
  // /files[/<path>[/]]]") names, on top of the navigation document; device identifiers and the
  // words compare without regard to letter case. A link that cannot be followed shows the reset
  // alert. The working cover goes up at once; the screens opened take it down, and it comes
  // down here where nothing opens.
  void NAV_LoadURL(const std::string& url);
  // The name a link gives a device: the key the collection holds it under, which NAV_LoadURL
  // looks up. That is its identifier, but for the older of two backups of one phone, which is
  // filed under a key of its own: a link naming the identifier would open the other backup.
  static std::string NAV_LinkKey(qrvDevice& device);
  // A file a link names (Display_ShowFile), shown without an element of its own: a picture lies
  // on the cover over the screen in view, which stays in force under it (KeepUnderPicture).
  void ShowLinkedFile(const std::string& path);
  // Places the HTML view: over the list in the narrow form, beside it in the wide form; taking it
  // away acts in the narrow form only and leaves a blank page in it.
  void UI_HTMLShow(bool show);
  // The view left with the blank page: what stands beside a list that has no page of its own in
  // the wide form, where taking the view away leaves it in place.
  void UI_HTMLBlank();
  // true: wraps the fragment ShowPage was given into the page template (the title escaped, the
  // source information of currentQRVmdBackup above it on a Yes, asked only in direct reading and
  // only for a file of the current device), keeps the complete page as the shown screen's page
  // (Content) and loads it; the plain view, which runs no script, gets the page as its load
  // handler leaves it. A fragment past what the page engine is given is cut first (PageCut::Net),
  // and what the export needs to write it whole is kept (ScreenState::pageTitle...). false: takes
  // the page away and shows the list. Pushes nothing; a failure is logged, never raised.
  void Display_HTML(bool show, const std::string& title = {});
  // A page for the screen on show: the fragment wrapped as Display_HTML(true, title) wraps it;
  // Content holds the complete page afterwards. The fragment is markup made by HtmlBuilder, every
  // text of a backup in it escaped.
  void ShowPage(const std::string& fragment, const std::string& title = {});
  // The complete page in Content shown again as it is (it is wrapped already): a page of the
  // template or the blank page, never text of a backup.
  void ShowPageAgain();
  // The page on show as Export > HTML writes it: the page template with its title, its source
  // information block whole and the whole fragment (the screen's wholeFragment, else the fragment
  // the page was given), where the page on show may be less than the whole; Content otherwise.
  // Raises what reading the template or building the whole fragment or block raises.
  std::string WholePage() const;
  // The view's events. Loads and errors only log (an exported page is never deleted).
  void MainViewer_DocumentComplete(const std::string& url);
  // Follows the link named between the first two double quotes of CurrentURL; always nullptr.
  HTMLViewer* MainViewer_NewWindow();
  void MainViewer_StatusChanged(const std::string& status);
  void MainViewer_DocumentBegin(const std::string& url);
  void MainViewer_Error(int errorNumber, const std::string& message);
  // Esc goes Back at once (EscAsBack without waiting for its release); true when it was taken.
  bool MainViewer_KeyDown(const std::string& key);
  // A link the page hands over: an in-app link goes to NAV_LoadURL, http, https and mailto (any
  // case) to the web browser; anything else is refused with a log line.
  void MainViewer_FollowLink(const std::string& link);
  // The same on the next turn of the event loop, out of the page engine's own callback.
  void MainViewer_FollowLinkLater(const std::string& link);
  // A click on a link: in-page and local links stay the view's (false); in-app and outside
  // links are followed later (true).
  bool MainViewer_LinkClicked(const std::string& url);
  std::shared_ptr<Timer> pageLinkTimer;

  // ---- Export ----
  // The action button: what the screen in view does with it (its screen-table row, export/
  // ActionButton.h). Pressed again while its question or export is still open, it does nothing.
  void UI_BtnAction();
  // A file or folder of the current device's tree copied out under its device names
  // (export/TreeExport.h): `path` "" takes the selected row, else the folder on view; `folder`
  // (a native path) "" asks with the save dialog, and a folder chosen there is revealed. A new
  // folder is built beside its place and renamed in when complete; an existing one is merged.
  void Export_Item(const std::string& path, const std::string& folder);
  // The same from the screen and the dialog, an item already at the chosen place replaced by the
  // finished copy.
  void Export_Item1();
  // The tree node written to `destination` (a native path); never raises.
  void util_writefilenode(const std::shared_ptr<XmlNode>& node, const std::string& destination);
  // One backed-up file (a FolderItem of the backup, or its tree path with or without the leading
  // "/") saved under its device name: into `folder` (a native path; "" asks with the save dialog
  // and writes to the item chosen there), below its device path's folders with recreateFolders.
  // A path not in the tree is only logged; an unreadable record or a failed write is an alert,
  // and an older file of that name stays as it was.
  void Export_File(const Variant& path, const std::string& folder, bool recreateFolders);
  // A record's data file copied into `folder`, below the folders of its path after `prefix`.
  void Export_MDDataFile(const std::shared_ptr<QRVmdbackup>& record, const std::string& folder,
                         const std::string& prefix);
  // One text as one file (export/SaveTarget.h): proposed by name in the save dialog, or into the
  // given item; the byte-order mark when asked, line ends made the platform's; cover up meanwhile.
  void Export_StringAsText(const std::string& text, const std::string& name, const FileType& type, bool bom);
  // A text whose format fixes its own line ends (a vCard's or an iCalendar file's CR LF) written
  // byte for byte as made, without a byte-order mark, through the same dialog and cover.
  void Export_FormatText(const std::string& text, const std::string& name, const FileType& type);
  void Export_StringAsText(const std::string& text, const FolderItemPtr& item, const FileType& type,
                           bool bom);
  // The records as a text file of the kind (export/RecordText.h), names from the current device's
  // address book; NilObjectException without a current device; Esc on the cover stops it unwritten.
  void Export_RecordsAsText(RecordSet& records, const std::string& kind);
  // Content saved as "<title without spaces>-NNN.html" in the support folder (beside the style
  // sheets and pictures it links; a test run's output folder during a test run), NNN one more
  // than the folder's items and never the name of an item already there, then opened in the web
  // browser (not during a test run, nor when it was not written).
  void Export_HTML();
  // A whole page other than the one on show (the error log's report), saved the same way.
  void Export_HTML(const std::string& pageText);

  // ---- Device list and home screen (views/home/) ----
  // Display_ListDevices (above) turns direct reading on, fills the list from the collection's
  // device list text in its date order, hides Back and pushes "ListDevices" only at "Main".
  // Display_ListCategories builds the current device's home screen (category rows with counts,
  // keys "message", "call", "note_bodies", "contacts", "calendars", "files", "beep", and the
  // extra rows of CustomCats, views/home/CustomCats.h) and pushes "ListCategories" with the
  // device identifier; built again on Back it pushes nothing. Display_ListCategories1 is the
  // variant that counts every row from the backup also in archive mode; nothing calls it.
  void Display_ListCategories();
  void Display_ListCategories1();

  // ---- File listing (views/files/) ----
  // Display_ListFiles (above) lists a folder of the current device's file tree through the
  // device's listfiles, which starts the listing thread here, and waits for that thread's end,
  // whatever the outcome; then the cover comes down. It pushes nothing: the caller pushes
  // "ListFiles". A pick during the wait starts no second listing. An error that ended the
  // listing, which showed nothing of the folder, is raised again here, to the caller.
  std::shared_ptr<Thread> StartListFilesThread(const std::shared_ptr<DeviceServices>& device,
                                               const std::string& path) override;
  // foldericon, or foldericonflagged when every file below the folder carries restore="Y";
  // fileicon or fileiconflagged for a file; given the entry's key element or its value element.
  PicturePtr util_GetFileTreeNodeIcon(const std::shared_ptr<XmlNode>& node);

  // ---- Later screens: contacts, messages, calls, notes, calendars (views/) ----
  // Each screen is a row of the screen table (ui/navigation/ScreenTable.h) and keeps what the
  // navigation relies on:
  // - A list screen shows its rows with ShowList(screen, rows, state, param), which pushes its
  //   element: ListConvos "", ListNotes "", ListContacts "", ListCalendars <device identifier>,
  //   ListEvents <calendar key>.
  // - A page screen shows its fragment with ShowPage(screen, fragment, state, param), which pushes
  //   screens::kPage with its type (ShowConvo, ShowCalls, ShowNote, ShowContact, ShowEvent) and key.
  // - A screen that shows nothing (nothing to read, Esc) leaves the screen before as it was.
  // - Display_ShowFile and Pro_ShowPlist push nothing.
  // - Util_SplitConvoParams gives the range items of a long conversation, or nothing.
  // - Exports never touch the navigation document.
  // Display_ListContacts lists the current device's persons (views/contacts/): no address book,
  // one that does not open, no person table or no person gives one beep and changes no screen.
  // Display_ShowContact shows a person's card with the name as title, keeps its vCard in the
  // screen's state (Shown().vcard) and answers true; a card that cannot be read beeps and answers
  // false.
  void Display_ListContacts();
  bool Display_ShowContact(const std::string& key);
  // The person of a ROWID read afresh from the current device's book (nullptr: no device).
  ABContactPtr Data_FetchContact(const std::string& rowid);
  // Asks, showing the person's name, organization and count of values (-1: unknown), whether to
  // export the card (Cancel, Export); then puts the list back. Nothing calls it.
  void Display_PreviewContact(const std::string& key);
  // One contact, or the one a key names, saved as a vCard; the list's persons (currentrecords)
  // as one vCard file or a folder of one file per person. Every card is read before anything is
  // written: one that cannot be read beeps, and nothing is written.
  void Export_ContactsSingle(const ABContactPtr& contact);
  void Export_ContactsSingle(const std::string& key);
  void Export_ContactsAll();
  // The photo of a person (its ROWID as text) from the current device's contact-photo database:
  // the thumbnail or the full-size picture; the placeholder when there is none or it is no
  // picture (QRVAddressBook::Photo). Nothing shows it.
  PicturePtr Util_ContactPic(const std::string& recordId, bool thumbnail);
  // Messages (views/messages/). The list reads the backup's messages database, or in archive
  // mode (Display_ListConvosArchive) the archive's rows of the current device; the page reads
  // the conversation of the key on the first line of its argument, within the range clause
  // (" LIMIT offset,size") of a second line. An empty key beeps and shows nothing. Both keep the
  // working cover up only while they build, whatever ends them.
  void Display_ListConvos();
  void Display_ListConvosArchive();
  // Two further builders of the list that nothing calls: every conversation keyed by the
  // significant address of its newest message (from the msg_group rows whatever the version),
  // marked unread by that message; ListConvos1 also builds the archive's form itself, leaves out
  // rows without an address, writes the group number as the sort key and calls a text-less
  // multimedia message an attachment.
  void Display_ListConvosOldDirect();
  void Display_ListConvos1();
  void Display_ShowConvo(const std::string& param);
  void Display_ShowConvoArchive(const std::string& param);
  // A page builder that nothing calls: the messages whose address (from 3.0 on, or recipient
  // list) holds the key's characters in order, from the backup, or with direct reading off from
  // the current device's archived messages; never the Option key's order nor "CurrentRecords".
  void Display_ShowConvo1(const std::string& param);
  // The range items of a long conversation's row, one a line; nothing (after the beep) when its
  // messages cannot be counted.
  Variant Util_SplitConvoParams(int row);
  // The conversation of the key ("" every message of the device, within the range clause of a
  // second line) as text.
  void Export_ConvoText(const std::string& param);
  // The bubbles of the message at the record's current row (db: the backup's messages database
  // it came from, whose parts it shows, or the archive).
  std::string Display_ShowMessage(Database& db, RecordSet& rs);
  // The texts of the message's subject and shown parts in the message text markup, one a line;
  // "" for none.
  std::string Util_ProcessMMS(Database& db, RecordSet& rs);
  // The same for a message of the current device's messages database, which it finds itself;
  // "" when that does not connect, the file-read error text when the message cannot be read.
  // Nothing calls it.
  std::string Util_ProcessMMSNotDirect(RecordSet& rs);
  // The bubbles of an archived message at the record's current row: its stored texts, never its
  // parts read again, with the bubble template of the preference folder. Nothing calls it.
  std::string Display_ShowMessageArchive(RecordSet& rs);
  // Emoji characters as pictures (html) or U+FFFD.
  std::string Util_ConvertEmoji(const std::string& text, bool html);
  // The record's address and the recipients of its recipient list, joined by ",".
  std::string Util_GetRecipientsfromRec(RecordSet& rs);
  std::string Util_SignicantAddress(const std::string& address);
  // Whether the emoji pictures' folder (Xtras/Emoji in the preference folder) exists; once
  // found it is not looked for again.
  bool emoji_enabled();
  // Calls, notes and calendars (views/calls_notes_calendars/). A screen that cannot read its
  // database logs why: the call page and the notes list then show empty with currentrecords
  // empty (nullptr), so nothing of an earlier screen is exported as theirs; the calendar screens
  // beep and leave the screen as it was.
  void Display_ShowCalls();
  // The call page from the archive only (its records every column of the archive's rows), or from
  // the backup only without naming the call database for the source question; both show the
  // durations without the kind's label.
  void Display_ShowCallsArchive();
  void Display_ShowCallsDirect();
  void Export_CallHistoryText();
  // The device's archived calls as text whatever the page shows; the page's records stay.
  void Export_CallHistoryText1();
  // m:ss, minutes not folded into hours; -m:ss for a negative duration.
  static std::string Util_SecondsToMinutes(std::int64_t seconds);
  // The notes list of the current device: from the backup, or in archive mode from the archive
  // through Display_ListNotesArchive, which lists the device's archived notes whatever the mode.
  void Display_ListNotes();
  void Display_ListNotesArchive();
  // Lists nothing and changes nothing.
  void Display_ListNotesDirect();
  void Display_ShowNote(const std::string& key);
  void Export_NoteText();
  void Display_ListCalendars(const std::string& deviceKey);
  void Display_ListEvents(const std::string& calendarKey);
  void Display_ShowEvent(const std::string& eventKey);
  // One event, or every event of a calendar; nullptr, after
  // a log line, when there is none or the calendar database cannot be read (Data_FetchCalendar
  // also beeps).
  std::shared_ptr<vEvent> Data_FetchEvent(const std::string& rowid);
  std::shared_ptr<vEvent> Data_FetchCalendar(const std::string& rowid);
  // The UTC date and time of Unix seconds (text) plus an offset, "YYYY-MM-DDTHH:MM:SS" and "Z"
  // when the offset is 0.
  std::string Util_MakeDateWithOffset(const std::string& seconds, std::int64_t offset);
  // A calendar's events as an .ics file: the calendar of the ROWID, or with "" the calendar whose
  // events the list in view shows. Returns quietly when there is nothing to save.
  void Export_Calendar(const std::string& rowid);
  // One event as an .ics file: the event of the ROWID, or with "" the event page's. An unknown
  // event beeps and saves nothing.
  void Export_CalendarEvent(const std::string& rowid);

  // ---- Files, media and raw viewers (views/files/) ----
  // The camera folder of the current device listed through its in-app link (true when followed).
  bool Display_ListCameraRoll();
  // The listing on the caller's own thread: no progress; file rows also show their record's name
  // and size; the first row selected. True when a folder was listed.
  bool Display_ListFilesNoThread(const std::string& path);
  // Opens a file of the current device's tree by its tree path: a picture on the image screen, a
  // sound played (or stopped), a property list as a page, anything else to the export. The data
  // file is a plain child of the backup folder, named by the tree or by the derived name.
  void Display_ShowFile(const std::string& path);
  // The image screen of a record: the picture (or badpng) read through the bounded decoder on the
  // working canvas, with its band left for the bar; an alert on failure.
  void Display_MediaImage(const std::shared_ptr<QRVmdbackup>& rec);
  // Plays a private copy of the record's file, or stops the sound still playing; an alert on
  // failure (a sound that cannot play counts).
  void Display_MediaSound(const std::shared_ptr<QRVmdbackup>& rec);
  // Loads the record's file into the movie player and places it; an alert when it cannot load.
  void Display_MediaMovie(const std::shared_ptr<QRVmdbackup>& rec);
  PicturePtr Image_picScale(const PicturePtr& p, int maxWidth, int maxHeight, int maxFactor);
  PicturePtr Image_PicRotate(const PicturePtr& p);
  PicturePtr Image_Blur(const PicturePtr& p, int r);
  // A property list as a page, every key and value escaped. The Variant holds a file (binary or
  // XML) or a stream: TypeMismatchException for anything else, an alert for none (a record
  // without readable data).
  void Pro_ShowPlist(const std::shared_ptr<bplist>& plist);
  void Pro_ShowPlist(const Variant& value);
  // The recorded SHA-1 of a file beside the SHA-1 of its data file, hashed here with the
  // percentage on the cover; Esc stops it (cover down, no alert). "Copier" copies the text.
  void Pro_ShowHash(const std::shared_ptr<XmlNode>& node);
  // At most the first 4 MiB of the stream as text in the raw text window, modal, cover up meanwhile.
  void Pro_ShowRaw(const std::shared_ptr<BinaryStream>& stream, const std::string& title);
  std::string util_GetFileTreeNodeHash(const std::shared_ptr<XmlNode>& node);
  // The tables of an SQLite file copied into a database in memory; the file is never written.
  std::shared_ptr<Database> util_MemDB(const FolderItemPtr& file);

protected:
  void Build() override;
  void Open() override;
  void Closed() override;
  bool CancelClose(bool appQuitting) override;
  bool KeyDown(const std::string& key) override;
  void MouseMove(int x, int y) override;
  void MouseDrag(int x, int y) override;
  void EnableMenuItems() override;
  void Resizing() override;
  void Resized() override;
  void Moved() override;
  void Minimized() override;
  void Maximized() override;

private:
  struct AlertSession;
  friend class CoverHold;

  // The holds on the working cover (ui/window/CoverHold.h): taking one brings the cover up when it
  // is down (work after delayMs); letting the last one go takes it down, when `lower` and a hold
  // brought it up or work held it.
  void HoldCover(CoverHold::Kind kind, int delayMs);
  void LetGoOfCover(CoverHold::Kind kind, bool lower);
  void CreateBarsAndList();
  void CreateViewsAndCover();
  void DrawAlert(AlertSession& session, bool burst);
  void AnswerAlert(const std::string& button);
  void TakeAlertDown(bool burst);
  void DismissNotice();
  // The one rule for what the cover shows under an alert: whatever picture it holds (the plain
  // cover, a picture on show, a warning's picture), with the alert's burst drawn into that
  // picture's mask; once the alert is down the mask is as it was, so the cover shows again what it
  // showed before. BurstOnCover draws the burst centred on (x, y) of the cover (a burst drawn
  // before, for an older dialog, goes first); ClearAlertBurst takes it out again.
  void BurstOnCover(int x, int y);
  void ClearAlertBurst();
  void WaitForEscRelease();
  // Esc as the Back button, for the window's key and the page view's: Back (or, with Option on
  // the device list, the rescan) while Back is offered and no work runs; a build whose cover is
  // still waiting is stopped instead; nothing while the cover is up. True when Esc was taken.
  // The window's own Esc goes Back once the key is let go; the page view's goes at once.
  // One press, one Back: a repeat of a held Esc is taken and does nothing, and so is an Esc that
  // comes while the Back of an earlier press waits for its release or runs (m_escGoingBack), or
  // waits for a query to end (m_escAfterQuery). After the wait, Back runs only if it is still
  // offered (EscBackOffered).
  // An Esc that comes while only a query with no cover runs (its turn hands the window its events:
  // a list's paint looking a contact up) asks that query to stop, and goes Back once it has
  // returned (EscBackOnceQueryEnded): from inside the query's turn, Back would replace what its
  // caller is still working on.
  enum class EscRelease { Await, Now };
  bool EscAsBack(EscRelease release);
  bool EscBackOffered(bool rescan) const;
  // What an Esc was, for a Back that runs after the Esc's own events have been handled: Option
  // (Alt) as the Back of an Esc on an idle screen reads it, held with its press or as the key
  // was let go (once `letGo`: its release seen, or for a Back that goes at the press, no release
  // to wait for), and the screen it was given on.
  struct EscGiven {
    bool option = false;
    bool letGo = false;
    std::shared_ptr<XmlNode> screen;
  };
  // Esc's Back itself, the rescan when `rescan` (m_escGoingBack up while it runs). With `given`,
  // Back is that Esc's: it goes only from the screen the Esc was given on, and reads Option as it
  // was held with that Esc (m_backOption), the keyboard by now holding another chord; an Esc
  // not yet let go as Back starts is waited for and read as it goes up.
  void EscBack(bool rescan, EscRelease release, const std::optional<EscGiven>& given = std::nullopt);
  bool m_escGoingBack = false;
  // Whether the window still shows the screen an Esc was given on.
  bool OnScreenGiven(const EscGiven& given) const;
  // Once the Esc is seen let go, adds Option as held then to what it was given with, as the Back
  // of an Esc on an idle screen reads it on the key's release; nothing more after that.
  static void NoteEscLetGo(EscGiven& given);
  // Option as Back reads it: as the keyboard holds it (Keyboard::AsyncOptionKey), or while an
  // Esc's later Back runs, as it was held with that Esc.
  bool OptionForBack() const;
  std::optional<bool> m_backOption;
  struct EscAfterQuery {
    bool back = false;  // Back was offered when Esc came; else the stop is all it asks
    bool rescan = false;
    EscGiven given;
    EscRelease release = EscRelease::Await;
  };
  // While set, the database's stop check answers true, so queries of the event thread end at their
  // next turn; it comes down when the timer's action runs with no query's turn and no work under way.
  std::optional<EscAfterQuery> m_escAfterQuery;
  std::shared_ptr<Timer> m_escAfterQueryTimer;
  // The timer's action, each turn while the flag is up: notes the Esc's release (NoteEscLetGo);
  // waits on (the timer set again) while a query's turn or work runs; else takes the flag down
  // and runs the Back, unless a question, a pop-up or the cover is up by then,
  // the window has left the screen the Esc was given on (a Back click handled meanwhile), or the
  // program quits.
  void EscBackOnceQueryEnded();
  void RunAlert(const std::vector<std::string>& texts, bool burst);
  // Draws a notice, which holds the cover until it is dismissed, a question takes its place or
  // the cover goes down under it.
  void ShowNotice(const std::vector<std::string>& texts, bool burst);
  // Loads the complete page in Content into the HTML view.
  void LoadContent();
  void ClosePopMenu();
  // The pick and its variant (UI_DataboxPick1).
  void PickRow(int row, bool variant);
  // Back from a screen that stands for none below it (Screen::backHome): the current device's
  // home screen, or the device list when none is current or the home screen cannot be shown;
  // answers the row to select on the home screen.
  std::optional<int> BackHome();
  // Runs the display Back shows a screen again with. One that raises is logged and the device list
  // is shown instead, first in a document of its own, as after any failure: false then.
  bool ShowAgainOrDevices(const std::function<void()>& display);

  // The screen in view when a page's link is followed, whole: the page (over its list in the
  // narrow form, beside it in the wide form) and the list's rows, selection and scroll, the
  // title and the action button. A screen the link pushes over it keeps it, and Back from that
  // screen shows it again as it was: no display of its own builds a page with the list below it.
  struct BelowLink {
    std::shared_ptr<XmlNode> link;  // the element the link pushed
    ScreenState shown;
    ScreenState underPage;
    std::vector<ListRow> rows;
    int listIndex = -1;
    int scrollPosition = 0;
    std::string title;
    std::string caption;
    bool actionShown = false;
  };
  // The screen in view as a link followed from it leaves it; nullopt when no page is on show.
  std::optional<BelowLink> PageBelowLink() const;
  // Keeps `below` for the element the link pushed over `from`; a link that pushed nothing, or
  // went elsewhere, keeps nothing.
  void KeepBelowLink(std::optional<BelowLink> below, const std::shared_ptr<XmlNode>& from);
  // Back from the current element: the screen kept below it when a link pushed it, taken.
  std::optional<BelowLink> TakeBelowLink();
  // Shows a kept screen again as it was; its element is current.
  void ShowBelowLink(BelowLink below);
  // Takes the selected row of the phone-style pop-up as the answer (none selected: no answer),
  // gives the list back and closes the pop-up.
  void ChoosePopMenuRow();

  std::string m_UI_AlertResult;
  bool m_isEscPressed = false;
  // The state of the screen whose element is current (see currentrecords).
  const ScreenState& InForce() const;

  ScreenState m_shown;
  // The fragment ShowPage hands to Display_HTML, which wraps it into the shown screen's page: the
  // caller's own, for the length of ShowPage's call.
  std::string_view m_pendingFragment;
  // The state of the list below a page on show; empty while a list is on show.
  ScreenState m_underPage;
  // A picture a link drew on the cover over the screen on show (KeepUnderPicture): its own
  // state, and the title of the screen below it.
  struct PictureOver {
    ScreenState state;
    std::string titleBelow;
    std::string path;
  };
  std::optional<PictureOver> m_pictureOver;
  // The screen below the last screen a link pushed, while that screen's element stands.
  std::optional<BelowLink> m_belowLink;
  unsigned m_shownGeneration = 0;
  // How many holds the working cover has (CoverHold), how many of them are long work's, and
  // whether the last to go takes it down: a hold brought it up, or work held it.
  int m_coverHolds = 0;
  int m_workDepth = 0;
  bool m_holdsLowerCover = false;
  std::shared_ptr<qrvDevice> m_CurrentQRVDevice;
  // The height at which a cover that is down was parked.
  int m_parkedHeight = 500;
  bool m_hasHTML = false;
  bool m_hasDatabox = false;
  // The list is being emptied and filled for the screen that opens: the selection that goes with
  // the old rows is no choice of the user's (ShowList).
  bool m_refillingList = false;
  bool memoji_enabled = false;
  std::shared_ptr<Database> mDataboxCache;
  // The alerts waiting for an answer, the newest (the one on screen) last.
  std::vector<AlertSession*> m_alerts;
  // The notice on show holds the cover: a click, Esc or Return lets it go.
  std::unique_ptr<CoverHold> m_notice;
  // The cover's picture an alert's burst is drawn on, and that picture's mask from before the
  // burst (BurstOnCover); nullopt while no burst is on the cover.
  struct CoverUnderAlert {
    PicturePtr picture;
    PicturePtr mask;
  };
  std::optional<CoverUnderAlert> m_coverUnderAlert;
  // The notices raised while a question waited, in their order: the question keeps the one dialog
  // (drawn over, it would lose its buttons and never end), and they are shown once it is answered.
  struct HeldNotice {
    std::vector<std::string> texts;
    bool burst = true;
  };
  std::vector<HeldNotice> m_heldNotices;
  // Each pop-up menu's turn; an older wait sees a newer turn and gives up its answer.
  unsigned m_popTurn = 0;
};

// The one main window, made (and opened) on first use.
Main& MainWindow();

}  // namespace qrv
