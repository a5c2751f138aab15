// The device's home screen as the navigation sees it, until it is built.
#include "backup/library/qrvDevice.h"
#include "ui/window/Main.h"
#include "views/StandInScreen.h"

namespace qrv {

void Main::Display_ListCategories() {
  const std::string id = CurrentDevice() ? CurrentDevice()->identifier() : std::string();
  standin::ShowList("Display_ListCategories", "ListCategories", id);
}

}  // namespace qrv
