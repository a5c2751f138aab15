#pragma once

#include <string>

namespace qrv {

// The desktop's clipboard, for text.
class Clipboard {
public:
  static void SetText(const std::string& text);
  static std::string Text();
};

}  // namespace qrv
