/*
 * Asks for confirmation, then hands ProxyBackup the given folder and the open archive's database
 * file. Failure travels as text: an empty string means success, and anything else is logged and
 * shown in a second alert.
 */
#include "app/App.h"
#include "backup/library/QRVData.h"
#include "common/MyLocalizableStrings.h"
#include "common/ProtectedDB.h"
#include "diagnostics/ProxyBackup.h"
#include "log/Logging.h"
#include "ui/window/Main.h"

namespace qrv {

void App::Debug_makeproxyarchive(const FolderItemPtr& proxyFolder) {
  Main& main = MainWindow();
  main.UI_Alert({"Include Modified archive file?", MyLocalizableStrings::kCancelButton(),
                 MyLocalizableStrings::kOKButton()});
  if (main.UI_AlertResult() != MyLocalizableStrings::kOKButton()) return;
  main.UI_ScreenShow(true);
  const std::shared_ptr<QRVData> data = myQrvData();
  // Without a data object or an open archive this stays null, which the next step turns into a
  // failure text.
  const ProtectedDBPtr archive = data ? data->Archive() : nullptr;
  const std::string failure = archive ? ProxyBackup::WriteArchive(proxyFolder, archive->DatabaseFile())
                                      : std::string("no archive is open");
  if (!failure.empty()) {
    Logging::WriteLog("Debug_makeproxyarchive: " + failure, Logging::kLevelAlways);
    main.UI_Alert({"! EXCEPTION Debug_makeproxyarchive\\n" + failure, MyLocalizableStrings::kOKButton()});
  }
}

}  // namespace qrv
