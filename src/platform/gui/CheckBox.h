#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Control.h"

namespace qrv {

// A check box with its caption. Action runs whenever Value changes: clicked by the user or set
// by code (setting the value it already has runs nothing).
class CheckBox : public Control {
public:
  CheckBox();
  ~CheckBox() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Value() const { return value_; }
  void SetValue(bool value);

  std::function<void()> onAction;

  struct Access;

protected:
  // The default runs onAction.
  virtual void Action();

private:
  std::string caption_;
  bool value_ = false;
};

using CheckBoxPtr = std::shared_ptr<CheckBox>;

}  // namespace qrv
