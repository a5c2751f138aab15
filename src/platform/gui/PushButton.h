#pragma once

#include <functional>
#include <string>

#include "platform/gui/Control.h"

namespace qrv {

// A native push button. Action runs when it is clicked, or pressed with Return (Default) or Esc
// (Cancel) in its window, or pushed by code.
class PushButton : public Control {
public:
  PushButton();
  ~PushButton() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool isCancel) { cancel_ = isCancel; }
  // Clicks the button as the user would (nothing when it is disabled).
  void Push();

  std::function<void()> onAction;

  struct Access;

protected:
  // The default runs onAction.
  virtual void Action();

private:
  std::string caption_;
  bool default_ = false;
  bool cancel_ = false;
};

using PushButtonPtr = std::shared_ptr<PushButton>;

}  // namespace qrv
