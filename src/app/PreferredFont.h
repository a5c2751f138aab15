#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qrv {

// The choice of the font the program draws its own texts in: the first of "Arial", "Helvetica",
// "Swiss", "Sans-Serif" that measures as a normal text face and is installed, else "System".
class PreferredFont {
public:
  // The height of "TEST" at 12 points wrapped at 200 pixels in a font.
  using Measure = std::function<double(const std::string& font)>;
  using InstalledFonts = std::function<std::vector<std::string>()>;

  static std::string Choose(const Measure& measure, const std::vector<std::string>& installed);

  // Where the installed fonts come from; tests inject their own list. Without a source, the
  // system's fonts.
  static void SetInstalledFonts(InstalledFonts source);
  static std::vector<std::string> Installed();
};

}  // namespace qrv
