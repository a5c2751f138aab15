// The whole window over the hostile sample root: every screen and every export a screen offers,
// on devices whose texts, names, pictures and databases attack the program. Nothing from the
// backup may run as script or load a page, no file outside the backup and the chosen export
// folder is read into an export or written, the backup stays as it was, and each step ends
// within its bound.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/BackupRootFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/HostileRoot.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Window.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"
#include "views/files/RawViewer.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

// Pictures of one colour per seed, painted with the program's own graphics: real JPEG files.
std::string Paint(int width, int height, int seed) {
  Picture picture(width, height);
  picture.Graphics().SetForeColor(Color::RGB(seed % 256, (seed * 7) % 256, (seed * 13) % 256));
  picture.Graphics().FillRect(0, 0, width, height);
  const fs::path file = Sandbox::NewFolder("paint") / "p.jpg";
  picture.Save(file.string(), Picture::Format::JPEG, 80);
  return ReadFile(file);
}

struct WrittenRoot {
  fs::path folder;
  std::vector<HostileDevice> devices;
  Fingerprint written;  // as the sample tool left it: every test must leave it so
};

// The hostile root, written once per test program by the code the sample tool runs; its tests
// run in one process (tests/CMakeLists.txt), so they share it and only read it.
const WrittenRoot& TheRoot() {
  static const WrittenRoot root = [] {
    WrittenRoot written;
    written.folder = Sandbox::NewFolder("hostile-root") / "Backup";
    written.devices = WriteHostileRoot(written.folder, Paint);
    written.written = FingerprintOf(written.folder);
    return written;
  }();
  return root;
}

const HostileDevice& Hostile(const std::string& folder) {
  for (const HostileDevice& d : TheRoot().devices) {
    if (d.device.folder == folder) return d;
  }
  throw std::runtime_error("no hostile device " + folder);
}

// What the page on view holds of the backup's attacks, as the engine parsed it: scripts and event
// attributes that log "qrv-hostile", javascript: and file: addresses, frames and refreshes. ""
// for none.
constexpr const char* kPageCheck = R"JS((function () {
  var bad = [];
  document.querySelectorAll('*').forEach(function (e) {
    for (var i = 0; i < e.attributes.length; ++i) {
      var name = e.attributes[i].name, value = (e.attributes[i].value || '').trim().toLowerCase();
      if (name.indexOf('on') === 0 && value.indexOf('qrv-hostile') >= 0) bad.push(e.tagName + ' ' + name);
      if ((name === 'href' || name === 'src') && (value.indexOf('javascript:') === 0 || value.indexOf('file:///etc') === 0))
        bad.push(e.tagName + ' ' + name + '=' + value.slice(0, 40));
    }
    if (e.tagName === 'SCRIPT' && e.textContent.indexOf('qrv-hostile') >= 0) bad.push('SCRIPT');
    if (e.tagName === 'IFRAME' || e.tagName === 'svg' || e.tagName === 'SVG') bad.push(e.tagName);
    if (e.tagName === 'META' && (e.getAttribute('http-equiv') || '').toLowerCase() === 'refresh') bad.push('META refresh');
  });
  return bad.join(' | ');
})())JS";

// Reads every exported file back with Python's own readers: tab-separated text with csv (equal
// field counts), vCards with vobject, iCalendar with icalendar, pages with html.parser (no script,
// event attribute, javascript: or file: address that came from the backup's texts). Prints one
// line per file; fails on the first file that does not read.
constexpr const char* kReader = R"PY(
import csv, html.parser, sys
HOSTILE = 'qrv-hostile'
csv.field_size_limit(sys.maxsize)

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.bad, self.script = [], False
    def handle_starttag(self, tag, attrs):
        self.script = tag == 'script'
        if tag in ('iframe', 'svg') or (tag == 'meta' and ('http-equiv', 'refresh') in [(k, (v or '').lower()) for k, v in attrs]):
            self.bad.append(tag)
        for k, v in attrs:
            v = (v or '').strip().lower()
            if k.startswith('on') and HOSTILE in v:
                self.bad.append(tag + ' ' + k)
            if k in ('href', 'src', 'action') and (v.startswith('javascript:') or v.startswith('file:')):
                self.bad.append(tag + ' ' + k + '=' + v[:40])
    def handle_endtag(self, tag):
        self.script = False
    def handle_data(self, data):
        if self.script and HOSTILE in data:
            self.bad.append('script ' + data[:40])

problems = []
for path in sys.argv[1:]:
    kind = path.rsplit('.', 1)[-1].lower() if '.' in path.rsplit('/', 1)[-1] else ''
    raw = open(path, 'rb').read()
    try:
        assert b'root:x:0:0' not in raw, 'holds /etc/passwd'
        if kind in ('txt', 'tsv') and b'\t' in raw.split(b'\n', 1)[0]:
            text = raw.decode('utf-8-sig', errors='surrogateescape')
            rows = list(csv.reader(text.splitlines(), delimiter='\t', quoting=csv.QUOTE_NONE))
            assert all(len(r) == len(rows[0]) for r in rows), 'ragged rows: ' + repr(sorted(set(len(r) for r in rows)))
            print('tsv', len(rows) - 1)
        elif kind == 'vcf':
            import vobject
            cards = list(vobject.readComponents(raw.decode('utf-8', errors='replace')))
            assert cards and all(c.name == 'VCARD' for c in cards), 'no cards'
            assert not any(c.fn.value == 'Injected' for c in cards), 'a text made a card of its own'
            print('vcf', len(cards))
        elif kind == 'ics':
            import icalendar
            events = icalendar.Calendar.from_ical(raw).walk('VEVENT')
            assert events, 'no events'
            print('ics', len(events))
        elif kind in ('html', 'htm'):
            page = Page()
            page.feed(raw.decode('utf-8', errors='replace'))
            assert not page.bad, repr(page.bad)
            print('html ok')
        else:
            print('other', kind)
    except Exception as e:
        problems.append(path + ': ' + type(e).__name__ + ' ' + str(e)[:300])
for p in problems:
    print('PROBLEM', p)
sys.exit(1 if problems else 0)
)PY";

class HostileRootTest : public HomeWindowFixture {
protected:
  // Each step, sanitizers and a loaded machine included, ends well within this.
  static constexpr double kStepSeconds = 60;

  void SetUp() override {
    HomeWindowFixture::SetUp();
    // The web engine, as the program shows pages: the plain view runs no script at all.
    HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web);
    // Written (once) before any step is timed.
    (void)TheRoot();
    exports_ = Sandbox::NewFolder("hostile-exports");
    pages_ = Sandbox::NewFolder("hostile-pages");
    // The support folder (the bubble template, and where a page's HTML export goes).
    support_ = UseSupportFolder();
    Logging::SetConsoleSink([this](const std::string& line) {
      log_.push_back(line);
      if (line.find("HTMLViewer ") != std::string::npos) fromPages_.push_back(line);
    });
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      switch (r.kind) {
        case DialogRequest::Kind::SaveFile: {
          // A save dialog gives a file in the folder it shows, whatever the proposed name holds.
          std::string name = r.suggestedName.empty() ? "unnamed" : r.suggestedName;
          std::replace(name.begin(), name.end(), '/', '_');
          if (name == "." || name == "..") name = "dots";
          return DialogAnswer((exports_ / (std::to_string(++saves_) + " " + name)).string());
        }
        case DialogRequest::Kind::SelectFolder:
          return DialogAnswer(exports_.string());
        case DialogRequest::Kind::Alert:
          alerts_.push_back(r.prompt);
          // The source question of a page from the backup is answered No.
          for (const std::string& b : r.buttons) {
            if (b == "No") return DialogAnswer::Choose("No");
          }
          return DialogAnswer("", 0);
        case DialogRequest::Kind::PopUpMenu:
          return r.buttons.empty() ? DialogAnswer::Escape() : DialogAnswer::Choose(r.buttons.back());
        default:
          return std::nullopt;
      }
    });
  }

  void TearDown() override {
    DialogHooks::SetHookForTesting(nullptr);
    Logging::SetConsoleSink(nullptr);
    HomeWindowFixture::TearDown();
  }

  // The device's home screen, from the device list as the user picks it.
  Main& Home(const HostileDevice& d) {
    UseRoot(TheRoot().folder);
    Main& w = Ready();
    w.init_NavXML();
    w.NAV_PushNode("ListDevices", "", "", false);
    w.SetCurrentQRVDevice(Device(d.device.identifier));
    Timed("home screen", [&] { w.Display_ListCategories(); });
    return w;
  }

  // Runs a step, then lets the page it shows load and its scripts (none) run.
  template <typename Step>
  void Timed(const std::string& what, Step step) {
    SCOPED_TRACE(what);
    const auto start = std::chrono::steady_clock::now();
    step();
    Main& w = MainWindow();
    PumpUntil([&] { return !w.MainViewer || !w.MainViewer->IsLoading(); }, 20000);
    Settle();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, kStepSeconds) << what;
    if (w.is_HTML_visible() && w.MainViewer && w.Content() != lastContent_) {
      lastContent_ = w.Content();
      EXPECT_EQ(w.MainViewer->EvaluateJavaScript(kPageCheck), "") << what;
      WriteFile(pages_ / (std::to_string(++pages_count_) + ".html"),
                w.MainViewer->EvaluateJavaScript(
                    "document.documentElement ? document.documentElement.outerHTML : ''"));
    }
  }

  int RowOf(Main& w, const std::string& key) {
    for (int i = 0; i < w.Databox->ListCount(); ++i) {
      if (w.Databox->Row(i).key == key) return i;
    }
    return -1;
  }

  std::vector<std::string> Keys(Main& w) {
    std::vector<std::string> keys;
    for (int i = 0; i < w.Databox->ListCount(); ++i) keys.push_back(w.Databox->Row(i).key);
    return keys;
  }

  void Pick(Main& w, const std::string& key) {
    const int row = RowOf(w, key);
    ASSERT_GE(row, 0) << "no row " << key;
    Timed("pick " + key.substr(0, 40), [&] { w.UI_DataboxPick(row); });
  }

  // What the whole walk must leave: no line from a page's own doing, the backup unchanged, and
  // every file written lying in the export or support folder and reading back with Python.
  void ExpectNothingEscaped() {
    EXPECT_EQ(fromPages_, std::vector<std::string>{});
    EXPECT_EQ(FingerprintDiff(TheRoot().written, FingerprintOf(TheRoot().folder)),
              std::vector<std::string>{});
    for (const auto& entry : fs::recursive_directory_iterator(Sandbox::Root())) {
      const std::string name = entry.path().filename().string();
      // A name that climbs is written inside the export folder, its ".." made harmless.
      if (entry.path().string().find("/hostile-exports") == std::string::npos) {
        EXPECT_FALSE(name.starts_with("escaped-")) << entry.path();
      }
    }
    std::vector<std::string> files;
    for (const fs::path& folder : {exports_, pages_, support_}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "com.tovramesh-kl.wQAR.xml")
          files.push_back(entry.path().string());
      }
    }
    if (files.empty()) return;
    std::string output;
    EXPECT_EQ(RunPython(kReader, files, output), 0) << output;
  }

  fs::path exports_;
  fs::path pages_;
  fs::path support_;
  std::vector<std::string> fromPages_;
  std::vector<std::string> log_;
  std::string lastContent_;
  int saves_ = 0;
  int pages_count_ = 0;
  ScopedQueryLimit limit_{3};
};

TEST_F(HostileRootTest, TheDeviceListAndTheHomeScreens) {
  UseRoot(TheRoot().folder);
  Main& w = Ready();
  w.init_NavXML();
  Timed("device list", [&] { w.Display_ListDevices(); });
  ASSERT_EQ(w.Databox->ListCount(), static_cast<int>(TheRoot().devices.size()));
  for (const HostileDevice& d : TheRoot().devices) {
    Pick(w, d.device.identifier);
    EXPECT_GT(w.Databox->ListCount(), 0) << d.device.folder;
    Timed("back", [&] { w.UI_BtnBack(); });
  }
  // The sink is wired to the log: a script run in the page on purpose shows there.
  w.MainViewer->EvaluateJavaScript("console.log('qrv-control'); 'x'");
  ASSERT_EQ(fromPages_.size(), 1u);
  EXPECT_NE(fromPages_[0].find("HTMLViewer console info: qrv-control"), std::string::npos) << fromPages_[0];
  fromPages_.clear();
  ExpectNothingEscaped();
}

TEST_F(HostileRootTest, ConversationsTheirPagesAndExports) {
  Main& w = Home(Hostile("hostile-ios4"));
  Pick(w, "message");
  const std::vector<std::string> conversations = Keys(w);
  ASSERT_FALSE(conversations.empty());
  Timed("export all messages", [&] { w.UI_BtnAction(); });
  for (const std::string& key : conversations) {
    Pick(w, key);
    Timed("export conversation", [&] { w.UI_BtnAction(); });
    Timed("page as HTML", [&] { w.Export_HTML(); });
    Timed("back", [&] { w.UI_BtnBack(); });
  }
  ExpectNothingEscaped();
}

TEST_F(HostileRootTest, ContactsCardsAndExports) {
  Main& w = Home(Hostile("hostile-ios4"));
  Pick(w, "contacts");
  const std::vector<std::string> people = Keys(w);
  ASSERT_FALSE(people.empty());
  Timed("export all contacts", [&] { w.Export_ContactsAll(); });
  for (const std::string& key : people) {
    if (key == "beep") continue;
    Pick(w, key);
    Timed("export card", [&] { w.UI_BtnAction(); });
    Timed("back", [&] { w.UI_BtnBack(); });
  }
  ExpectNothingEscaped();
}

TEST_F(HostileRootTest, CallsAndTheirExport) {
  Main& w = Home(Hostile("hostile-ios4"));
  Pick(w, "call");
  Timed("export calls", [&] { w.UI_BtnAction(); });
  Timed("back", [&] { w.UI_BtnBack(); });
  ExpectNothingEscaped();
}

TEST_F(HostileRootTest, NotesTheirPagesAndExports) {
  Main& w = Home(Hostile("hostile-ios4"));
  Pick(w, "note_bodies");
  const std::vector<std::string> notes = Keys(w);
  Timed("export all notes", [&] { w.UI_BtnAction(); });
  for (std::size_t i = 0; i < notes.size(); ++i) {
    Timed("pick note", [&] { w.UI_DataboxPick(static_cast<int>(i)); });
    Timed("export note", [&] { w.UI_BtnAction(); });
    Timed("back", [&] { w.UI_BtnBack(); });
  }
  ExpectNothingEscaped();
}

TEST_F(HostileRootTest, CalendarsEventsAndTheirExports) {
  const HostileDevice& d = Hostile("hostile-ios4");
  Main& w = Home(d);
  Pick(w, "calendars");
  const std::vector<std::string> calendars = Keys(w);
  for (const std::string& calendar : calendars) {
    if (calendar == "beep") continue;
    Timed("export calendar from its row", [&] { w.Export_Calendar(calendar); });
    Pick(w, calendar);
    Timed("export calendar", [&] { w.UI_BtnAction(); });
    const std::vector<std::string> events = Keys(w);
    for (const std::string& event : events) {
      Pick(w, event);
      Timed("export event", [&] { w.UI_BtnAction(); });
      Timed("back", [&] { w.UI_BtnBack(); });
    }
    Timed("back", [&] { w.UI_BtnBack(); });
  }
  ExpectNothingEscaped();
}

TEST_F(HostileRootTest, TheFileTreeEachPictureSettingsFileAndTheirExports) {
  const HostileDevice& d = Hostile("hostile-ios4");
  Main& w = Home(d);
  for (const std::string& path : d.fileTreePaths) {
    const std::string folder = path.substr(0, path.rfind('/'));
    Timed("list " + folder, [&] { w.Display_ListFiles(folder); });
    Timed("open " + path, [&] { w.Display_ShowFile(path); });
  }
  // Each file's bytes as raw text and its hash, and the endless database copied for the viewer.
  const fs::path backup = TheRoot().folder / d.device.folder;
  qrv::Window::SetModalHookForTesting([](qrv::Window& window) {
    if (auto* raw = dynamic_cast<RawViewer*>(&window)) raw->PushButton1_Action();
  });
  for (const std::string& path : d.fileTreePaths) {
    const std::string inDomain = path.substr(std::string("/Files/").size());
    const std::string domain = inDomain.substr(0, inDomain.find('/'));
    const FolderItemPtr file =
        FolderItem::FromPath((backup / HashedName(domain, inDomain.substr(domain.size() + 1))).string());
    Timed("raw " + path, [&] { w.Pro_ShowRaw(file->OpenAsBinaryFile(false), file->Name()); });
    // A name the tree cannot hold as the backup spells it (a NUL byte, broken UTF-8, "..") is
    // found under no element of that path.
    if (const XmlNodePtr node = Device(d.device.identifier)->Util_GetFileTreeNode(path)) {
      Timed("hash " + path, [&] { w.Pro_ShowHash(node); });
    }
    if (path.ends_with("loop.sqlite")) {
      Timed("copy the endless database", [&] { w.util_MemDB(file); });
    }
  }
  qrv::Window::SetModalHookForTesting(nullptr);
  for (const char* domain : {"/Files/MediaDomain", "/Files/CameraRollDomain", "/Files/HomeDomain"}) {
    Timed(std::string("export ") + domain, [&] { w.Export_Item(domain, exports_.string()); });
  }
  ExpectNothingEscaped();
}

// Every screen of a device whose tables never end comes back once its queries reach their bound.
TEST_F(HostileRootTest, ADeviceOfEndlessTablesKeepsEveryScreenBounded) {
  const HostileDevice& d = Hostile("hostile-loop");
  Main& w = Home(d);
  for (const char* category : {"message", "call", "note_bodies", "contacts", "calendars"}) {
    const int row = RowOf(w, category);
    if (row < 0) continue;
    Timed(std::string("pick ") + category, [&] { w.UI_DataboxPick(row); });
    Timed("action", [&] { w.UI_BtnAction(); });
    Timed("home again", [&] { w.Display_ListCategories(); });
  }
  for (const std::string& path : d.pictures) Timed("open " + path, [&] { w.Display_ShowFile(path); });
  ExpectNothingEscaped();
}

// The user picks the endless device and, its home screen still counting under the cover, presses
// Esc or quits: the window answers at once, with the queries' full bound in force, and the pick
// ends cleanly: the cover down, the device list as it was, the reason in the log.
TEST_F(HostileRootTest, EscOrAQuitEndsTheEndlessDevicesHomeScreenAtOnce) {
  ScopedQueryLimit fullBound(120);
  struct Case {
    const char* name;
    bool quit;
  };
  for (const Case c : {Case{"esc", false}, Case{"quit", true}}) {
    SCOPED_TRACE(c.name);
    UseRoot(TheRoot().folder);
    Main& w = Ready();
    const auto kept = qrv::Window::ExistingInstance<Main>();
    w.init_NavXML();
    w.Display_ListDevices();
    const int row = RowOf(w, Hostile("hostile-loop").device.identifier);
    ASSERT_GE(row, 0);
    const std::vector<std::string> devices = Keys(w);
    log_.clear();
    std::uint64_t stepsAtStop = 0;
    Timer stop([&] {
      stepsAtStop = Database::ProgressStepsForTesting();
      if (c.quit) {
        TheTestApp().Quit();
      } else {
        EventInjector::Key(w, "\x1b");
      }
    });
    stop.SetPeriod(500);
    stop.SetMode(TimerMode::Single);
    kept->UI_DataboxPick(row);
    EXPECT_EQ(stop.Mode(), TimerMode::Off) << "the stop was never handled";
    // Counted in the queries' own steps, which a loaded machine does not add to: a count left to run
    // to its 120 s takes tens of thousands; once the stop is asked for, each of the few queries the
    // pick still starts ends at its first.
    EXPECT_LE(Database::ProgressStepsForTesting() - stepsAtStop, 10u);
    EXPECT_EQ(unhandled_, std::vector<std::string>{});
    EXPECT_FALSE(kept->is_screenshow_visible());
    if (c.quit) {
      EXPECT_TRUE(TheTestApp().QuitRequested());
      return;
    }
    EXPECT_EQ(kept->CurrentNavName(), "ListDevices");
    EXPECT_EQ(Keys(*kept), devices);
    EXPECT_FALSE(kept->isEscPressed());
    EXPECT_NE(
        std::find_if(log_.begin(), log_.end(),
                     [](const std::string& l) { return l.find("stopped by Esc") != std::string::npos; }),
        log_.end());
  }
}

// Every page a backup's text reaches, in both engines of the page view: shown, then again after the
// preferences' Apply, after Back and the same pick once more, and after a reload. The text never
// becomes an element of the page and none of its scripts runs: the view reports no console line
// and no navigation of the page's own, nothing is handed to the desktop, and nothing reaches a
// server on this machine. The contact card followed by Apply was the way in: the window reloaded
// the card's vCard as a page of its own, with no template and no content security policy.
// Each page is its own test, one per engine: the web engine's waits add up.
struct UntrustedPage {
  const char* name;
  std::vector<std::string> picks;  // from the home screen: row keys, "#N" the N-th row; none: a file
  // Back, the pick again and a reload as well: the conversation's megabyte page is shown twice only.
  bool again = true;
};
const UntrustedPage kUntrustedPages[] = {
    {"conversation", {"message", "#0"}, false},
    {"calls", {"call"}},
    {"note", {"note_bodies", "#0"}},
    {"contact", {"contacts", "#0"}},
    {"event", {"calendars", "#0", "#0"}},
    {"propertylist", {}},
};

class UntrustedPagesTest : public HostileRootTest,
                           public ::testing::WithParamInterface<std::tuple<HTMLViewer::Engine, int>> {
protected:
  static HTMLViewer::Engine Engine() { return std::get<0>(GetParam()); }
  static const UntrustedPage& Page() { return kUntrustedPages[std::get<1>(GetParam())]; }

  void SetUp() override {
    HostileRootTest::SetUp();
    HTMLViewer::SetDefaultEngine(Engine());
    DesktopServices::SetOpenerForTesting(
        [this](const DesktopServices::Call& call) { opened_.push_back(call); });
    // The page names where it comes from: the device's name and the file's, texts of the backup too.
    DialogHooks::SetHookForTesting([](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      if (r.prompt == "Include Source Info?") return DialogAnswer::Choose("Yes");
      return DialogAnswer("", 0);
    });
    listening_ = server_.listen(QHostAddress::LocalHost, kHostileListenPort);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->close();
      }
    });
    TheTestApp().Prefs_Initialize();
    TheTestApp().Prefs_Load();
  }
  void TearDown() override {
    DesktopServices::SetOpenerForTesting(nullptr);
    HostileRootTest::TearDown();
  }

  // What the page on show may hold of the backup's texts: only their escaped form.
  void ExpectNothingRan(Main& w, const std::string& step) {
    SCOPED_TRACE(step);
    RestartIdleCount();
    PumpUntil([&] { return !w.MainViewer->IsLoading(); }, 20000);
    Settle();
    ASSERT_TRUE(w.is_HTML_visible());
    EXPECT_NE(w.Content().find("Content-Security-Policy"), std::string::npos) << "not a wrapped page";
    for (const char* raw :
         {"<img src=x onerror", "<svg onload", "<iframe src=", "<script>console.log('qrv-hostile"}) {
      EXPECT_EQ(w.Content().find(raw), std::string::npos) << raw;
    }
    if (Engine() == HTMLViewer::Engine::Web) {
      // A script of the page's own shows first; the hostile ones never do.
      ASSERT_TRUE(PumpUntil(
          [&] {
            return w.MainViewer->EvaluateJavaScript(
                       "typeof BrowserDetect === 'object' ? typeof BrowserDetect.browser : ''") == "string";
          },
          60000));
      EXPECT_EQ(w.MainViewer->EvaluateJavaScript(kPageCheck), "");
    }
    EXPECT_EQ(fromPages_, std::vector<std::string>{});
    EXPECT_TRUE(opened_.empty()) << opened_.front().target;
    EXPECT_EQ(connections_, 0);
  }

  QTcpServer server_;
  bool listening_ = false;
  int connections_ = 0;
  std::vector<DesktopServices::Call> opened_;
};

TEST_P(UntrustedPagesTest, ABackupsTextNeverBecomesMarkupOrScript) {
  const HostileDevice& d = Hostile("hostile-ios4");
  if (!listening_) std::cerr << "port " << kHostileListenPort << " is taken: requests are not counted\n";
  const UntrustedPage& page = Page();
  Main& w = Home(d);
  if (page.picks.empty()) {
    // A property list named and filled by the texts, as its page.
    const auto plist = std::find_if(d.fileTreePaths.begin(), d.fileTreePaths.end(),
                                    [](const std::string& path) { return path.ends_with(".plist"); });
    ASSERT_NE(plist, d.fileTreePaths.end());
    Timed("open " + *plist, [&] { w.Display_ShowFile(*plist); });
    w.NAV_PushNode("UI_DisplayContent", "ShowFile", *plist, false);
    ExpectNothingRan(w, "shown");
    w.UI_PrefsShow();
    w.UI_PrefsApply();
    ExpectNothingRan(w, "after Apply");
    return;
  }
  const auto pickFrom = [&](std::size_t from) {
    for (std::size_t i = from; i < page.picks.size(); ++i) {
      const std::string& key = page.picks[i];
      if (key.starts_with("#")) {
        Timed("pick row", [&] { w.UI_DataboxPick(std::stoi(key.substr(1))); });
      } else {
        Pick(w, key);
      }
    }
  };
  pickFrom(0);
  ExpectNothingRan(w, "shown");
  w.UI_PrefsShow();
  w.UI_PrefsApply();
  ExpectNothingRan(w, "after Apply");
  if (!page.again) return;
  Timed("back", [&] { w.UI_BtnBack(); });
  pickFrom(page.picks.size() - 1);
  ExpectNothingRan(w, "back and the same pick again");
  w.ShowPageAgain();
  ExpectNothingRan(w, "reloaded");
}

INSTANTIATE_TEST_SUITE_P(
    Pages, UntrustedPagesTest,
    ::testing::Combine(::testing::Values(HTMLViewer::Engine::Web, HTMLViewer::Engine::Plain),
                       ::testing::Range(0, static_cast<int>(std::size(kUntrustedPages)))),
    [](const auto& info) {
      return std::string(kUntrustedPages[std::get<1>(info.param)].name) +
             (std::get<0>(info.param) == HTMLViewer::Engine::Web ? "Web" : "Plain");
    });

}  // namespace
}  // namespace qrv::test
