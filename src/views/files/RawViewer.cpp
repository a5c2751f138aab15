#include "views/files/RawViewer.h"

#include "ui/window/Main.h"

namespace qrv {

RawViewer::RawViewer() {
  Layout();
  CreateControls();
}

RawViewer::RawViewer(std::shared_ptr<RecordSet>& records, const std::shared_ptr<Database>& db,
                     const std::string& query)
    : RawViewer() {
  (void)records;
  (void)db;
  (void)query;
  Main& main = MainWindow();
  SetHeight(main.Height() - 20);
  SetTop(main.Top() + 10);
}

RawViewer::~RawViewer() = default;

void RawViewer::Layout() {
  SetBounds(Left(), Top(), 600, 400);
  // The designed title; the window shows its own title in the label.
  SetTitle("RecordSet Viewer");
  SetFrame(FrameKind::Drawer);
  SetResizeable(true);
  SetLiveResize(true);
  SetMinimumSize(64, 64);
  SetMaximumSize(32000, 32000);
  SetCloseButton(true);
  SetMinimizeButton(true);
  SetMaximizeButton(false);
  SetMenuBarVisible(true);
  SetFullScreen(false);
}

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
