// The text exports of the window: one text as one file, and record sets as text files.
#include <filesystem>
#include <map>
#include <random>
#include <system_error>
#include <vector>

#include "backup/index/ABContact.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "export/AppFileTypes.h"
#include "export/ExportAlert.h"
#include "export/ExportLog.h"
#include "export/RecordText.h"
#include "export/SaveTarget.h"
#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/files/BinaryStream.h"
#include "platform/gui/FileDialog.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/text/Variant.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/calls_notes_calendars/NotesData.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

std::string TextBytes(const std::string& text, bool bom) {
  return (bom ? std::string("\xEF\xBB\xBF") : std::string()) + ReplaceLineEndings(text, EndOfLine());
}

void WriteText(Main& window, const std::string& text, const SaveTarget& target, bool bom) {
  Logging::WriteLog(ExportLog::kText, Logging::kLevelAlways);
  WorkCover cover(window);
  target.Save(TextBytes(text, bom));
}

// A name beside the target that nothing else uses: ".qrv-export-" and eight random characters.
std::filesystem::path Beside(const std::filesystem::path& target, const std::string& what) {
  static std::mt19937 generator{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name = ".qrv-export-" + what + "-";
  for (int i = 0; i < 8; ++i) name += kLetters[pick(generator)];
  return target.parent_path() / name;
}

void RemoveAll(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error)
    Logging::WriteLog("Main.Export_RecordsAsText: " + path.string() + " stays: " + error.message(),
                      Logging::kLevelAlways);
}

// Writes each card as a file of a new folder beside the target, then puts that folder in the
// target's place: whoever looks finds what stood there before or every card, never a part. What
// stood there (a file, or a folder with its content) is removed only once the new folder is in
// place. On a failure the new folder goes, the target stays as it was, and the alert says why.
bool WriteCardFolder(const FolderItemPtr& target, const std::vector<RecordText::Card>& cards) {
  namespace fs = std::filesystem;
  const fs::path final = target->NativePath();
  std::error_code error;
  fs::path fresh;
  try {
    fresh = Beside(final, "new");
    if (!fs::create_directory(fresh, error)) {
      throw IOException(error ? error.message() : std::string("a file of its temporary name is in the way"));
    }
    for (const RecordText::Card& card : cards) {
      const FolderItemPtr file = FolderItem::FromPath((fresh / card.name).string());
      const BinaryStreamPtr stream = file ? file->CreateBinaryFile() : nullptr;
      if (!stream) throw IOException(card.name + " cannot be made");
      stream->Write(card.text.data(), card.text.size());
      stream->Close();
    }
    fs::path old;
    if (fs::symlink_status(final, error).type() != fs::file_type::not_found) {
      old = Beside(final, "old");
      fs::rename(final, old, error);
      if (error) throw IOException(error.message());
    }
    fs::rename(fresh, final, error);
    if (error) {
      const std::string reason = error.message();
      if (!old.empty()) {
        fs::rename(old, final, error);
        if (error)
          Logging::WriteLog("Main.Export_RecordsAsText: what stood at " + final.string() + " is now " +
                                old.string() + ": " + error.message(),
                            Logging::kLevelAlways);
      }
      throw IOException(reason);
    }
    if (!old.empty()) RemoveAll(old);
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.Export_RecordsAsText: " + final.string() + " was not written", e);
    if (!fresh.empty()) RemoveAll(fresh);
    ExportAlert(MainWindow(), QuotedText::Mark(final.string()) + " could not be written: " + e.what());
    return false;
  }
  Logging::WriteLog(
      "Main.Export_RecordsAsText: wrote " + std::to_string(cards.size()) + " cards into " + final.string(),
      Logging::kLevelAlways);
  return true;
}

}  // namespace

void Main::Export_StringAsText(const std::string& text, const std::string& name, const FileType& type,
                               bool bom) {
  WriteText(*this, text, SaveTarget(name, type, L::kSaveTextPrompt()), bom);
}

void Main::Export_FormatText(const std::string& text, const std::string& name, const FileType& type) {
  Logging::WriteLog(ExportLog::kText, Logging::kLevelAlways);
  WorkCover cover(*this);
  SaveTarget(name, type, L::kSaveTextPrompt()).Save(text);
}

void Main::Export_StringAsText(const std::string& text, const FolderItemPtr& item, const FileType& type,
                               bool bom) {
  (void)type;
  if (!item) return;
  WriteText(*this, text, SaveTarget(item), bom);
}

void Main::Export_RecordsAsText(RecordSet& records, const std::string& kind) {
  if (!m_CurrentQRVDevice) throw NilObjectException("Main.Export_RecordsAsText: no current device");
  Logging::WriteLog(
      std::string(ExportLog::kRecordsPrefix) + kind + " (" + std::to_string(records.RecordCount()) + ")",
      Logging::kLevelAlways);
  const bool contacts = CIEquals(kind, "contacts");
  std::string name = L::kExportButton();
  if (CIEquals(kind, "message")) {
    name = NavTitle ? NavTitle->Label() : std::string();
  } else if (CIEquals(kind, "calls")) {
    name = L::kCallCategory();
  } else if (CIEquals(kind, "notes")) {
    name = L::kNotesCategory();
  } else if (contacts) {
    name = L::kContactsCategory();
  }
  const std::shared_ptr<QRVAddressBook> book = m_CurrentQRVDevice->lab();

  // Contacts are one vCard file, or a folder of one file per person. One file is offered with the
  // cards' own type as the filter: the dialog gives the proposed name its filter's extension, and
  // cards saved as ".txt" are not taken for vCards. The folder takes any name.
  bool split = false;
  FileType type = AppFileTypes::Text();
  if (contacts) {
    UI_Alert(L::kMultifiles(), L::kLexNo(), L::kLexYes());
    split = UI_AlertResult() == L::kLexYes();
    type = split ? FileType{AppFileTypes::Text().name, "", "", ""} : AppFileTypes::Vcf();
  }

  WorkCover cover(*this);
  const FolderItemPtr file = SaveTarget(name, type, L::kSaveTextPrompt()).Choose();
  if (!file) return;

  UI_BarStatus(Variant(std::string()));
  UI_ProgressBarShow(true);
  WorkPump pump(*this);
  const auto progress = [&pump](int done, int total) {
    return pump.Tick(done, total, std::to_string(done) + "/" + std::to_string(total));
  };
  const auto stopped = [] {
    Logging::WriteLog("Main.Util_ExportRecordsAsText: stopped with Esc, nothing written",
                      Logging::kLevelAlways);
  };

  if (contacts) {
    // Each card is read afresh from the book, so an export shows what the book holds now.
    const std::optional<std::vector<RecordText::Card>> cards = RecordText::Cards(
        records,
        [&](const std::string& rowid) {
          if (!book) throw NilObjectException("Main.Export_RecordsAsText: no address book");
          return ABContact(*book, ABLeadingInteger(rowid), Logging::kLevelDetail).vcard();
        },
        progress);
    if (!cards) return stopped();
    if (split) {
      if (WriteCardFolder(file, *cards)) FileDialog::RememberSaved(file, file->NativePath());
      return;
    }
    std::string text;
    for (const RecordText::Card& card : *cards) text += card.text;
    SaveTarget::Write(file, text);
    return;
  }

  // One lookup per distinct number in one export.
  std::map<std::string, std::string> names;
  const auto nameFor = [&](const std::string& address) -> std::string {
    auto known = names.find(address);
    if (known != names.end()) return known->second;
    const ABContactPtr contact = book ? book->FindAddress(address) : nullptr;
    const std::string person = contact ? contact->display : QRVAddressBook::Util_FormatPhone(address);
    return names.emplace(address, person).first->second;
  };
  // The notes list keeps only the first part of each body: the export reads each note whole, one
  // at a time, from where the list read it. A note that cannot be read now fails the export.
  RecordText::BodyFor bodyFor;
  if (CIEquals(kind, "notes")) {
    bodyFor = [device = m_CurrentQRVDevice](const std::string& noteId) {
      std::optional<NoteBody> body = NotesData::Body(device, noteId);
      if (!body) throw IOException("the note " + noteId + " could not be read");
      return std::move(body->text);
    };
  }
  // Written as it is made: a long history is never held as one text.
  SaveTarget::Write(file, [&](const SaveTarget::Sink& sink) {
    if (RecordText::Write(records, kind, nameFor, progress, sink, bodyFor)) return true;
    stopped();
    return false;
  });
}

}  // namespace qrv
