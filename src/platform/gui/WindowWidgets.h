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

}  // namespace qrv::gui
