// The text exports of the window: one text as one file, and record sets as text files.
#include <chrono>
#include <map>

#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "export/AppFileTypes.h"
#include "export/ExportCover.h"
#include "export/RecordText.h"
#include "export/SaveTarget.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/text/Variant.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "views/StandInScreen.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// How often a long export lets the window breathe: progress, events, Esc.
constexpr auto kPumpInterval = std::chrono::milliseconds(50);

std::string TextBytes(const std::string& text, bool bom) {
  return (bom ? std::string("\xEF\xBB\xBF") : std::string()) + ReplaceLineEndings(text, EndOfLine());
}

void WriteText(const std::string& text, const SaveTarget& target, bool bom) {
  Logging::WriteLog("Main.Util_ExportStringAsText", Logging::kLevelAlways);
  ExportCover cover;
  target.Save(TextBytes(text, bom));
}

}  // namespace

void Main::Export_StringAsText(const std::string& text, const std::string& name, const FileType& type,
                               bool bom) {
  WriteText(text, SaveTarget(name, type, L::kSaveTextPrompt()), bom);
}

void Main::Export_StringAsText(const std::string& text, const FolderItemPtr& item, const FileType& type,
                               bool bom) {
  (void)type;
  if (!item) return;
  WriteText(text, SaveTarget(item), bom);
}

void Main::Export_RecordsAsText(RecordSet& records, const std::string& kind) {
  if (!m_CurrentQRVDevice) throw NilObjectException("Main.Export_RecordsAsText: no current device");
  Logging::WriteLog(
      "Main.Util_ExportRecordsAsText: " + kind + " (" + std::to_string(records.RecordCount()) + ")",
      Logging::kLevelAlways);
  if (CIEquals(kind, "contacts")) {
    standin::NotBuilt("Export_RecordsAsText", kind);
    return;
  }
  std::string name = L::kExportButton();
  if (CIEquals(kind, "message")) {
    name = NavTitle ? NavTitle->Label() : std::string();
  } else if (CIEquals(kind, "calls")) {
    name = L::kCallCategory();
  } else if (CIEquals(kind, "notes")) {
    name = L::kNotesCategory();
  }
  const std::shared_ptr<QRVAddressBook> book = m_CurrentQRVDevice->lab();

  ExportCover cover;
  const FolderItemPtr file = SaveTarget(name, AppFileTypes::Text(), L::kSaveTextPrompt()).Choose();
  if (!file) return;

  // One lookup per distinct number in one export.
  std::map<std::string, std::string> names;
  const auto nameFor = [&](const std::string& address) -> std::string {
    auto known = names.find(address);
    if (known != names.end()) return known->second;
    const ABContactPtr contact = book ? book->FindAddress(address) : nullptr;
    const std::string person = contact ? contact->display : QRVAddressBook::Util_FormatPhone(address);
    return names.emplace(address, person).first->second;
  };
  UI_BarStatus(Variant(std::string()));
  UI_ProgressBarShow(true);
  auto nextPump = std::chrono::steady_clock::now();
  const auto progress = [&](int done, int total) {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPump) return true;
    nextPump = now + kPumpInterval;
    UI_BarStatus(Variant(std::to_string(done) + "/" + std::to_string(total)));
    UI_BarStatus(Variant(total > 0 ? done * 100.0 / total : 0.0));
    Application::DoEvents(0);
    return !isEscPressed();
  };
  const std::optional<std::string> text = RecordText::Build(records, kind, nameFor, progress);
  if (!text) {
    Logging::WriteLog("Main.Util_ExportRecordsAsText: stopped with Esc, nothing written",
                      Logging::kLevelAlways);
    return;
  }
  SaveTarget::Write(file, *text);
}

}  // namespace qrv
