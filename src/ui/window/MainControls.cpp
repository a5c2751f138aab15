/*
 * Builds the main window: Layout sets the frame, and CreateControls adds the controls in a fixed
 * order, parents before children. Design gives a control its geometry and state, and lambdas then
 * tie its events to methods of Main. The positions are worked out for the opening size of 320 by
 * 500 and count from the window's corner, for nested controls too. What is not needed at the start
 * is hidden or placed outside the window, to be moved or shown later.
 */
#include "common/MyLocalizableStrings.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/MoviePlayer.h"
#include "platform/gui/PushButton.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

constexpr Color kNavTitleColour = Color::RGB(51, 51, 51);
constexpr Color kDesignBackColour = Color::RGB(255, 153, 153);

// Window coordinates, also for a control with a parent: StatusText2 has top 480 inside
// NavBottomImage, whose own top is 480, and so lies at the very top of that strip.
struct Place {
  int left, top, width, height;
};

// The edges a control is held to. The order is left, top, right, bottom, while Place goes on with
// width and height after top, so the two brace lists in a call do not line up.
struct Locks {
  bool left, top, right, bottom;
};

// Sets what every kind of control has in common; fonts, colours and events are left to the caller.
// The tab stop is on unless the last argument turns it off, as it does for Scroller and DialogBG.
void Design(Control& control, Place p, Locks locks, bool visible, bool enabled, int tabIndex,
            bool tabStop = true) {
  control.SetBounds(p.left, p.top, p.width, p.height);
  control.SetLocks(locks.left, locks.top, locks.right, locks.bottom);
  control.SetVisible(visible);
  control.SetEnabled(enabled);
  control.SetTabIndex(tabIndex);
  control.SetTabStop(tabStop);
}

// The five picture buttons share one look; their captions and pictures come from Open.
void DesignPictureButton(ButtonCanvas& button) {
  button.textcolor = Color::White();
  button.textsize = 12;
  button.MouseIn = false;
  button.FillColorUp = Color::Black();
  button.FillColorDown = Color::Black();
  button.FillOpacityDown = 50;
  button.textshadow = Color::Black();
  button.SetEraseBackground(true);
  button.SetUseFocusRing(false);
}

// The text settings shared by the labels. None of them can be selected, and the text itself is set
// by the caller afterwards.
void DesignLabel(StaticText& label, const std::string& font, double size, bool bold, int alignment,
                 Color colour, bool multiline, bool transparent) {
  label.SetTextFont(font);
  // A size of zero or less keeps the size the label already has.
  if (size > 0) label.SetTextSize(size);
  label.SetBold(bold);
  label.SetAlignment(alignment);
  label.SetTextColor(colour);
  label.SetMultiline(multiline);
  label.SetTransparent(transparent);
  label.SetSelectable(false);
}

// The alignment value that the labels pass to DesignLabel.
constexpr int kCentre = 1;

}  // namespace

// Sets up the window itself and touches no control. Left and top are kept as they are; only the
// size is forced.
void Main::Layout() {
  // The application's one menu bar; a window made without an application has none.
  if (ShellServices* shell = ShellServices::Installed()) SetMenuBar(shell->Menubar1());
  SetMinimumSize(320, 500);
  // The cover picture made by WorkingCover is 640 by 854 as well, so it fills the window even at
  // its largest. Raising this limit means enlarging that picture too.
  SetMaximumSize(640, 854);
  // The opening size is also the smallest allowed. The controls are laid out for it: 48 for the
  // top bar, 432 for the list and 20 for the bottom strip add up to 500.
  SetBounds(Left(), Top(), 320, 500);
  SetFrame(FrameKind::Document);
  SetPlacement(Placement::Default);
  SetTitle("Quorvane");
  SetResizeable(false);
  SetLiveResize(false);
  SetCloseButton(true);
  SetMinimizeButton(true);
  SetMaximizeButton(false);
  SetFullScreen(false);
  SetMenuBarVisible(true);
  SetBackColor(kDesignBackColour, true);
  SetComposite(true);
  SetVisible(true);
}

// The order of the four steps matters twice. _CreateControls1 puts Alertfield inside DialogText,
// which CreateViewsAndCover has to make first, and a control added later lies on top of the
// earlier ones, so a change of order also changes what covers what.
void Main::CreateControls() {
  CreateBarsAndList();
  _CreateControls0();
  CreateViewsAndCover();
  _CreateControls1();
}

// NavTopIMage and NavBottomImage are each made before the controls that name them as parent.
void Main::CreateBarsAndList() {
  NavTopIMage = Add<Canvas>("NavTopIMage");
  // At 640 the bar is as wide as the window can get, so it needs no hold on the right edge to span
  // the window at any allowed width.
  Design(*NavTopIMage, {0, 0, 640, 48}, {true, true, false, false}, true, true, 10);
  NavTopIMage->SetEraseBackground(true);
  // This handler and those below capture a bare this, so they may run only while the window
  // exists.
  NavTopIMage->events.Open = [this] { NavTopIMage_Open(); };

  NavTitle = Add<NavBarTitle>("NavTitle", NavTopIMage.get());
  NavTitle->SetTextSize(14);
  Design(*NavTitle, {8, 16, 304, 20}, {true, true, true, false}, true, true, 2);
  DesignLabel(*NavTitle, "Arial", 14, true, kCentre, kNavTitleColour, false, true);
  NavTitle->SetText("...");
  NavTitle->events.Open = [this] { NavTitle_Open(); };

  // The buttons come after the title, which spans the bar beneath them: the later control is the
  // one on top, and takes the clicks on the buttons' faces.
  ExportBtn = Add<ButtonCanvas>("ExportBtn", NavTopIMage.get());
  // The right edge is at 222 + 90 = 312, which leaves the same margin of 8 that BackBtn has on the
  // left. Both buttons start hidden.
  Design(*ExportBtn, {222, 9, 90, 31}, {false, true, true, false}, false, true, 0);
  DesignPictureButton(*ExportBtn);
  ExportBtn->events.Open = [this] { ExportBtn_Open(); };
  ExportBtn->onAction = [this] { ExportBtn_Action(); };

  BackBtn = Add<ButtonCanvas>("BackBtn", NavTopIMage.get());
  Design(*BackBtn, {8, 9, 90, 31}, {false, true, true, false}, false, true, 3);
  DesignPictureButton(*BackBtn);
  BackBtn->setTextFont("System");
  BackBtn->events.Open = [this] { BackBtn_Open(); };
  BackBtn->onAction = [this] { BackBtn_Action(); };

  Databox = Add<DataList>("Databox");
  Databox->SetTextSize(16);
  Databox->SetTextUnit(Control::FontUnit::Default);
  // The list starts visible but out of view: left -320 plus width 320 ends at 0, the window's left
  // edge. Showing it therefore takes a move, not just a change of visibility.
  Design(*Databox, {-320, 48, 320, 432}, {true, true, false, true}, true, true, 4);
  Databox->SetTextFont("Arial");
  Databox->SetBold(true);
  Databox->SetColumnCount(3);
  // The third column has width 0: it carries data without showing it. A device row keeps its
  // identifier there, which is read with Cell(row, 2).
  Databox->SetColumnWidths(",30,0");
  Databox->SetHasHeading(false);
  // Nine rows of 48 make up the list's height of 432, grid lines aside.
  Databox->SetDefaultRowHeight(48);
  Databox->SetBorder(true);
  // Off only at the start: when the cover goes down, UI_ScreenShow sets this bar again from the
  // preference "/Options/scrl".
  Databox->SetScrollBarVertical(false);
  Databox->SetScrollBarHorizontal(false);
  Databox->SetGridLinesHorizontal(1);
  Databox->SetGridLinesVertical(1);
  Databox->SetHierarchical(false);
  Databox->SetEnableDrag(false);
  Databox->SetEnableDragReorder(false);
  Databox->SetColumnsResizable(false);
  Databox->events.KeyDown = [this](const std::string& key) { return Databox_KeyDown(key); };
  Databox->onDoubleClick = [this] { Databox_DoubleClick(); };
  Databox->onChange = [this] { Databox_Change(); };
  // The value the method returns goes back to the list, so the lambda must pass it on; the same
  // holds for the key, wheel, menu and drag handlers.
  Databox->onCellClick = [this](int row, int column, int x, int y) {
    return Databox_CellClick(row, column, x, y);
  };
  Databox->onDropObject = [this](const DragItem& item) {
    Databox_DropObject(const_cast<DragItem&>(item), 0);
  };
  Databox->onMouseWheel = [this](int x, int y, int dx, int dy) { return Databox_MouseWheel(x, y, dx, dy); };
  Databox->onCellLostFocus = [this](int row, int column) { Databox_CellLostFocus(row, column); };
  Databox->events.Open = [this] { Databox_Open(); };
  Databox->onConstructContextualMenu = [this](MenuItem& base, int x, int y) {
    return Databox_ConstructContextualMenu(base, x, y);
  };
  Databox->onDragRow = [this](DragItem& drag, int row) { return Databox_DragRow(drag, row); };

  NavBottomImage = Add<Canvas>("NavBottomImage");
  // Without the picture the strip is still made, just with no backdrop.
  if (auto picture = mainsupport::AppPicture("MainNavBot")) NavBottomImage->SetBackdrop(picture);
  Design(*NavBottomImage, {0, 480, 640, 20}, {true, false, false, true}, true, true, 8);
  NavBottomImage->SetEraseBackground(true);

  StatusText2 = Add<StaticText>("StatusText2", NavBottomImage.get());
  StatusText2->SetTextSize(12);
  // Centred in the strip: 14 is free on the left, and 14 + 292 = 306 leaves 14 on the right.
  // ShowLog copies this label's text into its report as the status.
  Design(*StatusText2, {14, 480, 292, 20}, {true, false, true, true}, true, true, 0);
  DesignLabel(*StatusText2, "System", 12, false, kCentre, Color::White(), false, true);
  StatusText2->SetText("StatusText2");
  StatusText2->events.Open = [this] { StatusText2_Open(); };
}

// Makes the page viewer first and then the cover with its contents. The cover comes later so that
// it lies over the list and the viewer when it is raised.
void Main::CreateViewsAndCover() {
  Scroller = Add<Canvas>("Scroller");
  // A narrow strip along the right edge: 312 + 5 = 317 leaves 3 free. It keeps 6 clear of both
  // bars, from 48 + 6 = 54 down to 54 + 420 = 474.
  Design(*Scroller, {312, 54, 5, 420}, {true, true, true, true}, false, true, 0, false);
  Scroller->SetEraseBackground(false);
  Scroller->events.MouseDown = [this](int x, int y) { return Scroller_MouseDown(x, y); };
  Scroller->events.MouseDrag = [this](int x, int y) { Scroller_MouseDrag(x, y); };

  MovieScreen = Add<MoviePlayer>("MovieScreen");
  // Hidden, and also beyond the opening window, which ends at 320 across and 500 down.
  Design(*MovieScreen, {363, 540, 100, 100}, {false, false, false, false}, false, true, 9);
  MovieScreen->SetAutoResize(true);
  MovieScreen->SetHasBorder(true);
  MovieScreen->SetSpeaker(true);
  MovieScreen->SetHasStepButtons(true);
  MovieScreen->SetPlayerType(1);
  MovieScreen->SetControllerType(1);
  MovieScreen->SetAutoPlay(false);
  MovieScreen->SetLooping(false);
  MovieScreen->SetPalindrome(false);

  // The engine is the program's own whatever useWebKit says (see there).
  MainViewer = Add<HTMLViewer>("MainViewer", nullptr, HTMLViewer::DefaultEngine());
  // Starts just past the right edge, as left 320 equals the window's width. It has the same size
  // and top as the list, which waits on the opposite side.
  Design(*MainViewer, {320, 48, 320, 432}, {false, true, true, true}, true, true, 0);
  // The five Edit handlers act on the viewer alone and return true whatever came of the command.
  AddMenuHandler("EditClear", [this] {
    MainViewer->Clear();
    return true;
  });
  AddMenuHandler("EditCopy", [this] {
    MainViewer->Copy();
    return true;
  });
  AddMenuHandler("EditCut", [this] {
    MainViewer->Cut();
    return true;
  });
  AddMenuHandler("EditPaste", [this] {
    MainViewer->Paste();
    return true;
  });
  AddMenuHandler("EditSelectAll", [this] {
    MainViewer->SelectAll();
    return true;
  });
  MainViewer->onDocumentComplete = [this](const std::string& url) { MainViewer_DocumentComplete(url); };
  // The engines name the link of a new-window request themselves; one that names none leaves the
  // link to the status text.
  MainViewer->onNewWindow = [this](const std::string& url) {
    if (url.empty()) {
      MainViewer_NewWindow();
    } else {
      MainViewer_FollowLinkLater(url);
    }
  };
  MainViewer->onLinkClicked = [this](const std::string& url) { return MainViewer_LinkClicked(url); };
  MainViewer->onStatusChanged = [this](const std::string& text) { MainViewer_StatusChanged(text); };
  MainViewer->onDocumentBegin = [this](const std::string& url) { MainViewer_DocumentBegin(url); };
  MainViewer->onError = [this](int code, const std::string& message) { MainViewer_Error(code, message); };
  MainViewer->events.KeyDown = [this](const std::string& key) { return MainViewer_KeyDown(key); };

  WorkingCanvas = Add<Canvas>("WorkingCanvas");
  // Top 500 equals the window's height, which is how the cover counts as down:
  // is_screenshow_visible asks for a top less than the height. It can thus be visible here without
  // being up. UI_ScreenShow fits its size to the window before raising it.
  Design(*WorkingCanvas, {0, 500, 320, 480}, {true, true, false, false}, true, true, 6);
  // UI_ScreenShow gives the cover the focus only if it accepts it; that focus is what brings Esc
  // and Return to WorkingCanvas_KeyDown.
  WorkingCanvas->SetAcceptFocus(true);
  WorkingCanvas->SetUseFocusRing(false);
  WorkingCanvas->SetEraseBackground(false);
  WorkingCanvas->events.KeyDown = [this](const std::string& key) { return WorkingCanvas_KeyDown(key); };
  WorkingCanvas->events.MouseDown = [this](int x, int y) { return WorkingCanvas_MouseDown(x, y); };
  // WorkingCanvas_Open draws the cover picture, and that asks whether DialogBG is visible.
  // DialogBG is made further down, so Open must not run before this method is through.
  WorkingCanvas->events.Open = [this] { WorkingCanvas_Open(); };

  ProgressBar1 = Add<iProgress>("ProgressBar1", WorkingCanvas.get());
  // The places on the cover are taken with the cover down at 500, so this bar lies 888 - 500 = 388
  // below the cover's top.
  Design(*ProgressBar1, {56, 888, 207, 31}, {false, false, false, false}, true, false, 0);
  ProgressBar1->SetEraseBackground(false);
  ProgressBar1->SetAutoDeactivate(false);

  BarStatus = Add<StaticText>("BarStatus", WorkingCanvas.get());
  BarStatus->SetTextSize(14);
  // Ends at 853 + 32 = 885, 3 above the progress bar.
  Design(*BarStatus, {18, 853, 285, 32}, {false, false, false, false}, true, true, 0);
  DesignLabel(*BarStatus, "Arial", 14, true, kCentre, Color::White(), true, true);
  BarStatus->SetText("BarStatus");
  BarStatus->SetAutoDeactivate(false);
  BarStatus->events.Open = [this] { BarStatus_Open(); };

  DialogBG = Add<Canvas>("DialogBG", WorkingCanvas.get());
  // Hidden until a dialog needs it. While it is visible, WorkingCover adds a burst centred on it
  // to the cover's mask, so its bounds also decide where that burst goes.
  Design(*DialogBG, {28, 668, 258, 144}, {false, false, false, false}, false, true, 1, false);
  DialogBG->SetEraseBackground(false);
  DialogBG->SetAutoDeactivate(false);

  DialogBtnL = Add<ButtonCanvas>("DialogBtnL", DialogBG.get());
  Design(*DialogBtnL, {44, 760, 110, 31}, {false, false, false, false}, true, true, 0);
  DesignPictureButton(*DialogBtnL);
  DialogBtnL->SetAcceptFocus(true);
  DialogBtnL->SetAcceptTabs(true);
  DialogBtnL->events.Open = [this] { DialogBtnL_Open(); };
  DialogBtnL->onAction = [this] { DialogBtnL_Action(); };
  DialogBtnL->events.KeyDown = [this](const std::string& key) { return DialogBtnL_KeyDown(key); };
  DialogBtnL->events.GotFocus = [this] { DialogBtnL_GotFocus(); };
  DialogBtnL->events.LostFocus = [this] { DialogBtnL_LostFocus(); };

  DialogBtnR = Add<ButtonCanvas>("DialogBtnR", DialogBG.get());
  // Starts 7 to the right of DialogBtnL, which ends at 44 + 110 = 154, and shares its top and
  // size.
  Design(*DialogBtnR, {161, 760, 110, 31}, {false, false, false, false}, true, true, 1);
  DesignPictureButton(*DialogBtnR);
  DialogBtnR->SetAcceptFocus(true);
  DialogBtnR->SetAcceptTabs(false);
  DialogBtnR->events.Open = [this] { DialogBtnR_Open(); };
  DialogBtnR->onAction = [this] { DialogBtnR_Action(); };
  DialogBtnR->events.GotFocus = [this] { DialogBtnR_GotFocus(); };
  DialogBtnR->events.LostFocus = [this] { DialogBtnR_LostFocus(); };
  DialogBtnR->events.KeyDown = [this](const std::string& key) { return DialogBtnR_KeyDown(key); };

  DialogText = Add<StaticText>("DialogText", DialogBG.get());
  DialogText->SetTextSize(12);
  Design(*DialogText, {47, 682, 221, 109}, {false, false, false, false}, true, true, 2);
  DesignLabel(*DialogText, "Arial", 12, true, kCentre, Color::White(), true, true);
  DialogText->SetText("UI_Alert");
  DialogText->SetAutoDeactivate(false);
  DialogText->events.Open = [this] { DialogText_Open(); };
  DialogText->events.KeyDown = [this](const std::string& key) { return DialogText_KeyDown(key); };
}

// Adds the input field of the dialog, the pop-up list and a second pair of buttons. DialogText and
// its parents must exist by now.
void Main::_CreateControls1() {
  Alertfield = Add<TextField>("Alertfield", DialogText.get());
  Alertfield->SetTextSize(16);
  // Set 1 in from each side of DialogText, and ending at 703 + 22 = 725, above the dialog buttons
  // at 760. It starts hidden.
  Design(*Alertfield, {48, 703, 219, 22}, {false, false, false, false}, false, true, 0);
  Alertfield->SetTextFont("System");
  Alertfield->SetTextColor(Color::Black());
  Alertfield->SetBackColor(Color::White());
  Alertfield->SetBorder(false);
  Alertfield->SetUseFocusRing(false);
  Alertfield->SetPassword(false);
  Alertfield->SetReadOnly(false);
  Alertfield->SetLimitText(0);
  Alertfield->events.Open = [this] { Alertfield_Open(); };

  PopCanvas = Add<Canvas>("PopCanvas");
  // Sits directly under the top bar and against the right edge, as 260 + 60 = 320.
  Design(*PopCanvas, {260, 48, 60, 100}, {false, false, false, false}, false, true, 12);
  PopCanvas->SetEraseBackground(false);

  PopDown = Add<ListBox>("PopDown", PopCanvas.get());
  PopDown->SetTextSize(14);
  PopDown->SetTextUnit(Control::FontUnit::Default);
  // Leaves 20 free on all four sides of PopCanvas. The height of 60 holds the two rows added below
  // at 30 each.
  Design(*PopDown, {280, 68, 20, 60}, {false, true, true, false}, false, true, 0);
  PopDown->SetTextFont("Arial");
  PopDown->SetBold(true);
  PopDown->SetColumnCount(1);
  PopDown->SetHasHeading(false);
  PopDown->SetDefaultRowHeight(30);
  PopDown->SetBorder(false);
  PopDown->SetScrollBarVertical(false);
  PopDown->SetScrollBarHorizontal(false);
  PopDown->SetGridLinesHorizontal(3);
  PopDown->SetGridLinesVertical(3);
  PopDown->AddRow("Option 1");
  PopDown->AddRow("Option 2");
  PopDown->events.LostFocus = [this] { PopDown_LostFocus(); };
  PopDown->onCellClick = [this](int row, int column, int x, int y) {
    return PopDown_CellClick(row, column, x, y);
  };
  PopDown->events.KeyDown = [this](const std::string& key) { return PopDown_KeyDown(key); };
  PopDown->events.MouseMove = [this](int x, int y) { PopDown_MouseMove(x, y); };
  PopDown->events.Open = [this] { PopDown_Open(); };
  PopDown->onChange = [this] { PopDown_Change(); };

  BackBtnCocoa = Add<PushButton>("BackBtnCocoa");
  BackBtnCocoa->SetTextUnit(Control::FontUnit::Default);
  // Hidden and above the window as well: top -56 plus height 20 ends at -36. Both the place and
  // the visibility must change before it can be seen.
  Design(*BackBtnCocoa, {9, -56, 80, 20}, {true, true, false, false}, false, true, 13);
  BackBtnCocoa->SetCaption("Left");
  BackBtnCocoa->onAction = [this] { BackBtnCocoa_Action(); };

  ExportBtnCocoa = Add<PushButton>("ExportBtnCocoa");
  ExportBtnCocoa->SetTextUnit(Control::FontUnit::Default);
  // Parked above the window at the same height as BackBtnCocoa, with the same left as ExportBtn.
  Design(*ExportBtnCocoa, {222, -56, 80, 20}, {true, false, true, false}, false, true, 14);
  ExportBtnCocoa->SetCaption("Right");
  ExportBtnCocoa->onAction = [this] { ExportBtnCocoa_Action(); };
}

}  // namespace qrv
