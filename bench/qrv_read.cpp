// One read as a whole process, to time with /usr/bin/time beside other readers of the same file:
//
//   qrv_read plist FILE            reads a property list (binary or XML) into its document
//   qrv_read tree FOLDER [CACHE]   builds the file tree of a Manifest.mbdb/.mbdx backup; with
//                                  CACHE, also saves the tree there as the tree cache is saved
//   qrv_read rows DB TABLE         loads every row of the table ("SELECT * FROM TABLE")
//   qrv_read tsv DB TABLE OUT      writes those rows as the record export writes them, the table's
//                                  name as the kind ("message", "call"...), names from the
//                                  AddressBook.sqlitedb beside DB when there is one
//   qrv_read calls DB [ADDRESSBOOK]
//                                  builds the call page of DB's call table as the window does (a
//                                  name per distinct number from ADDRESSBOOK) and prints it
//   qrv_read ics DB                writes every event of the calendar database DB as one
//                                  iCalendar text, as the calendar export does, and prints it
//   qrv_read export CACHE BACKUP OUT
//                                  copies every file of the tree cache CACHE (made by "tree")
//                                  out of BACKUP into the new folder OUT, as the file browser's
//                                  export of the whole tree does
//   qrv_read convo SMSDB KEY VERSION
//                                  builds the page of one conversation of a messages database
//                                  (KEY a group number, or the older form's address key) as a
//                                  device of that version number shows it; prints the fragments
//   qrv_read convos SMSDB VERSION  builds the conversation list's rows; prints one line a row
//
// Prints what it read, so that a run can be checked against the other readers.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "BenchDevice.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "export/FolderHandle.h"
#include "export/RecordText.h"
#include "export/TreeExport.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "views/calls_notes_calendars/CallsData.h"
#include "views/calls_notes_calendars/CallsView.h"
#include "views/calls_notes_calendars/vEvent.h"
#include "views/messages/MessagesData.h"
#include "views/messages/MessagesView.h"

namespace {

using namespace qrv;

// The platform's file items name absolute paths only.
std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

int Usage() {
  std::fprintf(
      stderr,
      "usage: qrv_read plist FILE | qrv_read tree FOLDER [CACHE] | qrv_read rows|tsv DB TABLE [OUT] | "
      "qrv_read calls DB [ADDRESSBOOK] | qrv_read ics DB | qrv_read export CACHE BACKUP OUT | "
      "qrv_read convo SMSDB KEY VERSION | qrv_read convos SMSDB VERSION\n");
  return 2;
}

int ReadPlist(const std::string& path) {
  bplist list(FolderItem::FromPath(path), false);
  if (!list.xmlplist) {
    std::fprintf(stderr, "%s: not a property list that reads\n", path.c_str());
    return 1;
  }
  XmlNodePtr root = list.xmlplist->DocumentElement();
  XmlNodePtr top = root ? root->FirstChild() : nullptr;
  std::printf("top %s of %d children\n", top ? top->Name().c_str() : "(none)", top ? top->ChildCount() : 0);
  return 0;
}

int ReadTree(const std::string& folder, const std::string& cache) {
  auto device = std::make_shared<bench::BenchDevice>(folder);
  std::shared_ptr<bplist> tree = bench::BuildTree(device);
  std::printf("files %d, folders %d, bad %d\n", device->TreeFileCount, device->TreeFolderCount,
              device->TreeBadCount);
  if (!cache.empty()) {
    tree->Save(FolderItem::FromPath(cache), false);
  }
  return 0;
}

RecordSetPtr Rows(Database& database, const std::string& path, const std::string& table) {
  database.DatabaseFile(path);
  database.ReadOnly(true);
  if (!database.Connect()) throw std::runtime_error(path + ": " + database.ErrorMessage());
  RecordSetPtr rows = database.SQLSelect("SELECT * FROM \"" + table + "\"");
  if (!rows) throw std::runtime_error(path + ": " + database.ErrorMessage());
  return rows;
}

int LoadRows(const std::string& path, const std::string& table) {
  Database database;
  RecordSetPtr rows = Rows(database, path, table);
  std::printf("rows %d\n", rows->RecordCount());
  return 0;
}

int WriteTsv(const std::string& path, const std::string& table, const std::string& out) {
  Database database;
  RecordSetPtr rows = Rows(database, path, table);
  QRVAddressBook book;
  const std::string bookFile = (std::filesystem::path(path).parent_path() / "AddressBook.sqlitedb").string();
  const bool hasBook = std::filesystem::exists(bookFile);
  if (hasBook) {
    book.DatabaseFile(bookFile);
    book.ReadOnly(true);
  }
  // One look-up per distinct address, as the window's export does.
  std::map<std::string, std::string> names;
  const auto nameFor = [&](const std::string& address) -> std::string {
    auto known = names.find(address);
    if (known != names.end()) return known->second;
    const ABContactPtr contact = hasBook ? book.FindAddress(address) : nullptr;
    return names.emplace(address, contact ? contact->display : std::string()).first->second;
  };
  // Written as the export writes it: in pieces as they are made, never the whole text at once.
  std::ofstream file(out, std::ios::binary);
  std::size_t bytes = 0;
  RecordText::Write(
      *rows, table, nameFor, [](int, int) { return true; },
      [&](std::string_view piece) {
        file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        bytes += piece.size();
      });
  if (!file) throw std::runtime_error(out + ": not written");
  std::printf("rows %d, %zu bytes\n", rows->RecordCount(), bytes);
  return 0;
}

void Print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    throw std::runtime_error("stdout: not written");
}

// The rows of a query of the database at `path`, opened read-only.
RecordSetPtr Query(Database& database, const std::string& path, const std::string& sql) {
  database.DatabaseFile(path);
  database.ReadOnly(true);
  if (!database.Connect()) throw std::runtime_error(path + ": " + database.ErrorMessage());
  RecordSetPtr rows = database.SQLSelect(sql);
  if (!rows) throw std::runtime_error(path + ": " + database.ErrorMessage());
  return rows;
}

int ShowCalls(const std::string& path, const std::string& bookFile) {
  Database database;
  RecordSetPtr rows = Query(database, path, "SELECT flags,date,address,duration FROM 'call'");
  const std::optional<std::vector<CallEntry>> calls = CallsData::Entries(*rows);
  if (!calls) throw std::runtime_error(path + ": no calls");
  QRVAddressBook book;
  if (!bookFile.empty()) {
    book.DatabaseFile(bookFile);
    book.ReadOnly(true);
  }
  // One answer per distinct number, as the window's page asks.
  std::map<std::string, std::string> names;
  const auto nameFor = [&](const std::string& address) -> const std::string& {
    auto known = names.find(address);
    if (known != names.end()) return known->second;
    const ABContactPtr contact = bookFile.empty() ? nullptr : book.FindAddress(address);
    return names.emplace(address, contact ? contact->display : address).first->second;
  };
  const std::string page = CallsView::Page(*calls, nameFor, nullptr);
  Print(page);
  std::fprintf(stderr, "calls %zu, names %zu, %zu bytes\n", calls->size(), names.size(), page.size());
  return 0;
}

int WriteIcs(const std::string& path) {
  Database database;
  RecordSetPtr rows = Query(database, path, "SELECT ROWID AS ROWID, * FROM Event");
  vEvent events(rows, "0123456789abcdef0123456789abcdef01234567", 1.8e9);
  const std::string text = events.text();
  Print(text);
  std::fprintf(stderr, "events %d, %zu bytes\n", rows->RecordCount(), text.size());
  return 0;
}

int ExportTree(const std::string& cache, const std::string& backup, const std::string& out) {
  bplist tree(FolderItem::FromPath(cache), false);
  XmlNodePtr files = tree.xmlplist ? tree.Key("/Files", true).As<XmlNode>() : nullptr;
  if (!files) {
    std::fprintf(stderr, "%s: no file tree\n", cache.c_str());
    return 1;
  }
  // The hashed data files of a Manifest.mbdb backup, opened as the window's export opens them.
  TreeExport writer(
      [&backup](const std::string& name) -> TreeExport::Source {
        UniqueFd fd(::open((backup + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) return {UniqueFd(), std::strerror(errno)};
        return {std::move(fd), {}};
      },
      nullptr);
  const auto [parent, name] = std::make_pair(std::filesystem::path(out).parent_path().string(),
                                             std::filesystem::path(out).filename().string());
  writer.Write(*files, FolderHandle::Open(parent), name, "/Files");
  std::printf("files %d of %d, skipped %zu\n", writer.Written(), writer.Counted(), writer.Skipped().size());
  return 0;
}

}  // namespace

namespace {

// A device that is nothing but its messages database: no backup folder or file tree, so a
// part's file is named "not found" as on a backup that lacks it; its parts are still read.
class MessagesDevice : public qrvDevice {
public:
  explicit MessagesDevice(std::int32_t version) : version_(version) {}
  std::int32_t versionInt() override { return version_; }
  std::string identifier() override { return "bench"; }
  std::shared_ptr<bplist> filetree() override { return nullptr; }

private:
  std::int32_t version_;
};

std::int32_t Version(const std::string& text) {
  std::size_t end = 0;
  const int version = std::stoi(text, &end);
  if (end != text.size() || version <= 0) throw std::runtime_error("not a version number: " + text);
  return version;
}

void OpenMessages(Database& database, const std::string& path) {
  database.DatabaseFile(path);
  database.ReadOnly(true);
  if (!database.Connect()) throw std::runtime_error(path + ": " + database.ErrorMessage());
}

int WriteConversation(const std::string& path, const std::string& key, const std::string& version) {
  // The previews are checked by the picture reader, whose toolkit needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  MessagesDevice device(Version(version));
  Database database;
  OpenMessages(database, path);
  const ConversationPage page =
      MessagesData::Conversation(device, Source::Backup, database, key, std::nullopt, false, nullptr);
  const BubbleTemplate bubbles =
      BubbleTemplate::Load(QRV_SOURCE_DIR "/resources/Support/com.tovramesh-kl.wQAR.xml");
  const std::string html = MessagesView::Page(page.messages, bubbles, EmojiSettings{true, {}}, false);
  std::fwrite(html.data(), 1, html.size(), stdout);
  std::fprintf(stderr, "messages %zu, %zu bytes\n", page.messages.size(), html.size());
  return 0;
}

int WriteConversations(const std::string& path, const std::string& version) {
  MessagesDevice device(Version(version));
  Database database;
  OpenMessages(database, path);
  const std::vector<ConversationSummary> list = MessagesData::Conversations(device, Source::Backup, database);
  for (const ConversationSummary& conversation : list) {
    const ListRow row = MessagesView::ConversationRow(conversation, nullptr, nullptr);
    std::printf("%s\t%s\t%s\n", row.Text().c_str(), std::string(MarkText(row.mark)).c_str(), row.key.c_str());
  }
  std::fprintf(stderr, "conversations %zu\n", list.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Logging::SetConsoleSink([](const std::string&) {});
  if (argc < 3) {
    return Usage();
  }
  const std::string what = argv[1];
  try {
    if (what == "plist" && argc == 3) {
      return ReadPlist(Absolute(argv[2]));
    }
    if (what == "tree" && argc <= 4) {
      return ReadTree(Absolute(argv[2]), argc == 4 ? Absolute(argv[3]) : "");
    }
    if (what == "rows" && argc == 4) {
      return LoadRows(Absolute(argv[2]), argv[3]);
    }
    if (what == "tsv" && argc == 5) {
      return WriteTsv(Absolute(argv[2]), argv[3], Absolute(argv[4]));
    }
    if (what == "calls" && argc <= 4) {
      return ShowCalls(Absolute(argv[2]), argc == 4 ? Absolute(argv[3]) : "");
    }
    if (what == "ics" && argc == 3) {
      return WriteIcs(Absolute(argv[2]));
    }
    if (what == "export" && argc == 5) {
      return ExportTree(Absolute(argv[2]), Absolute(argv[3]), Absolute(argv[4]));
    }
    if (what == "convo" && argc == 5) {
      return WriteConversation(Absolute(argv[2]), argv[3], argv[4]);
    }
    if (what == "convos" && argc == 4) {
      return WriteConversations(Absolute(argv[2]), argv[3]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qrv_read: %s\n", e.what());
    return 1;
  }
  return Usage();
}
