#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CncDataSupport.h"
#include "backup/index/QRVAddressBook.h"
#include "common/MyLocalizableStrings.h"
#include "fixtures/ScopedQueryLimit.h"
#include "fixtures/SqliteFixture.h"
#include "platform/text/Strings.h"
#include "ui/navigation/PageCut.h"
#include "views/calls_notes_calendars/CallsData.h"
#include "views/calls_notes_calendars/CallsView.h"

namespace qrv::test {
namespace {

using CallsView::Kind;
namespace L = MyLocalizableStrings;

std::string Minutes(const std::string& box) {
  const std::string open = "<div class='call_minutes'>";
  const std::size_t at = box.find(open) + open.size();
  return box.substr(at, box.find("</div>", at) - at);
}

// The kind decides the box and its label in this order: flags 5 is out, whatever else lasted is
// in, the rest missed; durations are whole minutes and two-digit seconds, negative ones signed.
TEST(CallsViewTest, KindsLabelsAndDurations) {
  struct Case {
    std::int64_t flags, duration;
    const char* box;
    const char* minutes;
  };
  for (const Case& c : std::vector<Case>{{5, 0, "call_out", "Out 0:00"},
                                         {4, 125, "call_in", "In 2:05"},
                                         {4, 0, "call_missed", "Missed 0:00"},
                                         {0, 0, "call_missed", "Missed 0:00"},
                                         {9, 60, "call_in", "In 1:00"},
                                         {5, -30, "call_out", "Out -0:30"},
                                         {4, -90, "call_in", "In -1:30"}}) {
    const std::string box = CallsView::Box({c.flags, "0C", "1", c.duration}, "n", "1");
    EXPECT_EQ(box.rfind(std::string("<div class=\"") + c.box + "\">", 0), 0U) << box;
    EXPECT_EQ(Minutes(box), c.minutes);
  }
  for (const auto& [seconds, text] : std::vector<std::pair<std::int64_t, std::string>>{{0, "0:00"},
                                                                                       {59, "0:59"},
                                                                                       {60, "1:00"},
                                                                                       {61, "1:01"},
                                                                                       {3600, "60:00"},
                                                                                       {3725, "62:05"},
                                                                                       {-30, "-0:30"}}) {
    EXPECT_EQ(CallsView::SecondsToMinutes(seconds), text);
  }
}

// Whatever a name, number or date holds stays text on the page; a name that is only the address
// or its formatted number is no name.
TEST(CallsViewTest, ValuesAreTextAndUnknownNumbersAreNotFound) {
  const std::string box =
      CallsView::Box({4, "0C", "x", 1}, "<img src=x onerror=alert(1)>", "O'Neil & Sons\t<b>");
  EXPECT_EQ(box.find("<img"), std::string::npos);
  EXPECT_EQ(box.find("<b>"), std::string::npos);
  EXPECT_NE(box.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(box.find("O'Neil &amp; Sons\t&lt;b&gt;"), std::string::npos);
  EXPECT_EQ(CallsView::NameOf("Ada Lovelace", "5550101234", "5550101234"), "Ada Lovelace");
  EXPECT_EQ(CallsView::NameOf("5550101234", "5550101234", "(555) 010-1234"), "Not Found");
  EXPECT_EQ(CallsView::NameOf("(555) 010-1234", "5550101234", "(555) 010-1234"), "Not Found");
}

// Unix call dates show on the local clock, on each side of a change to summer time.
TEST(CallsViewTest, DatesOnTheLocalClock) {
  struct Zone {
    const char* tz;
    const char* before;
    const char* after;
  };
  for (const Zone& z :
       {Zone{"UTC", "Sunday, March 14, 2010 06:30:00", "Sunday, March 14, 2010 07:30:00"},
        Zone{"America/New_York", "Sunday, March 14, 2010 01:30:00", "Sunday, March 14, 2010 03:30:00"},
        Zone{"Asia/Kolkata", "Sunday, March 14, 2010 12:00:00", "Sunday, March 14, 2010 13:00:00"}}) {
    ScopedTimeZone zone(z.tz);
    EXPECT_EQ(CallsView::DateText("1268548200"), z.before) << z.tz;
    EXPECT_EQ(CallsView::DateText("1268551800"), z.after) << z.tz;
  }
}

// The page is its boxes, each as Box writes it alone, though the page reads the zone once and
// writes each day's text once: in zones east and west, across New York's and Berlin's changes
// (the skipped and the repeated hour), with a C-form date, no date, and names to escape.
TEST(CallsViewTest, ThePageIsItsBoxesAcrossDaylightSavingChanges) {
  const std::vector<CallEntry> calls{
      {5, "1268548200", "5550101234", 65},  {4, "1268551800", "5550101234", 0},
      {4, "1238288340", "<b>&", 3725},      {5, "1238288400", "5550109999", -30},
      {4, "1256430600", "5550101234", 1},   {4, "1256434200", "<b>&", 0},
      {5, "300000000C", "5550109999", 600}, {4, "", "5550101234", 59},
  };
  const auto nameFor = [](const std::string& address) {
    return address == "5550101234" ? std::string("Ada & <Lovelace>") : address;
  };
  for (const char* tz : {"UTC", "America/New_York", "Europe/Berlin", "Asia/Kolkata"}) {
    ScopedTimeZone zone(tz);
    for (const CallsView::Minutes minutes : {CallsView::Minutes::Labelled, CallsView::Minutes::Bare}) {
      std::string boxes;
      for (const CallEntry& call : calls) {
        const std::string number = QRVAddressBook::Util_FormatPhone(call.address);
        boxes += CallsView::Box(call, CallsView::NameOf(nameFor(call.address), call.address, number), number,
                                minutes);
      }
      EXPECT_EQ(CallsView::Page(calls, nameFor, nullptr, minutes), boxes) << tz;
    }
  }
  ScopedTimeZone zone("Europe/Berlin");
  const std::string page = CallsView::Page(calls, nameFor, nullptr);
  EXPECT_NE(page.find("Sunday, March 29, 2009 01:59:00"), std::string::npos);
  EXPECT_NE(page.find("Sunday, March 29, 2009 03:00:00"), std::string::npos);
  // The repeated hour: two calls an hour apart both show 02:30.
  const std::size_t first = page.find("Sunday, October 25, 2009 02:30:00");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(page.find("Sunday, October 25, 2009 02:30:00", first + 1), std::string::npos);
}

// Within a bound the page, its line included, is the history's first part: the boxes that fit
// whole with room left for the line (the last box may take that room), then one line that says
// how many calls are not shown. A history that fits is the page without a bound.
TEST(CallsViewTest, ALongHistoryShowsItsFirstCallsAndSaysHowManyItLeftOut) {
  ScopedTimeZone zone("UTC");
  std::vector<CallEntry> calls;
  for (int i = 0; i < 10; ++i) calls.push_back({4, std::to_string(1268548200 + 60 * i), "5550101234", i + 1});
  const auto nameFor = [](const std::string& address) { return address; };
  const std::string whole = CallsView::Page(calls, nameFor, nullptr);
  const std::string number = QRVAddressBook::Util_FormatPhone("5550101234");
  std::vector<std::string> boxes;
  for (const CallEntry& call : calls) boxes.push_back(CallsView::Box(call, L::kNotFound(), number));
  ASSERT_EQ(whole, Join(boxes, ""));
  const auto lineOf = [](int left) {
    return "<p class=\"cut\">(" + std::to_string(left) + (left == 1 ? " call" : " calls") +
           " not shown; Export All saves them all as text)</p>";
  };
  // The room kept for the line: the line of the whole history's count.
  const std::size_t room = lineOf(10).size();
  struct Case {
    std::size_t limit;
    std::string page;
  };
  const Case cases[] = {
      {whole.size() + 1, whole},
      {whole.size(), whole},
      {whole.size() - 1, whole.substr(0, whole.size() - boxes[9].size()) + lineOf(1)},
      {boxes[0].size() + room, boxes[0] + lineOf(9)},
      {boxes[0].size() + room - 1, lineOf(10)},
      {0, lineOf(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(CallsView::Page(calls, nameFor, nullptr, CallsView::Minutes::Labelled, c.limit), c.page);
  }
}

// A party whose name and number are a megabyte each: each shows its first part, escaped, in a
// quarter of the bound, and an ellipsis that says it is cut; the page with its line stays within
// the bound.
TEST(CallsViewTest, ACutNameOrNumberEndsWithAnEllipsis) {
  ScopedTimeZone zone("UTC");
  std::vector<CallEntry> calls;
  for (int i = 0; i < 10; ++i)
    calls.push_back({4, std::to_string(1268548200 + 60 * i), std::string(1 << 20, '<'), i + 1});
  const auto nameFor = [](const std::string&) { return std::string(1 << 20, 'n'); };
  const std::string cut = CallsView::Page(calls, nameFor, nullptr, CallsView::Minutes::Labelled, 4096);
  EXPECT_LE(cut.size(), 4096U);
  const std::string name = std::string(1021, 'n') + "\u2026";
  const std::string number = ReplaceAll(std::string(255, '<'), "<", "&lt;") + "\u2026";
  EXPECT_NE(
      cut.find("<div class='call_name'>" + name + "</div>\t<div class='call_name'>" + number + "</div>"),
      std::string::npos)
      << cut;
  EXPECT_TRUE(cut.ends_with(
      "</div></div><p class=\"cut\">(9 calls not shown; Export All saves them all as text)</p>"))
      << cut;
  EXPECT_LE(
      CallsView::Page(calls, nameFor, nullptr, CallsView::Minutes::Labelled, PageCut::kPageBytes).size(),
      PageCut::kPageBytes);
}

class CallsDataTest : public CncDataTest {};

// The backup's calls in stored order, named from the address book: a known number by its
// person, a person named by the number and strangers as "Not Found", with the formatted number
// beside them.
TEST_F(CallsDataTest, ReadsTheBackupAndNamesTheCalls) {
  CncDevice d;
  d.calls = CncCalls();
  d.people = CncPeople();
  qrvDevicePtr device = Write(d);
  const std::optional<CallsRead> read = CallsData::Read(*device, Source::Backup);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->backup);
  ASSERT_EQ(read->entries.size(), d.calls.size());
  ASSERT_EQ(read->records->FieldCount(), 4);
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(read->records->IdxField(i).Name(),
              std::vector<std::string>({"flags", "date", "address", "duration"})[i - 1]);
  EXPECT_EQ(read->entries[1].address, "5550101234");
  EXPECT_EQ(read->entries[1].duration, 125);
  EXPECT_EQ(read->entries[5].date, "");

  auto book = device->lab();
  const std::string page = CallsView::Page(
      read->entries, [&](const std::string& a) { return book->FindAddress(a)->display; }, nullptr);
  EXPECT_NE(page.find("<div class='call_name'>Ada Lovelace</div>\t<div class='call_name'>5550101234</div>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<div class='call_name'>Not Found</div>\t<div class='call_name'>5550109999</div>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // Progress may stop the page: the boxes made until then.
  const std::string two = CallsView::Page(
      read->entries, [](const std::string& a) { return a; },
      [](std::size_t done, std::size_t) { return done < 2; });
  EXPECT_EQ(two.size() - ReplaceAll(two, "class=\"call_", "").size(),
            2 * std::string("class=\"call_").size());
}

// In archive mode only the device's own rows, its identifier bound (a quote in the other's).
TEST_F(CallsDataTest, ReadsOnlyTheDevicesRowsOfTheArchive) {
  CncDevice d;
  qrvDevicePtr device = Write(d);
  FillArchive(*device->Archive, d.identifier);
  const std::optional<CallsRead> mine = CallsData::Read(*device, Source::Archive);
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->entries.size(), 2U);
  EXPECT_EQ(mine->entries[0].address, d.identifier + " 1");
  EXPECT_EQ(mine->entries[1].duration, 120);

  CncDevice other;
  other.folder = "other";
  other.identifier = kOtherDevice;
  qrvDevicePtr quoted = Load(WriteCncDevice(Sandbox::NewFolder("cnc-other"), other));
  quoted->Archive = device->Archive;
  const std::optional<CallsRead> theirs = CallsData::Read(*quoted, Source::Archive);
  ASSERT_TRUE(theirs);
  ASSERT_EQ(theirs->entries.size(), 2U);
  EXPECT_EQ(theirs->entries[0].address, std::string(kOtherDevice) + " 1");
}

// Every column of the archive's rows is kept for the export, but a call still needs the four it
// is shown by: a table without them is a logged nothing, not a page of empty boxes.
TEST_F(CallsDataTest, EveryColumnStillHoldsTheShownOnes) {
  CncDevice d;
  qrvDevicePtr device = Write(d);
  Database& archive = *device->Archive;
  ASSERT_TRUE(archive.Connect());
  archive.SQLExecute("DROP TABLE IF EXISTS call");
  archive.SQLExecute("CREATE TABLE call(address TEXT, date TEXT, device_id TEXT)");
  archive.SQLExecute("INSERT INTO call VALUES('5550101234', '1268600000', ?)", {d.identifier});
  ASSERT_FALSE(archive.Error()) << archive.ErrorMessage();
  log.Clear();
  EXPECT_FALSE(CallsData::Read(*device, Source::Archive, CallsData::Columns::All));
  EXPECT_TRUE(log.ConsoleHas("Main.Display_showCalls: the calls have no column flags"));
}

// Nothing readable is a logged nothing, at once: no call database, a view in place of the
// table (an endless one), a table without its columns.
TEST_F(CallsDataTest, UnreadableDatabasesGiveNothing) {
  ScopedQueryLimit limit(5);
  struct Case {
    const char* what;
    std::optional<std::string> script;
    bool none;
  };
  for (const Case& c : std::vector<Case>{
           {"no database", std::nullopt, true},
           {"endless view", EndlessViewSql("call", {"flags", "date", "address", "duration"}), false},
           {"no columns", std::string("CREATE TABLE call(x);"), false},
           {"no table", std::string("CREATE TABLE other(x);"), false}}) {
    SCOPED_TRACE(c.what);
    CncDevice d;
    d.folder = c.what;
    d.noCalls = c.none;
    d.callsScript = c.script;
    qrvDevicePtr device = Write(d);
    log.Clear();
    EXPECT_FALSE(CallsData::Read(*device, Source::Backup));
    EXPECT_TRUE(log.ConsoleHas("Main.Display_showCalls: ")) << c.what;
  }
}

}  // namespace
}  // namespace qrv::test
