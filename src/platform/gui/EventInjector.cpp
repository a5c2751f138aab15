/*
 * Builds Qt input events and sends them straight to a window's widgets, so the handlers have run
 * when a call returns. At turns a window point into a widget with local and screen positions,
 * while keys go through the two SendKey overloads to the focused widget. MouseDown remembers its
 * widget in PressedWidget, one slot shared by all windows, and the MouseDrag and MouseUp that
 * follow go there, so a press must come first. A window without the content area or frame that a
 * call needs gets no event.
 */
#include "platform/gui/EventInjector.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include "platform/gui/GuiInternals.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowWidgets.h"

namespace qrv {

namespace {

// Where a point lands: local is in the widget's own coordinates, global on the screen. A null
// widget means the window has no content area, so callers check it before sending.
struct Target {
  QWidget* widget = nullptr;
  QPoint local;
  QPoint global;
};

Target At(Window& window, int x, int y) {
  QWidget* content = gui::ContentOf(window);
  Target t;
  if (!content) return t;
  // childAt gives the innermost visible child, or null over bare background, where the content
  // area itself takes the event.
  QWidget* child = content->childAt(x, y);
  t.widget = child ? child : content;
  // With a child whose corner is at 50, 20 in the content area, the point 60, 25 becomes 10, 5.
  t.local = t.widget->mapFrom(content, QPoint(x, y));
  t.global = content->mapToGlobal(QPoint(x, y));
  return t;
}

// The widget that took the last injected press. The window system sends the drags and the
// release of a press to the widget that took it, wherever the pointer goes; events sent
// directly get no such grab, so the injector keeps it.
QPointer<QWidget>& PressedWidget() {
  // The QPointer turns null when its widget is deleted between press and release; the release then
  // falls back to the widget under the point.
  static QPointer<QWidget> pressed;
  return pressed;
}

// Returns the widget the event went to.
QWidget* SendMouse(Window& window, QEvent::Type type, int x, int y, Qt::MouseButton button,
                   Qt::MouseButtons held) {
  const Target t = At(window, x, y);
  if (!t.widget) return nullptr;
  // The real cursor moves before the event goes out, so a handler that asks QCursor reads the
  // point the event carries.
  QCursor::setPos(t.global);
  QMouseEvent event(type, t.local, t.local, t.global, button, held, Qt::NoModifier);
  QApplication::sendEvent(t.widget, &event);
  return t.widget;
}

// An explicit grab first, then the widget that took the press.
QWidget* Grabber() {
  if (QWidget* grabber = QWidget::mouseGrabber()) return grabber;
  return PressedWidget().data();
}

int KeyCode(const std::string& key) {
  if (key == "\r") return Qt::Key_Return;
  if (key == "\x1b") return Qt::Key_Escape;
  if (key == "\t") return Qt::Key_Tab;
  if (key == "\b") return Qt::Key_Backspace;
  if (key == "\x7f") return Qt::Key_Delete;
  if (key == "\x1c") return Qt::Key_Left;
  if (key == "\x1d") return Qt::Key_Right;
  if (key == "\x1e") return Qt::Key_Up;
  if (key == "\x1f") return Qt::Key_Down;
  if (key == "\x01") return Qt::Key_Home;
  if (key == "\x04") return Qt::Key_End;
  // For typed text the code is the first character in upper case, as Qt numbers its Latin letter
  // keys: "a" gives 0x41, Qt::Key_A. Empty text gives 0.
  const QString text = gui::Q(key);
  return text.isEmpty() ? 0 : static_cast<int>(text.at(0).toUpper().unicode());
}

}  // namespace

void EventInjector::MouseDown(Window& window, int x, int y) {
  // Cleared before sending, so that a drag or release injected while this press is being handled
  // cannot reach the widget of an earlier press.
  PressedWidget() = nullptr;
  QWidget* target = SendMouse(window, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
  PressedWidget() = target;
}

void EventInjector::MouseDrag(Window& window, int x, int y) {
  // A drag goes to the widget that took the press, as the window system's grab does.
  QWidget* grabber = Grabber();
  QWidget* content = gui::ContentOf(window);
  if (!grabber || !content) {
    // With no grabber the drag goes to whatever lies under the point. The left button still counts
    // as held, which tells this event from the one MouseMove sends.
    SendMouse(window, QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton);
    return;
  }
  const QPoint global = content->mapToGlobal(QPoint(x, y));
  // The result may lie outside the grabber: for one placed at 50, 50 in the content area, a drag
  // to 40, 60 gives -10, 10.
  const QPoint local = grabber->mapFromGlobal(global);
  QCursor::setPos(global);
  QMouseEvent event(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grabber, &event);
}

void EventInjector::MouseMove(Window& window, int x, int y) {
  // With no button held, even a control that is capturing the mouse gets MouseMove from its
  // EventWidget, not MouseDrag.
  SendMouse(window, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton);
}

void EventInjector::MouseUp(Window& window, int x, int y) {
  QWidget* grabber = Grabber();
  PressedWidget() = nullptr;  // the release ends the press, whatever it runs
  QWidget* content = gui::ContentOf(window);
  if (!grabber || !content) {
    SendMouse(window, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    return;
  }
  const QPoint global = content->mapToGlobal(QPoint(x, y));
  const QPoint local = grabber->mapFromGlobal(global);
  // The held buttons are the state after the event, so the set is empty although the left button
  // is the one reported.
  QMouseEvent event(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(grabber, &event);
}

void EventInjector::Click(Window& window, int x, int y) {
  MouseDown(window, x, y);
  MouseUp(window, x, y);
}

void EventInjector::DoubleClick(Window& window, int x, int y) {
  Click(window, x, y);
  // Qt reports the second press of a double click as this event in place of a press: the order is
  // press, release, double click, release.
  SendMouse(window, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton, Qt::LeftButton);
  MouseUp(window, x, y);
}

void EventInjector::Wheel(Window& window, int x, int y, int notchesDown) {
  const Target t = At(window, x, y);
  if (!t.widget) return;
  // Qt counts wheel turns in eighths of a degree, 120 to a usual notch, positive away from the
  // user; 2 notches down give -240.
  QWheelEvent event(t.local, t.global, QPoint(), QPoint(0, -120 * notchesDown), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(t.widget, &event);
}

void EventInjector::ContextClick(Window& window, int x, int y) {
  const Target t = At(window, x, y);
  if (!t.widget) return;
  QCursor::setPos(t.global);
  // Only the menu request is sent, with no right-button press or release around it.
  QContextMenuEvent event(QContextMenuEvent::Mouse, t.local, t.global);
  QApplication::sendEvent(t.widget, &event);
}

void EventInjector::Key(Window& window, const std::string& key, bool shift, bool option) {
  KeyPress(window, key, shift, option);
  KeyRelease(window, key, shift, option);
}

namespace {

void SendKey(Window& window, QEvent::Type type, int code, Qt::KeyboardModifiers modifiers,
             const QString& text, bool repeat = false, unsigned long time = 0) {
  QWidget* frame = gui::FrameOf(window);
  QWidget* target = QApplication::focusWidget();
  // Focus is application-wide and may sit in another window; the key then goes to this window's
  // frame, as it does when nothing has focus. The frame is compared separately because
  // isAncestorOf does not count a widget as its own ancestor.
  if (!target || !frame || !(target == frame || frame->isAncestorOf(target))) target = frame;
  if (!target) return;
  QKeyEvent event(type, code, modifiers, text, repeat);
  event.setTimestamp(time);
  const gui::InjectedInput injected;
  QApplication::sendEvent(target, &event);
}

void SendKey(Window& window, QEvent::Type type, const std::string& key, bool shift, bool option,
             bool repeat = false, unsigned long time = 0) {
  Qt::KeyboardModifiers modifiers;
  if (shift) modifiers |= Qt::ShiftModifier;
  if (option) modifiers |= Qt::AltModifier;
  const int code = KeyCode(key);
  // Keys that move the insertion point type no text.
  const bool moves = code == Qt::Key_Left || code == Qt::Key_Right || code == Qt::Key_Up ||
                     code == Qt::Key_Down || code == Qt::Key_Home || code == Qt::Key_End;
  // Return, Esc, Tab, Backspace and Delete keep their control character as the event's text;
  // arrows, Home and End carry none.
  SendKey(window, type, code, modifiers, moves ? QString() : gui::Q(key), repeat, time);
}

}  // namespace

void EventInjector::KeyPress(Window& window, const std::string& key, bool shift, bool option) {
  SendKey(window, QEvent::KeyPress, key, shift, option);
}

void EventInjector::KeyRelease(Window& window, const std::string& key, bool shift, bool option) {
  SendKey(window, QEvent::KeyRelease, key, shift, option);
}

void EventInjector::KeyRepeat(Window& window, const std::string& key, bool shift, bool option) {
  // A repeat is another press with the auto-repeat flag set and no release before it, so KeyPress
  // comes first and KeyRelease once at the end.
  SendKey(window, QEvent::KeyPress, key, shift, option, true);
}

void EventInjector::KeyPressAt(Window& window, const std::string& key, unsigned long time) {
  SendKey(window, QEvent::KeyPress, key, false, false, false, time);
}

void EventInjector::KeyReleaseAt(Window& window, const std::string& key, unsigned long time) {
  SendKey(window, QEvent::KeyRelease, key, false, false, false, time);
}

void EventInjector::OptionKey(Window& window, bool down) {
  // Calls the overload taking a Qt key code, as Option alone has no key text for KeyCode to
  // translate.
  SendKey(window, down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Alt,
          down ? Qt::NoModifier : Qt::AltModifier, QString());
}

void EventInjector::DropFiles(Window& window, int x, int y, const std::vector<std::string>& paths) {
  const Target t = At(window, x, y);
  if (!t.widget) return;
  // Lives only for this call, and both events merely point to it, so a handler must copy what it
  // wants to keep.
  QMimeData data;
  QList<QUrl> urls;
  for (const auto& p : paths) urls << QUrl::fromLocalFile(gui::Q(p));
  data.setUrls(urls);
  QDragEnterEvent enter(t.local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t.widget, &enter);
  // As in a real drag, a target that does not accept the enter event gets no drop.
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(t.local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t.widget, &drop);
}

std::string EventInjector::HelpTagAt(Window& window, int x, int y) {
  const Target t = At(window, x, y);
  if (!t.widget) return "";
  QCursor::setPos(t.global);
  QHelpEvent event(QEvent::ToolTip, t.local, t.global);
  // The event travels up from the widget until one shows a tip and takes the event.
  const bool shown = QApplication::sendEvent(t.widget, &event) && event.isAccepted() && QToolTip::isVisible();
  // Read before hideText takes the tip away. If nobody accepted the event, a tip still showing
  // from elsewhere does not count and the text stays empty.
  QString text = shown ? QToolTip::text() : QString();
  QToolTip::hideText();
  // The tip takes a text that may be markup for markup: what it shows is the document's text.
  if (Qt::mightBeRichText(text)) {
    QTextDocument shownText;
    shownText.setHtml(text);
    text = shownText.toPlainText();
  }
  return gui::S(text);
}

// The size is meant for the content area, so what the frame adds goes on top: with content 400 by
// 300 in a frame 400 by 322, asking for 500 by 400 requests a frame of 500 by 422.
void EventInjector::ResizeFrame(Window& window, int width, int height) {
  QWidget* frame = gui::FrameOf(window);
  QWidget* content = gui::ContentOf(window);
  if (!frame || !content) return;
  // The frame around the content area (the menu bar) comes on top; resize keeps to the limits.
  frame->resize(QSize(width, height) + (frame->size() - content->size()));
}

void EventInjector::SetPointer(int screenX, int screenY) {
  // Must come first: QCursor needs the application object, and this call takes no window whose
  // existence would imply one.
  gui::EnsureToolkit();
  QCursor::setPos(screenX, screenY);
}

}  // namespace qrv
