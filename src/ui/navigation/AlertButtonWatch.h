#pragma once

#include <functional>
#include <string>

namespace qrv {

class Main;

// Watches the in-window alert's two buttons while one alert waits, to tell which closed it:
// the alert itself answers a field's text whichever button it was. Made before the alert and
// kept until it is answered; the buttons' own handlers run as before.
class AlertButtonWatch {
public:
  explicit AlertButtonWatch(Main& window);
  ~AlertButtonWatch();
  AlertButtonWatch(const AlertButtonWatch&) = delete;
  AlertButtonWatch& operator=(const AlertButtonWatch&) = delete;

  // False when the left button (or Esc, which answers as it does) closed the alert, or a quit
  // did. An answer given without the buttons (the dialog hook) counts as the right button's.
  bool ClosedWithRight() const;

private:
  enum class Pressed { None, Left, Right };
  Main& window_;
  Pressed pressed_ = Pressed::None;
  std::function<void()> leftAction_;
  std::function<void()> rightAction_;
  std::function<bool(const std::string&)> leftKey_;
  std::function<bool(const std::string&)> rightKey_;
};

}  // namespace qrv
