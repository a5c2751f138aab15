#include <memory>

#include "app/App.h"
#include "app/AppVersion.h"
#include "app/HelpBook.h"
#include "app/PreferredFont.h"
#include "app/VersionCheck.h"
#include "log/Logging.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Picture.h"

namespace qrv {

std::string App::VersionInfo() const { return AppVersion::Build().Text(SafeMode()); }

std::string App::UI_preferredFont() {
  if (!m_preferredFont.empty()) {
    return m_preferredFont;
  }
  Picture surface(8, 8);
  auto measure = [&surface](const std::string& font) {
    Graphics& g = surface.Graphics();
    g.SetTextSize(12);
    g.SetTextFont(font);
    return g.StringHeight("TEST", 200);
  };
  m_preferredFont = PreferredFont::Choose(measure, PreferredFont::Installed());
  Logging::WriteLog("App.UI_preferredFont: " + m_preferredFont, Logging::kLevelAlways);
  return m_preferredFont;
}

void App::Util_VersionCheck() {
  // Started also without a host: the check then says so in the log and notes the version all the
  // same.
  versionCheck_ = std::make_shared<VersionCheck>(HelpBook::InfoKey("QRVVersionCheckHost"),
                                                 AppVersion::Build().Short(), versionCheckTimeout);
  versionCheck_->Run();
}

}  // namespace qrv
