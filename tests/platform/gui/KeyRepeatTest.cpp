#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Keyboard.h"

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

}  // namespace
}  // namespace qrv
