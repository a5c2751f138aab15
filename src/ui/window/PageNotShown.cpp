#include "ui/window/PageNotShown.h"
#include "platform/text/QuotedText.h"

#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "ui/window/Main.h"

namespace qrv {

DesktopServices::Failed PageNotShownAlert(const std::string& page) {
  return [page](const std::string& target, const std::string& why) {
    const std::string named = page.empty() ? target : page;
    Logging::WriteLog("Main.PageNotShown " + named + ": " + why, Logging::kLevelAlways);
    // The handler may fail after the window has closed: then there is no one to tell.
    if (const auto window = Window::ExistingInstance<Main>()) {
      window->UI_Alert(MyLocalizableStrings::kPageNotShown() + "\\n" + QuotedText::Mark(named),
                       MyLocalizableStrings::kOKButton());
    }
  };
}

}  // namespace qrv
