// The conversation screens as the navigation sees them, until the screens themselves are built.
#include "platform/text/Variant.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "views/StandInScreen.h"

namespace qrv {

void Main::Display_ListConvos() { standin::ShowList("Display_ListConvos", screens::kListConvos, ""); }

void Main::Display_ShowConvo(const std::string& param) {
  standin::ShowPage("Display_ShowConvo", screens::kShowConvo, param);
}

// No conversation is long enough to be offered in ranges while the list shows none.
Variant Main::Util_SplitConvoParams(int row) {
  standin::NotBuilt("Util_SplitConvoParams", std::to_string(row));
  return Variant();
}

void Main::Export_ConvoText(const std::string& param) { standin::NotBuilt("Export_ConvoText", param); }

}  // namespace qrv
