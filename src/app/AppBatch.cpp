#include <iostream>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// A command-line switch is an ASCII word: only the case of its ASCII letters may differ.
bool IsArchiveSwitch(const std::string& argument) { return AsciiCIEquals(argument, "-archive"); }

}  // namespace

void App::ProcessArgs() {
  // The switch is one argument of its own (any case); the program's path never counts, so a
  // folder named "-archive..." starts nothing.
  const std::vector<std::string>& args = Arguments();
  std::size_t at = 1;
  while (at < args.size() && !IsArchiveSwitch(args[at])) {
    ++at;
  }
  if (at >= args.size()) {
    return;
  }
  std::string line;
  for (std::size_t i = at; i < args.size(); ++i) {
    line += (i > at ? " " : "") + args[i];
  }
  Logging::WriteLog("App.ProcessArgs " + line, Logging::kLevelAlways);
  const std::string id = at + 1 < args.size() ? args[at + 1] : std::string();
  try {
    SafeMode(true);
    // An archive kept in memory is gone when the run ends: a batch run would keep nothing.
    if (!myQrvData_->archiveToDisk) {
      std::cerr << "quorvane: the archive is kept in memory (the Data Archive preference is off), so "
                   "-archive would keep nothing\n";
      Logging::WriteLog("App.ProcessArgs the archive is in memory; nothing would be kept",
                        Logging::kLevelAlways);
      Quit(1);
      return;
    }
    if (!myQrvData_->datafile || !myQrvData_->datafile->Exists()) {
      std::cerr << "quorvane: the archive file could not be opened or made\n";
      Logging::WriteLog("App.ProcessArgs no archive file to keep the copies in", Logging::kLevelAlways);
      Quit(1);
      return;
    }
    myQrvData_->Harvest();
    // The archive thread copies the device databases only while direct reading is off.
    buildSettings::File_enableDirectRead(false);
    if (id.empty()) {
      myQrvData_->MakeArchive();
    } else if (id.size() == 40 && myQrvData_->Device(id)) {
      myQrvData_->MakeArchive(myQrvData_->Device(id), false);
      Logging::WriteLog("App.ProcessArgs complete", Logging::kLevelAlways);
    } else {
      std::cerr << "quorvane: no device with the identifier " << id << "\n";
      Logging::WriteLog("App.ProcessArgs no device " + id, Logging::kLevelAlways);
      Quit(1);
      return;
    }
  } catch (const std::exception& e) {
    Logging::WriteFailure("App.ProcessArgs", e);
    std::cerr << "quorvane: archiving failed: " << e.what() << "\n";
    Quit(1);
    return;
  }
  Quit(0);
}

}  // namespace qrv
