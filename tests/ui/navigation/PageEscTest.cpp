#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "fixtures/HomeWindowFixture.h"
#include "log/Logging.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/runtime/Timer.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/NavLog.h"
#include "ui/window/Main.h"
#include "ui/window/WorkCover.h"

namespace qrv::test {
namespace {

// Esc pressed while a note of the sample iPhone is on show, with each engine of the page view.
// The keys go where the window put the keyboard's focus, as a person's keys go: the test never
// moves it. Every question but the source question takes its first button; that one waits for
// its answer, given by a click on its No button or by Return, as a person gives it.
enum class Answer { Click, Return };

class PageEscTest : public HomeWindowFixture,
                    public ::testing::WithParamInterface<std::tuple<HTMLViewer::Engine, Answer>> {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    HTMLViewer::SetDefaultEngine(std::get<0>(GetParam()));
    UseSupportFolder();
    DialogHooks::SetHookForTesting([](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert || r.prompt.starts_with("Include Source Info"))
        return std::nullopt;
      return DialogAnswer::Choose(r.buttons.empty() ? std::string() : r.buttons.front());
    });
  }

  // The first note of the sample iPhone over the note list, the first page this window shows,
  // loaded; its source question answered as the test's parameter says.
  Main& NotePage() {
    const Answer answer = std::get<1>(GetParam());
    UseRoot(SampleRoot());
    Main& w = Ready();
    w.init_NavXML();
    w.Display_ListDevices();
    PickKey(Sample("ios4-iphone").identifier);
    PickKey("note_bodies");
    EXPECT_EQ(w.CurrentNavName(), "ListNotes");
    int loads = 0;
    const auto logged = w.MainViewer->onDocumentComplete;
    w.MainViewer->onDocumentComplete = [&loads, logged](const std::string& url) {
      ++loads;
      logged(url);
    };
    // Answers the question once its dialog is up, from the loop the question waits in.
    bool answered = false;
    const auto answerer = std::make_shared<Timer>([&] {
      if (answered || !w.DialogBtnL->Visible() || w.DialogText->Text() != "Include Source Info?") return;
      answered = true;
      if (answer == Answer::Click) {
        EventInjector::Click(w, w.DialogBtnL->Left() + w.DialogBtnL->Width() / 2,
                             w.DialogBtnL->Top() + w.DialogBtnL->Height() / 2);
      } else {
        EventInjector::Key(w, "\r");
      }
    });
    answerer->SetPeriod(0);
    answerer->SetMode(TimerMode::Multiple);
    w.UI_DataboxPick(0);
    answerer->SetMode(TimerMode::Off);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(PumpUntil([&] { return loads > 0 && !w.MainViewer->IsLoading(); }))
        << "the note did not load";
    w.MainViewer->onDocumentComplete = logged;
    Settle();
    EXPECT_EQ(Current(w), "UI_DisplayContent[ShowNote]");
    EXPECT_TRUE(w.is_HTML_visible());
    return w;
  }

  static std::string Current(const Main& w) {
    const std::string type = w.currentNavNode->GetAttribute("type");
    return w.currentNavNode->Name() + (type.empty() ? "" : "[" + type + "]");
  }

  static long BacksLogged() {
    const auto& log = Logging::LogHistory();
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& line) { return line.starts_with(NavLog::kBackPrefix); });
  }
};

// A quick Option-Esc, as a person's fingers make it: Option down, Esc down and up, Option up, all
// before the program has run Back. Back reads Option as Esc goes down, and shows the device
// list under its title; the release of both keys changes nothing after it.
TEST_P(PageEscTest, AQuickOptionEscShowsTheDeviceList) {
  Main& w = NotePage();
  Logging::ClearHistoryForTesting();
  HoldOption(true);
  HoldEsc(true);
  bool letGo = false;
  const auto fingers = std::make_shared<Timer>([&] {
    HoldEsc(false);
    EventInjector::KeyRelease(w, "\x1b", false, true);
    HoldOption(false);
    letGo = true;
  });
  fingers->SetPeriod(0);
  fingers->SetMode(TimerMode::Single);
  EventInjector::KeyPress(w, "\x1b", false, true);
  ASSERT_TRUE(PumpUntil([&] { return letGo; }));
  Settle();
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");
  EXPECT_EQ(w.currentNavNode->Parent()->Name(), "Main");
  EXPECT_EQ(w.NavTitle->Label(), "Backups");
  EXPECT_FALSE(w.is_HTML_visible());
  EXPECT_EQ(BacksLogged(), 1);
}

// One Esc without Option goes back one screen, to the note list, and only one: the key is not
// also the window's Esc, which would go back a second time.
TEST_P(PageEscTest, OneEscGoesBackOneScreen) {
  Main& w = NotePage();
  Logging::ClearHistoryForTesting();
  EventInjector::Key(w, "\x1b");
  Settle();
  EXPECT_EQ(Current(w), "ListNotes");
  EXPECT_FALSE(w.is_HTML_visible());
  EXPECT_EQ(BacksLogged(), 1);
}

// While work runs, Esc in the page does not go Back: a build whose cover still waits for its delay
// is stopped, and the page stays; under the cover nothing happens. Once the work is done, Esc
// goes Back again.
TEST_P(PageEscTest, EscInThePageStopsWorkRatherThanGoingBack) {
  Main& w = NotePage();
  Logging::ClearHistoryForTesting();
  {
    WorkCover waiting(w, 60000);
    ASSERT_TRUE(w.IsWorking());
    ASSERT_FALSE(w.is_screenshow_visible());
    EXPECT_TRUE(w.MainViewer_KeyDown("\x1b"));
    EXPECT_TRUE(w.isEscPressed());
  }
  {
    WorkCover up(w);
    ASSERT_TRUE(w.is_screenshow_visible());
    EXPECT_FALSE(w.MainViewer_KeyDown("\x1b"));
  }
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowNote]");
  EXPECT_EQ(BacksLogged(), 0);
  EXPECT_TRUE(w.MainViewer_KeyDown("\x1b"));
  EXPECT_EQ(Current(w), "ListNotes");
}

INSTANTIATE_TEST_SUITE_P(EnginesAndAnswers, PageEscTest,
                         ::testing::Combine(::testing::Values(HTMLViewer::Engine::Web,
                                                              HTMLViewer::Engine::Plain),
                                            ::testing::Values(Answer::Click, Answer::Return)),
                         [](const ::testing::TestParamInfo<std::tuple<HTMLViewer::Engine, Answer>>& info) {
                           return std::string(std::get<0>(info.param) == HTMLViewer::Engine::Web ? "Web"
                                                                                                 : "Plain") +
                                  (std::get<1>(info.param) == Answer::Click ? "Clicked" : "Return");
                         });

}  // namespace
}  // namespace qrv::test
