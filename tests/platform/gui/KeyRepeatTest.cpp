#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QKeyEvent>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/GuiInternals.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowWidgets.h"
#include "platform/runtime/Keyboard.h"
#include "platform/runtime/Timer.h"

namespace qrv {
namespace {

class KeyRepeatTest : public test::GuiTest {};

// A key held down as the window system sends it, its press, its repeats, its release, then a key
// pressed anew: each handler sees whether its key is a repeat, and the held key counts as down
// until its release, repeats or not.
TEST_F(KeyRepeatTest, AHandlerTellsARepeatFromAPress) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  std::vector<std::string> seen;
  w->events.KeyDown = [&seen](const std::string& key) {
    seen.push_back(key + (Keyboard::KeyRepeats() ? " repeat" : " press") +
                   (Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode) ? ", Esc down" : ""));
    return true;
  };
  w->Show();
  w->SetFocus(nullptr);
  EventInjector::KeyPress(*w, "\x1b");
  EventInjector::KeyRepeat(*w, "\x1b");
  EventInjector::KeyRepeat(*w, "\x1b", false, true);
  EventInjector::KeyRelease(*w, "\x1b");
  EXPECT_FALSE(Keyboard::KeyRepeats());
  EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode));
  EventInjector::KeyPress(*w, "a");
  EventInjector::KeyRepeat(*w, "a");
  EventInjector::KeyRelease(*w, "a");
  EventInjector::Key(*w, "\x1b");
  EXPECT_EQ(seen, (std::vector<std::string>{"\x1b press, Esc down", "\x1b repeat, Esc down",
                                            "\x1b repeat, Esc down", "a press", "a repeat",
                                            "\x1b press, Esc down"}));
  w->Close();
}

// The ways a window system sends the repeats of a key held down (times in milliseconds).
struct Held {
  const char* what;
  std::function<void(Window&, const std::string&)> hold;
};

void PrintTo(const Held& held, std::ostream* out) { *out << held.what; }

class HeldKeyTest : public KeyRepeatTest, public ::testing::WithParamInterface<Held> {};

// However its repeats come, a held key is one press, and a key pressed after it is a press again:
// each repeat is told from a press by what came before it, not by the window system's mark alone.
TEST_P(HeldKeyTest, IsOnePress) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  std::vector<std::string> seen;
  w->events.KeyDown = [&seen](const std::string& key) {
    seen.push_back(key + (Keyboard::KeyRepeats() ? " repeat" : " press"));
    return true;
  };
  w->Show();
  w->SetFocus(nullptr);
  for (const std::string key : {"\x1b", "\r"}) {
    SCOPED_TRACE(key == "\r" ? "Return" : "Esc");
    seen.clear();
    GetParam().hold(*w, key);
    EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode));
    EventInjector::KeyPressAt(*w, key, 5000);
    EventInjector::KeyReleaseAt(*w, key, 5100);
    EXPECT_EQ(seen,
              (std::vector<std::string>{key + " press", key + " repeat", key + " repeat", key + " press"}));
  }
  w->Close();
}

INSTANTIATE_TEST_SUITE_P(Repeats, HeldKeyTest,
                         ::testing::Values(
                             // The toolkit marks each repeat as such.
                             Held{"Marked",
                                  [](Window& w, const std::string& key) {
                                    EventInjector::KeyPress(w, key);
                                    EventInjector::KeyRepeat(w, key);
                                    EventInjector::KeyRepeat(w, key);
                                    EventInjector::KeyRelease(w, key);
                                  }},
                             // X asked for detectable repeats: presses alone, one release at the end.
                             Held{"PressesAlone",
                                  [](Window& w, const std::string& key) {
                                    EventInjector::KeyPressAt(w, key, 1000);
                                    EventInjector::KeyPressAt(w, key, 1600);
                                    EventInjector::KeyPressAt(w, key, 1640);
                                    EventInjector::KeyReleaseAt(w, key, 1700);
                                  }},
                             // X without them: each repeat a release and a press of one time, unmarked (the
                             // toolkit had not yet read the press as it handled the release).
                             Held{"ReleaseAndPressOfOneTime",
                                  [](Window& w, const std::string& key) {
                                    EventInjector::KeyPressAt(w, key, 1000);
                                    EventInjector::KeyReleaseAt(w, key, 1600);
                                    EventInjector::KeyPressAt(w, key, 1600);
                                    EventInjector::KeyReleaseAt(w, key, 1640);
                                    EventInjector::KeyPressAt(w, key, 1640);
                                    EventInjector::KeyReleaseAt(w, key, 1900);
                                  }}),
                         [](const ::testing::TestParamInfo<Held>& info) {
                           return std::string(info.param.what);
                         });

// A key that gives the keyboard to another control (as a row's Return opens a pop-up, a question
// or a dialog) presses nothing there while it stays held: the control answers only a key pressed
// after it took the keyboard, and the held key's release is still delivered. A key held where the
// keyboard stays repeats as ever: Down held in a list moves on row by row.
TEST_F(KeyRepeatTest, AKeyHeldAsTheKeyboardChangesHandsPressesNothingThere) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 300);
  auto list = w->Add<ListBox>("List");
  list->SetBounds(0, 0, 300, 200);
  for (int row = 0; row < 10; ++row) list->AddRow("row " + std::to_string(row));
  auto field = w->Add<TextField>("Field");
  field->SetBounds(10, 250, 200, 24);
  list->events.KeyDown = [&field](const std::string& key) {
    if (key != "\r") return false;
    field->SetFocus();
    return true;
  };
  std::vector<std::string> fieldKeys;
  field->events.KeyDown = [&fieldKeys](const std::string& key) {
    fieldKeys.push_back(key);
    return true;
  };
  w->Show();
  list->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return list->HasFocus(); }));
  list->SetListIndex(0);

  EventInjector::KeyPressAt(*w, "\x1f", 1000);
  for (unsigned long at = 1500; at < 1600; at += 40) EventInjector::KeyPressAt(*w, "\x1f", at);
  EventInjector::KeyReleaseAt(*w, "\x1f", 1650);
  EXPECT_EQ(list->ListIndex(), 4) << "Down held in the list";

  EventInjector::KeyPressAt(*w, "\r", 2000);
  ASSERT_TRUE(field->HasFocus());
  EventInjector::KeyPressAt(*w, "\r", 2500);
  EventInjector::KeyRepeat(*w, "\r");
  EventInjector::KeyPressAt(*w, "\r", 2580);
  EXPECT_TRUE(Keyboard::KeyRepeats());
  EXPECT_TRUE(fieldKeys.empty()) << "the held Return's repeats reached the control that took the keyboard";
  EventInjector::KeyReleaseAt(*w, "\r", 2600);
  EventInjector::KeyPressAt(*w, "\r", 3000);
  EventInjector::KeyPressAt(*w, "\r", 3500);
  EventInjector::KeyReleaseAt(*w, "\r", 3600);
  EXPECT_EQ(fieldKeys.size(), 2U) << "Return pressed anew, and its repeat";
  w->Close();
}

// Option let go is let go: its own release carries it as held (the state before the event), and
// nothing is left of that once the key is up, for a handler that asks after it.
TEST_F(KeyRepeatTest, OptionLetGoIsNoLongerHeld) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  bool optionWithEsc = false;
  w->events.KeyDown = [&optionWithEsc](const std::string& key) {
    if (key == "\x1b") optionWithEsc = Keyboard::OptionKey() && Keyboard::AsyncOptionKey();
    return true;
  };
  w->Show();
  w->SetFocus(nullptr);
  EventInjector::OptionKey(*w, true);
  EXPECT_TRUE(Keyboard::OptionKey());
  EventInjector::KeyPress(*w, "\x1b", false, true);
  EventInjector::KeyRelease(*w, "\x1b", false, true);
  EXPECT_TRUE(optionWithEsc);
  EXPECT_TRUE(Keyboard::AsyncKeyDown(0x3A)) << "Option by its virtual key code";
  EventInjector::OptionKey(*w, false);
  EXPECT_FALSE(Keyboard::OptionKey());
  EXPECT_FALSE(Keyboard::AsyncOptionKey());
  EXPECT_FALSE(Keyboard::AsyncKeyDown(0x3A));
  w->Close();
}

// A key held as the program loses the keyboard to another is let go there, where the program never
// hears of it: it counts as let go, so that nothing waits for its release.
TEST_F(KeyRepeatTest, AKeyHeldAsTheProgramLosesTheKeyboardCountsAsLetGo) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  w->Show();
  EventInjector::KeyPress(*w, "\x1b", true, true);
  ASSERT_TRUE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode));
  QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
  QCoreApplication::sendEvent(qApp, &inactive);
  EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode));
  EXPECT_FALSE(Keyboard::ShiftKey());
  EXPECT_FALSE(Keyboard::OptionKey());
  w->Close();
}

// A key event as the window system sends it (at its time, marked as no repeat), to a widget: a
// dialog's field is one no window's input reaches (EventInjector sends to a window's own widgets).
void SendKey(QWidget& to, QEvent::Type type, int key, unsigned long time) {
  QString text;
  if (key == Qt::Key_Return) text = QStringLiteral("\r");
  if (key == Qt::Key_Escape) text = QStringLiteral("\x1b");
  QKeyEvent event(type, key, Qt::NoModifier, text);
  event.setTimestamp(time);
  const gui::InjectedInput injected;
  QApplication::sendEvent(&to, &event);
}

// A save dialog asked for while a key is down (the Return that pressed Export, or F8 held down as
// the dialog is asked for otherwise, as with the mouse) opens at once; the held key presses nothing
// in it until it is let go, however its events come (its repeats, a press late enough to pass for a
// new one by its time alone), and a key pressed after it opened works in it from its first press:
// another key, or the held key once let go.
TEST_F(KeyRepeatTest, AFileDialogOpensAtOnceAndAKeyHeldAsItOpensPressesNothingInIt) {
  struct Step {
    QEvent::Type type;
    int key;
    unsigned long time;
  };
  constexpr QEvent::Type kPress = QEvent::KeyPress;
  constexpr QEvent::Type kRelease = QEvent::KeyRelease;
  struct Case {
    const char* what;
    // Return opens the dialog as it goes down (at 1000); another key goes down at 1000 before the
    // dialog is asked for.
    int held;
    // Played at the dialog, one a turn of the loop, from the moment it is seen; the last closes it.
    std::vector<Step> atTheDialog;
    bool saved;
  };
  const Case cases[] = {
      {"Return held on, then Esc",
       Qt::Key_Return,
       {{kPress, Qt::Key_Return, 1660},
        {kPress, Qt::Key_Return, 1700},
        {kPress, Qt::Key_Return, 4000},
        {kPress, Qt::Key_Escape, 4100}},
       false},
      {"Return let go and pressed anew",
       Qt::Key_Return,
       {{kPress, Qt::Key_Return, 1660}, {kRelease, Qt::Key_Return, 1700}, {kPress, Qt::Key_Return, 3000}},
       true},
      {"F8 held on, then Return",
       Qt::Key_F8,
       {{kPress, Qt::Key_F8, 1660}, {kPress, Qt::Key_Return, 1700}},
       true},
  };
  const std::filesystem::path folder = test::Sandbox::NewFolder("held-keys");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = std::make_shared<Window>();
    w->SetBounds(0, 0, 200, 100);
    FolderItemPtr chosen;
    int asked = 0;
    const auto ask = [&] {
      ++asked;
      SaveAsDialog dialog;
      dialog.initialDirectory = folder.string();
      dialog.suggestedFileName = "calls.txt";
      chosen = dialog.ShowModal();
    };
    w->events.KeyDown = [&](const std::string& key) {
      if (key == "\r" && !Keyboard::KeyRepeats() && asked == 0) ask();
      return true;
    };
    w->Show();
    w->SetFocus(nullptr);
    QWidget& frame = *gui::FrameOf(*w);

    bool seen = false;
    bool shownWhileHeld = false;
    std::size_t played = 0;
    std::size_t closedAfter = 0;
    // Against a dialog that waits for the key to be let go: the key goes up unasked once the
    // dialog has not shown for that long.
    bool letGoUnseen = false;
    Timer bound([&] {
      if (seen) return;
      letGoUnseen = true;
      SendKey(frame, kRelease, c.held, 1500);
    });
    bound.SetPeriod(test::kEventWaitMs);
    bound.SetMode(TimerMode::Single);
    {
      const test::DialogAnswerer<QFileDialog> user([&](QFileDialog& d) {
        if (!seen) {
          seen = true;
          shownWhileHeld = !letGoUnseen;
        }
        if (played == c.atTheDialog.size()) {
          d.reject();  // no step closed it
          return;
        }
        const Step& step = c.atTheDialog[played++];
        QWidget* field = d.focusWidget();
        SendKey(field != nullptr ? *field : d, step.type, step.key, step.time);
        if (!d.isVisible()) closedAfter = played;
      });
      if (c.held == Qt::Key_Return) {
        SendKey(frame, kPress, Qt::Key_Return, 1000);
      } else {
        SendKey(frame, kPress, c.held, 1000);
        ask();
      }
    }
    bound.SetMode(TimerMode::Off);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shownWhileHeld) << "the dialog showed only once the held key was let go";
    EXPECT_EQ(closedAfter, c.atTheDialog.size()) << "closed by the step numbered so (0: by none)";
    EXPECT_EQ(chosen != nullptr, c.saved);
    if (chosen) {
      EXPECT_EQ(std::filesystem::path(chosen->NativePath()), folder / "calls.txt");
    }
    // Every key the case pressed is let go: none stays held for the next case or test.
    for (const int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_F8}) SendKey(frame, kRelease, key, 9000);
    w->Close();
  }
}

}  // namespace
}  // namespace qrv
