// The least of navigation that the window needs before the screens exist: the navigation
// document with its current element, Back, showing and hiding the page view, and the handlers
// the window binds to its bar, list and page view.
#include "app/App.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/System.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/ImageBorder.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

// Goes byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 127 become where char is signed.
std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void DesignNavButton(ButtonCanvas& button, int alignment, const char* up, const char* down,
                     const std::string& caption) {
  button.setTextFont(mainsupport::PreferredFont());
  button.Alignment = alignment;
  button.UpSrcImage = mainsupport::AppPicture(up);
  button.DownSrcImage = mainsupport::AppPicture(down);
  button.SetLabel(caption);
}

}  // namespace

// The document is built anew, so the chain of screens kept so far is dropped and the new root
// becomes the current element.
void Main::init_NavXML() {
  navXML = std::make_shared<XmlDocument>();
  XmlNodePtr root = navXML->CreateElement("Main");
  navXML->AppendChild(root);
  currentNavNode = root;
}

// Only the current element is compared, not the whole chain, so a screen already shown further up
// gets a second element. Names and attributes must match in letter case too.
void Main::NAV_PushNode(const std::string& name, const std::string& type, const std::string& param,
                        bool force) {
  if (!navXML || !currentNavNode) init_NavXML();
  // In the wide form the page adds no element, so the current element stays that of the list and
  // Back has no step for the page.
  if (name == "UI_DisplayContent" && is_Wide()) return;
  const bool same = currentNavNode->Name() == name && currentNavNode->GetAttribute("type") == type &&
                    currentNavNode->GetAttribute("param") == param;
  // With force an equal element is added below the current one, and the first Back then returns to
  // its twin.
  if (same && !force) return;
  XmlNodePtr node = navXML->CreateElement(name);
  // The new element hangs below the old current one before currentNavNode moves. These parent
  // links are the way Back: from Main, then A, then B, a pop at B makes A current.
  currentNavNode->AppendChild(node);
  currentNavNode = node;
  if (!type.empty()) node->SetAttribute("type", type);
  node->SetAttribute("param", param);
}

void Main::NAV_PopNode() {
  if (!currentNavNode) return;
  XmlNodePtr parent = currentNavNode->Parent();
  // The root's parent is the document itself, so a pop at the root changes nothing and a current
  // element remains.
  if (!parent || parent.get() == navXML.get()) return;
  parent->RemoveChild(currentNavNode);
  currentNavNode = parent;
  NavTitle->SetLabel(parent->GetAttribute("tit"));
}

// isBackBtn is true only while the pop and the hiding run. An exception is logged here rather than
// passed on, so that the line after the catch still clears the flag. At the root nothing is
// popped, but the page view is still told to hide.
void Main::UI_BtnBack() {
  isBackBtn = true;
  try {
    NAV_PopNode();
    UI_HTMLShow(false);
  } catch (const std::exception& e) {
    Logging::WriteFailure("UI_BtnBack encountered an exception", e);
  }
  isBackBtn = false;
}

void Main::UI_HTMLShow(bool show) {
  if (show) {
    MainViewer->SetVisible(true);
    UI_DataboxShow(is_Wide());
    // Beside the list the page starts where the list ends: with a list 300 wide, at 300. In the
    // narrow form it starts at 0, in the list's place.
    MainViewer->SetLeft(is_Wide() ? Databox->Width() : 0);
    MainViewer->SetFocus();
    return;
  }
  Databox->SetScrollBarVertical(false);
  // In the wide form, or with no page in view, hiding stops at the scroll bar, so a repeated call
  // does no harm.
  if (!is_Wide() && is_HTML_visible()) {
    // The view is moved aside and emptied, not made invisible.
    MainViewer->SetLeft(320);
    MainViewer->LoadPage("<html><body></body></html>", std::string());
    if (currentNavNode) {
      if (XmlNodePtr parent = currentNavNode->Parent()) NavTitle->SetLabel(parent->GetAttribute("tit"));
    }
    if (is_databox_visible()) UI_DataboxShow(true);
  }
}

void Main::Display_HTML(bool show, const std::string& title) {
  if (!show) {
    UI_HTMLShow(false);
    return;
  }
  // The title is plain text and is encoded. Content goes in as markup just as it stands, so it
  // must be set and well formed before this call. The page is loaded before the view is brought
  // up.
  MainViewer->LoadPage("<html><head><title>" + StringTools::HTMLencode(title) + "</title></head><body>" +
                           Content + "</body></html>",
                       std::string());
  UI_HTMLShow(true);
}

void Main::UI_DataboxPick(int row) {
  // Callers may hand over the list's index unchecked, as the double click does: a negative or
  // outdated row ends here.
  if (row < 0 || row >= Databox->ListCount()) return;
  if (Databox->Cell(row, 2) == "beep") Sound_Play("error");
}

void Main::NAV_LoadURL(const std::string& url) {
  Logging::WriteLog("Main.NAV_LoadURL " + url, Logging::kLevelDetail);
}

// A click in column 1 picks the row unless its cell there holds "i". The result is false either
// way, so the click is not reported as taken.
bool Main::UI_RowClick(int row, int column) {
  if (column == 1 && Databox->Cell(row, 1) != "i") UI_DataboxPick(row);
  return false;
}

void Main::NavTopIMage_Open() {
  auto backdrop = std::make_shared<Picture>(NavTopIMage->Width(), NavTopIMage->Height(), 32);
  Graphics& g = backdrop->Graphics();
  // Grey goes down first and the stretched gradient over it, so the bar still has a ground when
  // the picture is not found. The dark line comes last, or the gradient would cover it; in a
  // backdrop 44 high it lies at y 43.
  g.SetForeColor(Color::RGB(192, 192, 192));
  g.FillRect(0, 0, backdrop->Width(), backdrop->Height());
  if (PicturePtr gradient = mainsupport::AppPicture("GradientA50")) {
    g.DrawPicture(*ImageBorder::StretchImage(gradient, backdrop->Width(), backdrop->Height()), 0, 0);
  }
  g.SetForeColor(Color::RGB(64, 64, 64));
  g.DrawLine(0, backdrop->Height() - 1, backdrop->Width(), backdrop->Height() - 1);
  NavTopIMage->SetBackdrop(backdrop);
}

void Main::ExportBtn_Open() {
  DesignNavButton(*ExportBtn, 3, "NavButtonUp", "NavButtonDown", MyLocalizableStrings::kExportButton());
}

void Main::BackBtn_Open() {
  DesignNavButton(*BackBtn, 1, "NavBackBtnUp", "NavBackBtnDown", MyLocalizableStrings::kBackButton());
}

// Both buttons of each pair end in the same method, so a change to export or Back belongs there
// and not in these handlers.
void Main::ExportBtn_Action() { UI_BtnAction(); }
void Main::ExportBtnCocoa_Action() { UI_BtnAction(); }
void Main::BackBtn_Action() { UI_BtnBack(); }
void Main::BackBtnCocoa_Action() { UI_BtnBack(); }
void Main::NavTitle_Open() { NavTitle->SetTextFont(mainsupport::PreferredFont()); }
void Main::StatusText2_Open() { StatusText2->SetTextFont(mainsupport::PreferredFont()); }

bool Main::Databox_KeyDown(const std::string& key) {
  // While the cover is up, the key picks nothing and the focus goes to the cover, which gets the
  // keys that follow.
  if (is_screenshow_visible()) {
    WorkingCanvas->SetFocus();
    return false;
  }
  // Return without a selected row is not taken and falls through to false.
  if ((key == "\r" || key == mainsupport::kEndOfLine) && Databox->ListIndex() >= 0) {
    UI_DataboxPick(Databox->ListIndex());
    return true;
  }
  return false;
}

void Main::Databox_DoubleClick() { UI_DataboxPick(Databox->ListIndex()); }
void Main::Databox_Change() {}
bool Main::Databox_CellClick(int row, int column, int x, int y) {
  (void)x;
  (void)y;
  return UI_RowClick(row, column);
}
void Main::Databox_DropObject(DragItem& item, int action) {
  (void)item;
  (void)action;
}
bool Main::Databox_MouseWheel(int x, int y, int deltaX, int deltaY) {
  (void)x;
  (void)y;
  (void)deltaX;
  (void)deltaY;
  Display_UpdateScroll();
  return false;
}
void Main::Databox_CellLostFocus(int row, int column) {
  (void)row;
  (void)column;
}
void Main::Databox_Open() {
  Databox->SetTextFont(mainsupport::PreferredFont());
  Databox->AcceptFileDrop(true);
  SetBackColor(BackColor(), false);
  Databox->SetEnableDrag(false);
}
bool Main::Databox_ConstructContextualMenu(MenuItem& base, int x, int y) {
  (void)base;
  (void)x;
  (void)y;
  return false;
}
bool Main::Databox_DragRow(DragItem& drag, int row) {
  (void)drag;
  (void)row;
  return false;
}

// Tells whether the press falls on the scroller's thumb, whose place is worked out here from the
// list. An empty list is turned away first, as the row count is a divisor below.
bool Main::Scroller_MouseDown(int x, int y) {
  (void)x;
  if (!Scroller->Visible()) return false;
  const int n = Databox->ListCount();
  if (n <= 0) return false;
  const int h = Scroller->Height();
  // 9.0 keeps the division from being cut to whole numbers. The length is rounded down to a
  // multiple of 48, less 12, and is at least 72. With a height of 480, 20 rows give 216, then 192,
  // then 180; 100 rows give 43, then 0, then -12, and so 72.
  const int length = std::max(static_cast<int>(9.0 / n * h) / 48 * 48 - 12, 72);
  // The thumb is held inside the height: with 20 rows and a height of 480, position 5 gives 120,
  // while position 18 would give 432 and is held at 300. With 4 rows the length is 1044 and the
  // top -564, so the whole height counts as thumb.
  const int top =
      std::min(static_cast<int>(static_cast<double>(Databox->ScrollPosition()) / n * h), h - length);
  return y >= top && y < top + length;
}

void Main::Scroller_MouseDrag(int x, int y) {
  (void)x;
  (void)y;
}

void Main::MainViewer_DocumentBegin(const std::string& url) {
  (void)url;
  Logging::WriteLog("Main.MainViewer.DocumentBegin " + std::to_string(System::MemoryUsedKB()) + "KB",
                    Logging::kLevelDetail);
}

// Exported pages stay where the user may still open them; only the load is logged.
void Main::MainViewer_DocumentComplete(const std::string& url) {
  (void)url;
  Logging::WriteLog("Main.MainViewer.DocumentComplete " + std::to_string(System::MemoryUsedKB()) + "KB",
                    Logging::kLevelDetail);
}

// Links leave the program only for the web and mail; anything else is refused.
HTMLViewer* Main::MainViewer_NewWindow() {
  // The address is the last status text, as the call brings none. The lowercase copy serves only
  // to compare the scheme; CurrentURL is passed on unchanged, since the rest of an address may
  // depend on letter case.
  const std::string lower = Lowercase(CurrentURL);
  if (StartsWith(lower, "qrv://")) {
    NAV_LoadURL(CurrentURL);
  } else if (StartsWith(lower, "http://") || StartsWith(lower, "https://") || StartsWith(lower, "mailto:")) {
    DesktopServices::ShowURL(CurrentURL);
  } else if (!CurrentURL.empty()) {
    Logging::WriteLog("Main.MainViewer.NewWindow refused " + CurrentURL, Logging::kLevelAlways);
  }
  // No viewer is handed back for a new window, whichever branch ran.
  return nullptr;
}

void Main::MainViewer_StatusChanged(const std::string& status) {
  // An empty status is stored too, so once it has cleared the address, a request for a new window
  // does nothing and logs nothing.
  CurrentURL = status;
  if (!status.empty()) Logging::WriteLog("Main.MainViewer.StatusChanged " + status, Logging::kLevelDetail);
}

void Main::MainViewer_Error(int errorNumber, const std::string& message) {
  (void)errorNumber;
  (void)message;
  Logging::WriteLog("Main.MainViewer.Error " + std::to_string(System::MemoryUsedKB()) + "KB",
                    Logging::kLevelDetail);
}

bool Main::MainViewer_KeyDown(const std::string& key) {
  // Esc takes the same way as the Back button, yet the key is still reported as not taken.
  if (key == "\x1b") UI_BtnBack();
  return false;
}

}  // namespace qrv
