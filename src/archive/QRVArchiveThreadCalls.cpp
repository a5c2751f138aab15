// The call copy: the calls of a backup dated after the newest call archived for the device.
#include <exception>

#include "archive/QRVArchiveThread.h"
#include "common/Database_Utils.h"
#include "log/Logging.h"
#include "platform/db/DatabaseRecord.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

// The column type codes of a record set (RecordSet::ColumnType).
constexpr int kTypeText = 5;
constexpr int kTypeInteger = 3;
constexpr int kTypeInt64 = 19;
constexpr int kTypeDouble = 7;

}  // namespace

void QRVArchiveThread::ProcessCalls(const QRVmdbackupPtr& entry) {
  CopyCalls(entry, "QRVArchiveThread.ProcessCalls", true);
}

void QRVArchiveThread::ProcessCalls1(const QRVmdbackupPtr& entry) {
  CopyCalls(entry, "QRVArchiveThread.ProcessCalls1", false);
}

void QRVArchiveThread::CopyCalls(const QRVmdbackupPtr& entry, const std::string& logName, bool trace) {
  Logging::WriteLog(logName, Logging::kLevelAlways);
  if (archive_ && archive_->Connect()) {
    try {
      if (trace)
        Logging::WriteLog("QRVArchiveThread.processDatabase attempting to parse known file.",
                          Logging::kLevelTrace);
      DatabasePtr backup = entry ? entry->Database() : nullptr;
      if (!backup) throw NilObjectException("no database for the call history");
      if (!backup->Connect()) {
        Logging::WriteLog("QRVArchiveThread.ProcessDatabase Error: Could Not Connect", Logging::kLevelAlways);
        // The line of its own says which file it was, and why.
        Logging::WriteLog(logName + " could not open " + entry->Dataname() + ": " + backup->ErrorMessage(),
                          Logging::kLevelAlways);
      }

      // The newest archived date, compared as a number with its fraction: the archive's date
      // column is TEXT, where "99999999" would sort above "1000000000", and a whole-number reading
      // would take 500.7 for 500 and copy that call again on every run. The archive holds each
      // date in SQLite's text form of the number, which rounds a long fraction; the backup's dates
      // are compared through that same form, so the newest call equals its archived copy.
      RecordSetPtr newest = archive_->SQLSelect("SELECT MAX(CAST(DATE AS REAL)) from call WHERE device_id=?",
                                                {Device->identifier()});
      if (!newest) throw DatabaseException("newest call: " + archive_->ErrorMessage(), archive_->ErrorCode());
      std::string sql = "SELECT DATE,address,duration,flags,id FROM call";
      std::vector<Database::Value> params;
      if (!newest->IsEOF() && !newest->IdxField(1).IsNull()) {
        sql += " WHERE CAST(CAST(DATE AS TEXT) AS REAL)>?";
        params.emplace_back(newest->IdxField(1).DoubleValue());
      }
      if (!Database_Utils::OnlyTables(*backup, {"call"})) throw DatabaseException("calls: call is no table");
      RecordSetPtr rows = Budget().Select(*backup, sql, params, "the calls of " + entry->name());
      if (!rows) throw DatabaseException("calls: " + backup->ErrorMessage(), backup->ErrorCode());

      const std::string modified = ModificationDate();
      const std::string identifier = Device->identifier();
      const int fields = rows->FieldCount();
      for (; !rows->IsEOF(); rows->MoveNext()) {
        DatabaseRecord record;
        record.Column("device_id", identifier);
        for (int i = 1; i <= fields; ++i) {
          DatabaseField field = rows->IdxField(i);
          int type = rows->ColumnType(i);
          // A value with a fraction in a column of integers (SQLite keeps a REAL there as it is)
          // is kept as it is too, rather than cut to its whole part.
          if ((type == kTypeInteger || type == kTypeInt64) && !field.IsNull() &&
              field.DoubleValue() != static_cast<double>(field.Int64Value())) {
            type = kTypeDouble;
          }
          switch (type) {
            case kTypeText:
              record.Column(field.Name(), field.StringValue());
              break;
            case kTypeInteger:
              record.IntegerColumn(field.Name(), field.IntegerValue());
              break;
            case kTypeInt64:
              record.Int64Column(field.Name(), field.Int64Value());
              break;
            // A fractional date or duration is kept as it is.
            case kTypeDouble:
              record.DoubleColumn(field.Name(), field.DoubleValue());
              break;
            default:
              break;  // blobs and values of no known type stay empty
          }
        }
        record.Column("modification_date", modified);
        archive_->InsertRecord("call", record);
        if (archive_->Error())
          throw DatabaseException("call insert: " + archive_->ErrorMessage(), archive_->ErrorCode());
        Application::YieldToNextThread();
      }
    } catch (const RuntimeException& e) {
      Logging::WriteFailure("! EXCEPTION" + logName, e);
      if (tempdb) tempdb->Close();
      throw;
    }
  }
  Logging::WriteLog("QRVArchiveThread.processDatabase normal EXIT", Logging::kLevelDetail);
}

}  // namespace qrv
