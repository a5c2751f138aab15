#pragma once

#include <string>
#include <vector>

namespace qrv {

// The font families installed on this system, in the font system's own (alphabetical) order,
// each once. Starts the toolkit when nothing has yet.
class Fonts {
public:
  static std::vector<std::string> Installed();
  static int FontCount();
  // The family at index (0 to FontCount() - 1); OutOfBoundsException otherwise.
  static std::string Font(int index);
};

}  // namespace qrv
