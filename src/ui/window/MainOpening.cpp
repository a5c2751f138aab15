/*
 * Brings the window up: puts it back where it was, shows the cover with a loading status, loads
 * the preferences and sets up the navigation. Event_Moved writes the position under the key that
 * Event_Open reads, so the two must agree on its format. Startup sets the epoch, clears the
 * working state and takes the cover down again.
 */
#include "common/MyLocalizableStrings.h"
#include "diagnostics/REALunit.h"
#include "diagnostics/SelfTestTypes.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"
#include "platform/time/Date.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

// "left,top" as stored; nullopt when the position is not to be restored (no comma, or a left
// edge not above 0) or when it would leave the window wholly outside every screen.
struct StoredPosition {
  bool apply = false;
  int left = 0;
  int top = 0;
};

// "120,80" gives left 120 and top 80, while "0,80" leaves apply false and the window where it is.
// The top edge is not tested here: "120,-10" passes, and the caller's screen check decides.
StoredPosition ReadPosition(const std::string& text) {
  StoredPosition p;
  if (text.find(',') == std::string::npos) return p;
  const double left = Val(NthField(text, ",", 1));
  if (!(left > 0)) return p;
  p.apply = true;
  p.left = static_cast<int>(left);
  p.top = static_cast<int>(Val(NthField(text, ",", 2)));
  return p;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void Main::Event_Open() {
  ShellServices* shell = ShellServices::Installed();
  bplist* prefs = mainsupport::Prefs();
  if (prefs != nullptr) {
    const StoredPosition p = ReadPosition(prefs->KeyValue("wpos").StringValue());
    // No size is stored, so the test uses the size the window has now.
    if (p.apply && mainsupport::OnSomeScreen(p.left, p.top, Width(), Height())) {
      SetLeft(p.left);
      SetTop(p.top);
    }
  }
  UI_BarStatus(Variant(MyLocalizableStrings::kLoading()));
  UI_BarStatus(Variant(0));
  UI_ScreenShow(Variant(true), false);
  if (shell != nullptr) Util_Prefs_Load2();
  BackBtn->Refresh(true);
  if (shell != nullptr) StatusText2->SetText(shell->VersionInfo());
  init_NavXML();
  REALunit::AddTest(TypeInfo(*this));
  try {
    // Naming comes last and its failure is logged, so the window opens all the same with the title
    // it had.
    SetTitle(BaseName(Application::ExecutableFile()));
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Event_Open could not name the window", e);
  }
}

void Main::Event_Moved() {
  bplist* prefs = mainsupport::Prefs();
  if (prefs == nullptr) return;
  prefs->SetKey("wpos", Variant(std::to_string(Left()) + "," + std::to_string(Top())));
}

void Main::Startup() {
  Logging::WriteLog("Main.Startup", Logging::kLevelAlways);
  initdatedata();
  ProgressBar1->SetVisible(false);
  working = false;
  UI_ScreenShow(Variant(false), false);
}

void Main::initdatedata() {
  Logging::WriteLog("Main.initDateData", Logging::kLevelAlways);
  // Each field down to the second is set, so that epoch is Date's own count at the start of 1970
  // and not at the moment of the call.
  Date date;
  date.Year(1970);
  date.Month(1);
  date.Day(1);
  date.Hour(0);
  date.Minute(0);
  date.Second(0);
  epoch = date.TotalSeconds();
}

}  // namespace qrv
