/*
 * Handles the two steps of closing the window. Event_CancelClose decides whether AnceStore runs,
 * from the quit flag, a preference, a build setting or a question to the user. Event_Close then
 * finishes the data, saves the preferences, lets go of the device and quits. Both log an exception
 * instead of passing it on.
 */
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Application.h"
#include "plist/bplist.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/ShellServices.h"

namespace qrv {

bool Main::Event_CancelClose(bool appQuitting) {
  try {
    bool protect = appQuitting;
    ShellServices* shell = ShellServices::Installed();
    bplist* prefs = mainsupport::Prefs();
    if (shell == nullptr || prefs == nullptr) return false;
    AppServices& app = AppServices::Current();
    // A key that was never set reads as the text "Not Found". That close stores false and skips
    // the build setting, which counts from the next close on.
    if (prefs->KeyValue("/Options/AnCS").StringValue() == "Not Found") {
      prefs->SetKey("/Options/AnCS", Variant(false));
    } else if (buildSettings::File_enableProtectBackups()) {
      protect = true;
    }
    if (app.backgrounders().Count() == 0) {
      ProgressBar1->SetVisible(false);
      BarStatus->SetVisible(false);
    }
    // Only a Yes to this question protects while the preference is off.
    bool askedFor = false;
    if (!protect && shell->OnBoot()) {
      UI_Alert(MyLocalizableStrings::kRollbackProtectPrompt(), MyLocalizableStrings::kLexNo(),
               MyLocalizableStrings::kLexYes());
      askedFor = m_UI_AlertResult == MyLocalizableStrings::kLexYes();
      protect = askedFor;
    }
    if (protect && app.myQrvData()) app.myQrvData()->AnceStore(askedFor);
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Event_CancelClose", e);
  }
  return false;
}

void Main::Event_Close() {
  // Both pointers stand outside the try because the handler at the end still needs them to quit.
  ShellServices* shell = ShellServices::Installed();
  Application* app = Application::Current();
  try {
    if (shell == nullptr || app == nullptr) return;
    shell->MarkQuitting();
    std::shared_ptr<QRVData> data = AppServices::Current().myQrvData();
    if (data) data->Finish();
    // The save has its own try, so that a failure there is logged and the quit and the release of
    // the device still follow.
    try {
      shell->Prefs_Save();
    } catch (const std::exception& e) {
      Logging::WriteFailure("Main.Event_Close could not save the preferences", e);
    }
    app->Quit();
    // The local shared pointer keeps the data alive here, even if the quit above dropped other
    // references.
    if (data && data->IsArchiving) {
      data->Finish();
      UI_Alert(MyLocalizableStrings::kFinishingBackgrounders());
    }
    // Without a device there is nothing to release.
    if (m_CurrentQRVDevice) m_CurrentQRVDevice->Databases().Clear();
    m_CurrentQRVDevice.reset();
    app->Quit();
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Event_Close", e);
    if (shell != nullptr && app != nullptr) app->Quit();
  }
}

}  // namespace qrv
