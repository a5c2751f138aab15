// Copying a device into a new archive file, and a second run over the same backup that finds
// nothing new.
//
// The default run uses a small device (1,000 messages, 200 calls, 20 notes) so that it stays
// quick; set QRV_BENCH_LARGE=1 for the device of 100,000 messages, 20,000 calls and 2,000 notes.
// Counters: the rows the run wrote; copy_peak_MB, the peak of resident memory during the measured
// run above what was resident when it began (the backup and the archive are made before, and do
// not count); process_peak_MB, the whole process's peak, fixture included.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "BenchMemory.h"
#include "archive/ArchiveSchema.h"
#include "archive/QRVArchiveThread.h"
#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/runtime/Application.h"
#include "plist/bplist.h"

namespace {

using namespace qrv;
namespace fs = std::filesystem;

// Times QRVArchiveThread copying a generated phone backup into an SQLite archive. TheWorld builds
// the backup on first use, through WriteBackup, and both benchmarks share it; its folder goes when
// the static World is destroyed at exit. Each iteration makes its own archive with NewArchiveFile,
// opens a qrvDevice on the shared backup, takes a RunPeak as its memory baseline and then lets
// RunOnce drive the thread to its end. Timing is paused around everything but the measured
// RunOnce, and SetCounters reports the figures once the loop is over.
struct Size {
  int messages;
  int calls;
  int notes;
};

// Any value other than exactly "1", such as "yes" or "01", selects the small device. The braces
// fill Size by position: messages, calls, notes.
Size BenchSize() {
  const char* large = std::getenv("QRV_BENCH_LARGE");
  if (large && std::string(large) == "1") return {100000, 20000, 2000};
  return {1000, 200, 20};
}

// Linux gives ru_maxrss in KiB, so a reading of 204,800 becomes 200.
double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

using bench::StatusMB;

// The peak of resident memory from its construction on, above what was resident then. The
// kernel's high-water mark is reset first (clear_refs), so that the fixture made before cannot
// hide the run's own peak; where it cannot be reset, the rise of the process's peak is taken.
class RunPeak {
public:
  // The order matters: the mark is reset before the starting figures are read, so that the
  // baseline and the later peak belong to the same stretch of the run.
  RunPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the "5", so a refused write shows in good() only after this flush. A
    // failed open is caught by the same test.
    clear.flush();
    reset_ = clear.good();
    startResident_ = StatusMB("VmRSS");
    startPeak_ = PeakMB();
  }
  // With 80 MB resident at the start and a high-water mark of 230 MB, this answers 150. StatusMB
  // answers -1 for an unreadable field, hence the tests against zero before subtracting. When the
  // reset failed, the fallback answers 0 for a run that stays below a peak reached earlier.
  double MB() const {
    const double highWater = StatusMB("VmHWM");
    if (reset_ && startResident_ >= 0 && highWater >= 0) return highWater - startResident_;
    return PeakMB() - startPeak_;
  }

private:
  bool reset_ = false;
  double startResident_ = -1;
  double startPeak_ = 0;
};

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Rewinds first, so that the read covers the whole stream wherever its position was left.
std::string Bytes(const BinaryStreamPtr& stream) {
  stream->Position(0);
  return stream->Read(stream->Length());
}

// One ".mdinfo" record (Path and Domain in its Metadata) and its ".mddata", under the hashed
// name that the quick file tree looks for.
void WriteRecord(const fs::path& folder, const std::string& stem, const std::string& domain,
                 const std::string& path, const fs::path& data) {
  bplist metadata;
  metadata.SetKey("/Path", Variant(path));
  metadata.SetKey("/Domain", Variant(domain));
  metadata.SetKey("/Version", Variant(std::string("4.0")));
  bplist record;
  record.SetKey("/Version", Variant(std::string("4.0")));
  // The metadata goes in as a finished binary plist, a blob inside the outer plist and not a
  // nested dictionary, so its keys must all be set before this line.
  record.SetKey("/Metadata", Variant(std::static_pointer_cast<Object>(metadata.AsBinary())));
  WriteBytes(folder / (stem + ".mdinfo"), Bytes(record.AsBinary()));
  fs::copy_file(data, folder / (stem + ".mddata"), fs::copy_options::overwrite_existing);
}

// Database reports a failed statement through Error() and does not stop by itself here; turning
// that into an exception keeps a half-filled fixture from being measured.
void Exec(Database& db, const std::string& sql, const std::vector<Database::Value>& params = {}) {
  db.SQLExecute(sql, params);
  if (db.Error()) throw std::runtime_error(db.ErrorMessage() + ": " + sql);
}

void Create(Database& db) {
  if (!db.CreateDatabaseFile()) throw std::runtime_error(db.ErrorMessage() + ": " + db.DatabaseFile());
}

// The same number gives the same text in every run, and the "#" suffix keeps texts of different
// numbers distinct. `i` must not be negative, as it is cast to an unsigned index. Text(500) takes
// index 500 % 8 = 4, the Japanese line, adds " #500" and then, as a multiple of 500, 20,000
// letters x; the small device has two such messages, 500 and 1000.
std::string Text(int i) {
  static const std::vector<std::string> texts = {"On my way 🚗",
                                                 "Ça marche, à demain !",
                                                 "Meeting moved to 3pm — room 4",
                                                 "Привет, как дела?",
                                                 "了解しました。",
                                                 "OK",
                                                 "<b>not bold</b> & 'quoted'",
                                                 "👍🏽🇫🇷"};
  std::string text = texts[static_cast<std::size_t>(i) % texts.size()] + " #" + std::to_string(i);
  if (i % 500 == 0) text += std::string(20000, 'x');
  return text;
}

// A device of system 3.1 (".mdinfo" records) with its three databases.
fs::path WriteBackup(const fs::path& root, const Size& size) {
  const fs::path folder = root / "device";
  fs::create_directories(folder);
  const fs::path work = root / "work";
  fs::create_directories(work);

  {
    // Each database lives in a block of its own, so its handle is gone and its rows are committed
    // before WriteRecord copies the file below.
    Database sms((work / "sms.db").string());
    Create(sms);
    Exec(sms,
         "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, text "
         "TEXT, "
         "flags INTEGER, replace INTEGER, svc_center TEXT, group_id INTEGER, association_id INTEGER, height "
         "INTEGER, UIFlags INTEGER, version INTEGER, subject TEXT, country TEXT, headers BLOB, recipients "
         "BLOB, "
         "read INTEGER)");
    Exec(sms,
         "CREATE TABLE msg_pieces (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER, data BLOB, "
         "part_id INTEGER, preview_part INTEGER, content_type TEXT, height INTEGER, version INTEGER, flags "
         "INTEGER, content_id TEXT, content_loc TEXT, headers BLOB)");
    Exec(sms, "CREATE INDEX pieces_message_index ON msg_pieces(message_id)");
    // One transaction spans all the inserts; without it SQLite would commit each row separately,
    // which makes the large fixture very slow to build.
    Exec(sms, "BEGIN");
    // Message 100, for example, comes from +15551000100 with date 280006000, flags 2 and the
    // subject "Subject 100". Senders repeat after 300 numbers, flags alternate between 2 and 3,
    // and the subject is null except on every fiftieth message.
    for (int i = 1; i <= size.messages; ++i) {
      Exec(sms,
           "INSERT INTO message (ROWID, address, date, text, flags, subject, read) VALUES (?,?,?,?,?,?,1)",
           {i, "+1555" + std::to_string(1000000 + i % 300), 280000000 + i * 60, Text(i), 2 + i % 2,
            i % 50 == 0 ? Database::Value("Subject " + std::to_string(i)) : Database::Value()});
      // Every hundredth message also gets a row in msg_pieces, tied to it by message_id: ten for
      // the small device, 1,000 for the large one.
      if (i % 100 == 0) {
        Exec(sms,
             "INSERT INTO msg_pieces (message_id, data, part_id, preview_part, content_type, flags, "
             "content_id) "
             "VALUES (?,?,1,-1,'text/plain',4,'1')",
             {i, Database::Value::Blob("part text " + std::to_string(i))});
      }
    }
    Exec(sms, "COMMIT");
  }
  {
    Database calls((work / "call_history.db").string());
    Create(calls);
    Exec(calls,
         "CREATE TABLE call (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT, date INTEGER, duration "
         "INTEGER, flags INTEGER, id INTEGER)");
    Exec(calls, "BEGIN");
    // The numbers run from +15552000000 to +15552000499, apart from those of the messages.
    // Durations stay between 0 and 599, so a call whose number divides by 600 has a duration of
    // zero.
    for (int i = 1; i <= size.calls; ++i) {
      Exec(calls, "INSERT INTO call (address, date, duration, flags, id) VALUES (?,?,?,?,-1)",
           {"+1555" + std::to_string(2000000 + i % 500), 280000000 + i * 300, i % 600, 4 + i % 2});
    }
    Exec(calls, "COMMIT");
  }
  {
    Database notes((work / "notes.db").string());
    Create(notes);
    Exec(notes, "CREATE TABLE Note (creation_date INTEGER, title TEXT, summary TEXT, contains_cjk INTEGER)");
    Exec(notes, "CREATE TABLE note_bodies (note_id INTEGER, data TEXT, UNIQUE(note_id))");
    Exec(notes, "BEGIN");
    // The rowid is set explicitly because note_bodies refers to the note by that number; the two
    // inserts must use the same `i`.
    for (int i = 1; i <= size.notes; ++i) {
      Exec(notes, "INSERT INTO Note (rowid, creation_date, title, summary) VALUES (?,?,?,?)",
           {i, 290000000 + i * 1000, "Note " + std::to_string(i), Text(i)});
      Exec(notes, "INSERT INTO note_bodies (note_id, data) VALUES (?,?)",
           {i, "<div>" + Text(i * 7) + "</div>"});
    }
    Exec(notes, "COMMIT");
  }

  // The stems are literals, not computed from the domain and path beside them, so a changed path
  // needs its stem changed as well.
  WriteRecord(folder, "3d0d7e5fb2ce288813306e4d4636395e047a3d28", "HomeDomain", "Library/SMS/sms.db",
              work / "sms.db");
  WriteRecord(folder, "ff1324e6b949111b2fb449ecddb50c89c3699a78", "HomeDomain",
              "Library/CallHistory/call_history.db", work / "call_history.db");
  WriteRecord(folder, "740b7eaf93d6ea5d305e88bb349c8e9643f48c3b", "HomeDomain", "Library/Notes/notes.db",
              work / "notes.db");
  WriteBytes(folder / "Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>Display Name</key><string>Bench Phone</string>"
             "<key>Last Backup Date</key><date>2010-07-05T05:20:00Z</date>"
             "<key>Product Version</key><string>3.1.3</string>"
             "<key>Target Identifier</key><string>0123456789abcdef0123456789abcdef01234567</string>"
             "</dict></plist>\n");
  return folder;
}

struct World {
  ~World() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
  fs::path root;
  fs::path backup;
  Size size{};
};

World& TheWorld() {
  static World world;
  // An empty root marks the world as not yet built. Both benchmarks call this before their timed
  // loop, so building the backup is not in the measured time.
  if (world.root.empty()) {
    Logging::SetConsoleSink([](const std::string&) {});
    buildSettings::File_enableDirectRead(false);
    world.size = BenchSize();
    // The process number keeps benchmarks running at the same time in separate folders; the
    // removal that follows clears what an earlier process with the same number may have left.
    world.root = fs::temp_directory_path() / ("qrv_archive_bench_" + std::to_string(::getpid()));
    fs::remove_all(world.root);
    fs::create_directories(world.root);
    world.backup = WriteBackup(world.root, world.size);
  }
  return world;
}

ProtectedDBPtr NewArchiveFile(const fs::path& file) {
  fs::remove(file);
  // SQLite may take a journal left beside a database as an interrupted transaction and roll it
  // back into the new file, so it goes together with the database.
  fs::remove(file.string() + "-journal");
  auto archive = std::make_shared<ProtectedDB>();
  archive->DatabaseFile(FolderItem::FromPath(file.string()));
  ArchiveSchema::MakeNewArchive(*archive);
  ArchiveSchema::UpdateDatabase(*archive);
  return archive;
}

// Adds up the rows of the three tables in a single query; -1 means that the query gave no record
// set.
std::int64_t Rows(Database& archive) {
  RecordSetPtr rows = archive.SQLSelect(
      "SELECT (SELECT count(*) FROM message) + (SELECT count(*) FROM call) + (SELECT count(*) FROM "
      "note_bodies)");
  return rows ? rows->IdxField(1).Int64Value() : -1;
}

void RunOnce(const std::shared_ptr<qrvDevice>& device, const ProtectedDBPtr& archive) {
  device->Displayable(false);
  auto thread = std::make_shared<QRVArchiveThread>(device, archive);
  thread->Run();
  while (thread->State() != ThreadState::NotRunning) Application::YieldToNextThread();
  if (thread->failed) throw std::runtime_error("the archive run failed");
}

// Call it after the loop: the process's peak is read here, while the rows and the run's peak are
// those of the last iteration.
void SetCounters(benchmark::State& state, std::int64_t rows, double runPeakMB) {
  const World& world = TheWorld();
  state.counters["messages"] = world.size.messages;
  state.counters["calls"] = world.size.calls;
  state.counters["notes"] = world.size.notes;
  state.counters["rows_written"] = static_cast<double>(rows);
  state.counters["copy_peak_MB"] = runPeakMB;
  state.counters["process_peak_MB"] = PeakMB();
}

void BM_ArchiveFirstRun(benchmark::State& state) {
  World& world = TheWorld();
  std::int64_t written = 0;
  double runPeak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ProtectedDBPtr archive = NewArchiveFile(world.root / "first.data");
    auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(world.backup.string()), archive);
    // Made last before timing resumes, so that the memory of the open archive and the device
    // counts as baseline and not as growth.
    const RunPeak peak;
    state.ResumeTiming();
    RunOnce(device, archive);
    state.PauseTiming();
    // Read before Rows and Close, whose own memory use could otherwise raise the mark.
    runPeak = peak.MB();
    written = Rows(*archive);
    archive->Close();
    state.ResumeTiming();
  }
  SetCounters(state, written, runPeak);
}

void BM_ArchiveSecondRun(benchmark::State& state) {
  World& world = TheWorld();
  std::int64_t written = 0;
  double runPeak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ProtectedDBPtr archive = NewArchiveFile(world.root / "second.data");
    auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(world.backup.string()), archive);
    // This untimed run fills the archive; the measured one below repeats it with the same device
    // object and archive.
    RunOnce(device, archive);
    const std::int64_t before = Rows(*archive);
    // Built after the first copy, so that the reset drops that copy's peak from the figure.
    const RunPeak peak;
    state.ResumeTiming();
    RunOnce(device, archive);
    state.PauseTiming();
    runPeak = peak.MB();
    // The difference leaves out what the first run wrote: 1,220 rows before and 1,220 after give
    // 0.
    written = Rows(*archive) - before;
    archive->Close();
    state.ResumeTiming();
  }
  SetCounters(state, written, runPeak);
}

// A fixed single iteration stops the library from repeating the run to reach its minimum time, as
// each repeat would also need a new archive prepared.
BENCHMARK(BM_ArchiveFirstRun)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ArchiveSecondRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
