// The conversation page (from the backup or the archive), one message's bubbles, its parts and
// the emoji pictures.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "common/iPhoneDate.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Keyboard.h"
#include "platform/text/Strings.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/iProgress.h"
#include "ui/navigation/PageCut.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/ShellServices.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/ViewsLog.h"
#include "views/messages/MessagesContext.h"
#include "views/messages/MessagesData.h"
#include "views/messages/MessagesView.h"
#include "views/messages/PageEmoji.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;
using MessagesContext::SplitArgument;

constexpr const char* kTemplateName = "com.tovramesh-kl.wQAR.xml";
constexpr const char* kCurrentRecords = "CurrentRecords";
constexpr std::int64_t kSentFlag = 1;
// The version number from which messages have subjects and parts.
constexpr std::int32_t kPartsVersion = 30000;

bool SafeMode() { return AppServices::Current().SafeMode(); }

// The bubble template of the support folder, or with `preferenceFolder` of the preference folder
// (the folder the program makes its support folder, so the two are one template).
BubbleTemplate Bubbles(bool preferenceFolder = false) {
  ShellServices* shell = ShellServices::Installed();
  FolderItemPtr folder = !shell             ? nullptr
                         : preferenceFolder ? shell->PreferencesFolder()
                                            : shell->SupportFolder();
  if (!folder) throw NilObjectException("Messages: no folder for the bubble template");
  return BubbleTemplate::Load(folder->Child(kTemplateName)->NativePath());
}

// The device as the page's links name it.
std::string DeviceId(const Main& window) {
  return window.CurrentDevice() ? Main::NAV_LinkKey(*window.CurrentDevice()) : std::string();
}

// The messages of a record set already held, each with its own text (its first `keptBytes` at
// most, cut where a character starts); an archive's texts may be the labels of parts it kept as
// rows of their own.
std::vector<ConversationMessage> HeldMessages(RecordSet& records, Source source,
                                              std::size_t keptBytes = MessagesData::kWholeTexts) {
  std::vector<ConversationMessage> messages;
  for (records.MoveFirst(); !records.IsEOF(); records.MoveNext()) {
    const DatabaseField text = records.Field("text");
    ConversationMessage message;
    message.sent = (records.Field("flags").Int64Value() & kSentFlag) == kSentFlag;
    message.date = records.Field("date").StringValue();
    message.row = messages.size();
    if (std::string value = text.IsNil() ? std::string() : text.StringValue(); !value.empty()) {
      MessagesData::AddText(message, std::move(value), keptBytes);
      message.labels.push_back(source == Source::Archive);
    }
    messages.push_back(std::move(message));
  }
  records.MoveFirst();
  return messages;
}

// The bubble texts of the message at the record's current row, its parts read from db while the
// status line shows `status`; `labels` as MessagesData::MessageTexts gives them.
std::vector<std::string> MessageTexts(Main& window, Database& db, RecordSet& rs,
                                      MessagesData::PartsStatus status = MessagesData::PartsStatus::Busy,
                                      std::vector<bool>* labels = nullptr) {
  const std::int64_t rowid = rs.Field("ROWID").Int64Value();
  const std::vector<MessagesData::MessagePart> parts = MessagesData::PartsOfMessage(db, rowid);
  const bool sent = (rs.Field("flags").Int64Value() & kSentFlag) == kSentFlag;
  // A row without its conversation's number has its parts looked up as those of conversation 0.
  const DatabaseField group = rs.Field("group_id");
  return MessagesData::MessageTexts(
      *window.CurrentDevice(), {rowid, group.IsNil() ? 0 : group.Int64Value(), sent},
      rs.Field("subject").StringValue(), rs.Field("text").StringValue(), parts, status, labels);
}

// The emoji of a page (html), or of a text, where every emoji is the replacement character.
EmojiSettings Emoji(Main& window, bool html) { return html ? PageEmoji::Of(window) : EmojiSettings{}; }

// How a conversation page finds its messages: by its key as the list gives it (the group, or the
// older form's address), or by the key's characters in the address and recipient list.
enum class PageForm { ByKey, ByAddress };

void ShowConvo(Main& window, Source source, const std::string& param, PageForm form = PageForm::ByKey) {
  Logging::WriteLog("Main.Display_showConvo", Logging::kLevelAlways);
  qrvDevice& device = *CheckedDevice(window.CurrentDevice(), DevicePolicy::Require, "Main.Display_ShowConvo");
  const Screen& screen = *screens::Find(screens::kShowConvo);
  const auto [key, clause] = SplitArgument(param);
  // An empty key names no conversation: nothing is asked of the database and no new page shows,
  // but the element stands, as for any page opened, and no records of the screen before are its.
  if (key.empty()) {
    window.Sound_Play();
    window.ReplaceShown({.screen = &screen, .page = window.Content(), .exportable = screen.exportable});
    window.NAV_PushNode(std::string(screens::kPage), std::string(screen.name), param, false);
    NavBar::RightCaption(screen.caption());
    NavBar::RightButton(true);
    return;
  }
  std::optional<MessageRange> range = MessagesData::ParseRange(clause);
  if (!clause.empty() && !range) {
    Logging::WriteLog("Main.Display_showConvo ignores the clause " + clause, Logging::kLevelAlways);
  }
  const std::string title = window.NavTitle->Label();
  if (title.starts_with(kContactMark)) window.NavTitle->SetLabel(title.substr(kContactMark.size()));

  // A message shows at most a page's bound of its text, so no more of a text is held for the
  // page: each byte of a text is at least a byte of the page (save the one picture element a
  // bubble reads, which it shows alone). The records keep every text whole for the exports.
  constexpr std::size_t kKeptBytes = PageCut::kPageBytes;
  ConversationPage page;
  std::string content;
  std::function<std::string()> whole;
  bool held = false;
  {
    WorkCover cover(window, 1000);
    bool storedOrder = false;
    const bool byKey = form == PageForm::ByKey;
    if (byKey && source == Source::Backup && Keyboard::AsyncOptionKey()) {
      window.UI_Alert("Option/Alt key pressed:\\nMessages displayed will not be sorted by timestamp.",
                      L::kOKButton());
      storedOrder = true;
    }
    if (byKey && param == kCurrentRecords) {
      // The records the page on show holds, shown again without a query.
      if (!window.currentrecords()) return;
      page.records = window.currentrecords();
      page.messages = HeldMessages(*page.records, source, kKeptBytes);
      held = true;
    } else if (std::shared_ptr<Database> db = MessagesData::Open(device, source)) {
      WorkPump pump(window);
      bool counted = false;
      // Esc stops the build after the message it is at: the page shows the messages read so far.
      const MessagesData::Progress progress = [&](std::int64_t done, std::int64_t total) {
        if (!counted) {
          counted = true;
          window.UI_BarStatus(Variant(0));
          window.UI_BarStatus(
              Variant(L::kLoading() + "\r" + std::to_string(total) + " " + L::kSMSCategoryItemLabel()));
        }
        return pump.Tick(done, total);
      };
      // The archive's form matches the address already, within the device's rows.
      page = !byKey && source == Source::Backup
                 ? MessagesData::ConversationByAddress(device, *db, key, range, progress, kKeptBytes)
                 : MessagesData::Conversation(device, source, *db, key, range, storedOrder, progress,
                                              kKeptBytes);
    }
    if (!page.messages.empty()) {
      // The page shows the conversation's first part, each message's first part at most; Export >
      // HTML writes it whole, built again only when it is asked for: from the same messages, each
      // text held in part read whole again from the records (and its parts from the database).
      auto messages = std::make_shared<const std::vector<ConversationMessage>>(std::move(page.messages));
      const BubbleTemplate bubbles = Bubbles();
      const EmojiSettings emoji = Emoji(window, true);
      const bool safeMode = SafeMode();
      const std::string linkKey = Main::NAV_LinkKey(device);
      content = MessagesView::Page(*messages, bubbles, emoji, safeMode, linkKey, screen.pageBytes,
                                   PageCut::kPageBytes);
      whole = [messages, bubbles, emoji, safeMode, linkKey, records = page.records, held, source,
               owner = std::weak_ptr<qrvDevice>(window.CurrentDevice())] {
        bool inPart = false;
        for (const ConversationMessage& message : *messages) inPart = inPart || message.ReadInPart();
        if (!inPart) return MessagesView::Page(*messages, bubbles, emoji, safeMode, linkKey);
        if (!records) throw NilObjectException("Messages: the page has no records to read its texts from");
        if (held) {
          return MessagesView::Page(HeldMessages(*records, source), bubbles, emoji, safeMode, linkKey);
        }
        const std::shared_ptr<qrvDevice> device = owner.lock();
        const std::shared_ptr<Database> db = device ? MessagesData::Open(*device, source) : nullptr;
        if (!db) throw NilObjectException("Messages: the page's messages database cannot be read again");
        return MessagesView::Page(MessagesData::WholeMessages(*device, source, *db, *records, *messages),
                                  bubbles, emoji, safeMode, linkKey);
      };
    }
    window.ProgressBar1->SetVisible(false);
    window.BarStatus->SetVisible(false);
    window.NavTitle->SetHelpTag(key);
  }
  // A page that read nothing exports nothing: the records of the screen before it are not its.
  window.ShowPage(screen, content, {.wholeFragment = std::move(whole), .records = page.records}, param);
}

}  // namespace

void Main::Display_ShowConvo(const std::string& param) {
  if (CurrentSource() == Source::Archive) {
    Display_ShowConvoArchive(param);
    return;
  }
  ShowConvo(*this, Source::Backup, param);
}

void Main::Display_ShowConvoArchive(const std::string& param) { ShowConvo(*this, Source::Archive, param); }

void Main::Display_ShowConvo1(const std::string& param) {
  ShowConvo(*this, CurrentSource(), param, PageForm::ByAddress);
}

std::string Main::Display_ShowMessage(Database& db, RecordSet& rs) {
  const bool sent = (rs.Field("flags").Int64Value() & kSentFlag) == kSentFlag;
  const std::string date = rs.Field("date").StringValue();
  std::vector<std::string> texts;
  std::vector<bool> labels;
  const bool parts =
      CurrentDevice() && CurrentSource() == Source::Backup && CurrentDevice()->versionInt() >= kPartsVersion;
  if (parts) texts = MessageTexts(*this, db, rs, MessagesData::PartsStatus::Busy, &labels);
  if (texts.empty()) {
    if (const std::string text = rs.Field("text").StringValue(); !text.empty()) texts.push_back(text);
  }
  const EmojiSettings emoji = Emoji(*this, true);
  const BubbleTemplate bubbles = Bubbles();
  const std::string time = iPhoneDate(date).ShortTime();
  const std::string device = DeviceId(*this);
  std::string html;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Only a part's label links to the part's file.
    const bool label = i < labels.size() && labels[i];
    html += MessagesView::Bubble(bubbles, texts[i], sent, time, emoji, SafeMode(),
                                 label ? device : std::string());
  }
  return html;
}

std::string Main::Display_ShowMessageArchive(RecordSet& rs) {
  const bool sent = (rs.Field("flags").Int64Value() & kSentFlag) == kSentFlag;
  const std::string time = iPhoneDate(rs.Field("date").StringValue()).ShortTime();
  // The archive keeps a message's parts as texts of their own: the record's text is shown as it is.
  return MessagesView::Bubble(Bubbles(true), rs.Field("text").StringValue(), sent, time, Emoji(*this, true),
                              SafeMode(), DeviceId(*this));
}

std::string Main::Util_ProcessMMS(Database& db, RecordSet& rs) {
  if (!CheckedDevice(CurrentDevice(), DevicePolicy::None)) return {};
  Logging::WriteLog("Main.Util_ProcessMMS @" + CurrentDevice()->identifier() + " +" + db.DatabaseFile(),
                    Logging::kLevelDetail);
  if (!db.Connect()) return {};
  try {
    return Join(MessageTexts(*this, db, rs), EndOfLine());
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Util_ProcessMMS", e);
    return L::kFileReadError();
  }
}

std::string Main::Util_ProcessMMSNotDirect(RecordSet& rs) {
  try {
    const qrvDevicePtr device = CheckedDevice(CurrentDevice(), DevicePolicy::Require);
    Dictionary& map = device->Databases();
    const Variant category(L::kSMSCategory());
    const auto entry = map.HasKey(category) ? map.Value(category).As<DatabaseMapEntry>() : nullptr;
    if (!entry || !entry->record) throw NilObjectException("the device has no messages database");
    Logging::WriteLog(std::string(ViewsLog::kPartsThroughRecordPrefix) + device->identifier() + " +" +
                          entry->record->name(),
                      Logging::kLevelDetail);
    const DatabasePtr db = entry->record->Database();
    if (!db || !db->Connect()) return {};
    // No screen waits on this builder: it leaves the status line clear rather than busy.
    return Join(MessageTexts(*this, *db, rs, MessagesData::PartsStatus::Cleared), EndOfLine());
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Util_ProcessMMSNotDirect", e);
    return L::kFileReadError();
  }
}

std::string Main::Util_ConvertEmoji(const std::string& text, bool html) {
  return MessagesView::ConvertEmoji(MessagesView::Sanitized(text), html, Emoji(*this, html));
}

bool Main::emoji_enabled() {
  if (memoji_enabled) return true;
  try {
    ShellServices* shell = ShellServices::Installed();
    FolderItemPtr prefs = shell != nullptr ? shell->PreferencesFolder() : nullptr;
    // Found whatever the letter case of its names, as the page finds the pictures in it.
    FolderItemPtr folder = prefs ? prefs->FindIgnoringCase("Xtras/Emoji") : nullptr;
    memoji_enabled = folder && folder->Exists() && folder->Directory();
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.emoji_enabled", e, Logging::kLevelDetail);
    memoji_enabled = false;
  }
  return memoji_enabled;
}

}  // namespace qrv
