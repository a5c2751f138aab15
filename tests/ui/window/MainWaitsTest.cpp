/*
 * Checks the calls that hold up their caller (questions, the pop-up menu, a held Esc) and what
 * ends each wait: an answer, a kill, a quit or the key's release. In most tests a helper thread is
 * started first, then the main thread enters the wait and the helper ends it from outside. The
 * helpers watch the window's own state and yield on each pass, so the steps follow what the dialog
 * shows and not a clock. This works only if the waits let other threads run.
 */
#include <gtest/gtest.h>

#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/Thread.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/DelayTimer.h"
#include "ui/controls/iProgress.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

class MainWaitsTest : public WindowFixture {};

TEST_F(MainWaitsTest, AlertAskedWhileAnotherWaitsTakesTheDialogAndGivesItBack) {
  Main& w = Ready();
  std::string fromThread;
  auto asker = std::make_shared<Thread>([&] {
    while (!w.DialogBG->Visible()) Scheduler::YieldToNextThread();
    w.UI_Alert("Second", "Stop", "Go");
    // Copied at once in the asking thread, since the first question's answer is read later through
    // the same accessor.
    fromThread = w.UI_AlertResult();
  });
  auto answerer = std::make_shared<Thread>([&] {
    while (w.DialogText->Text() != "Second") Scheduler::YieldToNextThread();
    // Right answers "Second" with "Go"; only when the text is "First" again does left answer that
    // one with "No".
    w.DialogBtnR_Action();
    while (w.DialogText->Text() != "First") Scheduler::YieldToNextThread();
    w.DialogBtnL_Action();
  });
  asker->Run();
  answerer->Run();
  w.UI_Alert("First", "No", "Yes");
  EXPECT_EQ(w.UI_AlertResult(), "No");
  EXPECT_EQ(fromThread, "Go");
  EXPECT_FALSE(w.DialogBG->Visible());
}

// A notice raised by background work while a question waits leaves the question its dialog and
// buttons, so the user can answer it; the notice comes up after the answer.
TEST_F(MainWaitsTest, ANoticeRaisedWhileAQuestionWaitsFollowsTheAnswer) {
  Main& w = Ready();
  w.UI_DataboxShow(true);
  // Kept: when the question cannot be answered, the thread quits, and a quit closes the window.
  const auto kept = qrv::Window::ExistingInstance<Main>();
  auto worker = std::make_shared<Thread>([&] {
    while (w.DialogText->Text() != "Delete?" || !w.DialogBtnR->Visible()) Scheduler::YieldToNextThread();
    // This call must return while the question is still up: the click that answers the question
    // comes later from this same thread.
    w.UI_Alert(std::vector<std::string>{"Copied"});
    if (w.DialogText->Text() != "Delete?" || !w.DialogBtnR->Visible()) {
      ADD_FAILURE() << "the notice took the question's dialog: '" << w.DialogText->Text() << "'";
      // No click will follow, so the quit is what ends the main thread's wait.
      TheTestApp().Quit();
      return;
    }
    EventInjector::Click(w, w.DialogBtnR->Left() + w.DialogBtnR->Width() / 2,
                         w.DialogBtnR->Top() + w.DialogBtnR->Height() / 2);
  });
  worker->Run();
  w.UI_Alert("Delete?", "No", "Yes");
  EXPECT_EQ(w.UI_AlertResult(), "Yes");
  EXPECT_EQ(w.UI_AlertButton, "Yes");
  ASSERT_FALSE(Application::Quitting());

  // The notice is up on its own cover, without buttons, and goes with a click on the cover.
  EXPECT_TRUE(w.DialogBG->Visible());
  EXPECT_EQ(w.DialogText->Text(), "Copied");
  EXPECT_FALSE(w.DialogBtnL->Visible());
  EXPECT_FALSE(w.DialogBtnR->Visible());
  EXPECT_TRUE(w.is_screenshow_visible());
  // Twenty pixels above the dialog's top is a point on the cover, outside the dialog.
  EventInjector::Click(w, 20, w.DialogBG->Top() - 20);
  EXPECT_FALSE(w.DialogBG->Visible());
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_TRUE(w.Databox->Enabled());
}

TEST_F(MainWaitsTest, WaitsEndWhenTheirThreadIsKilledOrTheProgramQuits) {
  Main& w = Ready();
  auto asker = std::make_shared<Thread>([&] { w.UI_Alert("Killed", "No", "Yes"); });
  asker->Run();
  // The kill must strike while the thread is inside its wait, so the dialog has to be up first.
  ASSERT_TRUE(PumpUntil([&] { return w.DialogBG->Visible(); }));
  asker->Kill();
  // The thread may still be unwinding after Kill, so its state is polled before the window is
  // checked.
  ASSERT_TRUE(PumpUntil([&] { return asker->State() == ThreadState::NotRunning; }));
  EXPECT_FALSE(w.DialogBG->Visible());
  EXPECT_FALSE(w.is_screenshow_visible());

  // A quit closes the window; the test keeps it to read the answer.
  const auto kept = qrv::Window::ExistingInstance<Main>();
  auto quitter = std::make_shared<Thread>([&] {
    while (!w.DialogBG->Visible()) Scheduler::YieldToNextThread();
    TheTestApp().Quit();
  });
  quitter->Run();
  kept->UI_Alert("Quit now", "Cancel", "OK");
  // A quit gives the question its left button's caption, as if that had been pressed.
  EXPECT_EQ(kept->UI_AlertResult(), "Cancel");
}

TEST_F(MainWaitsTest, PopUpWaitEndsOnQuit) {
  Main& w = Ready();
  w.Databox->AddRow("Row");
  w.UI_DataboxShow(true);
  w.Databox->SetListIndex(0);
  const auto kept = qrv::Window::ExistingInstance<Main>();
  auto quitter = std::make_shared<Thread>([&] {
    while (!w.PopDown->Visible()) Scheduler::YieldToNextThread();
    TheTestApp().Quit();
  });
  quitter->Run();
  kept->UI_PopMenu({"A", "B"}, 0);
  // Unlike a question, a menu cut short by a quit leaves an empty result.
  EXPECT_EQ(kept->UI_AlertResult(), "");
}

TEST_F(MainWaitsTest, EscHeldWaitEndsWhenReleased) {
  Main& w = Ready();
  w.BackBtn->SetVisible(true);
  w.NAV_PushNode("ListFiles", "", "/Files", false);
  HoldEsc(true);
  auto releaser = std::make_shared<Thread>([&] {
    // Esc stays down for three turns, so the key handler below has to wait for the release.
    for (int i = 0; i < 3; ++i) Scheduler::YieldToNextThread();
    HoldEsc(false);
  });
  releaser->Run();
  EXPECT_TRUE(w.Event_KeyDown("\x1b"));
  // One step back from the pushed ListFiles, and no further.
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");
}

}  // namespace
}  // namespace qrv::test
