// The file exports as the navigation sees them, until they are built: each is logged and
// writes nothing.
#include "platform/text/Variant.h"
#include "ui/window/Main.h"
#include "views/StandInScreen.h"

namespace qrv {

void Main::Export_File(const Variant& path, const std::string& folder, bool recreateFolders) {
  (void)folder;
  (void)recreateFolders;
  standin::NotBuilt("Export_File", path.StringValue());
}

void Main::Export_Item(const std::string& path, const std::string& folder) {
  (void)folder;
  standin::NotBuilt("Export_Item", path);
}

void Main::Export_HTML() { standin::NotBuilt("Export_HTML"); }

}  // namespace qrv
