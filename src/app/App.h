#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "app/InterfacePictures.h"
#include "log/AppServices.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/files/RunFolder.h"
#include "platform/gui/MenuBar.h"
#include "platform/gui/Picture.h"
#include "platform/runtime/Application.h"
#include "platform/text/Dictionary.h"
#include "ui/window/ShellServices.h"

namespace qrv {

class bplist;
class Database;
class QRVData;
class VersionCheck;

// The program's one application object: the program-wide folders, preferences, device set and
// flags, the application events, and the start-up that brings the main window up. Exactly one
// exists while the program runs; TheApp() reaches it. It installs itself as the AppServices of the
// lower layers, and as the ShellServices of the window half, for its lifetime.
class App : public Application, public AppServices, public ShellServices {
public:
  App();
  ~App() override;

  // --- What the lower layers ask of the application ----------------------------------------
  int StageCode() const override;
  bplist* prefs() override { return prefs_.get(); }
  std::shared_ptr<bplist> prefsList() const { return prefs_; }
  void prefs(std::shared_ptr<bplist> value) { prefs_ = std::move(value); }
  bool SafeMode() const override { return safeMode_; }
  void SafeMode(bool value) { safeMode_ = value; }
  // The backup root chosen by the start-up; before that, the default place.
  FolderItemPtr mobilesyncfolder() override;
  // This run's temporary folder once the start-up has made it (SetUpTempFolder): a folder of its
  // own inside the temporary folder that every running copy of the program shares. Before that,
  // and after the quit, the private folder of the default services.
  FolderItemPtr TempFolder() override;
  void mobilesyncfolder(FolderItemPtr value) { mobilesyncfolder_ = std::move(value); }
  std::shared_ptr<QRVData> myQrvData() override { return myQrvData_; }
  void myQrvData(std::shared_ptr<QRVData> value) { myQrvData_ = std::move(value); }
  std::shared_ptr<Picture> ReadPicture(const std::string& bytes) override;
  std::shared_ptr<Picture> badpng() override { return Picture_("badpng"); }

  // --- What the window half asks of the application (besides the members marked override) ----
  PicturePtr RowIcon(const std::string& name) override;
  FolderItemPtr PreferencesFolder() override { return preffolder; }
  std::string InfoKey(const std::string& key) override;
  MenuBarPtr Menubar1() override;
  bool OnBoot() const override { return onBoot; }
  void MarkQuitting() override { isQuitting = true; }

  // --- Program-wide state -------------------------------------------------------------------
  std::string Phonefmt;
  bool prefsshownames = true;  // never changed
  FolderItemPtr preffolder;    // also the support folder
  int significantdigits = 0;
  bool enable_EyeCandy = false;
  // Row-icon name ("@deviceicon" ...) to picture; filled by the start-up.
  DictionaryPtr icons;
  bool onBoot = false;
  std::string m_preferredFont;  // cache of UI_preferredFont
  bool isQuitting = false;
  // The bundle's own Info.plist; nullptr when the bundle has none.
  std::shared_ptr<bplist> info;
  FolderItemPtr mSupportFolder;

  // --- Computed properties -------------------------------------------------------------------
  // The program's version as shown to the user (stage, maintenance, safe mode).
  std::string VersionInfo() const override;
  // The display mask of phone numbers, made from Phonefmt.
  std::string IntPhoneFmt();
  FolderItemPtr SupportFolder() override;
  void SupportFolder(FolderItemPtr value) { mSupportFolder = std::move(value); }
  // The font family of the interface: the first of the preferred families that is installed.
  std::string UI_preferredFont() override;

  // --- Events ----------------------------------------------------------------------------------
  void Event_Open();
  void Event_Close();
  void Event_EnableMenuItems() {}
  bool Event_UnhandledException(const std::exception& failure);

  // --- Menu handlers (bound by item name) --------------------------------------------------------
  bool _DebugScanNow_Action();
  bool _DebugViewData_Action();
  bool _DebugTrashPrefs_Action();
  bool _DebugTrashData_Action() { return false; }
  bool _HelpContactSupport_Action();
  bool _DebugShowLog_Action();
  bool _MoveMasterDBtoDisk_Action();
  bool _DebugOpenArchive_Action();
  bool _DebugLoadTree_Action();
  bool _HelpOpenOnlineManual_Action();
  bool _HelpOpenAH_Action();

  // --- Operations ----------------------------------------------------------------------------------
  void harvest();
  void Prefs_Save() override;
  void commit();
  void cleartemphtmldocs();
  void updateSignificantDigits();
  void ForceScan(int mode) override;
  std::string Util_MakeFormatString(const std::string& text);
  void Util_LocalizeStaticItems() {}
  void Util_RevealFolderItemDEp(const FolderItemPtr& item);
  void Util_MoveMasterToDisk();
  // Every table of `source` into `target`: into an in-memory target (the source's file attached
  // read-only, then closed), or into the target's new file (attached to the source, which stays
  // open). True when every table was copied; any failed step logs why, shows the alert
  // "!EXCEPTION app.Util_CopyDatabase" and gives false.
  bool Util_CopyDatabase(Database& source, Database& target);
  BinaryStreamPtr Util_GetBackupData(const FolderItemPtr& item);
  void Util_VersionCheck();
  // How long the version check waits for its answer, in seconds.
  double versionCheckTimeout = 60;
  // The running check; nullptr when none was started.
  std::shared_ptr<VersionCheck> versionCheckThread() const { return versionCheck_; }
  void Util_ForceDelete(const FolderItemPtr& item) override;
  // The start-up, from a fresh object to the device list. The program runs "on boot" when its
  // executable lies on a system volume (VolumeTools::OnSystemVolume). Run from another volume (a
  // USB stick, a second disk), it keeps its preference and support files in "Quorvane" at the root
  // of that volume and its temporary files in "Temporary Files" inside it, so that they travel with
  // it; the backups are still looked for in the user's folder, which is then never made.
  void Open_Startup();
  // The in-memory preference defaults, then the preference folder (also the support folder) with
  // its missing support files: "Quorvane" in the user's Preferences folder on boot, else at the
  // root of the program's own volume as the start-up found it. A volume that cannot hold the
  // folder (read-only, a root not ours to write, anything but a plain folder in its place) leaves
  // it in the user's folder, after a log line that says why; so does a volume whose root others
  // may write, unless the folder there is the user's alone (it is made so).
  void Prefs_Initialize();
  // The start-up's temporary folder, right after Prefs_Initialize. The temporary folder is shared
  // by every running copy of the program of the user: "Temporary Files" of the preference folder
  // on the program's own volume when it is the user's alone, else the default services' private
  // folder. What no running copy holds in it is deleted (except in safe mode), and this run makes
  // a folder of its own in it (RunFolder), which TempFolder gives from then on; the quit deletes
  // that folder, and the shared one once nothing is left in it.
  void SetUpTempFolder();
  void Startup_BackupMissing();
  void Prefs_Load();
  // Whether quitting should write the preference file: only a list read from it or changed by
  // the preferences screen is; the in-memory defaults never overwrite the user's file.
  bool PrefsWorthSaving() const;
  // Set when the preferences screen applied its changes.
  bool prefsApplied = false;
  void Help_Show(const std::string& topic);
  void ProcessArgs();
  // Opens an archive database as the device list (the developer's Open Archive): the given file,
  // or, without one, the file chosen in an open dialog. Read-only, and checked before anything
  // switches: a file that is no archive of ours is refused, and the archive, the devices and the
  // screen stay as they were. Answers whether the devices were switched.
  bool LoadArchive(const FolderItemPtr& file);
  // The start-up checks, run by the self-test (REALunit): folders, then the objects start-up
  // makes.
  void test_A_Environment();
  void test_B_Startup();
  // Appends the developer's Debug menu to the File menu; nothing in a normal run calls it.
  void Debug_AddMenu();
  // The developer's proxy of the backups (ProxyBackup) beside the backup root, after asking;
  // reveals the folder that holds it, or says in an alert why it was not written.
  void Debug_makeproxybackup();
  // The developer's archive proxy, for a caller that has written a proxy of the backups (no menu
  // item leads here): asks "Include Modified archive file?" and, on OK, writes the archive
  // database, scrubbed like the backups' databases, as "Archive Proxy.db" in `proxyFolder`
  // (ProxyBackup::WriteArchive). The archive is only read: nothing is harvested into it first.
  // The working cover is shown for the copy and left up for the caller to take away; a copy that
  // cannot be written is logged with its reason and said in an alert.
  void Debug_makeproxyarchive(const FolderItemPtr& proxyFolder);
  // Binds the application's menu handlers by item name; once, after the menu bar exists.
  void _ApplicationAddMenuHandlers();
  // Takes them away again; the object's end does it, so no handler outlives the object.
  void _ApplicationRemoveMenuHandlers();

  // --- Interface pictures: each read once from the bundle's Resources, the same object after ---
  PicturePtr foldericon() { return Picture_("foldericon"); }
  PicturePtr fileicon() { return Picture_("fileicon"); }
  PicturePtr fileiconflagged() { return Picture_("fileiconflagged"); }
  PicturePtr foldericonflagged() { return Picture_("foldericonflagged"); }
  PicturePtr deviceicon() { return Picture_("deviceicon"); }
  PicturePtr devicelock() { return Picture_("devicelock"); }
  PicturePtr contacticon() { return Picture_("contacticon"); }
  PicturePtr nocontacticon() { return Picture_("nocontacticon"); }
  PicturePtr disabledicon() { return Picture_("disabledicon"); }
  PicturePtr Unreadicon() { return Picture_("Unreadicon"); }
  PicturePtr Blankicon() { return Picture_("Blankicon"); }
  PicturePtr msgcat() { return Picture_("msgcat"); }
  PicturePtr callscat() { return Picture_("callscat"); }
  PicturePtr notescat() { return Picture_("notescat"); }
  PicturePtr ABcat() { return Picture_("ABcat"); }
  PicturePtr calcat() { return Picture_("calcat"); }
  PicturePtr eventicon() { return Picture_("eventicon"); }
  PicturePtr CamCat() { return Picture_("CamCat"); }
  PicturePtr ileadscat() { return Picture_("ileadscat"); }
  PicturePtr chevron_mask() { return Picture_("chevron_mask"); }
  PicturePtr chevron_maskAS() { return Picture_("chevron_maskAS"); }
  PicturePtr infochevron() { return Picture_("infochevron"); }
  PicturePtr actionchevron() { return Picture_("actionchevron"); }
  PicturePtr GradientA50() { return Picture_("GradientA50"); }
  PicturePtr MainNavTop() { return Picture_("MainNavTop"); }
  PicturePtr MainNavBot() { return Picture_("MainNavBot"); }
  PicturePtr MainBg() { return Picture_("MainBg"); }
  PicturePtr Blur() { return Picture_("Blur"); }
  PicturePtr WorkingBurstMask() { return Picture_("WorkingBurstMask"); }
  PicturePtr Dialog81() { return Picture_("Dialog81"); }
  PicturePtr AlertButtonUp() { return Picture_("AlertButtonUp"); }
  PicturePtr AlertLightUp() { return Picture_("AlertLightUp"); }
  PicturePtr AlertButtonDown() { return Picture_("AlertButtonDown"); }
  PicturePtr Pop2() { return Picture_("Pop2"); }
  PicturePtr Pop4() { return Picture_("Pop4"); }
  PicturePtr NavBackBtnUp() { return Picture_("NavBackBtnUp"); }
  PicturePtr NavBackBtnDown() { return Picture_("NavBackBtnDown"); }
  PicturePtr NavButtonUp() { return Picture_("NavButtonUp"); }
  PicturePtr NavButtonDown() { return Picture_("NavButtonDown"); }
  PicturePtr StoreBack() { return Picture_("StoreBack"); }
  PicturePtr StoreExport() { return Picture_("StoreExport"); }
  PicturePtr StoreExportAllv2() { return Picture_("StoreExportAllv2"); }
  PicturePtr cartouche() { return Picture_("cartouche"); }
  PicturePtr bartouche() { return Picture_("bartouche"); }
  PicturePtr squirmyfour() { return Picture_("squirmyfour"); }
  PicturePtr SliderFrame() { return Picture_("SliderFrame"); }
  PicturePtr SliderInt() { return Picture_("SliderInt"); }
  PicturePtr SliderIntDisabled() { return Picture_("SliderIntDisabled"); }
  PicturePtr ConnectToiTunes() { return Picture_("ConnectToiTunes"); }
  // The picture of a name of the picture table; for callers that choose a picture by name.
  PicturePtr Picture_(std::string_view name) override { return pictures_.Get(name); }
  InterfacePictures& pictures() { return pictures_; }

protected:
  void Open() override { Event_Open(); }
  void Close() override { Event_Close(); }
  bool UnhandledException(const std::exception& failure) override {
    return Event_UnhandledException(failure);
  }

private:
  // Whether Prefs_Initialize put the preference folder on the program's own volume.
  bool KeepsFoldersOnOwnVolume() const;
  // "Temporary Files" in the preference folder, made the user's alone; nullptr, after a log line,
  // when it cannot be.
  FolderItemPtr OwnTempFolder();
  // Deletes from the shared temporary folder what no running copy of the program holds: the
  // folders of runs that have ended, and what older versions left loose in it.
  void RemoveLeftTemporaryFiles(const FolderItemPtr& shared);

  std::shared_ptr<bplist> prefs_;
  bool loadedFromDisk_ = false;
  std::shared_ptr<VersionCheck> versionCheck_;
  bool safeMode_ = false;
  FolderItemPtr mobilesyncfolder_;
  // The root of the program's own volume when the start-up found the program on another volume
  // than the system's; nullptr on boot and before the start-up has looked.
  FolderItemPtr ownVolume_;
  // This run's own folder in the shared temporary folder, held while the program runs.
  std::unique_ptr<RunFolder> runTemp_;
  std::shared_ptr<QRVData> myQrvData_;
  InterfacePictures pictures_;
};

// The application object; UnsupportedOperationException when none exists.
App& TheApp();

}  // namespace qrv
