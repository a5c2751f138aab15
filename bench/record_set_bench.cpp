// The record set at the size of a long message history: reading 100,000 rows of a message table
// (an integer key, an address, a date, a text of up to 200 bytes, flags) into a set, and reading
// every field of every row back out of it, as the screens and the record export do. The peak
// resident size is reported beside the time, as a set is held whole in memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/DatabaseField.h"
#include "platform/db/RecordSet.h"

namespace {

using namespace qrv;

constexpr int kRows = 100'000;

// Writes the table once per run, in one statement.
const std::string& TheDatabase() {
  static const std::string file = [] {
    const auto folder =
        std::filesystem::temp_directory_path() / ("record_set_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "sms.db").string();
    std::filesystem::remove(path);
    Database db(path);
    if (!db.CreateDatabaseFile()) throw std::runtime_error("cannot create " + path);
    db.SQLExecute(
        "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text "
        "TEXT, "
        "flags INTEGER);"
        "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < " +
        std::to_string(kRows) +
        ") INSERT INTO message (address, date, text, flags) SELECT printf('+1555%07d', n % 1000), "
        "300000000 + n * 60, printf('%.*c & more', 1 + n % 200, char(97 + n % 26)), 2 + n % 2 FROM k");
    if (db.Error()) throw std::runtime_error(path + ": " + db.ErrorMessage());
    return path;
  }();
  return file;
}

void ReportPeak(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SelectMessages(benchmark::State& state) {
  Database db(TheDatabase());
  db.ReadOnly(true);
  if (!db.Connect()) throw std::runtime_error(db.ErrorMessage());
  for (auto _ : state) {
    RecordSetPtr rows = db.SQLSelect("SELECT * FROM message");
    if (!rows || rows->RecordCount() != kRows) throw std::runtime_error("the rows were not read");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  ReportPeak(state);
}
BENCHMARK(BM_SelectMessages)->Unit(benchmark::kMillisecond);

void BM_ReadEveryField(benchmark::State& state) {
  Database db(TheDatabase());
  db.ReadOnly(true);
  if (!db.Connect()) throw std::runtime_error(db.ErrorMessage());
  RecordSetPtr rows = db.SQLSelect("SELECT * FROM message");
  if (!rows) throw std::runtime_error(db.ErrorMessage());
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext()) {
      bytes += static_cast<std::size_t>(rows->Field("ROWID").Int64Value());
      bytes += rows->Field("address").StringValue().size();
      bytes += static_cast<std::size_t>(rows->Field("date").Int64Value());
      bytes += rows->Field("text").StringValue().size();
      bytes += static_cast<std::size_t>(rows->Field("flags").Int64Value());
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadEveryField)->Unit(benchmark::kMillisecond);

}  // namespace
