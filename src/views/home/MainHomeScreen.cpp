// A device's home screen: its categories with their item counts, and the warnings about the
// whole device (not displayable, encrypted, archive unreachable, not synced for 15 days).
#include <string>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/Database_Utils.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Color.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/time/Date.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "views/home/CustomCats.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

constexpr double kSecondsPerDay = 86400;
constexpr int kStaleDays = 15;

// How the two forms of the screen differ.
struct HomeForm {
  // Archive-mode rows carry a third line "Archive".
  bool archiveLine = true;
  // Archive mode shows only messages, calls and notes.
  bool archiveShowsOnlyCounts = true;
};

PicturePtr Icon(const char* name) { return mainsupport::AppPicture(name); }

void AddClosedRow(Main& window, const std::string& text) {
  window.Databox->AddRow(text);
  const int row = window.Databox->LastIndex();
  window.Databox->SetRowPicture(row, Icon("disabledicon"));
  window.Databox->SetCell(row, 2, "beep");
  window.Databox->SetCell(row, 1, "/");
}

void AddOpenRow(Main& window, const std::string& text, const char* icon, const std::string& key) {
  window.Databox->AddRow(text);
  const int row = window.Databox->LastIndex();
  window.Databox->SetRowPicture(row, Icon(icon));
  window.Databox->SetCell(row, 1, ">");
  window.Databox->SetCell(row, 2, key);
}

std::string CountText(std::int64_t count) { return Format(static_cast<double>(count), "0"); }

// The device's rows in one archive table, counted there; 0 when the query fails.
std::int64_t ArchiveCount(qrvDevice& device, const std::string& table) {
  if (!device.Archive) return 0;
  RecordSetPtr rows =
      device.Archive->SQLSelect("SELECT count(*) FROM " + table + " WHERE device_id = ? COLLATE NOCASE",
                                {Database::Value(device.identifier())});
  if (!rows || rows->IsEOF()) {
    Logging::WriteLog(
        "Main.ListCategories archive count of " + table + " failed: " + device.Archive->ErrorMessage(),
        Logging::kLevelAlways);
    return 0;
  }
  return rows->IdxField(1).Int64Value();
}

std::int32_t DirectCount(qrvDevice& device, const std::string& table) {
  if (table == "message") return device.direct_smsCount();
  if (table == "call") return device.direct_callCount();
  return device.direct_noteCount();
}

void AddCountRows(Main& window, qrvDevice& device, bool direct, bool phone, const HomeForm& form) {
  struct Category {
    const char* table;
    std::string name;
    std::string label;
    const char* icon;
  };
  const Category categories[] = {
      {"message", L::kSMSCategory(), L::kSMSCategoryItemLabel(), "msgcat"},
      {"call", L::kCallCategory(), L::kCallCategoryItemLabel(), "callscat"},
      {"note_bodies", L::kNotesCategory(), L::kNotesCategoryItemLabel(), "notescat"},
  };
  const std::string archiveLine = !direct && form.archiveLine ? "\r" + L::kLexArchiveNoun() : std::string();
  for (const Category& category : categories) {
    const std::string table = category.table;
    // Only a phone lists messages and calls; a row that is not listed is not counted either.
    if (table != "note_bodies" && !phone) continue;
    const std::int64_t count = direct ? DirectCount(device, table) : ArchiveCount(device, table);
    const std::string text = category.name + "\r" + CountText(count) + " " + category.label + archiveLine;
    if (count < 1) {
      AddClosedRow(window, text);
    } else {
      AddOpenRow(window, text, category.icon, table);
    }
    Application::YieldToNextThread();
  }
}

void AddContactsRow(Main& window, qrvDevice& device) {
  std::shared_ptr<QRVAddressBook> book = device.lab();
  const std::string title = L::kContactsCategory() + "\r";
  if (!book || CIEquals(book->DatabaseName(), "Dummy")) {
    AddClosedRow(window, title + L::kNotFound());
    return;
  }
  if (!book->Connect()) {
    Logging::WriteLog("QRVDevice.LAB failed to connect.", Logging::kLevelAlways);
    return;
  }
  RecordSetPtr persons = Database_Utils::DoQuery(*book, "Select first from ABPerson", false);
  if (!persons) {
    // An address book that answers no query has nothing to open; the other rows still show.
    AddClosedRow(window, title + L::kNotFound());
    return;
  }
  AddOpenRow(window, title + CountText(persons->RecordCount()) + " " + L::kContactsCategoryItemLabel(),
             "ABcat", "contacts");
}

void AddCalendarsRow(Main& window, qrvDevice& device) {
  std::int64_t count = 0;
  DatabasePtr calendar = device.Database(L::kCalendarCategory());
  if (calendar && calendar->Connect()) {
    RecordSetPtr events = calendar->SQLSelect("select Count(summary) from event");
    if (events && !events->IsEOF() && events->FieldCount() >= 1) {
      count = events->IdxField(1).Int64Value();
    } else {
      Logging::WriteLog("Main.ListCategories calendar count failed: " + calendar->ErrorMessage(),
                        Logging::kLevelAlways);
    }
  }
  const std::string title = L::kCalendarCategory() + "\r";
  if (count < 1) {
    AddClosedRow(window, title + L::kNotFound());
  } else {
    AddOpenRow(window, title + CountText(count) + " " + L::kCalendarCategoryItemLabel(), "calcat",
               "calendars");
  }
}

void AddFilesRow(Main& window, qrvDevice& device) {
  FolderItemPtr folder = device.BackupFolder();
  std::shared_ptr<bplist> tree = folder && folder->Exists() ? device.filetree() : nullptr;
  const std::string title = L::kFileCategory() + "\r";
  if (!tree || !tree->xmlplist || tree->KeyValue("/Device Name").StringValue() == bplist::kNotFound) {
    AddClosedRow(window, title + L::kNotFound());
    return;
  }
  std::string line = "%d " + L::kLexFolders() + " / %f " + L::kLexFiles();
  line = Replace(line, "%d", CountText(device.TreeFolderCount));
  line = Replace(line, "%f", CountText(device.TreeFileCount));
  if (device.TreeBadCount != 0) line += " (" + CountText(device.TreeBadCount) + ")";
  window.Databox->AddRow();
  const int row = window.Databox->LastIndex();
  App* app = mainsupport::AppOrNull();
  if (app && app->SafeMode()) {
    window.Databox->SetCell(row, 0, title + L::kSafeMode());
    window.Databox->SetCell(row, 1, "/");
    window.Databox->SetCell(row, 2, "beep");
  } else {
    const Variant mini = tree->KeyValue("/Minitree");
    const bool quick = mini.Type() == Variant::TypeBoolean && mini.BooleanValue();
    window.Databox->SetCell(row, 0, title + (quick ? std::string() : line));
    window.Databox->SetCell(row, 1, ">");
    window.Databox->SetCell(row, 2, "files");
  }
  window.Databox->SetRowPicture(row, Icon("foldericon"));
}

// Warns once per device, while the program keeps it, about a backup 15 days old or more. The
// age is elapsed time, so a change of daylight saving time cannot move the edge.
void StaleBackupWarning(Main& window, qrvDevice& device) {
  const DatePtr last = device.LastBackupDate();
  const double elapsed = last ? Date().UnixSeconds() - last->UnixSeconds() : 0;
  const auto days = static_cast<std::int64_t>(elapsed / kSecondsPerDay);
  if (days < kStaleDays) return;
  if (device.info && device.info->KeyValue("OldWarning").StringValue() == bplist::kNotFound) {
    std::string message = Replace(L::kRequestNewSync(), "^1", device.name());
    message = Replace(message, "^2", CountText(days));
    window.UI_BarStatus(Variant(0));
    if (PicturePtr backdrop = window.WorkingCanvas->Backdrop()) {
      const int width = window.WorkingCanvas->Width();
      const int height = window.WorkingCanvas->Height();
      if (PicturePtr sign = Icon("ConnectToiTunes")) {
        backdrop->Graphics().DrawPicture(*sign, (width - sign->Width()) / 2, (height - sign->Height()) / 2);
      }
      Graphics& mask = backdrop->Mask()->Graphics();
      mask.SetForeColor(Color::RGB(64, 64, 64));
      mask.FillRect(0, 0, width, height);
    }
    window.UI_Alert(message, L::kOKButton());
    device.info->SetKey("OldWarning", Variant(std::string("Done")));
  }
  window.UI_DataboxShow(true);
}

void ListCategories(Main& window, const HomeForm& form) {
  Logging::WriteLog("Main.ListCategories", Logging::kLevelAlways);
  const std::shared_ptr<qrvDevice> device = window.CurrentDevice();
  if (!device) throw NilObjectException("Main.ListCategories: no current device");
  // A page shown later names no file of the device shown before.
  window.currentQRVmdBackup.reset();
  window.UI_ScreenShow(Variant(true), false);
  NavBar::RightCaption(L::kExportButton());
  if (!device->Displayable()) window.UI_Alert(L::kListCategoriesCantDisplay(), L::kOKButton());
  if (device->IsEncrypted) {
    window.UI_Alert(device->versionInt() <= 32000 ? L::kBackupEncryted() : L::kListCategoriesCantDisplay(),
                    L::kOKButton());
  }
  NavBar::RightButton(false);
  NavBar::LeftCaption(L::kBackButton());
  if (window.PhoneFmtField->Text().empty()) {
    Logging::WriteLog("Main.ListDatabases Setting Default Phone Format", Logging::kLevelAlways);
    const std::string format = L::kDefaultPhoneFormat();
    window.PhoneFmtField->SetText(format == bplist::kNotFound ? std::string("000000000000") : format);
  }
  window.Databox->DeleteAllRows();

  App* app = mainsupport::AppOrNull();
  std::shared_ptr<QRVData> data = app ? app->myQrvData() : nullptr;
  ProtectedDBPtr archive = data ? data->Archive() : nullptr;
  if (!archive || !archive->Connect()) {
    window.UI_Alert(L::kBadArchive(), L::kOKButton());
    // Nothing of the device can be shown: back to a fresh start at the device list.
    window.UI_ScreenShow(Variant(false), false);
    window.init_NavXML();
    window.Display_ListDevices();
    return;
  }

  const bool direct = buildSettings::File_enableDirectRead();
  const std::string productType = device->info ? device->info->KeyValue("Product Type").StringValue() : "";
  const bool phone = Lowercase(productType).find("iphone") != std::string::npos;
  AddCountRows(window, *device, direct, phone, form);
  if (direct || !form.archiveShowsOnlyCounts) {
    AddContactsRow(window, *device);
    AddCalendarsRow(window, *device);
    window.UI_DataboxState = "databases";
    AddFilesRow(window, *device);
    CustomCats::AppendCustomCats();
  }

  window.UI_ScreenShow(Variant(false), false);
  NavBar::LeftButton(true);
  window.UI_DataboxShow(true);
  NavBar::RightButton(false);
  window.NAV_PushNode("ListCategories", "", device->identifier(), false);
  StaleBackupWarning(window, *device);
}

}  // namespace

void Main::Display_ListCategories() { ListCategories(*this, HomeForm{}); }

void Main::Display_ListCategories1() { ListCategories(*this, HomeForm{false, false}); }

}  // namespace qrv
