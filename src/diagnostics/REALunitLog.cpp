/*
 * Shows the results held by REALunitResults as a list of rows that open to their log lines, and
 * saves them through REALunit::SaveLog. Build makes the controls, then registers Refresh as the
 * model's listener, so each change reported there redraws the list. A result's row carries only an
 * index into the model's results; opening and painting a row look up the log lines and the outcome
 * through it. Closing normally just hides the window, so it goes on following the model until its
 * destructor clears the listener.
 */
#include "diagnostics/REALunitLog.h"

#include "common/MyLocalizableStrings.h"
#include "diagnostics/REALunit.h"
#include "diagnostics/REALunitResults.h"
#include "log/Logging.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/Graphics.h"
#include "platform/runtime/Exceptions.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

// Passed to SetCellBorderTop as the style of the line above each result row.
constexpr int kThinDotted = 2;

}  // namespace

REALunitLog::REALunitLog() { SetVisible(false); }

REALunitLog::~REALunitLog() {
  // The results outlive the window; they must not call into it once it is gone.
  REALunitResults::Instance().SetListener({});
}

std::shared_ptr<REALunitLog> REALunitLog::Instance() { return Window::Instance<REALunitLog>(); }

void REALunitLog::Build() {
  Layout();
  CreateControls();
  // Set only after CreateControls, because Refresh writes through heading_ and results_, which are
  // null before it. The direct call that follows fetches results added before the window was made,
  // for which no notification will come.
  REALunitResults::Instance().SetListener([this] { Refresh(); });
  Refresh();
}

void REALunitLog::Layout() {
  // Keeps the window's position and sets its size. The control bounds in _CreateControls0 are
  // reckoned against these 350 by 400: the list ends at 20 + 310 = 330 and Save at 250 + 80 = 330,
  // which leaves both a margin of 20 on the right.
  SetBounds(Left(), Top(), 350, 400);
  SetTitle("REALunit log");
  SetFrame(FrameKind::Sheet);
  SetResizeable(true);
  SetLiveResize(true);
  SetMinimumSize(64, 64);
  SetMaximumSize(32000, 32000);
  SetCloseButton(true);
  SetMinimizeButton(true);
  SetMaximizeButton(false);
  SetFullScreen(false);
}

void REALunitLog::CreateControls() { _CreateControls0(); }

void REALunitLog::_CreateControls0() {
  results_ = Add<ListBox>("Results");
  results_->SetBounds(20, 46, 310, 302);
  results_->SetLocks(true, true, true, true);
  results_->SetTabIndex(0);
  results_->SetColumnCount(1);
  results_->SetHasHeading(false);
  results_->SetDefaultRowHeight(30);
  results_->SetGridLinesHorizontal(1);
  results_->SetScrollBarVertical(true);
  results_->SetScrollBarHorizontal(false);
  results_->SetEnableDrag(false);
  results_->SetEnableDragReorder(false);
  results_->SetColumnsResizable(false);
  results_->SetBorder(true);
  // Lets the rows that Refresh adds as folders be opened. Their log lines are not in the list
  // until Results_ExpandRow adds them.
  results_->SetHierarchical(true);
  results_->onExpandRow = [this](int row) { Results_ExpandRow(row); };
  results_->onCellBackgroundPaint = [this](Graphics& g, int row, int column) {
    return Results_CellBackgroundPaint(g, row, column);
  };

  save_ = Add<PushButton>("Save");
  save_->SetBounds(250, 360, 80, 20);
  save_->SetLocks(false, false, true, true);
  save_->SetTabIndex(1);
  save_->SetCaption(MyLocalizableStrings::kSave());
  save_->SetDefault(false);
  save_->onAction = [this] { Save_Action(); };

  heading_ = Add<StaticText>("Heading");
  heading_->SetBounds(20, 14, 310, 20);
  heading_->SetLocks(true, true, true, false);
  heading_->SetTabIndex(2);
  heading_->SetText("");
  heading_->SetAlignment(0);  // left, as the rows below it
  heading_->SetTextColor(Color::Black());

  saveAsXML_ = Add<CheckBox>("SaveAsXML");
  saveAsXML_->SetBounds(20, 360, 100, 20);
  saveAsXML_->SetLocks(true, false, false, true);
  saveAsXML_->SetTabIndex(3);
  saveAsXML_->SetCaption("Save as XML");
  saveAsXML_->SetValue(false);

  cancel_ = Add<PushButton>("Cancel");
  cancel_->SetBounds(148, 360, 80, 20);
  cancel_->SetLocks(false, false, true, true);
  cancel_->SetTabIndex(4);
  cancel_->SetCaption(MyLocalizableStrings::kCancelButton());
  cancel_->SetCancel(false);
  cancel_->onAction = [this] { Cancel_Action(); };
}

// Rebuilds the list from nothing instead of adding one row, so that the tags match the model's
// indexes after an addition as well as after a clearing. Rows that were open come back collapsed.
void REALunitLog::Refresh() {
  const REALunitResults& model = REALunitResults::Instance();
  heading_->SetText(model.Heading());
  results_->DeleteAllRows();
  const auto& all = model.Results();
  for (std::size_t i = 0; i < all.size(); ++i) {
    results_->AddFolder(REALunitResults::RowText(all[i]));
    // AddFolder has put the row last, so its number is the count less one: after the first result
    // the count is 1 and the row is 0.
    const int row = results_->ListCount() - 1;
    // The tag is the result's place in the model, which keeps its outcome and log list.
    results_->SetCellTag(row, 0, Variant(static_cast<std::int64_t>(i)));
    results_->SetCellBorderTop(row, 0, kThinDotted);
    results_->SetCellBold(row, 0, true);
  }
}

void REALunitLog::Results_ExpandRow(int row) {
  const Variant tag = results_->CellTag(row, 0);
  // Log lines are added without a tag, so a row that has none stands for no result and has nothing
  // to open.
  if (tag.IsNull()) return;
  const auto& all = REALunitResults::Instance().Results();
  const auto index = static_cast<std::size_t>(tag.Int64Value());
  // The tag is only a number kept in the list; it is checked against the model as it is now before
  // it is used as an index.
  if (index >= all.size()) return;
  for (const std::string& line : *all[index].log) {
    results_->AddRow(line);
  }
}

bool REALunitLog::Results_CellBackgroundPaint(Graphics& g, int row, int column) {
  // A row number at or past the count has no cell to read a tag from, so nothing is painted for
  // it.
  if (row >= results_->ListCount()) return false;
  // White stays for rows without a usable tag, which are the log lines; a result's row takes its
  // colour from the stored outcome.
  Color fill = Color::White();
  const Variant tag = results_->CellTag(row, column);
  const auto& all = REALunitResults::Instance().Results();
  if (!tag.IsNull() && static_cast<std::size_t>(tag.Int64Value()) < all.size()) {
    fill = all[static_cast<std::size_t>(tag.Int64Value())].passed ? Color::RGB(153, 255, 153)
                                                                  : Color::RGB(255, 153, 153);
  }
  g.SetForeColor(fill);
  g.FillRect(0, 0, g.Width(), g.Height());
  return false;
}

void REALunitLog::Save_Action() {
  const bool asXML = saveAsXML_->Value();
  const std::string extension = asXML ? "xml" : "txt";
  SaveAsDialog dialog;
  dialog.suggestedFileName = "RBUnit Log." + extension;
  dialog.filter = {FileType{extension, "." + extension, "", ""}};
  const FolderItemPtr file = dialog.ShowModalWithin(*this);
  // Comes before the write, so this window is already hidden if SaveLog fails; the alert below is
  // therefore raised through the main window.
  Close();
  if (!file) return;
  try {
    REALunit::SaveLog(file, asXML);
    // Reached only when SaveLog has not raised, so a file that could not be written is not
    // remembered.
    FileDialog::RememberSaved(file, file->NativePath());
  } catch (const RuntimeException& e) {
    // A folder that cannot be written or a full disk is the person's to know about, not the
    // program's end.
    Logging::WriteLog("REALunitLog.Save: " + file->NativePath() + " was not written: " + e.Message(),
                      Logging::kLevelAlways);
    MainWindow().UI_Alert("RBUnit Log\\n" + file->NativePath() + " could not be written.",
                          MyLocalizableStrings::kOKButton());
  }
}

void REALunitLog::Cancel_Action() { Close(); }

// Returning true refuses the close and keeps the object, its controls and its listener, so the
// hidden window can be shown again with current rows. When the application quits, false lets the
// close go ahead.
bool REALunitLog::CancelClose(bool appQuitting) {
  if (appQuitting) return false;
  Hide();
  return true;
}

}  // namespace qrv
