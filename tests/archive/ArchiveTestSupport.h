#pragma once

#include <string>
#include <vector>

#include <memory>

#include "backup/library/QRVData.h"
#include "common/AppServices.h"
#include "common/Logging.h"
#include "common/MainServices.h"
#include "plist/bplist.h"

namespace qrv::test {

// The window as the archive code sees it: alerts and status-line values are recorded.
class RecordingWindow : public MainServices {
 public:
  void UI_Alert(const std::vector<std::string>& texts) override { alerts.push_back(texts); }
  std::string UI_AlertResult() const override { return {}; }
  void MsgBox(const std::string& text) override { boxes.push_back(text); }
  void UI_BarStatus(const Variant& value) override { barStatus.push_back(value.StringValue()); }

  std::vector<std::vector<std::string>> alerts;
  std::vector<std::string> boxes;
  std::vector<std::string> barStatus;
};

// The application as the archive code sees it: preferences in memory, the device collection a
// test sets, safe mode on request.
class TestApp : public AppServices {
 public:
  int StageCode() const override { return 3; }
  bplist* prefs() override { return &preferences; }
  bool SafeMode() const override { return safeMode; }
  std::shared_ptr<QRVData> myQrvData() override { return data; }
  FolderItemPtr mobilesyncfolder() override { return root ? root : AppServices::mobilesyncfolder(); }

  bplist preferences;
  FolderItemPtr root;
  std::shared_ptr<QRVData> data;
  bool safeMode = false;
};

// Captures the log for one test: the history starts empty, the console stays quiet.
class LogCapture {
 public:
  LogCapture() {
    Logging::ClearHistoryForTesting();
    Logging::SetConsoleSink([](const std::string&) {});
  }
  ~LogCapture() {
    Logging::SetConsoleSink(nullptr);
    Logging::ClearHistoryForTesting();
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  static std::vector<std::string> Lines() { return {Logging::LogHistory().begin(), Logging::LogHistory().end()}; }
  static bool Has(const std::string& line) {
    for (const std::string& l : Logging::LogHistory()) {
      if (l == line) return true;
    }
    return false;
  }
  static bool HasPrefix(const std::string& prefix) {
    for (const std::string& l : Logging::LogHistory()) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

}  // namespace qrv::test
