// The address book's name lookup: reading the names of a book of 10,000 persons (two numbers and
// an e-mail address each, many numbers sharing their last four digits), and answering 50,000
// addresses after it, half of them in the book. Then the contact list of that book (its rows and
// list table, as the screen builds them before it draws) and the export of every person's card.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "backup/index/ABContact.h"
#include "backup/index/QRVAddressBook.h"
#include "export/RecordText.h"
#include "platform/db/Database.h"
#include "views/contacts/ContactsData.h"
#include "views/contacts/ContactsView.h"
#include "views/contacts/QRVDataboxListDB.h"

namespace {

using namespace qrv;

constexpr int kPersons = 10'000;
constexpr int kAddresses = 50'000;

struct Book {
  std::filesystem::path file;
  std::vector<std::string> addresses;
};

// Writes the book once per run, with bound values, in one transaction.
const Book& TheBook() {
  static const Book book = [] {
    Book made;
    const auto folder =
        std::filesystem::temp_directory_path() / ("contacts_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    made.file = folder / "AddressBook.sqlitedb";
    std::filesystem::remove(made.file);
    Database db(made.file.string());
    if (!db.CreateDatabaseFile()) throw std::runtime_error("cannot create " + made.file.string());
    // The tables and indexes a card reads, as the device has them.
    db.SQLExecute(
        "CREATE TABLE ABPerson (ROWID INTEGER PRIMARY KEY, first TEXT, middle TEXT, last TEXT, organization "
        "TEXT, prefix TEXT, suffix TEXT, note TEXT);"
        "CREATE TABLE ABMultiValue (UID INTEGER PRIMARY KEY, record_id INTEGER, property INTEGER, identifier "
        "INTEGER, label INTEGER, value TEXT);"
        "CREATE TABLE ABPhoneLastFour (multivalue_id INTEGER PRIMARY KEY, value TEXT);"
        "CREATE INDEX lastfour ON ABPhoneLastFour (value);"
        "CREATE INDEX multivalue_record ON ABMultiValue (record_id);"
        "CREATE TABLE ABMultiValueLabel (value TEXT);"
        "CREATE TABLE ABMultiValueEntryKey (value TEXT);"
        "CREATE TABLE ABMultiValueEntry (parent_id INTEGER, key INTEGER, value TEXT);"
        "CREATE INDEX entry_parent ON ABMultiValueEntry (parent_id);"
        "CREATE TABLE ABGroup (ROWID INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE ABGroupMembers (UID INTEGER PRIMARY KEY, group_id INTEGER, member_type INTEGER, "
        "member_id INTEGER);"
        "CREATE INDEX member ON ABGroupMembers (member_id);"
        "INSERT INTO ABMultiValueLabel (value) VALUES ('_$!<Mobile>!$_');");
    db.SQLExecute("BEGIN");
    std::mt19937 random(42);
    const auto digits = [&random](int count) {
      std::string text;
      for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
      return text;
    };
    std::int64_t uid = 0;
    std::vector<std::string> stored;
    for (int i = 1; i <= kPersons; ++i) {
      db.SQLExecute(
          "INSERT INTO ABPerson (ROWID, first, middle, last, organization) VALUES (?, ?, '', ?, '')",
          {i, "First" + std::to_string(i % 97), "Last" + std::to_string(i)});
      const std::string mobile = "555" + digits(3) + std::to_string(1000 + random() % 3000);
      const std::string landline = digits(3) + std::to_string(1000 + random() % 3000);
      for (const std::string& number : {mobile, landline}) {
        db.SQLExecute(
            "INSERT INTO ABMultiValue (UID, record_id, property, label, value) VALUES (?, ?, 3, 1, ?)",
            {++uid, i, number});
        db.SQLExecute("INSERT INTO ABPhoneLastFour VALUES (?, ?)", {uid, number.substr(number.size() - 4)});
      }
      db.SQLExecute("INSERT INTO ABMultiValue (UID, record_id, property, value) VALUES (?, ?, 4, ?)",
                    {++uid, i, "p" + std::to_string(i) + "@x.example"});
      stored.push_back(mobile);
      stored.push_back("+1 " + landline);
      stored.push_back("P" + std::to_string(i) + "@X.example");
    }
    db.SQLExecute("COMMIT");
    for (int a = 0; a < kAddresses; ++a) {
      made.addresses.push_back(a % 2 == 0 ? stored[random() % stored.size()]
                                          : "+44 " + digits(6) + std::to_string(1000 + random() % 3000));
    }
    return made;
  }();
  return book;
}

void BM_NamesBuilt(benchmark::State& state) {
  const Book& book = TheBook();
  for (auto _ : state) {
    QRVAddressBook lab;
    lab.DatabaseFile(book.file.string());
    lab.ReadOnly(true);
    benchmark::DoNotOptimize(lab.Names().displays.size());
  }
  state.counters["persons"] = kPersons;
}
BENCHMARK(BM_NamesBuilt)->Unit(benchmark::kMillisecond);

void BM_FindAddressAfterNames(benchmark::State& state) {
  const Book& book = TheBook();
  QRVAddressBook lab;
  lab.DatabaseFile(book.file.string());
  lab.ReadOnly(true);
  lab.Names();
  for (auto _ : state) {
    std::size_t length = 0;
    for (const std::string& address : book.addresses) length += lab.FindAddress(address)->display.size();
    benchmark::DoNotOptimize(length);
  }
  state.counters["addresses"] = kAddresses;
  state.counters["per_address"] = benchmark::Counter(
      kAddresses, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FindAddressAfterNames)->Unit(benchmark::kMillisecond);

// The peak resident memory of the process so far, in megabytes.
double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The contact list's work between the pick and the drawing: the person records in one query,
// their rows by the display rule, the list table in one transaction and the list's rows.
void BM_ContactList(benchmark::State& state) {
  const Book& book = TheBook();
  for (auto _ : state) {
    QRVAddressBook lab;
    lab.DatabaseFile(book.file.string());
    lab.ReadOnly(true);
    RecordSetPtr persons = ContactsData::Persons(lab);
    const std::vector<ContactRow> rows = ContactsData::Rows(*persons);
    QRVDataboxListDB table;
    table.Append(ContactsView::ListTableRows(rows));
    benchmark::DoNotOptimize(ContactsView::ListRows(rows, nullptr).size());
  }
  state.counters["persons"] = kPersons;
}
BENCHMARK(BM_ContactList)->Unit(benchmark::kMillisecond);

// The export of every person into one file's text: a fresh card per record, read from the book.
void BM_ExportAllContacts(benchmark::State& state) {
  const Book& book = TheBook();
  std::size_t bytes = 0;
  for (auto _ : state) {
    QRVAddressBook lab;
    lab.DatabaseFile(book.file.string());
    lab.ReadOnly(true);
    RecordSetPtr persons = ContactsData::Persons(lab);
    const auto cards = RecordText::Cards(
        *persons, [&](const std::string& rowid) { return ABContact(lab, ABLeadingInteger(rowid)).vcard(); },
        [](int, int) { return true; });
    std::string text;
    for (const RecordText::Card& card : *cards) text += card.text;
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["persons"] = kPersons;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ExportAllContacts)->Unit(benchmark::kMillisecond);

}  // namespace
