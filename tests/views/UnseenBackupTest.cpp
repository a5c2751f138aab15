// What a person sees of a backup written by a real phone (tests/fixtures/UnseenBackupFixtures.h),
// on iOS 4, iPhone OS 3 and iPhone OS 2, through the screens' data and views and the exports,
// with every export read back by another program.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "backup/index/QRVAddressBook.h"
#include "backup/library/LibraryTestSupport.h"
#include "common/iPhoneDate.h"
#include "export/ICalendar.h"
#include "export/RecordText.h"
#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "fixtures/UnseenBackupFixtures.h"
#include "platform/db/Database.h"
#include "platform/text/Strings.h"
#include "platform/time/Date.h"
#include "views/calls_notes_calendars/CalendarData.h"
#include "views/calls_notes_calendars/CalendarView.h"
#include "views/calls_notes_calendars/CallsData.h"
#include "views/calls_notes_calendars/CallsView.h"
#include "views/calls_notes_calendars/NotesData.h"
#include "views/calls_notes_calendars/vEvent.h"
#include "views/contacts/ContactsData.h"
#include "views/messages/MessagesData.h"
#include "views/messages/MessagesView.h"

namespace qrv::test {
namespace {

constexpr char kIdentifier[] = "0123456789abcdef0123456789abcdef01234567";

// The phone's own number format, as the program takes it from a French phone: "+33123456789"
// shows as the phone shows it.
const QRVAddressBook::PhoneFormat kFrenchFormat{"+00 0 00 00 00 00", "\\+##\\ #\\ ##\\ ##\\ ##\\ ##", 11};

// A record set's export read back by Python's csv: its line ends, then its rows, fields joined
// by "|".
std::string CsvRows(RecordSet& records, std::string_view kind, QRVAddressBook& book) {
  const auto text = RecordText::Build(
      records, kind, [&book](const std::string& address) { return book.FindAddress(address)->display; },
      [](int, int) { return true; });
  EXPECT_TRUE(text);
  return text ? ReadTsvWithPython(*text) : std::string();
}

class UnseenBackupTest : public LibraryTest, public ::testing::WithParamInterface<VersionBand> {
protected:
  void SetUp() override { QRVAddressBook::SetPhoneFormat(kFrenchFormat); }
  void TearDown() override { QRVAddressBook::SetPhoneFormat({}); }

  qrvDevicePtr Device(std::int64_t lastBackup = kUnseenSummer) {
    const auto folder = Sandbox::NewFolder("unseen") / "unseen-iphone";
    return Load(WriteUnseenBackup(folder, GetParam(), kIdentifier, lastBackup));
  }
  bool Multimedia() const {
    return static_cast<int>(GetParam()) >= static_cast<int>(VersionBand::Exactly30000);
  }
};

// The phone dials and keeps "+33123456789"; the card writes "+33 1 23 45 67 89". The call page
// and the calls export name the person, and the export writes the number as the phone kept it.
TEST_P(UnseenBackupTest, CallsOfNumbersWrittenOtherwiseNameTheirPerson) {
  ScopedTimeZone zone("UTC");
  qrvDevicePtr device = Device();
  QRVAddressBook& book = *device->lab();
  const std::optional<CallsRead> read = CallsData::Read(*device, Source::Backup);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->entries.size(), 3u);
  const std::string page = CallsView::Page(
      read->entries, [&](const std::string& a) { return book.FindAddress(a)->display; }, nullptr);
  for (const char* shown :
       {"<div class='call_name'>Élise Roux</div>\t<div class='call_name'>+33 1 23 45 67 89</div>",
        "<div class='call_name'>Ivan Petrov</div>\t<div class='call_name'>+79 1 65 55 01 23</div>",
        // A person without a name is nobody the list can name; a number longer
        // than the format's places shows as the phone keeps it.
        "<div class='call_name'>Not Found</div>\t<div class='call_name'>+442079460958</div>"}) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  }
  EXPECT_EQ(CsvRows(*read->records, "calls", book),
            "line ends: CRLF\n"
            "flags|date|address|name|duration\n"
            "IN|2010-07-14 19:30:00|+33123456789|Élise Roux|1:35\n"
            "IN|2010-01-15 08:00:00|+79165550123|Ivan Petrov|1:35\n"
            "IN|2010-07-14 19:30:00|+442079460958|+442079460958|1:35\n");
}

// A person of neither name nor organization is listed and exported under its first e-mail
// address or number; only one with neither stays "Not Found".
TEST_P(UnseenBackupTest, PersonsWithoutANameGoUnderTheirAddress) {
  qrvDevicePtr device = Device();
  QRVAddressBook& book = *device->lab();
  RecordSetPtr persons = ContactsData::Persons(book);
  ASSERT_NE(persons, nullptr);
  std::vector<std::string> names;
  for (const ContactRow& row : ContactsData::Rows(*persons)) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Élise Roux", "Ivan Petrov", kUnseenNamelessEmail,
                                             "+44 20 7946 0958", "Not Found"}));
  const auto cards = RecordText::Cards(
      *persons, [&](const std::string& rowid) { return ABContact(book, ABLeadingInteger(rowid)).vcard(); },
      [](int, int) { return true; });
  ASSERT_TRUE(cards);
  std::string all;
  for (const RecordText::Card& card : *cards) all += card.text;
  EXPECT_EQ(ReadCardsWithPython(all), "Élise Roux|Roux;Élise;;;\nIvan Petrov|Petrov;Ivan;;;\n" +
                                          std::string(kUnseenNamelessEmail) +
                                          "|;;;;\n+44 20 7946 0958|;;;;\nNot Found|;;;;\nline ends: CRLF\n");
}

// The notes export reads as the note's page does: references decoded once, the platform's line
// ends, each note's block ended by CR LF.
TEST_P(UnseenBackupTest, TheNotesExportReadsAsThePage) {
  ScopedTimeZone zone("Europe/Berlin");
  qrvDevicePtr device = Device();
  const std::optional<NotesRead> read = NotesData::Read(*device, Source::Backup);
  ASSERT_TRUE(read);
  const auto text = RecordText::Build(
      *read->records, "notes", [](const std::string& a) { return a; }, [](int, int) { return true; });
  ASSERT_TRUE(text);
  EXPECT_EQ(ReadTextWithPython(*text),
            "line ends: CRLF+LF\n\n"
            "CR 2010-07-14 21:30:00\n----------\n\nCalcul\n5 < 6 && 7 > 3\n"
            "Tom &amp; Jerry\n\n\nCalcul\n");
}

// Events keep UTC in the file; the all-day event lasts its day for python3-icalendar.
TEST_P(UnseenBackupTest, TheCalendarFileGivesEachEventItsSpan) {
  ScopedTimeZone zone("America/New_York");
  qrvDevicePtr device = Device();
  CalendarData::Opened opened = CalendarData::Open(*device);
  ASSERT_TRUE(opened.db);
  const auto calendars = CalendarData::Calendars(*opened.db);
  ASSERT_TRUE(calendars);
  ASSERT_EQ(calendars->size(), 1u);
  vEvent events(CalendarData::EventsOf(*opened.db, calendars->front().rowid), kIdentifier, 1700000000);
  const std::string file = events.text();
  EXPECT_EQ(IcsProblems(file), "");
  EXPECT_EQ(ReadIcsSpansWithPython(file),
            "Concert|2010-07-14T19:30:00+00:00|2010-07-14T20:30:00+00:00\n"
            "Ski|2010-01-15T08:00:00+00:00|2010-01-15T09:00:00+00:00\n"
            "Fête nationale|2010-07-14|2010-07-15\n");
}

// A picture message's caption is its text part: written in the text field of the export, given
// the parts in a "parts" column (as the messages' records are to carry them).
TEST_P(UnseenBackupTest, APictureMessagesCaptionIsInTheTextExport) {
  if (!Multimedia()) GTEST_SKIP() << "no multimedia messages before 3.0";
  ScopedTimeZone zone("UTC");
  qrvDevicePtr device = Device();
  std::shared_ptr<Database> db = MessagesData::Open(*device, Source::Backup);
  ASSERT_NE(db, nullptr);
  RecordSetPtr records = db->SQLSelect(
      "SELECT flags, date, address, text, (SELECT group_concat(CAST(data AS TEXT), ' ') FROM msg_pieces "
      "WHERE message_id = message.ROWID AND content_type LIKE 'text/plain%' AND preview_part < 0) AS parts "
      "FROM message ORDER BY date, ROWID");
  ASSERT_NE(records, nullptr) << db->ErrorMessage();
  EXPECT_EQ(CsvRows(*records, "message", *device->lab()),
            "line ends: CRLF\n"
            "flags|date|address|name|text\n"
            "IN|2010-01-15 08:00:00|+33123456789|Élise Roux|Bonne année !\n"
            "IN|2010-07-14 19:30:00|+33123456789|Élise Roux|" +
                std::string(kUnseenCaption) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Bands, UnseenBackupTest,
                         ::testing::Values(VersionBand::From40000, VersionBand::From30001,
                                           VersionBand::From20000),
                         [](const ::testing::TestParamInfo<VersionBand>& info) {
                           return BandName(info.param);
                         });

// --- Every time shown or written as text is the user's, daylight-saving time included -----------

struct ZoneCase {
  const char* zone;
  const char* summer;  // kUnseenSummer on the local clock
  const char* winter;  // kUnseenWinter
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.zone; }

class LocalTimeTest : public LibraryTest, public ::testing::WithParamInterface<ZoneCase> {};

// The long date of a local day, as the screens write it.
std::string LongDateOf(std::string_view sqlDateTime) {
  Date day(std::stoi(std::string(sqlDateTime.substr(0, 4))), std::stoi(std::string(sqlDateTime.substr(5, 2))),
           std::stoi(std::string(sqlDateTime.substr(8, 2))));
  return day.LongDate();
}

TEST_P(LocalTimeTest, EveryScreenAndExportShowsTheLocalClockOfTheInstant) {
  const ZoneCase& c = GetParam();
  ScopedTimeZone zone(c.zone);
  const auto root = Sandbox::NewFolder("unseen-times");
  qrvDevicePtr summerDevice =
      Load(WriteUnseenBackup(root / "summer", VersionBand::From40000, kIdentifier, kUnseenSummer));
  qrvDevicePtr winterDevice = Load(WriteUnseenBackup(
      root / "winter", VersionBand::From40000, "fedcba9876543210fedcba9876543210fedcba98", kUnseenWinter));
  const BubbleTemplate bubbles = BubbleTemplate::Parse(
      "<snippets><message id=\"smsIn\"><span>%message%<div class=\"time\">%time%</div></span></message>"
      "<message id=\"smsOut\"><span>%message%<div class=\"time\">%time%</div></span></message></snippets>");

  // Read in winter and in summer: what a time shows must not depend on the season it is read in.
  for (const double now : {1263556800.0, 1279195200.0}) {  // 2010-01-15 and 2010-07-15, 12:00 UTC
    ScopedPinnedNow pinned(now);
    for (const bool summer : {true, false}) {
      SCOPED_TRACE(std::string(summer ? "summer" : "winter") + " date, read at " + std::to_string(now));
      const std::string local = summer ? c.summer : c.winter;
      const std::int64_t since2001 = summer ? kUnseenSummer : kUnseenWinter;
      const std::string unix = std::to_string(since2001 + 978307200);
      const std::string hhmm = local.substr(11, 5);

      // The device list: the last backup's date and time.
      const DatePtr backup = (summer ? summerDevice : winterDevice)->LastBackupDate();
      EXPECT_EQ(backup->SQLDateTime(), local);
      EXPECT_EQ(backup->LongDate() + " " + backup->ShortTime(), LongDateOf(local) + " " + hhmm);

      // The call page, and the calls and messages exports.
      EXPECT_EQ(CallsView::DateText(unix), LongDateOf(local) + " " + local.substr(11));
      EXPECT_EQ(iPhoneDate(unix).SQLDateTime(), local);

      // The conversation page: the bubble's time, and the date line of its local day.
      const std::string page = MessagesView::Page({{1, false, unix, {"Salut"}}}, bubbles, {}, false);
      EXPECT_NE(page.find("<div class=\"time\">" + hhmm + "</div>"), std::string::npos) << page;
      EXPECT_NE(page.find(LongDateOf(local)), std::string::npos) << page;

      // The event list; an all-day event's day is the same in every zone.
      EXPECT_EQ(CalendarView::StartText(since2001), LongDateOf(local) + " " + hhmm);
      EXPECT_EQ(CalendarView::StartText(kUnseenHoliday, true), LongDateOf("2010-07-14"));

      // The notes export: the phone's creation time.
      EXPECT_EQ(iPhoneDate::FromPhoneSeconds(std::to_string(since2001) + "C").SQLDateTime(), local);

      // The calendar file keeps UTC, with its "Z".
      EXPECT_EQ(ICalendar::DateTimeText(since2001), summer ? "20100714T193000Z" : "20100115T080000Z");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeTest,
    ::testing::Values(ZoneCase{"Europe/Berlin", "2010-07-14 21:30:00", "2010-01-15 09:00:00"},
                      ZoneCase{"America/New_York", "2010-07-14 15:30:00", "2010-01-15 03:00:00"},
                      ZoneCase{"Asia/Kolkata", "2010-07-15 01:00:00", "2010-01-15 13:30:00"}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) {
      std::string name = info.param.zone;
      for (char& ch : name)
        if (ch == '/') ch = '_';
      return name;
    });

}  // namespace
}  // namespace qrv::test
