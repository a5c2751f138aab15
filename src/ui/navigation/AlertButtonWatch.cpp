/*
 * Puts its own click and key handlers on the alert's two buttons; each notes the answering side in
 * pressed_ and then runs the handler it replaced. ClosedWithRight turns that note into the answer
 * once the alert is over. The destructor hands the buttons their saved handlers back.
 */
#include "ui/navigation/AlertButtonWatch.h"

#include "platform/runtime/Application.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

AlertButtonWatch::AlertButtonWatch(Main& window)
    : window_(window),
      leftAction_(window.DialogBtnL->onAction),
      rightAction_(window.DialogBtnR->onAction),
      leftKey_(window.DialogBtnL->events.KeyDown),
      rightKey_(window.DialogBtnR->events.KeyDown) {
  const auto isReturn = [](const std::string& key) { return key == "\r" || key == mainsupport::kEndOfLine; };
  window.DialogBtnL->onAction = [this] {
    // Noted before the saved handler runs, so the side is already set if that handler ends the
    // alert.
    pressed_ = Pressed::Left;
    if (leftAction_) leftAction_();
  };
  window.DialogBtnR->onAction = [this] {
    pressed_ = Pressed::Right;
    if (rightAction_) rightAction_();
  };
  // Return and Esc on the left button answer with it; on the right one Return answers with it
  // and Esc with the left one.
  window.DialogBtnL->events.KeyDown = [this, isReturn](const std::string& key) {
    if (isReturn(key) || key == "\x1b") pressed_ = Pressed::Left;
    return leftKey_ ? leftKey_(key) : false;
  };
  window.DialogBtnR->events.KeyDown = [this, isReturn](const std::string& key) {
    if (isReturn(key)) pressed_ = Pressed::Right;
    if (key == "\x1b") pressed_ = Pressed::Left;
    return rightKey_ ? rightKey_(key) : false;
  };
}

bool AlertButtonWatch::ClosedWithRight() const {
  const Application* app = Application::Current();
  if (app != nullptr && app->QuitRequested()) return false;
  return pressed_ != Pressed::Left;
}

AlertButtonWatch::~AlertButtonWatch() {
  // The installed lambdas capture this and must not outlive it. Watches that overlap have to end
  // in reverse order, or an outdated handler is put back.
  window_.DialogBtnL->onAction = leftAction_;
  window_.DialogBtnR->onAction = rightAction_;
  window_.DialogBtnL->events.KeyDown = leftKey_;
  window_.DialogBtnR->events.KeyDown = rightKey_;
}

}  // namespace qrv
