/*
 * Checks the rows HomeView::Rows builds from a HomeCounts, without opening a window. Show flattens
 * each ListRow into a Shown of four strings, so a case can state its expected list as a literal
 * table and compare it whole, order and missing rows included. Icons supplies the pictures and
 * later turns them back into names. One test covers the rows driven by the named counts, the other
 * the contacts, calendar and files rows.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Picture.h"
#include "platform/text/Strings.h"
#include "ui/controls/ListRow.h"
#include "views/home/HomeView.h"

namespace qrv::test {
namespace {

// A row as the table below writes it: the list's column texts and the icon's name.
struct Shown {
  std::string text;
  std::string marker;
  std::string key;
  std::string icon;
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Shown;
// without it a failed comparison would print the rows as raw bytes.
void PrintTo(const Shown& row, std::ostream* os) {
  *os << "[" << row.text << "|" << row.marker << "|" << row.key << "|" << row.icon << "]";
}

// Hands out one picture per icon name and tells the name back from the picture.
class Icons {
public:
  // The returned function captures this, so the Icons object must outlive every call to it.
  HomeView::IconFor For() {
    return [this](std::string_view name) {
      // A name asked for twice gets the same picture, which lets NameOf identify it by pointer;
      // the pictures themselves are all 1 by 1.
      PicturePtr& picture = byName_[std::string(name)];
      if (!picture) picture = std::make_shared<Picture>(1, 1);
      return picture;
    };
  }
  std::string NameOf(const PicturePtr& picture) const {
    for (const auto& [name, held] : byName_) {
      if (held == picture) return name;
    }
    // A row without a picture gives an empty name, while a picture that did not come from this
    // object gives "?", which matches no expected row.
    return picture ? "?" : "";
  }

private:
  std::map<std::string, PicturePtr> byName_;
};

std::vector<Shown> Show(const HomeCounts& counts, bool archiveLine) {
  Icons icons;
  std::vector<Shown> shown;
  for (const ListRow& row : HomeView::Rows(counts, archiveLine, icons.For())) {
    shown.push_back({row.Text(), std::string(MarkText(row.mark)), row.key, icons.NameOf(row.picture)});
  }
  return shown;
}

HomeCounts Phone(std::int64_t messages, std::int64_t calls, std::int64_t notes) {
  HomeCounts counts;
  counts.counts = {{"message", messages}, {"call", calls}, {"note_bodies", notes}};
  return counts;
}

TEST(HomeViewTest, CountedRowsOpenFromOneAndBeepBelow) {
  struct Case {
    HomeCounts counts;
    bool archiveLine;
    std::vector<Shown> rows;
  };
  // With a single entry in the counts just one row is expected: kinds that are absent get no row,
  // unlike those counted as 0 or -1.
  HomeCounts ipod;
  ipod.counts = {{"note_bodies", 1}};
  const Case cases[] = {
      {Phone(3, 0, -1),
       false,
       {{"SMS Messages\r3 message records", ">", "message", "msgcat"},
        {"Call History\r0 call records", "/", "beep", "disabledicon"},
        {"Notes\r-1 note records", "/", "beep", "disabledicon"}}},
      // The archive's own form: a third line on every row, closed ones too.
      {Phone(5, 1, 0),
       true,
       {{"SMS Messages\r5 message records\rArchive", ">", "message", "msgcat"},
        {"Call History\r1 call records\rArchive", ">", "call", "callscat"},
        {"Notes\r0 note records\rArchive", "/", "beep", "disabledicon"}}},
      {ipod, false, {{"Notes\r1 note records", ">", "note_bodies", "notescat"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.counts, c.archiveLine), c.rows);
}

TEST(HomeViewTest, TheOtherRowsFollowTheCounts) {
  struct Case {
    const char* what;
    // No value and zero differ: 0 still gives a row that opens, no value gives "Not Found", and
    // contactsRow false drops the row altogether.
    std::optional<std::int64_t> contacts;
    bool contactsRow;
    // Unlike contacts, 0 events is expected as "Not Found", the same as -1.
    std::int64_t events;
    HomeFiles files;
    std::vector<Shown> rows;
  };
  const Shown noBook{"Contacts\rNot Found", "/", "beep", "disabledicon"};
  const Shown noCalendar{"Calendars\rNot Found", "/", "beep", "disabledicon"};
  const Case cases[] = {
      {"everything",
       12,
       true,
       4,
       {HomeFiles::State::Listed, false, 3, 1200, 0},
       {{"Contacts\r12 contact records", ">", "contacts", "ABcat"},
        {"Calendars\r4 event records", ">", "calendars", "calcat"},
        {"Photos & Other Files\r3 folders / 1200 files", ">", "files", "foldericon"}}},
      {"an empty book still opens, a bad record is counted",
       0,
       true,
       0,
       {HomeFiles::State::Listed, false, 1, 2, 1},
       {{"Contacts\r0 contact records", ">", "contacts", "ABcat"},
        noCalendar,
        {"Photos & Other Files\r1 folders / 2 files (1)", ">", "files", "foldericon"}}},
      {"the quick tree shows no counts",
       std::nullopt,
       true,
       0,
       {HomeFiles::State::Listed, true, 3, 9, 0},
       {noBook, noCalendar, {"Photos & Other Files\r", ">", "files", "foldericon"}}},
      {"a book that cannot be opened has no row",
       std::nullopt,
       false,
       0,
       {HomeFiles::State::SafeMode, false, 0, 0, 0},
       {noCalendar, {"Photos & Other Files\rSafe Mode", "/", "beep", "foldericon"}}},
      {"no tree",
       std::nullopt,
       true,
       -1,
       {},
       {noBook, noCalendar, {"Photos & Other Files\rNot Found", "/", "beep", "disabledicon"}}},
  };
  for (const Case& c : cases) {
    // Built afresh for each case with no named counts, so just the other rows appear.
    HomeCounts counts;
    counts.others = true;
    counts.contacts = c.contacts;
    counts.contactsRow = c.contactsRow;
    counts.events = c.events;
    counts.files = c.files;
    EXPECT_EQ(Show(counts, false), c.rows) << c.what;
  }
  // Without the others (the archive's form) only the counts show.
  HomeCounts counts = Phone(1, 1, 1);
  // A contact count alone must add no row while others is not set, so three remain.
  counts.contacts = 5;
  EXPECT_EQ(Show(counts, true).size(), 3u);
}

}  // namespace
}  // namespace qrv::test
