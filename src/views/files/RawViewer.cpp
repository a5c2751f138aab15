/*
 * Builds the raw text window. Both constructors set up the layout and then the controls, and the
 * one with three arguments fits the finished window to the main window afterwards. The Close
 * button is the one control given a handler; the title and the text are reached from outside
 * through the accessors.
 */
#include "views/files/RawViewer.h"

#include "views/files/ViewerWindowLayout.h"

namespace qrv {

RawViewer::RawViewer() {
  // A virtual call made in a constructor runs this class's own version, so a derived class's
  // Layout or CreateControls takes no part here.
  Layout();
  CreateControls();
}

RawViewer::RawViewer(std::shared_ptr<RecordSet>& records, const std::shared_ptr<Database>& db,
                     const std::string& query)
    : RawViewer() {
  (void)records;
  (void)db;
  (void)query;
  viewerwindow::FitToMainWindow(*this);
}

RawViewer::~RawViewer() = default;

void RawViewer::Layout() { viewerwindow::LayOut(*this, FrameKind::Drawer); }

void RawViewer::CreateControls() { _CreateControls0(); }

void RawViewer::_CreateControls0() {
  staticText1_ = Add<StaticText>("StaticText1");
  staticText1_->SetBounds(90, 5, 400, 20);
  staticText1_->SetText("Untitled");
  staticText1_->SetAlignment(1);
  staticText1_->SetTextColor(Color::Black());
  staticText1_->SetLocks(true, false, false, true);

  editField1_ = Add<TextField>("EditField1", nullptr, true);
  editField1_->SetBounds(0, 36, 600, 364);
  editField1_->SetAcceptTabs(false);
  editField1_->SetLocks(true, true, true, true);

  pushButton1_ = Add<PushButton>("PushButton1");
  pushButton1_->SetBounds(509, 5, 80, 20);
  pushButton1_->SetCaption("Close");
  pushButton1_->SetDefault(false);
  pushButton1_->SetCancel(false);
  pushButton1_->SetLocks(false, false, false, false);
  pushButton1_->onAction = [this] { PushButton1_Action(); };
}

void RawViewer::PushButton1_Action() { Close(); }

}  // namespace qrv
