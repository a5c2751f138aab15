#pragma once

#include <string>

#include "platform/gui/Control.h"

namespace qrv {

// A captioned box. Controls placed in it (with it as their parent) hide and disable with it.
class GroupBox : public Control {
public:
  GroupBox();
  ~GroupBox() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

private:
  std::string caption_;
};

using GroupBoxPtr = std::shared_ptr<GroupBox>;

}  // namespace qrv
