/*
 * Runs queries against a small SQLite file and checks the record sets they return: moving through
 * rows, finding columns, converting values and telling column types. The fixture builds the
 * database before a test, Select hands back the set, and values are read through DatabaseField
 * objects, some of which are kept after the set has moved or closed. A set starts on its first
 * row, MoveNext takes it towards the end and MoveFirst takes it back, so a test that has run
 * through the rows must rewind before reading values again. Several tests let SQLite state the
 * expected answer itself, through CAST, typeof or length in the same query.
 */
#include "platform/db/RecordSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/Sandbox.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseField.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// A database file of its own for each test, holding the table t (id, name, score).
class RecordSetTest : public ::testing::Test {
protected:
  // The rows get the ids 1, 2 and 3 in the order of the VALUES list, which the tests that sort by
  // id rely on. A failed ASSERT here makes GoogleTest skip the test body, so no test runs on a
  // half-built table.
  void SetUp() override {
    path_ = test::Sandbox::NewFolder("recordset") / "data.sqlite";
    db_ = std::make_shared<Database>(path_.string());
    ASSERT_TRUE(db_->CreateDatabaseFile()) << db_->ErrorMessage();
    db_->SQLExecute(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL);"
        "INSERT INTO t (name, score) VALUES ('ann', 1.5), ('bob', NULL), ('cy', -2.0);");
    ASSERT_FALSE(db_->Error()) << db_->ErrorMessage();
  }

  // Uses EXPECT because ASSERT can't be used in a function that returns a value. A failed query
  // therefore still returns its null pointer, and callers must ASSERT_TRUE the result before using
  // it.
  RecordSetPtr Select(const std::string& sql) {
    RecordSetPtr rs = db_->SQLSelect(sql);
    EXPECT_TRUE(rs) << sql << ": " << db_->ErrorMessage();
    return rs;
  }

  // Reads from the current row onwards and leaves the set at its end. Calling it twice without
  // MoveFirst in between gives an empty list the second time.
  std::vector<std::string> Names(RecordSet& rs) {
    std::vector<std::string> names;
    for (; !rs.IsEOF(); rs.MoveNext()) names.push_back(rs.Field("name").StringValue());
    return names;
  }

  fs::path path_;
  std::shared_ptr<Database> db_;
};

TEST_F(RecordSetTest, CountsWithoutConsumingAndRewindsAnyNumberOfTimes) {
  RecordSetPtr rs = Select("SELECT id, name FROM t ORDER BY id");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->FieldCount(), 2);
  EXPECT_FALSE(rs->IsEOF());
  EXPECT_EQ(rs->Field("id").IntegerValue(), 1) << "the set stands on its first row";

  const std::vector<std::string> all = {"ann", "bob", "cy"};
  EXPECT_EQ(Names(*rs), all);
  EXPECT_TRUE(rs->IsEOF());
  rs->MoveNext();  // past the end: nothing happens
  EXPECT_TRUE(rs->IsEOF());
  // The count is that of the whole result, not of the rows still ahead, so it stays 3 at the end.
  EXPECT_EQ(rs->RecordCount(), 3);
  // Two rounds show that a rewound set can be run through and rewound again, not just once.
  for (int round = 0; round < 2; ++round) {
    rs->MoveFirst();
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(Names(*rs), all);
  }

  // Past the end a field still has its name, but reading a value is an error.
  const DatabaseField after = rs->Field("name");
  // Standing past the end differs from naming a missing column: the field here is not nil, and
  // even IsNull raises, because there is no row to ask.
  EXPECT_FALSE(after.IsNil());
  EXPECT_EQ(after.Name(), "name");
  EXPECT_THROW(after.StringValue(), OutOfBoundsException);
  EXPECT_THROW(after.IsNull(), OutOfBoundsException);
}

TEST_F(RecordSetTest, AnEmptySetIsAtItsEndAtOnceAndStillKnowsItsColumns) {
  RecordSetPtr rs = Select("SELECT id, name FROM t WHERE id > 100");
  ASSERT_TRUE(rs);
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(rs->RecordCount(), 0);
  // Neither move may step off an empty set or put it on a row that does not exist.
  rs->MoveNext();
  rs->MoveFirst();
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(rs->FieldCount(), 2);
  // Column positions count from 1, so 2 is name, the last of the two columns.
  EXPECT_EQ(rs->IdxField(2).Name(), "name");
  EXPECT_THROW(rs->Field("name").Int64Value(), OutOfBoundsException);
  // No row exists to judge by, so 3 comes from the declared INTEGER and 5 from TEXT.
  EXPECT_EQ(rs->ColumnType(1), 3) << "declared types still tell the column type";
  EXPECT_EQ(rs->ColumnType(2), 5);

  // A statement without result columns gives an empty set, not an error.
  RecordSetPtr none = Select("UPDATE t SET name = name WHERE 0");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->FieldCount(), 0);
  EXPECT_EQ(none->RecordCount(), 0);
  EXPECT_TRUE(none->IsEOF());
}

TEST_F(RecordSetTest, FieldsAreFoundByNameIgnoringCaseFirstMatchWinning) {
  // One row in each table makes the join a single row of four columns: ROWID, text, ROWID, type.
  // Positions 1 and 3 share a name but hold 7 and 99, so the value read tells which of them a
  // lookup found.
  db_->SQLExecute(
      "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT);"
      "CREATE TABLE msg_group (ROWID INTEGER PRIMARY KEY, type INTEGER);"
      "INSERT INTO message VALUES (7, 'hi'); INSERT INTO msg_group VALUES (99, 0);");
  RecordSetPtr rs = Select("SELECT * FROM message, msg_group");
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->FieldCount(), 4);
  EXPECT_EQ(rs->IdxField(1).Name(), "ROWID");
  EXPECT_EQ(rs->IdxField(3).Name(), "ROWID");
  for (const char* name : {"ROWID", "rowid", "RowId"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(rs->Field(name).Int64Value(), 7) << "the message's ROWID, the first column of that name";
  }
  EXPECT_EQ(rs->Field("TEXT").StringValue(), "hi");
  // The second ROWID is hidden from lookup by name and is reached by its position.
  EXPECT_EQ(rs->IdxField(3).Int64Value(), 99);

  // A missing column is nil: a presence test works, using it raises.
  for (const DatabaseField& missing :
       {rs->Field("subject"), rs->Field(""), rs->IdxField(0), rs->IdxField(5)}) {
    // Positions 0 and 5 lie just outside the valid range of 1 to 4. They give a nil field like an
    // unknown name does, whereas ColumnType raises at once for the same positions.
    EXPECT_TRUE(missing.IsNil());
    EXPECT_FALSE(missing);
    EXPECT_THROW(missing.StringValue(), NilObjectException);
    EXPECT_THROW(missing.Name(), NilObjectException);
  }
  EXPECT_THROW(rs->ColumnType(0), OutOfBoundsException);
  EXPECT_THROW(rs->ColumnType(5), OutOfBoundsException);

  // SQLite takes the bare name column from a row of its own choosing here, so the test checks that
  // column's label and leaves its value alone.
  RecordSetPtr aliased = Select("SELECT name AS Who, count(*) FROM t");
  ASSERT_TRUE(aliased);
  EXPECT_EQ(aliased->IdxField(1).Name(), "Who");
  EXPECT_EQ(aliased->IdxField(2).Name(), "count(*)");
  EXPECT_EQ(aliased->Field("COUNT(*)").IntegerValue(), 3);
}

// Each value read through every accessor, against SQLite's own conversion of the same value
// (CAST), so that our readings agree with the library's on every storage class.
TEST_F(RecordSetTest, ConversionsAgreeWithSQLitesOwnCasts) {
  // Besides plain numbers, the list holds text that is numeric only at its start, blanks around
  // digits, values at and just past the 64-bit limits, and blobs read as text. Integer and real
  // readings can part ways: for '1e3' SQLite's cast to INTEGER stops at the e and gives 1, while
  // the cast to REAL gives 1000.
  const char* expressions[] = {
      "NULL",
      "0",
      "42",
      "-7",
      "3000000000",
      "9223372036854775807",
      "-9223372036854775808",
      "2.5",
      "-2.7",
      "290340000.0",
      "0.1",
      "1e300",
      "-1e300",
      "1e-300",
      "'12abc'",
      "'abc'",
      "''",
      "'  -3.5e2x'",
      "' +17 '",
      "char(9, 10, 11, 12, 13) || '8'",
      "'1e3'",
      "'1.5e3'",
      "'12.5e-1'",
      "'.5'",
      "'5.'",
      "'-'",
      "'e5'",
      "'1e'",
      "'1e+'",
      "'0x1A'",
      "'00012'",
      "'-0'",
      "'9223372036854775807'",
      "'9223372036854775808'",
      "'-9223372036854775808'",
      "'-9223372036854775809'",
      "'123456789012345678901234567890'",
      "'1e999'",
      "'-1e999'",
      "'1e-999'",
      "'TRUE'",
      "x''",
      "x'3132'",
      "x'00410042'",
      "x'2D3435' || ''",
  };
  for (const char* e : expressions) {
    SCOPED_TRACE(e);
    const std::string x = std::string("(") + e + ")";
    RecordSetPtr rs = Select("SELECT " + x + ", CAST(" + x + " AS INTEGER), CAST(" + x + " AS REAL), CAST(" +
                             x + " AS TEXT), typeof(" + x + ")");
    ASSERT_TRUE(rs);
    // The five columns are the raw value, its casts to INTEGER, REAL and TEXT, and its typeof.
    // Column 5 tells a NULL without relying on IsNull, which is itself under test.
    const DatabaseField value = rs->IdxField(1);
    const bool isNull = rs->IdxField(5).StringValue() == "null";
    EXPECT_EQ(value.IsNull(), isNull);
    EXPECT_EQ(value.Int64Value(), rs->IdxField(2).Int64Value());
    // IntegerValue keeps the low 32 bits of the 64-bit reading instead of clamping: 3000000000
    // becomes 3000000000 - 4294967296 = -1294967296.
    EXPECT_EQ(value.IntegerValue(),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(value.Int64Value())));
    const double real = value.DoubleValue();
    const double cast = rs->IdxField(3).DoubleValue();
    // The readings must be equal to the last bit, without tolerance. NaN is unequal to itself, so
    // two NaNs are accepted separately.
    EXPECT_TRUE(real == cast || (std::isnan(real) && std::isnan(cast))) << real << " vs " << cast;
    EXPECT_EQ(value.StringValue(), rs->IdxField(4).StringValue());
    EXPECT_EQ(value.NativeValue(), value.StringValue());
  }
}

TEST_F(RecordSetTest, ValuesOfEachStorageClass) {
  // The length is given because a string built from the literal alone would stop at the leading
  // zero byte and be empty.
  const std::string nulBlob("\0A\0B", 4);
  // The boolean does not simply follow the integer: '0.5' reads as integer 0 yet is true, and
  // 'True' is true although its numeric readings are 0, while 'no' is false. The blob x'00410042'
  // reads as 0 because its first byte is no digit, but its text keeps the four bytes.
  const struct {
    const char* expression;
    bool isNull;
    std::int32_t integer;
    std::int64_t int64;
    double real;
    std::string text;
    bool boolean;
  } cases[] = {
      {"NULL", true, 0, 0, 0.0, "", false},
      {"3000000000", false, -1294967296, 3000000000, 3e9, "3000000000", true},
      {"-1", false, -1, -1, -1.0, "-1", true},
      {"0", false, 0, 0, 0.0, "0", false},
      {"290340000.0", false, 290340000, 290340000, 290340000.0, "290340000.0", true},
      {"-2.7", false, -2, -2, -2.7, "-2.7", true},
      {"0.0", false, 0, 0, 0.0, "0.0", false},
      {"'12abc'", false, 12, 12, 12.0, "12abc", true},
      {"''", false, 0, 0, 0.0, "", false},
      {"'no'", false, 0, 0, 0.0, "no", false},
      {"'True'", false, 0, 0, 0.0, "True", true},
      {"'0.5'", false, 0, 0, 0.5, "0.5", true},
      {"x'00410042'", false, 0, 0, 0.0, nulBlob, false},
      {"x'3132'", false, 12, 12, 12.0, "12", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    RecordSetPtr rs = Select(std::string("SELECT ") + c.expression + " AS v");
    ASSERT_TRUE(rs);
    const DatabaseField f = rs->Field("v");
    EXPECT_EQ(f.IsNull(), c.isNull);
    EXPECT_EQ(f.IntegerValue(), c.integer);
    EXPECT_EQ(f.Int64Value(), c.int64);
    EXPECT_DOUBLE_EQ(f.DoubleValue(), c.real);
    EXPECT_EQ(f.StringValue(), c.text);
    EXPECT_EQ(f.NativeValue(), c.text);
    EXPECT_EQ(f.BooleanValue(), c.boolean);
  }
}

TEST_F(RecordSetTest, BlobsKeepEveryByte) {
  // 64 rounds of the 256 byte values make 16384 bytes, with zero bytes throughout, so a reading
  // that stopped at a zero would come out short.
  std::string bytes;
  for (int round = 0; round < 64; ++round) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  db_->SQLExecute("CREATE TABLE pieces (data BLOB, txt TEXT)");
  // The values are bound as parameters, which carries their zero bytes with an explicit length.
  // Value::Blob marks the first as a blob, while the plain string goes in as text.
  db_->SQLExecute("INSERT INTO pieces VALUES (?, ?)", {Database::Value::Blob(bytes), std::string("a\0b", 3)});
  RecordSetPtr rs = Select("SELECT data, txt, length(data) FROM pieces");
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Field("data").NativeValue(), bytes);
  EXPECT_EQ(rs->Field("txt").NativeValue(), std::string("a\0b", 3));
  // SQLite counts the stored bytes itself, so a loss on writing can be told from a loss on
  // reading.
  EXPECT_EQ(rs->IdxField(3).IntegerValue(), 64 * 256);
}

// A result much larger than one block of cells or bytes, with values of every size: short texts
// that fill blocks to their last byte, texts larger than a block, empty ones beside NULLs, reals
// whose value and text are kept together, blobs with NULs. Every value reads back as SQLite holds
// it, whichever block it landed in, and a field taken early still reads once the set is closed.
TEST_F(RecordSetTest, ALargeResultKeepsEveryValueWhereverItIsStored) {
  constexpr int kRows = 12000;
  db_->SQLExecute("CREATE TABLE big (n INTEGER, txt TEXT, r REAL, b BLOB)");
  // The order of the CASE branches matters, and the checking loop below must follow it. Row 11000
  // is a multiple of both 1000 and 11 and gets a long text, and row 143, a multiple of 11 and 13,
  // gets NULL. Row 1000 holds 41000 letters, while the ordinary texts run from 1 to 97 letters.
  db_->SQLExecute("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < " +
                  std::to_string(kRows) +
                  ") INSERT INTO big SELECT n, "
                  "CASE WHEN n % 1000 = 0 THEN printf('%.*c', 40000 + n, 'x') WHEN n % 11 = 0 THEN NULL "
                  "WHEN n % 13 = 0 THEN '' ELSE printf('%.*c', 1 + n % 97, char(65 + n % 26)) END, "
                  "n + 0.25, CASE WHEN n % 5 = 0 THEN CAST(x'00ff00' || n AS BLOB) ELSE NULL END FROM k");
  ASSERT_FALSE(db_->Error()) << db_->ErrorMessage();

  RecordSetPtr rs = Select("SELECT n, txt, r, b, CAST(r AS TEXT) AS rtext FROM big ORDER BY n");
  ASSERT_TRUE(rs);
  ASSERT_EQ(rs->RecordCount(), kRows);
  // Row 1 holds 1 + 1 % 97 = 2 letters of code 65 + 1, hence the "BB" expected after the set is
  // closed.
  const DatabaseField firstText = rs->Field("txt");
  // n advances together with the set and stands for the row number, which needs the ORDER BY in
  // the query. The checks inside are ASSERTs, so the first wrong row ends the test.
  for (int n = 1; !rs->IsEOF(); rs->MoveNext(), ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(rs->Field("n").Int64Value(), n);
    const DatabaseField txt = rs->Field("txt");
    if (n % 1000 == 0) {
      ASSERT_EQ(txt.StringValue(), std::string(static_cast<std::size_t>(40000 + n), 'x'));
    } else if (n % 11 == 0) {
      ASSERT_TRUE(txt.IsNull());
    } else if (n % 13 == 0) {
      ASSERT_FALSE(txt.IsNull());
      ASSERT_EQ(txt.StringValue(), "");
    } else {
      ASSERT_EQ(txt.StringValue(),
                std::string(static_cast<std::size_t>(1 + n % 97), static_cast<char>('A' + n % 26)));
    }
    // Exact comparison is right here, since n + 0.25 has an exact binary form for these n.
    ASSERT_EQ(rs->Field("r").DoubleValue(), n + 0.25);
    ASSERT_EQ(rs->Field("r").StringValue(), rs->Field("rtext").StringValue());
    const DatabaseField blob = rs->Field("b");
    if (n % 5 == 0) {
      ASSERT_EQ(blob.NativeValue(), std::string("\0\xff\0", 3) + std::to_string(n));
    } else {
      ASSERT_TRUE(blob.IsNull());
    }
  }
  rs->Close();
  EXPECT_EQ(firstText.StringValue(), "BB");
}

TEST_F(RecordSetTest, ColumnTypeFollowsTheDeclaredTypeThenTheValues) {
  // Some results follow from SQLite's affinity rules. FLOATING POINT contains INT and so makes an
  // integer column. STRING gives a numeric one, where '12' is stored as the integer 12 (code 3)
  // but 'abc' stays text (code 5). An integer beyond 32 bits in a later row raises 3 to 19, while
  // a later text leaves the 7 of a real as it is.
  const struct {
    const char* declared;  // nullptr: an untyped column
    const char* values;    // one or more rows
    int code;
  } cases[] = {
      {"INTEGER", "(5)", 3},
      {"INTEGER", "(5), (3000000000)", 19},
      {"int", "(NULL)", 3},
      {"BIGINT", "(1)", 19},
      {"int64", "(1)", 19},
      {"FLOATING POINT", "(1)", 3},
      {"TEXT", "('x')", 5},
      {"VARCHAR(20)", "(12)", 5},
      {"CLOB", "('x')", 5},
      {"BLOB", "(x'00')", 14},
      {"REAL", "(1)", 7},
      {"DOUBLE PRECISION", "(1)", 7},
      {"FLOAT", "(NULL)", 7},
      {"NUMERIC", "(12)", 3},
      {"NUMERIC", "(12), (1e10)", 19},  // 1e10 is stored as an integer beyond 32 bits
      {"DATE", "(1.5)", 7},
      {"BOOLEAN", "(NULL), (1)", 3},
      {"STRING", "('12')", 3},
      {"STRING", "('abc')", 5},
      {nullptr, "('abc')", 5},
      {nullptr, "(x'00')", 14},
      {nullptr, "(NULL), (NULL)", 0},
      {nullptr, "(NULL), (-3000000000)", 19},
      {nullptr, "(2.5), ('x')", 7},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.declared ? c.declared : "(untyped)") + " " + c.values);
    // Each case gets a table of its own, c1, c2 and so on, because the declared type is fixed when
    // the table is created.
    const std::string table = "c" + std::to_string(++n);
    db_->SQLExecute("CREATE TABLE " + table + " (v " + (c.declared ? c.declared : "") + ")");
    db_->SQLExecute("INSERT INTO " + table + " VALUES " + c.values);
    ASSERT_FALSE(db_->Error()) << db_->ErrorMessage();
    RecordSetPtr rs = Select("SELECT v FROM " + table);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->ColumnType(1), c.code);
  }

  // Expressions have no declared type: their values tell.
  RecordSetPtr rs =
      Select("SELECT count(*), 'a' || 'b', 1.5, NULL, 9223372036854775807, x'00', max(score) FROM t");
  ASSERT_TRUE(rs);
  // max(score) is 1.5, as NULL is ignored and -2.0 is smaller, hence the final 7. The array counts
  // from 0 and the columns from 1, which the loop evens out with i - 1.
  const int codes[] = {3, 5, 7, 0, 19, 14, 7};
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(rs->ColumnType(i), codes[i - 1]) << "column " << i;
}

TEST_F(RecordSetTest, ASetOutlivesItsStatementAndItsConnection) {
  RecordSetPtr rs = Select("SELECT name, score FROM t ORDER BY id");
  ASSERT_TRUE(rs);
  const DatabaseField firstName = rs->Field("name");

  // Later statements on the same connection do not disturb it, nor does the end of the connection.
  db_->SQLExecute("UPDATE t SET name = 'changed'; DROP TABLE t");
  ASSERT_FALSE(db_->Error()) << db_->ErrorMessage();
  // The table is gone and the connection closed, so what is read from here on must be held by the
  // set itself. db_ is null after the reset and must not be used again in this test.
  db_->Close();
  db_.reset();

  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->Field("name").StringValue(), "ann");
  EXPECT_EQ(rs->Field("score").DoubleValue(), 1.5);
  rs->MoveNext();
  EXPECT_TRUE(rs->Field("score").IsNull());
  EXPECT_EQ(firstName.StringValue(), "ann") << "a field keeps the row it was taken from";
  rs->MoveNext();
  EXPECT_EQ(rs->Field("name").StringValue(), "cy");
  // The text of a real keeps its decimal part, giving "-2.0" rather than "-2".
  EXPECT_EQ(rs->Field("score").StringValue(), "-2.0");

  // Closing the set empties it; fields taken before keep their values.
  const DatabaseField last = rs->Field("name");
  // A closed set forgets its columns as well: the lookup by name below gives nil, while a set that
  // is merely at its end still gives a named field.
  rs->Close();
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_EQ(rs->FieldCount(), 0);
  EXPECT_TRUE(rs->Field("name").IsNil());
  EXPECT_EQ(last.StringValue(), "cy");
  EXPECT_EQ(firstName.StringValue(), "ann");
}

}  // namespace
}  // namespace qrv
