#pragma once

#include "platform/gui/Control.h"

namespace qrv {

// A progress bar from 0 to Maximum; Maximum 0 shows an indeterminate (busy) bar.
class ProgressBar : public Control {
public:
  ProgressBar();
  ~ProgressBar() override;

  int Maximum() const { return maximum_; }
  void SetMaximum(int maximum);
  int Value() const { return value_; }
  // Kept between 0 and Maximum.
  void SetValue(int value);

private:
  int maximum_ = 100;
  int value_ = 0;
};

using ProgressBarPtr = std::shared_ptr<ProgressBar>;

}  // namespace qrv
