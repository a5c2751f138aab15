// Questions that answer with what was chosen.
#include "ui/window/Main.h"

namespace qrv {

Main::Answer Main::Ask(const std::vector<std::string>& texts) {
  UI_Alert(texts);
  return {UI_AlertResult(), UI_AlertButton, {}};
}

Main::Answer Main::Ask(const Menu& menu) {
  UI_PopMenu(menu.items, menu.minimumRows);
  return {UI_AlertResult(), {}, UI_PopMenuParam};
}

}  // namespace qrv
