#include "app/App.h"
#include "app/AppLog.h"
#include "app/AppMenuBar.h"
#include "app/HelpBook.h"
#include "app/Payload.h"
#include "app/VolumeTools.h"
#include "archive/QRVDataArchive.h"
#include "backup/library/QRVData.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "diagnostics/DebugMenubar.h"
#include "diagnostics/REALunit.h"
#include "log/Logging.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/GuiApplication.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/xml/XmlDocument.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// The name of each run's own folder in the shared temporary folder begins so.
constexpr const char* kRunFolderPrefix = "run-";

constexpr const char* kBackupSkeleton =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<XMLDirectory>\r<directory name=\"MobileSync\">\r"
    "<directory name=\"Backup\"/>\r</directory>\r</XMLDirectory>";

}  // namespace

void App::Open_Startup() {
  // What the steps before the window raise (an unwritable support file, an archive that cannot
  // be opened) waits for the window.
  HeldAlerts held;
  try {
    if (isQuitting) {
      Quit();
      return;
    }
    backgrounders().Clear();
    if (const std::string keys = GuiApplication::KeyRepeatReport(); !keys.empty()) {
      Logging::WriteLog("App.Open_Startup " + keys, Logging::kLevelAlways);
    }

    // Boot volume: the program runs "on boot" when its own file lies on the system's file system.
    // Run from anywhere else (a USB stick, a second disk), it keeps its folders on its own volume.
    FolderItemPtr boot = FolderItem::FromPath("/");
    Logging::WriteLog("App.Open_Startup Checking OnBoot " + boot->ShellPath(), Logging::kLevelAlways);
    FolderItemPtr program = SpecialFolder::Executable();
    FolderItemPtr programVolume = VolumeTools::volume(program);
    Logging::WriteLog("App.Open_Startup\t" + (programVolume ? programVolume->ShellPath() : std::string()),
                      Logging::kLevelAlways);
    onBoot = VolumeTools::OnSystemVolume(program);
    ownVolume_ = onBoot ? nullptr : programVolume;

    Logging::WriteLog("App.Open_Startup Initializing Prefs", Logging::kLevelAlways);
    Prefs_Initialize();

    Logging::WriteLog("App.Open_Startup Setting Temporary Location", Logging::kLevelAlways);
    SetUpTempFolder();

    if (!SafeMode()) {
      Logging::WriteLog("App.Open_Startup Loading Prefs", Logging::kLevelAlways);
      Prefs_Load();
    }
    Logging::WriteLog(AppLog::kVerifyingBuild, Logging::kLevelAlways);
    buildSettings::Verify();

    Logging::WriteLog("App.Open_Startup MAC", Logging::kLevelAlways);
    try {
      FolderItemPtr support = SpecialFolder::ApplicationData();
      mobilesyncfolder(support->Child("MobileSync")->Child("Backup"));
    } catch (const std::exception& e) {
      Logging::WriteFailure("App.Open_Startup Backup Location Failure", e);
    }

    Logging::WriteLog("App.Open_Startup Initializing QRVData", Logging::kLevelAlways);
    if (!ArchiveHooks::Installed()) {
      QRVDataArchive::Install();
    }
    myQrvData(std::make_shared<QRVData>());

    ProcessArgs();
    if (QuitRequested()) {
      return;
    }

    enable_EyeCandy = true;

    Logging::WriteLog("App.Open_Startup Prepping for main.Show", Logging::kLevelAlways);
    Main& window = MainWindow();
    // The alerts below wait while events run, and a quit (the session ending, SIGTERM) may close
    // the window meanwhile: the window stays alive until the sequence is done with it.
    std::shared_ptr<Main> keep = Window::ExistingInstance<Main>();
    window.UI_BarStatus(Variant(L::kLoading()));
    if (SafeMode()) {
      window.UI_BarStatus(Variant(L::kSafeMode()));
    }
    window.UI_BarStatus(Variant(0));
    window.UI_DataboxShow(true);
    window.Show();
    window.ShowHeldAlerts();
    if (QuitRequested()) {
      return;
    }

    Logging::WriteLog("App.Open_Startup Checking Version", Logging::kLevelAlways);
    Util_VersionCheck();

    icons = std::make_shared<Dictionary>();
    icons->Value("@deviceicon", deviceicon());
    icons->Value("@contacticon", contacticon());
    icons->Value("@nocontacticon", nocontacticon());
    icons->Value("@devicelock", devicelock());
    icons->Value("@disabledicon", disabledicon());
    icons->Value("@unreadicon", Unreadicon());

    if (MenuItemPtr file = FileMenu()) {
      if (!buildSettings::File_enableCoreRestore()) {
        if (MenuItemPtr core = file->Child("FileCoreRestore")) {
          core->SetVisible(false);
          for (int i = 0; i < file->Count(); ++i) {
            if (file->Item(i) == core) {
              file->Remove(i);
              break;
            }
          }
        }
      }
    }

    if (DebugMenubar::Asked()) Debug_AddMenu();

    Logging::WriteLog("App.Open_Startup Checking Backup", Logging::kLevelAlways);
    if (onBoot) {
      auto skeleton = std::make_shared<XmlDocument>();
      skeleton->LoadXml(kBackupSkeleton);
      XmlNodePtr first = skeleton->DocumentElement()->FirstChild();
      while (first && first->Type() != XmlNodeType::Element) {
        first = first->NextSibling();
      }
      Payload::putnode(first, SpecialFolder::ApplicationData());
      REALunit::AssertTrue(SpecialFolder::ApplicationData()->Exists());
    }
    Startup_BackupMissing();
    if (QuitRequested()) {
      return;
    }

    updateSignificantDigits();

    Logging::WriteLog(AppLog::kPopulatingDevices, Logging::kLevelAlways);
    harvest();
    if (QuitRequested()) {
      return;
    }
    window.Display_ListDevices();

    if (versionWarning()) {
      // Without a site to visit, Yes would open nothing: the warning is a notice then.
      if (HelpBook::InfoKey("QRVHomePageURL").empty()) {
        window.Ask({L::kCheckSite(), L::kOKButton()});
        if (QuitRequested()) {
          return;
        }
      } else {
        const std::string answer = window.Ask({L::kCheckSite(), L::kLexNo(), L::kLexYes()}).result;
        if (QuitRequested()) {
          return;
        }
        if (answer == L::kLexYes()) {
          HelpBook::OpenSitePage("QRVHomePageURL", "/");
        }
      }
      window.Databox->SetEnabled(true);
    }
  } catch (std::exception& e) {
    Logging::WriteFailure("Exception App.Open_Startup", e);
    throw;
  }
}

void App::SetUpTempFolder() {
  runTemp_.reset();
  std::string why;
  const auto claimIn = [&](const FolderItemPtr& shared) {
    // The shared folder itself is kept (its privacy is what makes it safe); what no running copy
    // holds in it goes, except in safe mode.
    if (!SafeMode()) {
      RemoveLeftTemporaryFiles(shared);
    }
    runTemp_ = RunFolder::Claim(shared, kRunFolderPrefix, &why);
    if (!runTemp_) {
      Logging::WriteLog(
          "App.Open_Startup could not make a folder of its own in " + shared->NativePath() + ": " + why,
          Logging::kLevelAlways);
    }
  };
  if (KeepsFoldersOnOwnVolume()) {
    if (FolderItemPtr own = OwnTempFolder()) {
      claimIn(own);
    }
  }
  // The default services' folder, made again when the last other copy has just removed it at its
  // quit.
  for (int attempt = 0; !runTemp_ && attempt < 2; ++attempt) {
    FolderItemPtr shared = AppServices::TempFolder();
    REALunit::AssertTrue(shared != nullptr);
    claimIn(shared);
  }
  REALunit::AssertTrue(runTemp_ && runTemp_->Folder()->IsPrivateFolder());
}

FolderItemPtr App::OwnTempFolder() {
  FolderItemPtr folder = preffolder->Child("Temporary Files");
  // A link or a file in its place goes, a link as the link.
  if (folder->Alias() || (folder->Exists() && !folder->Directory())) {
    static_cast<void>(folder->Delete());
  }
  // Copies of backed-up databases go in there: the folder is the user's alone, taken only when
  // nobody else could have put anything in it. A file system that keeps no modes and shows its
  // folders to everyone (a FAT stick mounted so) cannot hold such a folder.
  if (folder->TakeAsPrivateFolder()) {
    return folder;
  }
  Logging::WriteLog("App.Open_Startup keeps no temporary files in " + folder->NativePath() +
                        ": it is not yours alone (" + std::to_string(folder->LastErrorCode()) +
                        "); the user's temporary folder serves",
                    Logging::kLevelAlways);
  return nullptr;
}

void App::RemoveLeftTemporaryFiles(const FolderItemPtr& shared) {
  for (int i = shared->Count(); i >= 1; --i) {
    FolderItemPtr entry = shared->Item(i);
    if (!entry) {
      continue;
    }
    if (entry->Name().starts_with(kRunFolderPrefix) && entry->Directory() && !entry->Alias()) {
      // A run's folder goes only once its run has ended; TakeOver refuses one still held.
      if (std::unique_ptr<RunFolder> ended = RunFolder::TakeOver(entry)) {
        static_cast<void>(ended->Remove([this](const FolderItemPtr& item) { Util_ForceDelete(item); }));
      }
    } else {
      // Left loose in the folder by a version that kept no folder per run.
      Util_ForceDelete(entry);
    }
  }
}

void App::harvest() {
  Logging::WriteLog("App.Harvest", Logging::kLevelAlways);
  Main& window = MainWindow();
  std::shared_ptr<Main> keep = Window::ExistingInstance<Main>();
  window.UI_ScreenShow(Variant(true), false);
  myQrvData_->Harvest();
  window.UI_HTMLShow(false);
  window.UI_DataboxShow(true);
  window.ProgressBar1->SetVisible(false);
  window.Startup();
}

void App::Startup_BackupMissing() {
  FolderItemPtr root = mobilesyncfolder_;
  if (root && root->Exists() && root->Count() > 0) {
    return;
  }
  Main& window = MainWindow();
  std::shared_ptr<Main> keep = Window::ExistingInstance<Main>();
  window.WorkingCanvas->SetBackdrop(ConnectToiTunes());
  window.UI_DataboxShow(true);
  window.UI_BarStatus(Variant(std::string()));
  window.ProgressBar1->SetVisible(false);
  window.UI_Alert(L::kErrorBackupEmpty(), HelpBook::kAHMenuText());
  if (QuitRequested()) {
    return;
  }
  std::string book = HelpBook::InfoKey("CFBundleHelpBookName");
  if (!book.empty()) {
    HelpBook::AHLookupAnchor(book, "FirstTimeUsers");
  }
  Quit();
}

}  // namespace qrv
