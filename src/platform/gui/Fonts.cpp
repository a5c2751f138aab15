/*
 * Reads the font families from Qt's font database afresh on each call, without a cache. FontCount
 * and Font both go through Installed, so an index keeps its meaning only while the installed fonts
 * stay the same.
 */
#include "platform/gui/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include "platform/gui/GuiInternals.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

std::vector<std::string> Fonts::Installed() {
  gui::EnsureToolkit();
  std::vector<std::string> families;
  const QStringList list = QFontDatabase::families();
  families.reserve(static_cast<std::size_t>(list.size()));
  for (const QString& family : list) {
    // Private families (the desktop's own, named with a leading dot) are no choice for anyone.
    if (QFontDatabase::isPrivateFamily(family)) continue;
    families.push_back(gui::S(family));
  }
  return families;
}

int Fonts::FontCount() { return static_cast<int>(Installed().size()); }

std::string Fonts::Font(int index) {
  const std::vector<std::string> families = Installed();
  // The negative index is ruled out before the cast, which would turn it into a huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= families.size()) {
    throw OutOfBoundsException("Font index " + std::to_string(index) + " is out of range 0 to " +
                               std::to_string(static_cast<int>(families.size()) - 1));
  }
  return families[static_cast<std::size_t>(index)];
}

}  // namespace qrv
