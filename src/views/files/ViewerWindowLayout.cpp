/*
 * Gives both viewer windows their common starting shape, then fits them to the main window.
 */
#include "views/files/ViewerWindowLayout.h"

#include "ui/window/Main.h"

namespace qrv::viewerwindow {

void LayOut(Window& window, Window::FrameKind frame) {
  window.SetBounds(window.Left(), window.Top(), 600, 400);
  window.SetTitle("RecordSet Viewer");
  window.SetFrame(frame);
  window.SetResizeable(true);
  window.SetLiveResize(true);
  window.SetMinimumSize(64, 64);
  window.SetMaximumSize(32000, 32000);
  window.SetCloseButton(true);
  window.SetMinimizeButton(true);
  window.SetMaximizeButton(false);
  window.SetMenuBarVisible(true);
  window.SetFullScreen(false);
}

void FitToMainWindow(Window& window) {
  Main& main = MainWindow();
  // Only height and top change: a main window 700 high at 40 gives 680 at 50, a margin of 10 at
  // either end.
  window.SetHeight(main.Height() - 20);
  window.SetTop(main.Top() + 10);
}

}  // namespace qrv::viewerwindow
