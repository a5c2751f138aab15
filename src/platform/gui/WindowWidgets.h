#pragma once

// The window's toolkit widgets (private to the window classes' implementations).

#include <QWidget>

namespace qrv {
class Window;
}

namespace qrv::gui {

// The top-level widget and the content area (window coordinates) of a window; nullptr once gone.
QWidget* FrameOf(const Window& window);
QWidget* ContentOf(const Window& window);

// The windows' part of a quit: asks every open window CancelClose(appQuitting = true), in the
// order the windows were made, and answers false at the first that refuses; otherwise closes
// them all (their Close events run) and answers true.
bool CloseWindowsForQuit();

}  // namespace qrv::gui
