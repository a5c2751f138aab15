// The conversation list (from the backup or the archive), the ranges of a long conversation and
// the message text export.
#include <optional>
#include <string>
#include <vector>

#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/text/Strings.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"
#include "ui/window/ShellServices.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/ViewsLog.h"
#include "views/messages/MessagesContext.h"
#include "views/messages/MessagesData.h"
#include "views/messages/MessagesView.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;
using MessagesContext::SplitArgument;

// The backed-up messages database's record, which the pages then describe as their source.
std::shared_ptr<QRVmdbackup> MessagesRecord(qrvDevice& device) {
  // The map is keyed by the localized category name. A missing category, a null entry and an entry
  // without a record all end as nullptr, and the list then describes no source.
  Dictionary& map = device.Databases();
  const Variant category(L::kSMSCategory());
  if (!map.HasKey(category)) return nullptr;
  auto entry = map.Value(category).As<DatabaseMapEntry>();
  return entry ? entry->record : nullptr;
}

// Takes a start time in microseconds: 2,500,000 microseconds later it gives "2.50s elapsed".
std::string Seconds(double since) {
  return Format((Scheduler::Microseconds() - since) / 1e6, "0.00") + "s elapsed";
}

// How the builders of the list differ.
struct ListForm {
  // The builder's name as the closing log line gives it.
  const char* finished;
  // Keyed by significant address from the msg_group rows, whatever the version.
  bool byAddress = false;
  // Reaches only the by-address reading of a backup; an archive's list is read without it.
  bool skipEmptyKeys = false;
  // When false, the sort key is cleared from each summary before its row is made.
  bool sortColumn = false;
  // When false, hasParts is cleared, so a row is built as if its conversation had no parts.
  bool attachmentForParts = true;
  // When false, the screen state carries no backup record, even for a list read from the backup.
  bool describesSource = true;
  MessagesView::PreviewLineEnds lineEnds = MessagesView::PreviewLineEnds::All;
};

constexpr ListForm kListForm{"Main.Display_ListConvos"};
constexpr ListForm kArchiveForm{"Main.Display_ListConvosArchive"};
// The builders keyed by address break a preview only at its carriage returns.
constexpr ListForm kOldDirectForm{.finished = "Main.Display_ListConvosOldDirect",
                                  .byAddress = true,
                                  .attachmentForParts = false,
                                  .describesSource = false,
                                  .lineEnds = MessagesView::PreviewLineEnds::CarriageReturns};
// Designated initializers have to follow the order in which ListForm declares its fields; those
// left out keep their defaults.
constexpr ListForm kListForm1{.finished = "Main.Display_ListConvos1",
                              .byAddress = true,
                              .skipEmptyKeys = true,
                              .sortColumn = true,
                              .describesSource = false,
                              .lineEnds = MessagesView::PreviewLineEnds::CarriageReturns};

// Reads the summaries, turns them into rows and shows the list, all builders differing only by
// source and form. ShowList is the last step that touches the screen's content, so an early return
// or an exception before it leaves no half-built list.
void ListConvos(Main& window, Source source, const ListForm& form) {
  const double start = Scheduler::Microseconds();
  Logging::WriteLog("Main.Display_ListConvos", Logging::kLevelAlways);
  qrvDevice& device =
      *CheckedDevice(window.CurrentDevice(), DevicePolicy::Require, "Main.Display_ListConvos");
  ScreenState state;
  if (source == Source::Backup && form.describesSource) state.backup = MessagesRecord(device);
  std::vector<ListRow> rows;
  {
    // The block bounds the lifetime of the cover and the pump: both are destroyed before ShowList
    // runs, and on the early returns too.
    WorkCover cover(window);
    WorkPump pump(window);
    window.UI_BarStatus(Variant(L::kLoading() + " " + L::kSMSCategory()));
    // A device without a readable messages database has no conversation to list: the list is
    // empty, as for a database without messages.
    std::shared_ptr<Database> db = MessagesData::Open(device, source);
    std::vector<ConversationSummary> conversations;
    // Holds the pump by reference, so it must not be kept beyond this block.
    const MessagesData::Progress progress = [&pump](std::int64_t done, std::int64_t total) {
      return pump.Tick(done, total);
    };
    try {
      if (db) {
        // Both conditions are needed: Display_ListConvos1 can arrive here with the archive as its
        // source, and is then read by MessagesData::Conversations despite its by-address form.
        conversations = form.byAddress && source == Source::Backup
                            ? MessagesData::ConversationsByAddress(device, *db, form.skipEmptyKeys, progress)
                            : MessagesData::Conversations(device, source, *db, progress);
      }
    } catch (const DatabaseException& e) {
      // Esc stops the query itself; that is the person's choice, not a failure.
      if (!pump.Stopped()) throw;
      Logging::WriteFailure("Main.Display_ListConvos stopped by Esc", e);
      return;
    }
    // Esc, or a quit, during the reading: the screen before stays as it was.
    if (pump.Stopped()) {
      Logging::WriteLog("Main.Display_ListConvos stopped by Esc", Logging::kLevelAlways);
      return;
    }
    const PicturePtr unread = mainsupport::AppPicture("Unreadicon");
    const PicturePtr blank = mainsupport::AppPicture("Blankicon");
    for (ConversationSummary& conversation : conversations) {
      // The form's differences are applied to the summary itself, because ConversationRow is given
      // only the summary, the two icons and the line-end rule.
      if (!form.attachmentForParts) conversation.hasParts = false;
      if (!form.sortColumn) conversation.sortKey.clear();
      rows.push_back(MessagesView::ConversationRow(conversation, unread, blank, form.lineEnds));
    }
  }
  window.ShowList(*screens::Find(screens::kListConvos), std::move(rows), std::move(state));
  // Affects only the log: Display_ListConvos1 keeps its own name even when it lists the archive,
  // because its form is by address.
  const char* finished = source == Source::Archive && !form.byAddress ? kArchiveForm.finished : form.finished;
  Logging::WriteLog(std::string(finished) + " NEW finished " + Seconds(start), Logging::kLevelAlways);
}

}  // namespace

void Main::Display_ListConvos() {
  if (CurrentSource() == Source::Archive) {
    Display_ListConvosArchive();
    return;
  }
  ListConvos(*this, Source::Backup, kListForm);
}

void Main::Display_ListConvosArchive() { ListConvos(*this, Source::Archive, kArchiveForm); }

// The by-address form serves the backup alone here; with the archive as source the ordinary
// archive list is shown instead.
void Main::Display_ListConvosOldDirect() {
  if (CurrentSource() == Source::Archive) {
    Display_ListConvosArchive();
    return;
  }
  ListConvos(*this, Source::Backup, kOldDirectForm);
}

// Does not branch on the source, so an archive's list keeps this form's sort column and its
// carriage-return previews.
void Main::Display_ListConvos1() { ListConvos(*this, CurrentSource(), kListForm1); }

// Gives the ranges of the row's conversation as text, one item to a line, each built from the
// range and the conversation's key. An empty Variant means that the messages could not be counted.
Variant Main::Util_SplitConvoParams(int row) {
  const std::string key = Databox->Cell(row, 2);
  Logging::WriteLog(std::string(ViewsLog::kSplitConvoPrefix) + key, Logging::kLevelAlways);
  qrvDevice& device = *CheckedDevice(CurrentDevice(), DevicePolicy::Require, "Main.Util_SplitConvoParams");
  const Source source = CurrentSource();
  std::shared_ptr<Database> db = MessagesData::Open(device, source);
  const std::optional<std::int64_t> total =
      db ? MessagesData::CountConversation(device, source, *db, key) : std::nullopt;
  // Tests whether there is a count, not its size: a total of 0 passes and goes on to Ranges.
  if (!total) {
    Logging::WriteLog("Display_SplitConvo Failed to connect: the messages of " + key + " were not counted",
                      Logging::kLevelAlways);
    Sound_Play();
    return Variant();
  }
  std::vector<std::string> items;
  for (const RangeItem& item : MessagesData::Ranges(*total))
    items.push_back(MessagesView::RangeItemText(item, key));
  return Variant(Join(items, EndOfLine()));
}

// The argument splits into a key and a clause. An empty key stands for the whole list, and only
// then is the clause used as a range; with a key, the records held by the window are exported and
// the clause is merely logged.
void Main::Export_ConvoText(const std::string& param) {
  const auto [first, tail] = SplitArgument(param);
  Logging::WriteLog(std::string(ViewsLog::kExportConvoTextPrefix) + first + ", " + tail + ")",
                    Logging::kLevelAlways);
  WorkCover cover(*this);
  qrvDevice& device = *CheckedDevice(CurrentDevice(), DevicePolicy::Require, "Main.Export_ConvoText");
  // A conversation exports the page's records; the list, every message of the device, read now
  // for the export alone.
  std::shared_ptr<RecordSet> records = currentrecords();
  if (first.empty()) {
    const Source source = CurrentSource();
    std::optional<MessageRange> range = MessagesData::ParseRange(tail);
    // A clause that does not parse does not stop the export: it is logged and the messages are
    // read without a range. An empty clause means the same but is not logged.
    if (!tail.empty() && !range) {
      Logging::WriteLog("Main.Export_ConvoText ignores the clause " + tail, Logging::kLevelAlways);
    }
    std::shared_ptr<Database> db = MessagesData::Open(device, source);
    if (!db) {
      Sound_Play();
      return;
    }
    // Replaces only the local pointer, so the window's current records stay those of the page.
    records = MessagesData::AllMessages(device, source, *db, range);
  }
  if (!records) {
    // Nothing on screen to export: the page was not built.
    Sound_Play();
    return;
  }
  Export_RecordsAsText(*records, "message");
}

std::string Main::Util_SignicantAddress(const std::string& address) {
  // The device is only checked, its result unused: the number of significant digits comes from the
  // current phone format.
  CheckedDevice(CurrentDevice(), DevicePolicy::Require, "Main.Util_SignicantAddress");
  return MessagesData::SignificantAddress(address, QRVAddressBook::CurrentPhoneFormat().significantdigits);
}

// Combines the address and recipient list of the record's current row. The address column is
// required and its absence throws, while a record set without a recipients column counts as having
// an empty list.
std::string Main::Util_GetRecipientsfromRec(RecordSet& rs) {
  const DatabaseField address = rs.Field("address");
  if (address.IsNil()) throw NilObjectException("Main.Util_GetRecipientsfromRec: no address column");
  const DatabaseField recipients = rs.Field("recipients");
  return MessagesData::RecipientList(address.StringValue(),
                                     recipients.IsNil() ? std::string() : recipients.StringValue());
}

}  // namespace qrv
