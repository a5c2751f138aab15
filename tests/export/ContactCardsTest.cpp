/*
 * Checks how a record set becomes named contact cards: RecordText::Cards asks a callback for each
 * record's text by its ROWID, tidies the text and names the card after that key. A second callback
 * decides after each step whether to go on, and the records come from a small SQLite file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/RecordText.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/runtime/Exceptions.h"

namespace qrv::test {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// query the null pointer is still returned.
RecordSetPtr Rows(Database& db, const std::string& sql) {
  RecordSetPtr rows = db.SQLSelect(sql);
  EXPECT_TRUE(rows) << db.ErrorMessage();
  return rows;
}

TEST(ContactCards, EachRecordsCardIsTrimmedEndedOnceAndNamedByItsRowid) {
  const std::filesystem::path file = Sandbox::NewFolder("cards") / "records.sqlite";
  // The table "bare" has SQLite's implicit rowid, but SELECT * does not return it, so its records
  // lack that column.
  MakeDatabase(file,
               "CREATE TABLE person (ROWID INTEGER PRIMARY KEY, name TEXT);"
               "INSERT INTO person VALUES (12, 'a'), (3, 'b');"
               "CREATE VIEW odd AS SELECT '../x' AS ROWID;"
               "CREATE TABLE bare (name TEXT); INSERT INTO bare VALUES ('c');");
  Database db(file.string());
  ASSERT_TRUE(db.Connect());
  std::vector<std::string> asked;
  const auto cardFor = [&](const std::string& rowid) {
    asked.push_back(rowid);
    return " \r\nBEGIN:VCARD\r\nFN:" + rowid + "\r\nEND:VCARD\r\n\r\n";
  };
  const auto always = [](int, int) { return true; };

  // Descending order puts 12 before 3, showing that the cards follow the records' order.
  RecordSetPtr persons = Rows(db, "SELECT * FROM person ORDER BY ROWID DESC");
  persons->MoveNext();  // the export rewinds the list's records
  const auto cards = RecordText::Cards(*persons, cardFor, always);
  ASSERT_TRUE(cards);
  ASSERT_EQ(cards->size(), 2u);
  EXPECT_EQ((*cards)[0].name, "12.vcf");
  EXPECT_EQ((*cards)[0].text, "BEGIN:VCARD\r\nFN:12\r\nEND:VCARD\r\n");
  EXPECT_EQ((*cards)[1].name, "3.vcf");
  EXPECT_TRUE(persons->IsEOF());

  // A key that is no number cannot name a file outside the folder.
  const auto odd = RecordText::Cards(*Rows(db, "SELECT * FROM odd"), cardFor, always);
  ASSERT_TRUE(odd);
  // The view's key is "../x"; used unchanged, its slash would lead out of the target folder.
  EXPECT_EQ(odd->at(0).name.find('/'), std::string::npos);

  // No ROWID column: nothing is asked for.
  asked.clear();
  // The earlier calls filled the list of asked keys, so it is emptied first to show that the
  // exception comes before the first request.
  EXPECT_THROW(RecordText::Cards(*Rows(db, "SELECT * FROM bare"), cardFor, always), NilObjectException);
  EXPECT_TRUE(asked.empty());

  // Esc part-way gives nothing.
  EXPECT_FALSE(
      RecordText::Cards(*Rows(db, "SELECT * FROM person"), cardFor, [](int done, int) { return done < 1; }));
}

}  // namespace
}  // namespace qrv::test
