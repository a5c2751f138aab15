#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "backup/index/QRVAddressBook.h"
#include "backup/library/qrvDevice.h"
#include "export/ExportLog.h"
#include "fixtures/AddressBookFixtures.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/DeviceDatabases.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ScopedQueryLimit.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/ListBox.h"
#include "platform/runtime/Keyboard.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/NavLog.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

constexpr char kEsc[] = "\x1b";

// A page and a list two screens below the device list: the home screen's category and the screen
// it opens.
struct TwoScreensDown {
  const char* what;
  const char* category;
  const char* screen;
};
constexpr TwoScreensDown kTwoScreensDown[] = {{"the calls page", "call", "UI_DisplayContent[ShowCalls]"},
                                              {"the note list", "note_bodies", "ListNotes"}};

// Keys played one per turn of the event loop, each from a timer of its own that is set going
// before its key is played: a key whose handler waits in the loop (an Esc held) does not hold up
// the keys after it, as a person's fingers go on whatever the program does meanwhile.
class Fingers {
public:
  explicit Fingers(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {}

  void Start() { Next(); }
  bool Done() const { return played_ == steps_.size(); }

private:
  void Next() {
    if (next_ == steps_.size()) return;
    const std::size_t step = next_++;
    auto timer = std::make_shared<Timer>([this, step] {
      Next();
      steps_[step]();
      ++played_;
    });
    timer->SetPeriod(0);
    timer->SetMode(TimerMode::Single);
    timers_.push_back(std::move(timer));
  }

  std::vector<std::function<void()>> steps_;
  std::vector<std::shared_ptr<Timer>> timers_;
  std::size_t next_ = 0;
  std::size_t played_ = 0;
};

// Esc as Back on the sample iPhone's screens, the keys injected where the window put the focus. A
// press is one Back however long the key is held; the picture screen's cover takes the first Esc.
// The file pop-up answers Preview; every question takes its first button (the source question's
// No).
class EscBackTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    UseSupportFolder();
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::PopUpMenu) return DialogAnswer::Choose("Preview");
      // A save dialog is cancelled: the export it belongs to is counted by its button's log line.
      if (r.kind == DialogRequest::Kind::SaveFile) return DialogAnswer("");
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      alerts_.push_back(r.prompt);
      return DialogAnswer("", 0);
    });
  }

  // The device list of the sample root, in a fresh document.
  Main& Devices() {
    UseRoot(SampleRoot());
    Main& w = Ready();
    w.init_NavXML();
    w.Display_ListDevices();
    return w;
  }

  // Picks the sample iPhone on the device list: its home screen, whose title is returned.
  std::string Home() {
    PickKey(Sample("ios4-iphone").identifier);
    EXPECT_EQ(Window().CurrentNavName(), "ListCategories");
    return Window().NavTitle->Label();
  }

  static std::string Current(const Main& w) {
    const std::string type = w.currentNavNode->GetAttribute("type");
    return w.currentNavNode->Name() + (type.empty() ? "" : "[" + type + "]");
  }

  static long Logged(std::string_view prefix) {
    const auto& log = Logging::LogHistory();
    return std::count_if(log.begin(), log.end(),
                         [prefix](const std::string& line) { return line.starts_with(prefix); });
  }
  static long BacksLogged() { return Logged(NavLog::kBackPrefix); }

  // Esc pressed and held past the key-repeat delay, with Option when `option`: the press, the
  // repeats the window system sends while the key stays down, then the release, Option let go
  // after Esc. Returns once the fingers are off the keys and the window has settled.
  // With `again`, the key is let go and pressed again before the window has seen it go up (both
  // in one batch of events), once where the repeats would come.
  void HoldEscDown(bool option, bool again = false) {
    Main& w = Window();
    std::vector<std::function<void()>> steps;
    if (again) {
      steps.emplace_back([&w, option] { EventInjector::KeyPress(w, kEsc, false, option); });
    } else {
      for (int i = 0; i < 3; ++i)
        steps.emplace_back([&w, option] { EventInjector::KeyRepeat(w, kEsc, false, option); });
    }
    steps.emplace_back([this, &w, option] {
      HoldEsc(false);
      EventInjector::KeyRelease(w, kEsc, false, option);
    });
    Fingers fingers(std::move(steps));
    fingers.Start();
    HoldOption(option);
    HoldEsc(true);
    EventInjector::KeyPress(w, kEsc, false, option);
    ASSERT_TRUE(PumpUntil([&] { return fingers.Done(); }));
    HoldOption(false);
    Settle();
  }

  // A quick Esc, with Option when `option`: both keys down and up before the program is back in
  // its loop.
  void QuickEsc(bool option) {
    Main& w = Window();
    HoldOption(option);
    EventInjector::Key(w, kEsc, false, option);
    HoldOption(false);
    Settle();
  }

  // The first photo of the sample iPhone's camera roll, opened with Preview from its row's pop-up
  // in its folder, the folder's title returned.
  std::string PreviewPhoto() {
    Main& w = Window();
    Home();
    const std::string folder = "/Files/CameraRollDomain/Media/DCIM/100APPLE";
    PickDown({"files", "/Files/CameraRollDomain", "/Files/CameraRollDomain/Media",
              "/Files/CameraRollDomain/Media/DCIM", folder});
    EXPECT_EQ(w.currentNavNode->GetAttribute("param"), folder);
    const std::string title = w.NavTitle->Label();
    const int row = RowOfKey(*w.Databox, folder + "/IMG_0001.JPG");
    EXPECT_GE(row, 0);
    w.Databox->SetListIndex(row);
    w.UI_DisclosureClicked(row);
    Settle();
    EXPECT_EQ(w.UI_DataboxState(), "ShowImage");
    EXPECT_TRUE(w.is_screenshow_visible());
    return title;
  }

  // A conversation that links a picture, over the conversation list of its phone (the only device
  // of its root), the picture opened from the link as a click on it opens it. The conversation
  // list's title is returned.
  std::string PictureFromALink() {
    const std::filesystem::path root = Sandbox::NewFolder("linked-picture");
    std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
    messages.push_back(PartsMessage(6));
    const std::string identifier(40, 'b');
    WriteMessagesBackup(root / "phone", identifier, VersionBand::From40000, messages);
    UseRoot(root);
    Main& w = Ready();
    w.init_NavXML();
    w.Display_ListDevices();
    PickKey(identifier);
    PickKey("message");
    const std::string title = w.NavTitle->Label();
    PickKey("1");
    Settle();
    EXPECT_EQ(Current(w), "UI_DisplayContent[ShowConvo]");
    std::smatch link;
    const std::string page = w.Content();
    EXPECT_TRUE(
        std::regex_search(page, link, std::regex("qrv://backups/[^\"'<> ]+\\.jpg", std::regex::icase)));
    w.MainViewer_LinkClicked(link.str());
    EXPECT_TRUE(PumpUntil([&] { return w.UI_DataboxState() == "ShowImage"; }));
    Settle();
    EXPECT_TRUE(w.is_screenshow_visible());
    return title;
  }
};

// Esc held on a page two screens below the device list (the calls page, over the home screen) or
// on a list there (the notes), with or without Option; or pressed again on the list before its
// first press was seen to go up.
struct Held {
  const char* what;
  const char* category;  // the home screen's row picked
  const char* screen;    // the screen Esc is held on
  bool option;
  bool again = false;  // pressed anew while its Back waits for it to be let go
};

void PrintTo(const Held& held, std::ostream* out) { *out << held.what; }

class HeldEscTest : public EscBackTest, public ::testing::WithParamInterface<Held> {};

// The held key goes back one screen and no further, under that screen's title; with Option, to
// the device list, and nothing is read again there. Esc works as before afterwards: one press
// from the home screen shows the device list.
TEST_P(HeldEscTest, IsOneBack) {
  const Held& c = GetParam();
  Main& w = Devices();
  const std::string home = Home();
  PickKey(c.category);
  Settle();
  ASSERT_EQ(Current(w), c.screen);
  Logging::ClearHistoryForTesting();

  HoldEscDown(c.option, c.again);
  EXPECT_EQ(BacksLogged(), 1);
  EXPECT_EQ(Logged(NavLog::kRescan), 0);
  EXPECT_FALSE(w.is_HTML_visible());
  if (c.option) {
    EXPECT_EQ(Current(w), "ListDevices");
    EXPECT_EQ(w.NavTitle->Label(), "Backups");
    PickKey(Sample("ios4-iphone").identifier);
  } else {
    EXPECT_EQ(Current(w), "ListCategories");
    EXPECT_EQ(w.NavTitle->Label(), home);
  }
  ASSERT_EQ(w.currentNavNode->Parent()->Name(), "ListDevices");

  Logging::ClearHistoryForTesting();
  EventInjector::Key(w, kEsc);
  Settle();
  EXPECT_EQ(BacksLogged(), 1);
  EXPECT_EQ(Current(w), "ListDevices");
  EXPECT_EQ(w.currentNavNode->Parent()->Name(), "Main");
  EXPECT_EQ(w.NavTitle->Label(), "Backups");
}

INSTANTIATE_TEST_SUITE_P(
    PagesAndLists, HeldEscTest,
    ::testing::Values(Held{"Page", "call", "UI_DisplayContent[ShowCalls]", false},
                      Held{"List", "note_bodies", "ListNotes", false},
                      Held{"PageWithOption", "call", "UI_DisplayContent[ShowCalls]", true},
                      Held{"ListWithOption", "note_bodies", "ListNotes", true},
                      Held{"ListPressedAgain", "note_bodies", "ListNotes", false, true}),
    [](const ::testing::TestParamInfo<Held>& info) { return std::string(info.param.what); });

// The picture screen's cover holds the keyboard from the moment the picture is on it: one Esc goes
// back, and one quick Option-Esc shows the device list, for a photo opened with Preview and for a
// picture a conversation links to (which lies over the conversation: Back leaves both). Held
// there, Esc is one Back too.
TEST_F(EscBackTest, ThePictureScreenTakesTheFirstEsc) {
  struct Case {
    const char* what;
    bool link;
    bool option;
    bool held = false;
  };
  const Case cases[] = {
      {"a photo, Esc", false, false},
      {"a photo, Option-Esc", false, true},
      {"a photo, Esc held", false, false, true},
      {"a linked picture, Esc", true, false},
      {"a linked picture, Option-Esc", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.link) Devices();
    const std::string below = c.link ? PictureFromALink() : PreviewPhoto();
    Main& w = Window();
    ASSERT_EQ(w.UI_DataboxState(), "ShowImage");
    Logging::ClearHistoryForTesting();
    if (c.held) {
      HoldEscDown(c.option);
    } else {
      QuickEsc(c.option);
    }
    EXPECT_EQ(BacksLogged(), 1);
    EXPECT_FALSE(w.is_screenshow_visible());
    EXPECT_NE(w.UI_DataboxState(), "ShowImage");
    if (c.option) {
      EXPECT_EQ(Current(w), "ListDevices");
      EXPECT_EQ(w.NavTitle->Label(), "Backups");
    } else {
      EXPECT_EQ(Current(w), c.link ? "ListConvos" : "ListFiles");
      EXPECT_EQ(w.NavTitle->Label(), below);
    }
  }
}

// A notice over the photo takes the press of a held Esc; the repeats leave the photo on show. The
// next press goes back.
TEST_F(EscBackTest, AHeldEscDismissesANoticeOverThePictureAndNothingMore) {
  Devices();
  const std::string folderTitle = PreviewPhoto();
  Main& w = Window();
  w.UI_Alert(std::vector<std::string>{"Just so you know"});
  ASSERT_TRUE(w.DialogBG->Visible());
  Logging::ClearHistoryForTesting();
  HoldEscDown(false);
  EXPECT_FALSE(w.DialogBG->Visible());
  EXPECT_EQ(BacksLogged(), 0);
  EXPECT_TRUE(w.is_screenshow_visible());
  EXPECT_EQ(w.UI_DataboxState(), "ShowImage");

  QuickEsc(false);
  EXPECT_EQ(BacksLogged(), 1);
  EXPECT_EQ(Current(w), "ListFiles");
  EXPECT_EQ(w.NavTitle->Label(), folderTitle);
}

// Return held on the photo exports it once: the repeats that come once the save dialog has gone
// are no further presses of the action button.
TEST_F(EscBackTest, AHeldReturnOnThePictureIsOneExport) {
  Devices();
  PreviewPhoto();
  Main& w = Window();
  ASSERT_EQ(w.UI_DataboxState(), "ShowImage");
  Logging::ClearHistoryForTesting();
  const std::string ret = "\r";
  Fingers fingers({[&w, ret] { EventInjector::KeyRepeat(w, ret); },
                   [&w, ret] { EventInjector::KeyRepeat(w, ret); },
                   [&w, ret] { EventInjector::KeyRelease(w, ret); }});
  fingers.Start();
  EventInjector::KeyPress(w, ret);
  ASSERT_TRUE(PumpUntil([&] { return fingers.Done(); }));
  Settle();
  EXPECT_EQ(Logged(ExportLog::kButton), 1);
  EXPECT_EQ(w.UI_DataboxState(), "ShowImage");
}

// How the window system sends the repeats of a held key (times in milliseconds, the press at 1000):
// marked as repeats by the toolkit; as presses alone (X asked for detectable repeats); or as a
// release and a press of one time each, unmarked (X without them, the toolkit not yet having read
// the press as it handled the release). Each ends with the key's release.
enum class Repeats { Marked, PressesAlone, ReleaseAndPress };

std::vector<std::function<void()>> HeldKeySteps(Main& w, const std::string& key, Repeats repeats) {
  std::vector<std::function<void()>> steps;
  for (unsigned long at = 1500; at <= 1580; at += 40) {
    switch (repeats) {
      case Repeats::Marked:
        steps.emplace_back([&w, key] { EventInjector::KeyRepeat(w, key); });
        break;
      case Repeats::PressesAlone:
        steps.emplace_back([&w, key, at] { EventInjector::KeyPressAt(w, key, at); });
        break;
      case Repeats::ReleaseAndPress:
        steps.emplace_back([&w, key, at] { EventInjector::KeyReleaseAt(w, key, at); });
        steps.emplace_back([&w, key, at] { EventInjector::KeyPressAt(w, key, at); });
        break;
    }
  }
  steps.emplace_back([&w, key, repeats] {
    if (repeats == Repeats::Marked) {
      EventInjector::KeyRelease(w, key);
    } else {
      EventInjector::KeyReleaseAt(w, key, 1700);
    }
  });
  return steps;
}

const char* RepeatsName(Repeats repeats) {
  switch (repeats) {
    case Repeats::Marked:
      return "Marked";
    case Repeats::PressesAlone:
      return "PressesAlone";
    case Repeats::ReleaseAndPress:
      return "ReleaseAndPress";
  }
  return "";
}

// Keys as the window system sends them, the toolkit's own keyboard following them (Esc counts as
// held from its press to its release, Option as its events carry it). The row pop-up waits for the
// keys; a save dialog is counted and cancelled; every question takes its first button.
class KeysFollowedTest : public EscBackTest {
protected:
  void SetUp() override {
    EscBackTest::SetUp();
    GuiApplication::Install();
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::PopUpMenu) return std::nullopt;
      if (r.kind == DialogRequest::Kind::SaveFile) {
        ++saveDialogs_;
        return DialogAnswer("");
      }
      if (r.kind != DialogRequest::Kind::Alert || questionsWait_) return std::nullopt;
      alerts_.push_back(r.prompt);
      return DialogAnswer("", 0);
    });
  }

  // The sample iPhone's home screen, then its category's screen (a page or a list).
  void Open(const char* category, const char* screen) {
    Main& w = Devices();
    Home();
    PickKey(category);
    Settle();
    ASSERT_EQ(Current(w), screen);
  }

  // The note list, its first row selected and holding the keyboard.
  void NoteRowWithTheKeyboard() {
    Main& w = Devices();
    Home();
    PickKey("note_bodies");
    Settle();
    ASSERT_EQ(Current(w), "ListNotes");
    w.Databox->SetListIndex(0);
    w.Databox->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return w.Databox->HasFocus(); }));
  }

  // Plays `first` now and `then` one a turn of the loop (a key whose handler waits in the loop does
  // not hold them up); returns once they are played and the window has settled.
  void Play(const std::function<void()>& first, std::vector<std::function<void()>> then) {
    Fingers fingers(std::move(then));
    fingers.Start();
    first();
    ASSERT_TRUE(PumpUntil([&] { return fingers.Done(); }));
    Settle();
  }

  static long SourceQuestionsAnswered() {
    return Logged(std::string(NavLog::kAlertPrefix) + "Include Source Info?,");
  }

  // A phone's conversation list paints its parties' names, looked up in the address book as each
  // row is painted; that lookup's query hands the window its events while it runs, with no cover
  // up. In this phone's backup the book's index of numbers never ends (and yields nothing), so the
  // lookup runs until it is stopped. The root is made once per test; its phone's identifier is
  // kEndlessBookPhone.
  static constexpr char kEndlessBookPhone[] = "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";
  const std::filesystem::path& EndlessBookRoot() {
    if (!endlessBook_.empty()) return endlessBook_;
    endlessBook_ = Sandbox::NewFolder("endless-book");
    const VersionBand band = VersionBand::From40000;
    const std::filesystem::path scratch = Sandbox::NewFolder("endless-book-dbs");
    WriteSmsDb(scratch / "sms.db", band, TwoConversations(band));
    WriteAddressBookDb(scratch / "AddressBook.sqlitedb", {{"Ann", "", "Archer", "", {kAnnNumber}}},
                       "DROP TABLE ABPhoneLastFour; CREATE VIEW ABPhoneLastFour AS WITH RECURSIVE "
                       "r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) SELECT x AS multivalue_id, "
                       "'' AS value FROM r WHERE x < 0;");
    BackupBuilder backup(endlessBook_ / "phone", BackupForm::Mbdb);
    backup.Info("Phone", kEndlessBookPhone, ProductVersionOf(band), kMessagesNow - kUnixAt2001);
    backup.ProductType("iPhone1,1");
    const DeviceFileLocation sms = SmsDbLocation(band);
    backup.Add(sms.domain, sms.path, ReadFile(scratch / "sms.db"));
    backup.Add(sms.domain, kAddressBookPath, ReadFile(scratch / "AddressBook.sqlitedb"));
    backup.Write();
    return endlessBook_;
  }

  // The endless book's phone on its home screen, the log cleared.
  Main& EndlessBookHome() {
    UseRoot(EndlessBookRoot());
    Main& w = Ready();
    w.init_NavXML();
    w.Display_ListDevices();
    PickKey(kEndlessBookPhone);
    EXPECT_EQ(Current(w), "ListCategories");
    Logging::ClearHistoryForTesting();
    return w;
  }

  // Opens the conversation list from the home screen and plays `inTheLookup` inside a turn of its
  // lookup's query (as a key read there is), then `after`, one a turn of the loop; returns once
  // they are played and the window has settled, with the number of the lookup's turns that came
  // after the first.
  int PlayInTheLookup(const std::function<void(Main&)>& inTheLookup,
                      const std::function<std::vector<std::function<void()>>(Main&)>& after) {
    Main& w = Window();
    bool given = false;
    int turnsAfter = 0;
    std::unique_ptr<Fingers> fingers;
    const auto inTurn = std::make_shared<Timer>([&] {
      if (!Database::HandlingEventsInQuery() || Current(w) != "ListConvos" || w.is_screenshow_visible() ||
          w.is_cover_pending())
        return;
      if (given) {
        ++turnsAfter;
        return;
      }
      given = true;
      fingers = std::make_unique<Fingers>(after(w));
      fingers->Start();
      inTheLookup(w);
    });
    inTurn->SetPeriod(0);
    inTurn->SetMode(TimerMode::Multiple);
    const ScopeExit off([&inTurn] { inTurn->SetMode(TimerMode::Off); });
    PickKey("message");
    EXPECT_TRUE(PumpUntil([&] { return given && fingers->Done(); }));
    Settle();
    return turnsAfter;
  }

  int saveDialogs_ = 0;
  // Questions wait for the keys, as the pop-up does.
  bool questionsWait_ = false;

private:
  std::filesystem::path endlessBook_;
};

// A key whose release the program never heard (another client held the keyboard as it was let go)
// is pressed anew, long after any repeat of it would have come: that press is the user's, and it
// does what it does. Return that opened the note's source question answers it when pressed again;
// Esc pressed on the device list (where it does nothing) goes back from the home screen when
// pressed again there.
TEST_F(KeysFollowedTest, AKeyWhoseReleaseWentElsewhereIsPressedAnew) {
  {
    SCOPED_TRACE("Return");
    NoteRowWithTheKeyboard();
    Main& w = Window();
    questionsWait_ = true;
    Logging::ClearHistoryForTesting();
    bool asking = false;
    Play([&w] { EventInjector::KeyPressAt(w, "\r", 1000); },
         {[&] { asking = w.DialogBG->Visible(); }, [&w] { EventInjector::KeyPressAt(w, "\r", 4000); },
          [&w] { EventInjector::KeyReleaseAt(w, "\r", 4100); }});
    EXPECT_TRUE(asking);
    EXPECT_EQ(SourceQuestionsAnswered(), 1) << "Return pressed anew answers";
    EXPECT_EQ(Current(w), "UI_DisplayContent[ShowNote]");
    questionsWait_ = false;
  }
  {
    SCOPED_TRACE("Esc");
    Main& w = Devices();
    EventInjector::KeyPressAt(w, kEsc, 1000);
    Settle();
    ASSERT_EQ(Current(w), "ListDevices");
    Home();
    Logging::ClearHistoryForTesting();
    Play([&w] { EventInjector::KeyPressAt(w, kEsc, 4000); },
         {[&w] { EventInjector::KeyReleaseAt(w, kEsc, 4100); }});
    EXPECT_EQ(BacksLogged(), 1) << "Esc pressed anew";
    EXPECT_EQ(Current(w), "ListDevices");
  }
}

// Alt+Esc as one chord, as a remote desktop or a macro sends it (Alt down, Esc down, Esc up, Alt up,
// Esc and Alt let go at once): on a page or on a list two screens below the device list, Esc goes
// back to the device list, for Alt was held with it, although Alt is up by the time Back runs.
TEST_F(KeysFollowedTest, AltEscAsOneChordGoesBackToTheDeviceList) {
  for (const TwoScreensDown& c : kTwoScreensDown) {
    SCOPED_TRACE(c.what);
    Open(c.category, c.screen);
    Main& w = Window();
    Logging::ClearHistoryForTesting();
    EventInjector::OptionKey(w, true);
    Play([&w] { EventInjector::KeyPress(w, kEsc, false, true); }, {[&w] {
           EventInjector::KeyRelease(w, kEsc, false, true);
           EventInjector::OptionKey(w, false);
         }});
    EXPECT_EQ(BacksLogged(), 1);
    EXPECT_EQ(Logged(NavLog::kRescan), 0);
    EXPECT_EQ(Current(w), "ListDevices");
    EXPECT_EQ(w.NavTitle->Label(), "Backups");
    EXPECT_FALSE(Keyboard::OptionKey()) << "Alt is let go";
  }
}

// Esc given while the endless book's lookup runs (see EndlessBookRoot), as one press, two presses
// or a held key, ends the lookup at its next turn and goes back to the home screen once it has
// ended: one Back. Nothing of that Esc stays behind: a query afterwards runs to its end, and the
// next Esc goes back from the home screen.
TEST_F(KeysFollowedTest, EscDuringAnUncoveredContactLookupStopsItAndGoesBack) {
  // Against a hang only: with the stop, the lookup hands out no turn after the Esc.
  const ScopedQueryLimit limit(20);
  struct Case {
    const char* what;
    // Played inside a turn of the lookup's query.
    std::function<void(Main&)> inTheLookup;
    // Played one a turn of the loop once that has been played.
    std::function<std::vector<std::function<void()>>(Main&)> after;
  };
  const Case cases[] = {
      {"a press",
       [](Main& w) {
         EventInjector::KeyPressAt(w, kEsc, 1000);
         EventInjector::KeyReleaseAt(w, kEsc, 1100);
       },
       [](Main&) { return std::vector<std::function<void()>>{}; }},
      {"two presses",
       [](Main& w) {
         EventInjector::KeyPressAt(w, kEsc, 1000);
         EventInjector::KeyReleaseAt(w, kEsc, 1100);
         EventInjector::KeyPressAt(w, kEsc, 3000);
         EventInjector::KeyReleaseAt(w, kEsc, 3100);
       },
       [](Main&) { return std::vector<std::function<void()>>{}; }},
      {"a held key", [](Main& w) { EventInjector::KeyPressAt(w, kEsc, 1000); },
       [](Main& w) { return HeldKeySteps(w, kEsc, Repeats::PressesAlone); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Main& w = EndlessBookHome();
    EXPECT_EQ(PlayInTheLookup(c.inTheLookup, c.after), 0) << "the lookup went on after Esc";
    EXPECT_EQ(BacksLogged(), 1);
    EXPECT_EQ(Current(w), "ListCategories");
    EXPECT_EQ(w.currentNavNode->Parent()->Name(), "ListDevices");
    EXPECT_FALSE(w.isEscPressed());

    // A query of the event thread long enough to be asked whether to stop runs to its end.
    const std::shared_ptr<QRVAddressBook> book = w.CurrentDevice()->lab();
    ASSERT_TRUE(book && book->Connect());
    const std::uint64_t stepsBefore = Database::ProgressStepsForTesting();
    const RecordSetPtr counted = book->SQLSelect(
        "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < 300000) "
        "SELECT count(*) AS n FROM r");
    ASSERT_TRUE(counted) << book->ErrorMessage();
    EXPECT_GT(Database::ProgressStepsForTesting(), stepsBefore) << "the query was never asked";
    EXPECT_EQ(counted->Field("n").Int64Value(), 300000);

    Logging::ClearHistoryForTesting();
    Play([&w] { EventInjector::KeyPressAt(w, kEsc, 9000); },
         {[&w] { EventInjector::KeyReleaseAt(w, kEsc, 9100); }});
    EXPECT_EQ(BacksLogged(), 1) << "the next Esc";
    EXPECT_EQ(Current(w), "ListDevices");
  }
}

// The Back that an Esc given during the endless book's lookup takes once the lookup has ended is
// that Esc's, and it takes Option as the Back of an Esc on an idle list (the note list, as far
// below the device list) does: held with the Esc's press, or as the Esc goes up, the Back goes to
// the device list, whenever Alt is let go; Alt pressed and let go while Esc is held, or pressed
// once Esc is up, goes back one screen (the Esc's Back may run while it is still held). Each
// order is played one step a turn of the loop, the first as the Esc goes down.
TEST_F(KeysFollowedTest, TheBackOfAnEscThatStoppedALookupTakesOptionAsOnAnIdleList) {
  const ScopedQueryLimit limit(20);
  using Step = std::function<void(Main&)>;
  const Step escDown = [](Main& w) { EventInjector::KeyPress(w, kEsc); };
  const Step escUp = [](Main& w) { EventInjector::KeyRelease(w, kEsc); };
  const Step altDown = [](Main& w) { EventInjector::OptionKey(w, true); };
  const Step altUp = [](Main& w) { EventInjector::OptionKey(w, false); };
  const Step altEscDown = [](Main& w) {
    EventInjector::OptionKey(w, true);
    EventInjector::KeyPress(w, kEsc, false, true);
  };
  const Step escUpWithAlt = [](Main& w) { EventInjector::KeyRelease(w, kEsc, false, true); };
  const Step nothing = [](Main&) {};
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* shown;  // the screen shown once the keys are let go
  };
  const Case cases[] = {
      {"Alt+Esc as one chord",
       {altEscDown,
        [](Main& w) {
          EventInjector::KeyRelease(w, kEsc, false, true);
          EventInjector::OptionKey(w, false);
        }},
       "ListDevices"},
      {"Esc down, Alt down, Esc up", {escDown, altDown, escUpWithAlt}, "ListDevices"},
      {"Alt+Esc down, Alt up, Esc up", {altEscDown, altUp, escUp}, "ListDevices"},
      {"Esc down, Alt down and up, Esc up", {escDown, altDown, altUp, escUp}, "ListCategories"},
      {"Esc down and up, then Alt held", {escDown, escUp, nothing, altDown}, "ListCategories"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool duringTheLookup : {true, false}) {
      SCOPED_TRACE(duringTheLookup ? "during the lookup" : "on the idle note list");
      Main* shown = nullptr;
      if (duringTheLookup) {
        shown = &EndlessBookHome();
      } else {
        Open("note_bodies", "ListNotes");
        shown = &Window();
        Logging::ClearHistoryForTesting();
      }
      Main& w = *shown;
      std::vector<std::function<void()>> after;
      for (std::size_t i = 1; i < c.steps.size(); ++i)
        after.emplace_back([&w, step = c.steps[i]] { step(w); });
      if (duringTheLookup) {
        PlayInTheLookup(c.steps.front(), [&after](Main&) { return after; });
      } else {
        Play([&w, &c] { c.steps.front()(w); }, after);
      }
      if (Keyboard::OptionKey()) {
        EventInjector::OptionKey(w, false);
        Settle();
      }
      EXPECT_EQ(BacksLogged(), 1);
      EXPECT_EQ(Logged(NavLog::kRescan), 0);
      EXPECT_EQ(Current(w), c.shown);
      EXPECT_FALSE(w.isEscPressed());
    }
  }
}

// A Back click handled in the same turn as an Esc given during the endless book's lookup has left
// the screen the Esc was given on already, so the Esc's Back is dropped: one Back in all.
TEST_F(KeysFollowedTest, AnEscsBackDuringALookupIsDroppedOnceABackClickHasGone) {
  const ScopedQueryLimit limit(20);
  Main& w = EndlessBookHome();
  PlayInTheLookup(
      [](Main& in) {
        EventInjector::KeyPressAt(in, kEsc, 1000);
        EventInjector::KeyReleaseAt(in, kEsc, 1100);
        EventInjector::Click(in, in.BackBtn->Left() + in.BackBtn->Width() / 2, in.BackBtn->Top() + 15);
      },
      [](Main&) { return std::vector<std::function<void()>>{}; });
  EXPECT_EQ(BacksLogged(), 1);
  EXPECT_EQ(Logged(NavLog::kRescan), 0);
  EXPECT_EQ(Current(w), "ListCategories");
  EXPECT_FALSE(w.isEscPressed());
}

// Keys held down as the window system sends them.
class HeldKeysTest : public KeysFollowedTest, public ::testing::WithParamInterface<Repeats> {
protected:
  // The key pressed at 1000, held (the steps of HeldKeySteps, one a turn of the loop, with `more`
  // after them), and let go; returns once the steps are played and the window has settled.
  void Hold(const std::string& key, std::vector<std::function<void()>> more = {}) {
    Main& w = Window();
    std::vector<std::function<void()>> steps = HeldKeySteps(w, key, GetParam());
    for (auto& step : more) steps.push_back(std::move(step));
    Play([&w, key] { EventInjector::KeyPressAt(w, key, 1000); }, std::move(steps));
  }
};

// Return held on a photo's row in Files opens the row's pop-up, which stays open: its first row
// (Export) is no answer to the repeats, and nothing is exported. A key pressed after it opened
// answers it (Esc closes it).
TEST_P(HeldKeysTest, ReturnHeldOnAFileRowOpensItsPopUpAndNothingMore) {
  Main& w = Devices();
  Home();
  const std::string folder = "/Files/CameraRollDomain/Media/DCIM/100APPLE";
  PickDown({"files", "/Files/CameraRollDomain", "/Files/CameraRollDomain/Media",
            "/Files/CameraRollDomain/Media/DCIM", folder});
  const int row = RowOfKey(*w.Databox, folder + "/IMG_0001.JPG");
  ASSERT_GE(row, 0);
  w.Databox->SetListIndex(row);
  w.Databox->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return w.Databox->HasFocus(); }));
  Logging::ClearHistoryForTesting();

  bool openOnceLetGo = false;
  long exportsOnceLetGo = -1;
  Hold("\r", {[&] {
                openOnceLetGo = w.PopDown->Visible();
                exportsOnceLetGo = Logged(ExportLog::kButton);
              },
              [&w] { EventInjector::Key(w, kEsc); }});
  EXPECT_TRUE(openOnceLetGo);
  EXPECT_EQ(exportsOnceLetGo, 0);
  EXPECT_EQ(saveDialogs_, 0);
  EXPECT_EQ(Logged(NavLog::kVerbsPrefix), 1);
  EXPECT_FALSE(w.PopDown->Visible()) << "Esc pressed anew closes it";
  EXPECT_EQ(Logged(NavLog::kBackPrefix), 0);
  EXPECT_EQ(Current(w), "ListFiles");
}

// Return held on a note's row asks the page's source question, which waits for a key pressed after
// it came up: the held key's repeats neither answer it nor export the page shown once it is
// answered.
TEST_P(HeldKeysTest, ReturnHeldOnANoteRowAsksAndWaits) {
  Main& w = Devices();
  Home();
  PickKey("note_bodies");
  Settle();
  ASSERT_EQ(Current(w), "ListNotes");
  w.Databox->SetListIndex(0);
  w.Databox->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return w.Databox->HasFocus(); }));
  questionsWait_ = true;
  Logging::ClearHistoryForTesting();
  const auto answered = [] { return Logged(std::string(NavLog::kAlertPrefix) + "Include Source Info?,"); };
  bool askingOnceLetGo = false;
  long answeredOnceLetGo = -1;
  Hold("\r", {[&] {
                askingOnceLetGo = w.DialogBG->Visible();
                answeredOnceLetGo = answered();
              },
              [&w] { EventInjector::KeyPressAt(w, "\r", 3000); },
              [&w] { EventInjector::KeyReleaseAt(w, "\r", 3100); }});
  EXPECT_TRUE(askingOnceLetGo);
  EXPECT_EQ(answeredOnceLetGo, 0);
  EXPECT_EQ(answered(), 1) << "Return pressed anew answers";
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowNote]");
  EXPECT_EQ(Logged(ExportLog::kButton), 0);
  EXPECT_EQ(saveDialogs_, 0);
}

// Esc held on a page (Back as it goes down) or on a list (Back once it is let go) two screens
// below the device list goes back one screen, however its repeats come.
TEST_P(HeldKeysTest, EscHeldIsOneBack) {
  for (const TwoScreensDown& c : kTwoScreensDown) {
    SCOPED_TRACE(c.what);
    Main& w = Devices();
    const std::string home = Home();
    PickKey(c.category);
    Settle();
    ASSERT_EQ(Current(w), c.screen);
    Logging::ClearHistoryForTesting();
    Hold(kEsc);
    EXPECT_EQ(BacksLogged(), 1);
    EXPECT_EQ(Current(w), "ListCategories");
    EXPECT_EQ(w.NavTitle->Label(), home);
    Logging::ClearHistoryForTesting();
    Fingers letGo({[&w] { EventInjector::KeyReleaseAt(w, kEsc, 3100); }});
    letGo.Start();
    EventInjector::KeyPressAt(w, kEsc, 3000);
    ASSERT_TRUE(PumpUntil([&] { return letGo.Done(); }));
    Settle();
    EXPECT_EQ(BacksLogged(), 1) << "Esc pressed anew";
    EXPECT_EQ(Current(w), "ListDevices");
  }
}

INSTANTIATE_TEST_SUITE_P(Repeats, HeldKeysTest,
                         ::testing::Values(Repeats::Marked, Repeats::PressesAlone, Repeats::ReleaseAndPress),
                         [](const ::testing::TestParamInfo<Repeats>& info) {
                           return std::string(RepeatsName(info.param));
                         });

}  // namespace
}  // namespace qrv::test
