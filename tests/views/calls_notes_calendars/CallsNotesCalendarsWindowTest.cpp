#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CncDataSupport.h"
#include "app/Payload.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/PixelRgb.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/SqliteFixture.h"
#include "fixtures/UnseenBackupFixtures.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/Picture.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/MainPageTemplate.h"
#include "ui/navigation/PageCut.h"
#include "ui/window/Main.h"
#include "views/calls_notes_calendars/NotesData.h"
#include "views/files/FileViewerData.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// The call, note and calendar screens in the window, opened as the user opens them (the home
// screen's rows, picks, Back, the action button and the row verbs), every save dialog answered
// with a file of the test's folder.
class CncWindowTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::Alert) {
        alerts_.push_back(r.prompt);
        DialogAnswer answer;
        answer.button = 0;
        return answer;
      }
      if (r.kind != DialogRequest::Kind::SaveFile) return std::nullopt;
      suggested_.push_back(r.suggestedName);
      if (saveTo_.empty()) return DialogAnswer("");
      const std::string path = saveTo_.front();
      saveTo_.pop_front();
      return DialogAnswer(path);
    });
    folder_ = Sandbox::NewFolder("cnc-exports");
  }

  // The device's home screen in the window.
  Main& Home(const CncDevice& d) {
    const fs::path root = Sandbox::NewFolder("cnc-window-root");
    WriteCncDevice(root, d);
    UseRoot(root);
    Main& w = Ready();
    w.init_NavXML();
    w.NAV_PushNode("ListDevices", "", "", false);
    w.SetCurrentQRVDevice(Device(d.identifier));
    w.Display_ListCategories();
    return w;
  }

  // Picks the row of the list whose key is `key`.
  void Pick(Main& w, const std::string& key) {
    for (int i = 0; i < w.Databox->ListCount(); ++i) {
      if (w.Databox->Row(i).key == key) {
        w.UI_DataboxPick(i);
        return;
      }
    }
    ADD_FAILURE() << "no row " << key;
  }

  std::string Current(Main& w) const {
    return w.currentNavNode->Name() + "[" + w.currentNavNode->GetAttribute("type") + "](" +
           w.currentNavNode->GetAttribute("param") + ")";
  }

  // Saves what `act` saves into a new file; its bytes ("" when nothing was written).
  template <typename Act>
  std::string Saved(const std::string& name, Act act) {
    const fs::path file = folder_ / name;
    saveTo_.push_back(file.string());
    act();
    return ReadFile(file);
  }

  std::deque<std::string> saveTo_;
  std::vector<std::string> suggested_;
  fs::path folder_;
};

std::string ReadTsvWithPython(const std::string& bytes) {
  const fs::path file = Sandbox::NewFolder("tsv") / "calls.txt";
  WriteFile(file, bytes);
  std::string output;
  EXPECT_EQ(RunPython(R"PY(
import csv, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    rows = list(csv.reader(f, delimiter='\t', quoting=csv.QUOTE_NONE))
assert all(len(r) == len(rows[0]) for r in rows), rows
for r in rows:
    print('|'.join(r))
)PY",
                      {file.string()}, output),
            0)
      << output;
  return output;
}

// The call page from the home screen's row, its text export read back by Python, the same file
// twice, nothing on Cancel; in archive mode only the device's archived calls, and no question
// about the source.
TEST_F(CncWindowTest, CallsPageAndItsTextExport) {
  CncDevice d;
  d.calls = CncCalls();
  d.people = CncPeople();
  Main& w = Home(d);
  alerts_.clear();
  Pick(w, "call");
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowCalls]()");
  EXPECT_EQ(alerts_, std::vector<std::string>{"Include Source Info?"});
  EXPECT_NE(w.Content().find("<div class='call_name'>Ada Lovelace</div>"), std::string::npos);
  EXPECT_EQ(w.Content().find("<img src=x"), std::string::npos);
  EXPECT_EQ(NavBar::RightCaption(), "Export All");
  EXPECT_TRUE(w.ExportBtn->Visible());
  EXPECT_FALSE(w.is_screenshow_visible());
  // The whole title, centred clear of the "Export All" beside it, which is wider than Back.
  const NavBarTitle& title = *w.NavTitle;
  EXPECT_EQ(title.Text(), "Call History");
  EXPECT_LE(title.Left() + (title.Width() + title.TextWidth + 1) / 2, w.ExportBtn->Left() - 12);
  SaveScreenshot(w, "calls-page");

  const std::string first = Saved("calls1.txt", [&] { w.UI_BtnAction(); });
  const std::string second = Saved("calls2.txt", [&] { w.UI_BtnAction(); });
  EXPECT_EQ(first, second);
  EXPECT_EQ(suggested_.back(), "Call History.txt");
  const std::string rows = ReadTsvWithPython(first);
  EXPECT_EQ(rows.substr(0, rows.find('\n')), "flags|date|address|name|duration");
  // The number as stored, not as the screen formats it.
  EXPECT_NE(rows.find("OUT|2010-03-14 06:30:00|+1 (555) 010-1234|Ada Lovelace|0:00\n"), std::string::npos)
      << rows;
  // An unknown number: the formatted number stands for the name too.
  // Its Tab a blank, its line end "**".
  EXPECT_NE(rows.find("IN|2010-03-14 20:55:00|O'Neil & Sons \"HQ\"**line|O'Neil & Sons \"HQ\"**line|1:00\n"),
            std::string::npos)
      << rows;
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + static_cast<long>(d.calls.size()));
  // Cancelled: nothing written, the cover down.
  w.UI_BtnAction();
  EXPECT_FALSE(w.is_screenshow_visible());

  w.UI_BtnBack();
  buildSettings::File_enableDirectRead(false);
  FillArchive(*Device(d.identifier)->Archive, d.identifier);
  alerts_.clear();
  w.Display_ShowCalls();
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  const std::string archived = ReadTsvWithPython(Saved("archived.txt", [&] { w.Export_CallHistoryText(); }));
  EXPECT_EQ(std::count(archived.begin(), archived.end(), '\n'), 3) << archived;
  EXPECT_EQ(archived.find(kOtherDevice), std::string::npos);
}

// A history of 3,000 calls (a phone keeps some hundreds, an archive gathers years of them): the
// page shows its first calls, a size that does not grow with the history, and one line saying how
// many it leaves out and that Export All saves them all, which the text export does.
TEST_F(CncWindowTest, ALongCallHistoryShowsItsFirstPartAndExportAllSavesEveryCall) {
  constexpr int kCalls = 3000;
  CncDevice d;
  for (int i = 0; i < kCalls; ++i) {
    PhoneCall call;
    call.date = 1268548200 + 60 * i;
    call.address = "555010" + std::to_string(1000 + i % 50);
    call.duration = i % 7;
    call.flags = 4 + i % 2;
    d.calls.push_back(call);
  }
  Main& w = Home(d);
  Pick(w, "call");
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowCalls]()");
  const std::string page = w.Content();
  ASSERT_LT(page.size(), PageCut::kPageBytes + MainPageTemplate::Text().size() + 4096)
      << "the page is not bounded";
  std::size_t boxes = 0;
  for (std::size_t at = page.find("<div class='call_date'>"); at != std::string::npos;
       at = page.find("<div class='call_date'>", at + 1)) {
    ++boxes;
  }
  EXPECT_GT(boxes, 100U);
  EXPECT_NE(page.find("</div></div><p class=\"cut\">(" + std::to_string(kCalls - boxes) +
                      " calls not shown; Export All saves them all as text)</p>"),
            std::string::npos);
  const std::string saved = Saved("all.txt", [&] { w.UI_BtnAction(); });
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1 + kCalls);
}

// The page from the backup alone names no database for the source question; the page from the
// archive alone keeps every archived column and the device's rows; both show bare durations. The
// archive's text export writes the device's archived calls while the page reads the backup, and
// leaves the page's records alone.
TEST_F(CncWindowTest, CallPagesOfOneSourceAndTheArchivedCallsExport) {
  CncDevice d;
  d.calls = CncCalls();
  Main& w = Home(d);
  FillArchive(*Device(d.identifier)->Archive, d.identifier);
  w.ReplaceShown({});
  alerts_.clear();
  w.Display_ShowCallsDirect();
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(w.currentQRVmdBackup());
  ASSERT_TRUE(w.currentrecords());
  EXPECT_EQ(w.currentrecords()->RecordCount(), static_cast<int>(d.calls.size()));
  EXPECT_NE(w.Content().find("<div class='call_minutes'>2:05</div>"), std::string::npos);
  EXPECT_EQ(w.Content().find("In 2:05"), std::string::npos);
  w.UI_BtnBack();

  w.Display_ShowCallsArchive();
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(w.currentQRVmdBackup());
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowCalls]()");
  ASSERT_TRUE(w.currentrecords());
  EXPECT_EQ(w.currentrecords()->RecordCount(), 2);
  EXPECT_FALSE(w.currentrecords()->Field("device_id").IsNil());
  EXPECT_FALSE(w.currentrecords()->Field("modification_date").IsNil());
  EXPECT_NE(w.Content().find("<div class='call_minutes'>2:00</div>"), std::string::npos);
  EXPECT_EQ(w.Content().find("In 2:00"), std::string::npos);
  w.UI_BtnBack();

  w.Display_ShowCalls();
  const std::shared_ptr<RecordSet> page = w.currentrecords();
  const std::string archived = ReadTsvWithPython(Saved("archived.txt", [&] { w.Export_CallHistoryText1(); }));
  const std::vector<std::string> lines = Split(archived, "\n");
  ASSERT_EQ(lines.size(), 4U) << archived;
  EXPECT_EQ(lines[0], "flags|date|address|name|duration");
  EXPECT_TRUE(lines[1].starts_with("IN|2010-03-14 20:53:20|") && lines[1].ends_with("|1:00")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("IN|2010-03-14 20:53:20|") && lines[2].ends_with("|2:00")) << lines[2];
  EXPECT_EQ(w.currentrecords(), page);
}

// A database the page cannot read: an empty page, a line in the log, nothing to export, the
// cover down.
TEST_F(CncWindowTest, AnUnreadableCallDatabaseShowsAnEmptyPage) {
  CncDevice d;
  d.callsScript = EndlessViewSql("call", {"flags", "date", "address", "duration"});
  Main& w = Home(d);
  w.ReplaceShown({.records = std::make_shared<RecordSet>(nullptr)});
  w.Display_ShowCalls();
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowCalls]()");
  EXPECT_EQ(w.Content().find("call_"), std::string::npos);
  EXPECT_FALSE(w.currentrecords());
  Logging::ClearHistoryForTesting();
  EXPECT_EQ(Saved("none.txt", [&] { w.UI_BtnAction(); }), "");
  EXPECT_TRUE(LogCapture::HasPrefix("Main.Export_CallHistoryText: no calls were read"));
  EXPECT_TRUE(suggested_.empty());
  EXPECT_FALSE(w.is_screenshow_visible());
}

// The notes list, a note of several lines shown and saved whole, Back to the same rows, and the
// list's Export All.
TEST_F(CncWindowTest, NotesListPageAndExports) {
  CncDevice d;
  d.notes = CncNotes();
  Main& w = Home(d);
  Pick(w, "note_bodies");
  EXPECT_EQ(Current(w), "ListNotes[]()");
  ASSERT_EQ(w.Databox->ListCount(), 6);
  EXPECT_EQ(w.Databox->Row(1).lines[0], "Shopping");
  EXPECT_EQ(NavBar::RightCaption(), "Export All");
  SaveScreenshot(w, "notes-list");
  // The list that reads nothing leaves this one as it is.
  const std::shared_ptr<RecordSet> records = w.currentrecords();
  w.Display_ListNotesDirect();
  EXPECT_EQ(Current(w), "ListNotes[]()");
  EXPECT_EQ(w.Databox->ListCount(), 6);
  EXPECT_EQ(w.currentrecords(), records);

  // The row's key names the note; its page reads the body by it.
  const std::string key = w.Databox->Row(1).key;
  EXPECT_NE(key, d.notes[1].bodies[0]);
  w.UI_DataboxPick(1);
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowNote](" + key + ")");
  EXPECT_NE(w.Content().find("milk &amp; eggs<br/>second line<br/>third line"), std::string::npos);
  EXPECT_EQ(NavBar::RightCaption(), "Export");
  SaveScreenshot(w, "note-page");
  const std::string text = Saved("note.txt", [&] { w.UI_BtnAction(); });
  EXPECT_EQ(text, "\xEF\xBB\xBFShopping\nmilk & eggs\nsecond line\nthird line");
  EXPECT_EQ(suggested_.back(), "Shopping.txt");

  w.UI_BtnBack();
  EXPECT_EQ(Current(w), "ListNotes[]()");
  EXPECT_EQ(w.Databox->ListCount(), 6);
  const std::string all = Saved("notes.txt", [&] { w.UI_BtnAction(); });
  EXPECT_NE(all.find("CR "), std::string::npos);
  EXPECT_NE(all.find("third line"), std::string::npos);
  EXPECT_EQ(suggested_.back(), "Notes.txt");
}

// In archive mode the notes list is the archive's own form: the device's archived notes by the
// archive's rules, read once, whose pages ask nothing about a source. That form lists the archive
// whatever the mode.
TEST_F(CncWindowTest, TheArchivedNotesList) {
  CncDevice d;
  d.notes = CncNotes();
  Main& w = Home(d);
  FillArchive(*Device(d.identifier)->Archive, d.identifier);
  buildSettings::File_enableDirectRead(false);
  Logging::ClearHistoryForTesting();
  alerts_.clear();
  Pick(w, "note_bodies");
  EXPECT_EQ(Current(w), "ListNotes[]()");
  ASSERT_EQ(w.Databox->ListCount(), 2);
  const std::vector<std::string>& first = w.Databox->Row(0).lines;
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], " " + d.identifier + " note 1");
  EXPECT_EQ(first[1], "Not Found");
  EXPECT_FALSE(first[2].empty()) << "the note's date";
  EXPECT_EQ(w.Databox->Row(1).lines[1], "kept**summary");
  EXPECT_EQ(std::count(Logging::LogHistory().begin(), Logging::LogHistory().end(), "Main.ListNotes"), 1);
  EXPECT_FALSE(w.currentQRVmdBackup());
  w.UI_DataboxPick(0);
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowNote](" + w.Databox->Row(0).key + ")");
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  EXPECT_NE(w.Content().find(d.identifier + " note 1<br/>body"), std::string::npos);
  w.UI_BtnBack();

  buildSettings::File_enableDirectRead(true);
  w.Display_ListNotesArchive();
  ASSERT_EQ(w.Databox->ListCount(), 2);
  EXPECT_EQ(w.Databox->Row(1).lines[1], "kept**summary");
}

// A long note and a long event: each list keeps only the first part of their texts, which its
// rows show, and its Export All reads them again and writes them whole. A note that can no longer
// be read fails the export with an alert, and nothing is written.
TEST_F(CncWindowTest, ListsKeepTheFirstPartOfLongTextsAndExportThemWhole) {
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += "<div>line " + std::to_string(i) + " of a long note</div>";
  CncDevice d;
  PhoneNote note;
  note.creationDate = 290000000;
  note.title = "Long";
  note.bodies = {"Long" + lines + "<div>the end of the note</div>"};
  d.notes = {note};
  PhoneEvent event;
  event.summary = std::string(9000, 'x') + " the end of the summary";
  event.description = std::string(9000, 'y');
  event.startDate = 290000000;
  d.calendars = {PhoneCalendar{0, "Long", {event}}};
  Main& w = Home(d);

  Pick(w, "note_bodies");
  ASSERT_TRUE(w.currentrecords());
  EXPECT_EQ(w.currentrecords()->Field("data").StringValue(),
            note.bodies[0].substr(0, NotesData::kPreviewBytes + 1));
  const std::string notes = ReadTextWithPython(Saved("notes.txt", [&] { w.UI_BtnAction(); }));
  std::string text = "Long";
  for (int i = 0; i < 400; ++i) text += "\nline " + std::to_string(i) + " of a long note";
  EXPECT_NE(notes.find("----------\n" + text + "\nthe end of the note\n\n\nLong\n"), std::string::npos)
      << notes.substr(0, 300);

  const fs::path database = fs::path(Device(d.identifier)->BackupFolder()->NativePath()) /
                            HashedName("HomeDomain", "Library/Notes/notes.sqlite");
  ASSERT_TRUE(fs::exists(database));
  // The note on show, whose database has lost it since: its Text export says so, with the error
  // sound, and asks for no file.
  w.UI_DataboxPick(0);
  ASSERT_EQ(Current(w).rfind("UI_DisplayContent[ShowNote]", 0), 0u) << Current(w);
  MakeDatabase(database, "CREATE TABLE other(x);");
  alerts_.clear();
  const std::size_t dialogs = suggested_.size();
  const int beeps = beeps_;
  w.UI_BtnAction();
  ASSERT_EQ(alerts_.size(), 2u) << "the question Text or HTML, then why nothing was saved";
  EXPECT_NE(alerts_[1].find("could not be read"), std::string::npos) << alerts_[1];
  EXPECT_NE(alerts_[1].find("Long"), std::string::npos) << alerts_[1];
  EXPECT_EQ(beeps_, beeps + 2);
  EXPECT_EQ(suggested_.size(), dialogs);
  EXPECT_FALSE(w.is_screenshow_visible());
  w.UI_BtnBack();
  ASSERT_EQ(Current(w), "ListNotes[]()");
  alerts_.clear();
  EXPECT_EQ(Saved("gone.txt", [&] { w.UI_BtnAction(); }), "");
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("could not be read"), std::string::npos) << alerts_[0];
  EXPECT_FALSE(fs::exists(folder_ / "gone.txt"));
  w.UI_BtnBack();

  Pick(w, "calendars");
  w.UI_DataboxPick(0);
  EXPECT_EQ(Current(w).rfind("ListEvents[]", 0), 0u) << Current(w);
  ASSERT_TRUE(w.currentrecords());
  w.currentrecords()->MoveFirst();
  EXPECT_EQ(w.currentrecords()->Field("summary").StringValue(), event.summary->substr(0, 4097));
  EXPECT_TRUE(w.currentrecords()->Field("description").IsNil()) << "the list reads no description";
  const std::string calendar = ReadIcsWithPython(Saved("long.ics", [&] { w.UI_BtnAction(); }));
  EXPECT_NE(calendar.find("|" + *event.summary + "\n"), std::string::npos) << calendar.substr(0, 200);
  EXPECT_EQ(suggested_.back(), "Long.ics");
}

// How long a wait for the page view may take: the web engine works in processes of its own, slow
// to start on a loaded machine. A wait ends as soon as what it waits for has happened.
constexpr int kPageWaitMs = 60000;

// The ruled paper behind a note page, as the program's support files draw it: where its rules
// are down the picture, and how tall the picture is before it repeats.
struct NotePaper {
  PicturePtr picture;
  int height = 0;
  std::vector<int> rules;  // the picture's rows that are a rule, top to bottom
};

NotePaper ReadNotePaper(const fs::path& picture) {
  NotePaper paper;
  const PicturePtr png = Picture::Open(picture.string());
  if (!png) return paper;
  paper.picture = png;
  paper.height = png->Height();
  // Right of the margin's red line, the paper is one colour (that of most of its rows) but for
  // its rules.
  std::map<std::uint32_t, int> rows;
  for (int y = 0; y < png->Height(); ++y) ++rows[Rgb(*png, 200, y)];
  const std::uint32_t plain = std::max_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                              })->first;
  for (int y = 0; y < png->Height(); ++y) {
    if (Rgb(*png, 200, y) != plain) paper.rules.push_back(y);
  }
  return paper;
}

// Where each line of the note on show stands, measured by the page engine, relative to the top of
// the note's box: the baseline of each line that begins the text or follows a line break (an empty
// inline block put there sits on it), the top of every line the note's own font fills (a long line
// wraps onto several), the line height in force, and how far down the box the paper is placed.
constexpr const char* kNoteLinesScript = R"JS(
(function () {
  var note = document.querySelector('.note');
  if (!note) return '';
  var box = note.getBoundingClientRect();
  var top = box.top;
  var starts = [note.firstChild];
  note.querySelectorAll('br').forEach(function (br) { starts.push(br.nextSibling); });
  var marks = starts.map(function (at) {
    var mark = document.createElement('span');
    mark.style.display = 'inline-block';
    note.insertBefore(mark, at);
    return mark;
  });
  var baselines = marks.map(function (mark) { return mark.getBoundingClientRect().bottom - top; });
  marks.forEach(function (mark) { note.removeChild(mark); });
  var tops = [];
  var textHeight = null;
  note.childNodes.forEach(function (node) {
    if (node.nodeType !== Node.TEXT_NODE) return;
    var range = document.createRange();
    range.selectNodeContents(node);
    Array.prototype.forEach.call(range.getClientRects(), function (r) {
      if (textHeight === null) textHeight = r.height;
      if (Math.abs(r.height - textHeight) < 0.01) tops.push(r.top - top);
    });
  });
  var style = getComputedStyle(note);
  return JSON.stringify({lineHeight: style.lineHeight, box: [box.left, box.top],
                         paperAt: [parseFloat(style.backgroundPositionY)], baselines: baselines, tops: tops});
})()
)JS";

struct NoteLines {
  std::string lineHeight;
  std::vector<double> box;      // the left and top of the note's box in the view
  std::vector<double> paperAt;  // where the paper's picture starts, down from the box's top
  std::vector<double> baselines;
  std::vector<double> tops;
};

std::vector<double> Numbers(const std::string& json, const std::string& key) {
  std::vector<double> numbers;
  const std::size_t at = json.find("\"" + key + "\":[");
  if (at == std::string::npos) return numbers;
  std::size_t pos = at + key.size() + 4;
  while (pos < json.size() && json[pos] != ']') {
    std::size_t used = 0;
    numbers.push_back(std::stod(json.substr(pos), &used));
    pos += used;
    if (pos < json.size() && json[pos] == ',') ++pos;
  }
  return numbers;
}

NoteLines MeasureNoteLines(HTMLViewer& view) {
  const std::string json = view.EvaluateJavaScript(kNoteLinesScript, kPageWaitMs);
  NoteLines lines;
  const std::size_t height = json.find("\"lineHeight\":\"");
  if (height != std::string::npos) {
    const std::size_t from = height + 14;
    lines.lineHeight = json.substr(from, json.find('"', from) - from);
  }
  lines.box = Numbers(json, "box");
  lines.paperAt = Numbers(json, "paperAt");
  lines.baselines = Numbers(json, "baselines");
  lines.tops = Numbers(json, "tops");
  return lines;
}

// Whether the window shows the note on its paper: the view draws a page some time after it has
// loaded, and the paper's picture once it is decoded. Its margin line is the paper's mark.
bool PaperIsDrawn(Main& w, const NoteLines& lines, const NotePaper& paper) {
  if (lines.box.size() != 2 || !paper.picture) return false;
  const PicturePtr shot = w.Capture();
  if (!shot) return false;
  for (int x = 0; x < paper.picture->Width(); ++x) {
    // The margin: the one column of the top row that is not the paper's own colour.
    if (Rgb(*paper.picture, x, 0) == Rgb(*paper.picture, paper.picture->Width() - 1, 0)) continue;
    const int wx = w.MainViewer->Left() + static_cast<int>(lines.box[0]) + x;
    const int wy = w.MainViewer->Top() + static_cast<int>(lines.box[1]) + paper.rules[0] + 3;
    return Rgb(*shot, wx, wy) == Rgb(*paper.picture, x, 0);
  }
  return false;
}

// Each line of text sits on a rule of the paper: its baseline at most two pixels above the rule
// (its descenders cross it, as handwriting does), and every line, a wrapped one too, one rule
// further down than the line before.
void ExpectLinesOnTheRules(const NoteLines& lines, const NotePaper& paper, std::size_t lineCount) {
  ASSERT_GE(paper.rules.size(), 2u);
  const int pitch = paper.rules[1] - paper.rules[0];
  EXPECT_EQ(lines.lineHeight, std::to_string(pitch) + "px");
  ASSERT_EQ(lines.paperAt.size(), 1u);
  ASSERT_EQ(lines.baselines.size(), lineCount);
  for (std::size_t i = 0; i < lines.baselines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    // The baseline's place on the paper, which repeats up and down the note from where it starts,
    // and the rule at or just below it.
    const double onPaper = std::fmod(
        std::fmod(lines.baselines[i] - lines.paperAt[0], paper.height) + paper.height, paper.height);
    double rule = paper.rules.front() + paper.height;
    for (const int y : paper.rules) {
      if (y >= onPaper - 0.5) {
        rule = y;
        break;
      }
    }
    EXPECT_LE(rule - onPaper, 2.0) << "baseline " << lines.baselines[i] << ", the next rule "
                                   << rule - onPaper << " px below it";
  }
  ASSERT_FALSE(lines.tops.empty());
  for (const double top : lines.tops) {
    const double steps = (top - lines.tops.front()) / pitch;
    EXPECT_NEAR(steps, std::round(steps), 1.0 / pitch) << "a line of text at " << top;
  }
}

// A note's text is written on the lines of its paper, in the page view and in the page saved for
// the browser, however long the note: one line of text to a rule, the paper's rules continuing
// where its picture repeats. The paper and the style sheet are the program's own support files.
TEST_F(CncWindowTest, ANoteIsWrittenOnTheRulesOfItsPaper) {
  const fs::path parent = Sandbox::NewFolder("cnc-support");
  Payload::deploy(FolderItem::FromPath(parent.string()));
  const fs::path support = parent / "Quorvane";
  ASSERT_TRUE(fs::exists(support / "com.tovramesh-kl.wQAR.css"));
  const NotePaper paper = ReadNotePaper(support / "Images" / "notebody.png");
  ASSERT_GE(paper.rules.size(), 2u);
  const int pitch = paper.rules[1] - paper.rules[0];
  for (std::size_t i = 1; i < paper.rules.size(); ++i) EXPECT_EQ(paper.rules[i] - paper.rules[i - 1], pitch);
  EXPECT_EQ(paper.rules.front() + paper.height - paper.rules.back(), pitch)
      << "the rules go on where the paper repeats";

  // Mateo's shopping list, a line that wraps, and more lines than one picture of paper holds.
  std::string body =
      "Einkaufsliste<br>- Milch<br>- Brötchen<br>- Äpfel 🍎<br>- Käse<br>"
      "250 g de farine, 4 œufs, ½ l de lait, une pincée de sel.";
  std::size_t lineCount = 6;
  for (int i = 1; lineCount * pitch < static_cast<std::size_t>(paper.height) + 3 * pitch; ++i, ++lineCount) {
    body += "<br>item " + std::to_string(i);
  }
  PhoneNote note;
  note.creationDate = 290000000;
  note.title = "Einkaufsliste";
  note.bodies = {body};
  CncDevice d;
  d.notes = {note};
  HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web);
  Main& w = Home(d);
  TheTestApp().SupportFolder(FolderItem::FromPath(support.string()));
  std::vector<std::string> opened;
  DesktopServices::SetOpenerForTesting(
      [&](const DesktopServices::Call& call) { opened.push_back(call.target); });
  const ScopeExit noOpener([] { DesktopServices::SetOpenerForTesting(nullptr); });
  int loads = 0;
  const auto logged = w.MainViewer->onDocumentComplete;
  w.MainViewer->onDocumentComplete = [&](const std::string& url) {
    ++loads;
    logged(url);
  };

  Pick(w, "note_bodies");
  w.UI_DataboxPick(0);
  ASSERT_EQ(Current(w).rfind("UI_DisplayContent[ShowNote]", 0), 0u) << Current(w);
  ASSERT_TRUE(PumpUntil([&] { return loads > 0; }, kPageWaitMs)) << "the note page did not load";
  const NoteLines shown = MeasureNoteLines(*w.MainViewer);
  {
    SCOPED_TRACE("the page view");
    ExpectLinesOnTheRules(shown, paper, lineCount);
  }
  EXPECT_TRUE(PumpUntil([&] { return PaperIsDrawn(w, shown, paper); }, kPageWaitMs))
      << "no paper behind the note";
  SaveScreenshot(w, "note-ruled");

  // The page saved for the browser, beside the sheets and pictures it names, shown from its file.
  w.Export_HTML();
  ASSERT_EQ(opened.size(), 1u);
  fs::path page;
  for (const auto& entry : fs::directory_iterator(support)) {
    if (entry.path().extension() == ".html") page = entry.path();
  }
  ASSERT_FALSE(page.empty()) << "no page saved";
  EXPECT_EQ(opened[0], FolderItem::FromPath(page.string())->URLPath());
  w.MainViewer->LoadPage(ReadFile(page), support.string());
  ASSERT_TRUE(PumpUntil([&] { return loads > 1; }, kPageWaitMs)) << "the saved page did not load";
  const NoteLines saved = MeasureNoteLines(*w.MainViewer);
  {
    SCOPED_TRACE("the saved page");
    ExpectLinesOnTheRules(saved, paper, lineCount);
  }
  EXPECT_TRUE(PumpUntil([&] { return PaperIsDrawn(w, saved, paper); }, kPageWaitMs))
      << "no paper behind the note";
  SaveScreenshot(w, "note-ruled-saved");
}

// A note's emoji show as pictures on its page, among its escaped text, and stay the characters
// themselves in its text export.
TEST_F(CncWindowTest, NoteEmojiArePicturesOnThePageOnly) {
  const std::string smile = "\xEE\x90\x95";  // U+E415
  CncDevice d;
  d.notes = {CncNotes()[0]};
  d.notes[0].title = "Smile";
  d.notes[0].bodies = {"Smile " + smile + " &lt;b&gt;<div>next</div>"};
  Main& w = Home(d);
  // The emoji pictures' folder is looked for among the preferences, whatever the letter case of
  // its names, as the page finds the pictures in it.
  const fs::path prefs = Sandbox::NewFolder("cnc-prefs");
  fs::create_directories(prefs / "xtras" / "EMOJI");
  TheTestApp().preffolder = FolderItem::FromPath(prefs.string());
  Pick(w, "note_bodies");
  ASSERT_EQ(w.Databox->ListCount(), 1);
  w.UI_DataboxPick(0);
  EXPECT_NE(w.Content().find(
                "Smile <IMG class='emoji' SRC='Xtras/Emoji/emoji-E415.png' HEIGHT=20 WIDTH=20 BORDER=0 "
                "ALT='emoji-E415.png'> &lt;b&gt;<br/>next"),
            std::string::npos)
      << w.Content();
  EXPECT_EQ(w.Content().find(smile), std::string::npos);
  EXPECT_EQ(Saved("smile.txt", [&] { w.UI_BtnAction(); }), "\xEF\xBB\xBFSmile " + smile + " <b>\nnext");
}

// An event whose description is a megabyte: its page shows the event's first lines and the
// description's first part, a size that does not grow with it, and ends with a line saying how
// many lines are not shown in full and that Export saves the whole event, which Export does.
TEST_F(CncWindowTest, AnEventOfMegabytesShowsItsFirstPartAndExportSavesItWhole) {
  CncDevice d;
  PhoneEvent event;
  event.summary = "Long";
  event.location = "Room <1>";
  std::string words;
  while (words.size() < (1u << 20)) words += "agenda item ";
  event.description = words;
  event.startDate = 290340000;
  event.endDate = 290343600;
  d.calendars = {{.title = "Work", .events = {event}}};
  Main& w = Home(d);
  Pick(w, "calendars");
  w.UI_DataboxPick(0);
  ASSERT_EQ(w.Databox->ListCount(), 1);
  w.UI_DataboxPick(0);
  const std::string page = w.Content();
  ASSERT_LT(page.size(), PageCut::kPageBytes + MainPageTemplate::Text().size() + 4096)
      << "the page is not bounded";
  EXPECT_NE(page.find("<div><b>SUMMARY:</b>Long</div>"), std::string::npos);
  // The description is cut; the lines after it (its location, the event's end) are not shown.
  EXPECT_NE(page.find("<div><b>DESCRIPTION:</b>agenda item agenda"), std::string::npos);
  EXPECT_EQ(page.find("LOCATION"), std::string::npos);
  EXPECT_NE(page.find("</div><p class=\"cut\">(4 lines not shown in full; Export saves the whole event)</p>"),
            std::string::npos);
  const std::string saved = Saved("long.ics", [&] { w.UI_BtnAction(); });
  EXPECT_NE(saved.find("LOCATION:Room <1>"), std::string::npos);
  EXPECT_GT(saved.size(), std::size_t{1} << 20);
}

// A note of many short lines (each a break on the page) and one of many of the phone's own emoji
// (each a picture): the page shows each note's first part within the bound, counted after those
// expansions, cut on a character and ended by the line that says how long the note is and that
// the text export saves it whole; the text export and the page built for Export > HTML hold all of
// it. A short note's page says nothing of a cut.
TEST_F(CncWindowTest, ANoteOfShortLinesOrEmojiShowsItsFirstPartWithinTheBound) {
  const std::string emoji = "\xEE\x90\x95";  // U+E415
  struct Case {
    const char* what;
    std::string body;
    std::string shown;  // the page's first part begins with it
  };
  std::string lines = "Lines";
  while (lines.size() < 300 * 1024) lines += "<br>a";
  std::string pictures = "Emoji<div>";
  for (int i = 0; i < 8000; ++i) pictures += emoji;
  const Case cases[] = {
      {"short lines", lines + "<br>the end", "Lines<br/>a<br/>a<br/>a"},
      {"emoji", pictures + "</div><div>the end",
       "Emoji<br/><A HREF=\"\" TITLE='emoji-E415.png'>&#xFFFD;</A><A"},
      {"short", "Short<br>the end", "Short<br/>the end</div>"},
  };
  CncDevice d;
  for (const Case& c : cases) {
    PhoneNote note;
    note.creationDate = 290000000 + static_cast<double>(d.notes.size());
    note.bodies = {c.body};
    d.notes.push_back(note);
  }
  // The web engine lays the pages out in a process of its own, as the program shows them; the plain
  // view would lay out pages of some ten thousand breaks here, which takes long under the sanitizers.
  HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web);
  Main& w = Home(d);
  Pick(w, "note_bodies");
  ASSERT_EQ(w.Databox->ListCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    w.UI_DataboxPick(i);
    ASSERT_EQ(Current(w).rfind("UI_DisplayContent[ShowNote]", 0), 0u) << Current(w);
    const std::string page = w.Content();
    ASSERT_LT(page.size(), PageCut::kPageBytes + MainPageTemplate::Text().size() + 4096)
        << "the page is not bounded";
    EXPECT_NE(page.find("<div class=\"note\">" + c.shown), std::string::npos);
    const bool cut = c.body.size() > 1000;
    EXPECT_EQ(page.find("the end"), cut ? std::string::npos : page.find("the end"));
    EXPECT_EQ(page.find("</div><p class=\"cut\">(first part of a note of " +
                        fileviewer::SizeText(static_cast<std::int64_t>(c.body.size())) +
                        "; the text export saves the whole note)</p>") != std::string::npos,
              cut);
    // The page is cut after a whole character: the last thing before the note's end is whole.
    const std::size_t end = page.find("</div><p class=\"cut\">");
    if (cut && end != std::string::npos) {
      EXPECT_TRUE(page.compare(end - 5, 5, "<br/>") == 0 || page.compare(end - 1, 1, "a") == 0 ||
                  page.compare(end - 4, 4, "</A>") == 0)
          << page.substr(end - 100, 120);
    }
    ASSERT_TRUE(w.Shown().wholeFragment);
    const std::string whole = w.Shown().wholeFragment();
    EXPECT_NE(whole.find("the end</div>"), std::string::npos);
    EXPECT_EQ(whole.find("<p class=\"cut\">"), std::string::npos);
    const std::string text = Saved(std::string(c.what) + ".txt", [&] { w.UI_BtnAction(); });
    EXPECT_TRUE(text.ends_with("\nthe end"))
        << text.substr(text.size() - std::min<std::size_t>(text.size(), 40));
    w.UI_BtnBack();
    ASSERT_EQ(Current(w), "ListNotes[]()");
  }
}

// Calendars, a calendar's events, an event: its page and row verb save the same file, the list's
// action and the calendar row's verb the same calendar; Back to the calendars lists them anew.
TEST_F(CncWindowTest, CalendarsEventsAndTheirFiles) {
  CncDevice d;
  d.calendars = CncCalendars();
  Main& w = Home(d);
  Pick(w, "calendars");
  EXPECT_EQ(Current(w), "ListCalendars[](" + d.identifier + ")");
  ASSERT_EQ(w.Databox->ListCount(), 2);
  // The second calendar's one event has no summary: it is counted, and the calendar opens.
  EXPECT_EQ(w.Databox->Row(1).lines, (std::vector<std::string>{"Empty", "1 event records"}));
  EXPECT_NE(w.Databox->Row(1).key, "beep");
  EXPECT_FALSE(w.ExportBtn->Visible());
  const std::string work = w.Databox->Row(0).key;

  w.UI_DataboxPick(0);
  EXPECT_EQ(Current(w), "ListEvents[](" + work + ")");
  ASSERT_EQ(w.Databox->ListCount(), 3);
  EXPECT_TRUE(w.ExportBtn->Visible());
  SaveScreenshot(w, "events-list");
  const std::string eventKey = w.Databox->Row(0).key;
  w.UI_DataboxPick(0);
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowEvent](" + eventKey + ")");
  EXPECT_NE(w.Content().find("<div><b>SUMMARY:</b>Lunch\\, team</div>"), std::string::npos);
  SaveScreenshot(w, "event-page");
  const std::string fromPage = Saved("page.ics", [&] { w.UI_BtnAction(); });
  EXPECT_EQ(suggested_.back(), "Lunch_ team.ics");
  w.UI_BtnBack();
  EXPECT_EQ(Current(w), "ListEvents[](" + work + ")");
  EXPECT_EQ(w.Databox->ListCount(), 3);
  EXPECT_TRUE(w.ExportBtn->Visible());
  const std::string fromVerb = Saved("verb.ics", [&] { w.Export_CalendarEvent(eventKey); });
  EXPECT_EQ(fromPage, fromVerb);
  EXPECT_EQ(IcsProblems(fromPage), "");
  EXPECT_NE(fromPage.find("SUMMARY:Lunch\\, team\r\n"), std::string::npos);

  const std::string fromList = Saved("list.ics", [&] { w.UI_BtnAction(); });
  EXPECT_EQ(suggested_.back(), "Work.ics");
  EXPECT_EQ(ReadIcsWithPython(fromList).size() > 0, true);
  EXPECT_EQ(IcsProblems(fromList), "");

  w.UI_BtnBack();
  EXPECT_EQ(Current(w), "ListCalendars[](" + d.identifier + ")");
  ASSERT_EQ(w.Databox->ListCount(), 2);
  const std::string fromRow = Saved("row.ics", [&] { w.Export_Calendar(work); });
  EXPECT_EQ(fromRow, fromList);
  EXPECT_EQ(suggested_.back(), "Work.ics");

  // An unknown event: a beep, no dialog, no file.
  const int before = beeps_;
  const std::size_t dialogs = suggested_.size();
  w.Export_CalendarEvent("999");
  EXPECT_EQ(beeps_, before + 1);
  EXPECT_EQ(suggested_.size(), dialogs);
  EXPECT_FALSE(w.is_screenshow_visible());
}

// A later calendar schema: the calendar screens beep and leave the screen as it was.
TEST_F(CncWindowTest, ALaterCalendarSchemaBeeps) {
  CncDevice d;
  d.calendarScript =
      "CREATE TABLE Calendar(ROWID INTEGER PRIMARY KEY, title);"
      "CREATE TABLE CalendarItem(ROWID INTEGER PRIMARY KEY, calendar_id, summary);"
      "INSERT INTO Calendar VALUES(1, 'Home'); INSERT INTO CalendarItem VALUES(1, 1, 'x');";
  Main& w = Home(d);
  const int rows = w.Databox->ListCount();
  const std::string current = Current(w);
  const int before = beeps_;
  w.Display_ListCalendars(d.identifier);
  w.Display_ListEvents("1");
  w.Display_ShowEvent("1");
  EXPECT_EQ(beeps_, before + 3);
  EXPECT_EQ(Current(w), current);
  EXPECT_EQ(w.Databox->ListCount(), rows);
  EXPECT_FALSE(w.is_screenshow_visible());
}

}  // namespace
}  // namespace qrv::test
