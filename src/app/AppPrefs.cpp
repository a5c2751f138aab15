#include <filesystem>

#include "app/App.h"
#include "app/Payload.h"
#include "backup/index/QRVAddressBook.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/text/RegEx.h"
#include "plist/bplist.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// A preference file that does not parse is moved aside, so that the defaults can be saved over
// its place later and the user's file is still there to look at.
void MoveAside(const FolderItemPtr& file) {
  std::error_code error;
  std::filesystem::rename(file->NativePath(), file->NativePath() + ".bad", error);
  if (error) {
    Logging::WriteLog("App.Prefs_Load cannot move aside " + file->Name() + " (" + error.message() + ")",
                      Logging::kLevelAlways);
  }
}

}  // namespace

void App::Prefs_Load() {
  Logging::WriteLog("App.Prefs_Load", Logging::kLevelAlways);
  FolderItemPtr file;
  try {
    file = preffolder->Child(buildSettings::App_Identifier() + ".plist");
    if (file->Exists()) {
      auto loaded = std::make_shared<bplist>(file, false);
      if (loaded->xmlplist) {
        prefs_ = loaded;
        loadedFromDisk_ = true;
        return;
      }
      MoveAside(file);
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("App.Prefs_Load", e);
  }
  // Reset: the built-in default file is written where the list's file was, and read back.
  MainWindow().UI_Alert("App.Prefs_Load An error occurred loading the application preferences. Resetting.");
  FolderItemPtr old = prefs_ && prefs_->origfile ? prefs_->origfile : file;
  if (old && old->Exists()) {
    Util_ForceDelete(old);
  }
  Payload::deploy(SupportFolder()->Parent());
  prefs_ = std::make_shared<bplist>(old, false);
  loadedFromDisk_ = prefs_->xmlplist != nullptr;
}

void App::Prefs_Save() {
  Logging::WriteLog("Main.Prefs_Save", Logging::kLevelAlways);
  if (!PrefsWorthSaving()) {
    // Safe mode, or a file that could not be read: the in-memory defaults are not the user's
    // choices and must not replace the file.
    Logging::WriteLog("Main.Prefs_Save skipped: the preferences were not read from the file",
                      Logging::kLevelAlways);
    return;
  }
  prefs_->Save(prefs_->origfile, false);
  if (prefs_->Error != 0) {
    MainWindow().UI_Alert(L::kPrefsSaveError(), L::kOKButton());
  }
}

bool App::PrefsWorthSaving() const { return prefs_ && (loadedFromDisk_ || prefsApplied); }

std::string App::Util_MakeFormatString(const std::string& text) {
  RegEx digits;
  digits.SearchPattern = "[0-9]";
  digits.ReplacementPattern = "#";
  digits.Options.ReplaceAllMatches = true;
  std::string mask = digits.Replace(text);
  RegEx others;
  others.SearchPattern = "[^#]";
  others.ReplacementPattern = "\\\\\\0";
  others.Options.ReplaceAllMatches = true;
  return others.Replace(mask);
}

std::string App::IntPhoneFmt() {
  if (Phonefmt.empty()) {
    Phonefmt = L::kDefaultPhoneFormat();
  }
  return Util_MakeFormatString(Phonefmt);
}

void App::updateSignificantDigits() {
  Logging::WriteLog("app.updateSignificantDigits", Logging::kLevelAlways);
  std::string mask = IntPhoneFmt();
  int count = 0;
  for (char c : mask) {
    if (c == '#' || c == '0') {
      ++count;
    }
  }
  significantdigits = std::max(count, 7);
  // Contact references in lists and pages are matched and shown with the user's format.
  QRVAddressBook::SetPhoneFormat({Phonefmt, mask, significantdigits});
}

}  // namespace qrv
