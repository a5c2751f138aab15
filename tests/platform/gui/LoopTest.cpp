/*
 * Exercises the event loop with real timers, threads, windows and a signal, injecting clicks where
 * a user would act. A call such as ShowModal or Run doesn't return until something inside the loop
 * ends it, so the tests first arrange that, as a timer, a dialog hook or an answerer, and then
 * make the blocking call. Where nothing blocks, PumpUntil turns the loop until a condition holds
 * or the time limit passes. Callbacks write to locals or to an application's log, and the checks
 * read these once the wait is over.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/PushButton.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowWidgets.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Thread.h"
#include "platform/runtime/Timer.h"

namespace qrv {
namespace {

class LoopTest : public test::GuiTest {};

TEST_F(LoopTest, ATimerFiresInsideADoEventsLoopOnTheRealClock) {
  int fired = 0;
  Timer timer([&] { ++fired; });
  timer.SetPeriod(20);
  timer.SetMode(TimerMode::Multiple);
  const double start = Scheduler::Microseconds();
  ASSERT_TRUE(PumpUntil([&] { return fired >= 3; }, test::kEventWaitMs));
  // The period is in milliseconds and the clock in microseconds: three firings 20 ms apart take
  // 60000, and the factor 0.9 accepts a tenth less, so 54000 is the least that passes. The upper
  // end is bounded just by the wait's own limit, so a slow machine doesn't fail here.
  EXPECT_GE(Scheduler::Microseconds() - start, 3 * 20 * 1000.0 * 0.9) << "not before its period";
  timer.SetMode(TimerMode::Off);

  // A Single timer whose action throws: reported, and the loop goes on.
  Timer failing([] { throw IOException("timer failed"); });
  failing.SetPeriod(1);
  failing.SetMode(TimerMode::Single);
  ASSERT_TRUE(PumpUntil([&] { return !unhandled_.empty(); }, test::kEventWaitMs));
  EXPECT_EQ(unhandled_.front(), "timer failed");
  // A Single timer is back to Off after its one firing, even when the action was left by an
  // exception.
  EXPECT_EQ(failing.Mode(), TimerMode::Off);
}

TEST_F(LoopTest, WaitingInDoEventsLetsAThreadChangeAControl) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  auto label = w->Add<StaticText>("Status");
  label->SetText("waiting");
  w->Show();
  // The thread sets three texts and gives way after each. The wait below looks for the last one
  // alone, because the main loop may not get a turn between two steps and could miss "step 1" or
  // "step 2".
  auto worker = std::make_shared<Thread>([&] {
    for (int i = 1; i <= 3; ++i) {
      label->SetText("step " + std::to_string(i));
      // The window events are handled from the thread's own stack here.
      Application::DoEvents(1);
    }
  });
  worker->Run();
  ASSERT_TRUE(PumpUntil([&] { return label->Text() == "step 3"; }, test::kEventWaitMs));
  // A thread's alert waits in its own DoEvents loop while the main loop goes on.
  int answered = -2;
  // Answers message requests and declines the other kinds by returning nullopt. The 1 given here
  // comes back as ShowModal's result in the thread. Since answered starts at -2, the wait below
  // can tell a dialog still open from one that has returned.
  DialogHooks::SetHookForTesting([](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind != DialogRequest::Kind::Message) return std::nullopt;
    return DialogAnswer{"", 1};
  });
  auto asker = std::make_shared<Thread>([&] {
    MessageDialog d;
    d.message = "Delete?";
    d.cancelButton = "Cancel";
    answered = d.ShowModal();
  });
  asker->Run();
  ASSERT_TRUE(PumpUntil([&] { return answered != -2; }, test::kEventWaitMs));
  EXPECT_EQ(answered, 1);
  w->Close();
}

TEST_F(LoopTest, AModalWaitIsAnsweredByTheTestHook) {
  auto dialog = std::make_shared<Window>();
  dialog->SetFrame(Window::FrameKind::Sheet);
  dialog->SetBounds(0, 0, 200, 80);
  auto ok = dialog->Add<PushButton>("OK");
  ok->SetCaption("OK");
  std::string result;
  // The button gets no bounds of its own, so the click at (10, 10) further down has to fall inside
  // the default ones. A change to those defaults would leave the sheet open and ShowModal waiting.
  ok->onAction = [&] {
    result = "ok";
    dialog->Close();
  };
  int hooked = 0;
  // Declared outside the hook because the hook returns before the timer is due. A timer local to
  // the hook would be destroyed on return and never click.
  std::unique_ptr<Timer> user;
  Window::SetModalHookForTesting([&](Window& shown) {
    ++hooked;
    EXPECT_EQ(&shown, dialog.get());
    // Answer from the loop, as a user would, while ShowModal waits.
    user = std::make_unique<Timer>([&shown] { EventInjector::Click(shown, 10, 10); });
    user->SetPeriod(10);
    user->SetMode(TimerMode::Single);
  });
  dialog->ShowModal();
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(result, "ok");
  EXPECT_FALSE(dialog->IsOpen());
}

TEST_F(LoopTest, DialogsAskTheHookFirst) {
  std::vector<DialogRequest> asked;
  // Requests are copied into asked in the order they arrive: save, folder, message. The indexes 0,
  // 1 and 2 in the checks rely on that order, so a dialog added between them shifts the later
  // ones.
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    asked.push_back(r);
    if (r.kind == DialogRequest::Kind::SaveFile) return DialogAnswer{"/tmp/out.vcf", -1};
    return DialogAnswer{"", -1};
  });
  SaveAsDialog save;
  save.promptText = "Save the contact";
  save.suggestedFileName = "John.vcf";
  // One filter entry may hold several extensions, separated by semicolons. The request carries
  // them split, without the leading dot and in lower case: "vcf;.VCARD" arrives as "vcf" and
  // "vcard".
  save.filter = {FileType{"vcf", "vcf;.VCARD", "", ""}};
  auto item = save.ShowModal();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->NativePath(), "/tmp/out.vcf");
  SelectFolderDialog folder;
  EXPECT_EQ(folder.ShowModal(), nullptr) << "cancelled";
  MessageDialog::MsgBox("Done");
  // An ASSERT rather than an EXPECT, because the lines after it index into asked and would read
  // past its end if a dialog had not reached the hook.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].suggestedName, "John.vcf");
  EXPECT_EQ((std::vector<std::string>{"vcf", "vcard"}), asked[0].extensions);
  EXPECT_EQ(asked[1].kind, DialogRequest::Kind::SelectFolder);
  EXPECT_EQ(asked[2].prompt, "Done");
  EXPECT_EQ((std::vector<std::string>{"OK"}), asked[2].buttons);
}

// The dialog the toolkit shows (no hook answers here), found as a user would see it.
TEST_F(LoopTest, AFileDialogWithinAWindowBelongsToThatWindow) {
  auto main = std::make_shared<Window>();
  main->SetBounds(100, 80, 320, 500);
  main->Show();
  Settle();
  for (const bool within : {true, false}) {
    SCOPED_TRACE(within ? "within the window" : "on its own");
    // Two levels of "nothing" are kept apart: an empty optional means the dialog never showed,
    // while an optional holding nullptr means it showed without a parent. The second is the
    // expected result when the dialog is on its own.
    std::optional<QWidget*> owner;  // set once the dialog showed
    Qt::WindowModality modality = Qt::NonModal;
    {
      // The answerer has to exist before the blocking call below, as its callback is what ends
      // that call. It reads the parent and modality first, while the dialog is still up, and then
      // rejects, which makes the call return nullptr.
      const test::DialogAnswerer<QFileDialog> user([&](QFileDialog& dialog) {
        owner = dialog.parentWidget();
        modality = dialog.windowModality();
        dialog.reject();
      });
      OpenDialog open;
      EXPECT_EQ(within ? open.ShowModalWithin(*main) : open.ShowModal(), nullptr) << "cancelled";
    }
    ASSERT_TRUE(owner.has_value()) << "the dialog showed";
    EXPECT_EQ(*owner, within ? gui::FrameOf(*main) : nullptr);
    if (within) {
      EXPECT_EQ(modality, Qt::WindowModal) << "blocking only its window";
    }
  }
  main->Close();
}

// Quits with code 3 from a timer started in Open. The log records the order of the steps, so the
// test can show that Close runs after the tick and not before it. The timer is a member because it
// must outlive Open, which returns before the timer fires.
class QuittingApp : public Application {
public:
  std::vector<std::string> log;
  std::unique_ptr<Timer> timer;

protected:
  void Open() override {
    log.push_back("open");
    timer = std::make_unique<Timer>([this] {
      log.push_back("tick");
      Quit(3);
    });
    timer->SetPeriod(5);
    timer->SetMode(TimerMode::Single);
  }
  void Close() override { log.push_back("close"); }
};

TEST_F(LoopTest, QuitEndsTheRunningLoopObservably) {
  QuittingApp app;
  // The window pump is installed, so only Quit can end the loop.
  EXPECT_EQ(app.Run(), 3);
  EXPECT_TRUE(app.QuitRequested());
  EXPECT_EQ((std::vector<std::string>{"open", "tick", "close"}), app.log);
}

// An application with two windows that quits from a timer; the first window refuses the first
// quit, and the second quits again from its Close event.
class WindowedApp : public Application {
public:
  std::vector<std::string> log;
  std::shared_ptr<Window> first;
  std::shared_ptr<Window> second;
  std::unique_ptr<Timer> timer;

protected:
  void Open() override {
    first = std::make_shared<Window>();
    second = std::make_shared<Window>();
    // Copied into the mutable lambda, which keeps its own count between calls. The first call
    // compares 1 > 0 and refuses, the second compares 0 > 0 and lets the window close.
    int refusals = 1;
    first->events.CancelClose = [this, refusals](bool quitting) mutable {
      log.push_back(std::string("first asked") + (quitting ? " (quitting)" : ""));
      return refusals-- > 0;
    };
    first->events.Close = [this] { log.push_back("first closed"); };
    second->events.CancelClose = [this](bool quitting) {
      log.push_back(std::string("second asked") + (quitting ? " (quitting)" : ""));
      return false;
    };
    // This Quit(0) runs while Quit(4) is still closing the windows. It must neither start a second
    // round of questions nor replace the exit code, so Run is expected to return 4.
    second->events.Close = [this] {
      log.push_back("second closed");
      Quit(0);
    };
    first->Show();
    second->Show();
    // Quit puts the question to the windows and closes them before it returns, so QuitRequested on
    // the next line already tells whether this attempt was refused. The timer is Multiple because
    // the first attempt is refused and a later tick has to try again.
    timer = std::make_unique<Timer>([this] {
      Quit(4);
      log.push_back(QuitRequested() ? "quitting" : "still running");
    });
    timer->SetPeriod(5);
    timer->SetMode(TimerMode::Multiple);
  }
  void Close() override { log.push_back("application closed"); }
};

TEST_F(LoopTest, AQuitGoesThroughTheOpenWindowsAndAnyOfThemMayRefuseIt) {
  WindowedApp app;
  EXPECT_EQ(app.Run(), 4) << "the quit from the window's Close event joined the one under way";
  // On the first tick the first window refuses, so the second isn't even asked. On the next tick
  // both windows are asked before either one closes, and "quitting" follows the closes because it
  // is logged after Quit returns.
  EXPECT_EQ((std::vector<std::string>{"first asked (quitting)", "still running", "first asked (quitting)",
                                      "second asked (quitting)", "first closed", "second closed", "quitting",
                                      "application closed"}),
            app.log);
  EXPECT_FALSE(app.first->IsOpen());
  EXPECT_FALSE(app.second->IsOpen());
  EXPECT_FALSE(app.second->Visible());
}

TEST_F(LoopTest, AnEventHandlerMayWaitInDoEvents) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  auto button = w->Add<PushButton>("Go");
  int fired = 0;
  Timer timer([&] { ++fired; });
  // The handler starts the timer itself and stays in its own wait until two firings have come
  // through. If the loop couldn't be entered again from a handler, fired would stay at 0 until
  // that wait ran out.
  button->onAction = [&] {
    timer.SetPeriod(5);
    timer.SetMode(TimerMode::Multiple);
    PumpUntil([&] { return fired >= 2; }, test::kEventWaitMs);
    timer.SetMode(TimerMode::Off);
  };
  w->Show();
  // Clicked from inside the loop, so the handler's wait is a nested loop.
  Timer click([&] { EventInjector::Click(*w, 10, 10); });
  click.SetPeriod(1);
  click.SetMode(TimerMode::Single);
  // This outer wait can't look at its condition again until the click, and with it the handler,
  // has returned. By then the handler has switched the timer off, which is what the next check
  // relies on.
  ASSERT_TRUE(PumpUntil([&] { return fired >= 2; }, test::kEventWaitMs));
  EXPECT_EQ(timer.Mode(), TimerMode::Off) << "the handler's wait ended";
  w->Close();
}

// Shows `shown` modally within `parent`, a timer closing it from the loop; answers where it was
// while it showed.
struct ModalRun {
  int left = 0;
  int top = 0;
  bool visibleWhileModal = false;
  int depthWhileModal = 0;
};

// The position and visibility are read before Close, since a closed window no longer shows. The
// closer fires once, so a window that refuses to close must hide itself in its CancelClose
// handler; otherwise nothing here would end the wait. The timer and the result are locals, which
// is sound because ShowModalWithin blocks until the timer has run.
ModalRun RunModalWithin(Window& shown, Window& parent) {
  ModalRun run;
  Timer closer([&] {
    run.left = shown.Left();
    run.top = shown.Top();
    run.visibleWhileModal = shown.Visible();
    shown.Close();
  });
  closer.SetPeriod(10);
  closer.SetMode(TimerMode::Single);
  shown.ShowModalWithin(parent);
  return run;
}

TEST_F(LoopTest, ShowModalWithinWaitsForTheCloseAndAttachesSheetsAndDrawers) {
  auto main = std::make_shared<Window>();
  main->SetBounds(100, 80, 320, 500);
  main->Show();
  Settle();

  auto sheet = std::make_shared<Window>();
  sheet->SetFrame(Window::FrameKind::Sheet);
  sheet->SetBounds(0, 0, 200, 120);
  int closes = 0;
  sheet->events.Close = [&] { ++closes; };
  const ModalRun onTop = RunModalWithin(*sheet, *main);
  EXPECT_EQ(closes, 1) << "returned once the window closed";
  EXPECT_FALSE(sheet->IsOpen());
  EXPECT_TRUE(onTop.visibleWhileModal);
  // Half of the spare width goes on each side: (320 - 200) / 2 = 60, so the sheet stands at 160,
  // whatever left it was given.
  EXPECT_EQ(onTop.left, 100 + (320 - 200) / 2) << "centred across the parent";
  EXPECT_EQ(onTop.top, 80) << "at the parent's top";

  auto drawer = std::make_shared<Window>();
  drawer->SetFrame(Window::FrameKind::Drawer);
  // The left of 0 is replaced when the drawer is attached, while the top is kept: 80 + 10 = 90.
  // The height of 500 - 20 leaves 10 free at both ends of the parent.
  drawer->SetBounds(0, main->Top() + 10, 200, main->Height() - 20);
  const ModalRun beside = RunModalWithin(*drawer, *main);
  EXPECT_EQ(beside.left, 100 + 320) << "beside the parent's right edge";
  EXPECT_EQ(beside.top, 90) << "at its own top";
  EXPECT_FALSE(drawer->IsOpen());

  // A window that hides rather than closes ends the wait too, and can be shown within again.
  auto log = std::make_shared<Window>();
  log->SetFrame(Window::FrameKind::Sheet);
  log->SetBounds(0, 0, 100, 100);
  // Returning true refuses the close, so the window stays open but hidden. That is why IsOpen and
  // Visible differ after the run.
  log->events.CancelClose = [&](bool) {
    log->Hide();
    return true;
  };
  RunModalWithin(*log, *main);
  EXPECT_TRUE(log->IsOpen());
  EXPECT_FALSE(log->Visible());
  main->SetLeft(150);
  // The place is worked out anew for each showing: (320 - 100) / 2 = 110 from the parent's new
  // left of 150 gives 260.
  EXPECT_EQ(RunModalWithin(*log, *main).left, 150 + 110) << "follows the parent";
  EXPECT_THROW(main->ShowModalWithin(*main), InvalidArgumentException);
  // While the handler is set it refuses each close, so it has to go before Close can take effect.
  log->events.CancelClose = nullptr;
  log->Close();
  main->Close();
}

TEST_F(LoopTest, PlacementCentresOnTheParentOrTheScreen) {
  auto main = std::make_shared<Window>();
  main->SetBounds(40, 50, 400, 300);
  main->Show();
  Settle();
  struct Case {
    Window::Placement placement;
    bool onParent;
  };
  // The same bounds are tried with both placements. ParentWindow overrides them with the parent's
  // centre, 40 + (400 - 200) / 2 = 140 across and 50 + (300 - 100) / 2 = 150 down; Default leaves
  // the dialog at 7 and 9.
  for (const Case c :
       {Case{Window::Placement::ParentWindow, true}, Case{Window::Placement::Default, false}}) {
    auto dialog = std::make_shared<Window>();
    dialog->SetFrame(Window::FrameKind::MovableModal);
    dialog->SetBounds(7, 9, 200, 100);
    dialog->SetPlacement(c.placement);
    const ModalRun run = RunModalWithin(*dialog, *main);
    if (c.onParent) {
      EXPECT_EQ(run.left, 40 + 100);
      EXPECT_EQ(run.top, 50 + 100);
    } else {
      EXPECT_EQ(run.left, 7) << "as placed";
      EXPECT_EQ(run.top, 9);
    }
  }
  // Without a parent the parent placements fall back to the main screen, as MainScreen does.
  main->Close();
  Settle();
  auto alone = std::make_shared<Window>();
  alone->SetBounds(0, 0, 200, 100);
  alone->SetPlacement(Window::Placement::ParentWindowScreen);
  alone->Show();
  auto centred = std::make_shared<Window>();
  centred->SetBounds(0, 0, 200, 100);
  centred->SetPlacement(Window::Placement::MainScreen);
  centred->Show();
  // The screen's size isn't known here, so the two windows, equal in size, are compared with each
  // other. The check for a left above 0 then shows that they were moved at all, as both began at
  // 0.
  EXPECT_EQ(alone->Left(), centred->Left());
  EXPECT_EQ(alone->Top(), centred->Top());
  EXPECT_GT(centred->Left(), 0);
  alone->Close();
  centred->Close();
}

// An application with one window that is sent SIGTERM from a timer.
class TerminatedApp : public Application {
public:
  std::vector<std::string> log;
  std::shared_ptr<Window> window;
  std::unique_ptr<Timer> timer;

protected:
  void Open() override {
    window = std::make_shared<Window>();
    window->events.Close = [this] { log.push_back("window closed"); };
    window->Show();
    timer = std::make_unique<Timer>([this] {
      // Logged before the signal is raised, because the test's event pump takes a log that is no
      // longer empty as the sign to start counting turns.
      log.push_back("signal");
      raise(SIGTERM);
    });
    timer->SetPeriod(20);
    timer->SetMode(TimerMode::Single);
  }
  void Close() override { log.push_back("application closed"); }
};

TEST_F(LoopTest, SigtermClosesTheWindowsAndEndsTheLoopLikeAQuit) {
  TerminatedApp app;
  // The loop's turns once the signal was raised, counted where each turn hands the window its
  // events: the quit is asked for in the turn that handles the signal, and no turn follows. A loop
  // that went on regardless is ended here after many more, so that the count fails it.
  int turnsAfterSignal = 0;
  const Scheduler::EventPump pump = Scheduler::CurrentEventPump();
  ASSERT_TRUE(pump);
  // The count rises only once the log has an entry, since && skips the increment before that. The
  // original pump is held by copy and still called on each turn, so the window goes on getting its
  // events.
  Scheduler::SetEventPump([&app, &turnsAfterSignal, pump](int waitMs) {
    if (!app.log.empty() && ++turnsAfterSignal == 100) app.Quit();
    pump(waitMs);
  });
  // The installed pump refers to app and to the counter, both locals, so it must be gone before
  // they are. Being declared after them, this guard is destroyed first, however the test is left.
  const ScopeExit restore([pump] { Scheduler::SetEventPump(pump); });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_LE(turnsAfterSignal, 1);
  EXPECT_EQ((std::vector<std::string>{"signal", "window closed", "application closed"}), app.log);
}

}  // namespace
}  // namespace qrv
