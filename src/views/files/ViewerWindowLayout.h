#pragma once

#include "platform/gui/Window.h"

// The shape the raw text window and the record-set viewer share: both were designed as one
// 600 x 400 window titled "RecordSet Viewer", one as a drawer and one as a sheet.
namespace qrv::viewerwindow {

// The designed size, title and window parts, with the given frame.
void LayOut(Window& window, Window::FrameKind frame);

// Sized against the main window: its height less 20, its top plus 10.
void FitToMainWindow(Window& window);

}  // namespace qrv::viewerwindow
