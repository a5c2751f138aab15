/*
 * Exercises windows and their controls end to end, from making and closing a window to layout,
 * focus, mouse and key routing and failing handlers. The usual path is to build a Window, add
 * controls with handlers that write to a local log or counter, show it, inject input and compare
 * the log with the expected order. Injected positions are relative to the window, while a
 * control's handlers get them relative to that control. Where a result may arrive late, the tests
 * pump events until a condition holds before they check it. Windows made directly belong to the
 * test's shared_ptr, whereas one-instance windows are reached through Window::Instance and stay
 * registered until closed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/PushButton.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/System.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Keyboard.h"

namespace qrv {
namespace {

class WindowTest : public test::GuiTest {};

// A window that records what happens to it while it is made.
class LoggingWindow : public Window {
public:
  // Filled by the Open handlers, so its order is the order in which the controls and the window
  // were opened.
  std::vector<std::string> log;
  // A plain pointer, because it is only compared. A shared_ptr to the window itself would keep it
  // alive for ever.
  Window* foundWhileBuilding = nullptr;

protected:
  // Asks for the instance in the middle of building it. The accessor must answer with this same
  // window: if it started another one, that one's Build would ask again and the recursion would
  // not end.
  void Build() override {
    SetBounds(40, 60, 320, 240);
    foundWhileBuilding = Window::Instance<LoggingWindow>().get();
    for (const char* name : {"First", "Second"}) {
      auto c = Add<Canvas>(name);
      // The name is captured by value. It points at a string literal, so it is still valid when
      // Open fires, long after the loop is over.
      c->events.Open = [this, name] { log.push_back(std::string(name) + ".Open"); };
    }
    events.Open = [this] { log.push_back("Window.Open"); };
  }
};

// The first Instance call builds and shows the window, and later calls return the same object
// until Close takes it out of the registry. Controls open in the order they were added, and the
// window opens after them.
TEST_F(WindowTest, AccessorFindsTheWindowWhileItIsBuiltAndMakesANewOneAfterClose) {
  auto w = Window::Instance<LoggingWindow>();
  EXPECT_EQ(w->foundWhileBuilding, w.get());
  EXPECT_EQ((std::vector<std::string>{"First.Open", "Second.Open", "Window.Open"}), w->log);
  EXPECT_EQ(Window::Instance<LoggingWindow>(), w);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->ControlNamed("second"), w->Controls()[1].get()) << "names ignore case";

  ASSERT_TRUE(w->Close());
  EXPECT_EQ(Window::ExistingInstance<LoggingWindow>(), nullptr);
  // The old window is still held by w here, so the new one cannot be given the same address and
  // the comparison below really tells two objects apart.
  auto again = Window::Instance<LoggingWindow>();
  EXPECT_NE(again, w);
  again->Close();
}

// Code that was waiting inside a one-instance window when it closed (an alert's wait, say) goes
// on running on it: the window is let go at the application's next loop turn, not at its close.
TEST_F(WindowTest, AClosedInstanceLivesUntilTheApplicationsLoopTurns) {
  // Does its work in Open, which runs inside Run but before the loop's first turn. The window can
  // therefore be looked at once after its close and once after the loop has ended.
  class ClosingApp : public Application {
  public:
    // Watches the window without owning it, so that expired() tells whether anyone else still
    // keeps it.
    std::weak_ptr<LoggingWindow> closed;
    bool aliveAfterClose = false;

  protected:
    void Open() override {
      {
        // This shared_ptr ends with the inner block. From then on no strong reference in the test
        // can be what keeps the window alive.
        auto w = Window::Instance<LoggingWindow>();
        closed = w;
      }
      Window::ExistingInstance<LoggingWindow>()->Close();
      EXPECT_EQ(Window::ExistingInstance<LoggingWindow>(), nullptr);
      // Read before Open returns, while no loop turn can have let the window go yet.
      aliveAfterClose = !closed.expired();
      Quit();
    }
  };
  ClosingApp app;
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(app.aliveAfterClose);
  EXPECT_TRUE(app.closed.expired());
}

// A handler that answers true vetoes the close: Close returns false, the window stays open and the
// Close event does not fire. Once the window is closed, a further Close still returns true but
// does not fire the event a second time.
TEST_F(WindowTest, CancelCloseKeepsTheWindowOpen) {
  auto w = std::make_shared<Window>();
  bool cancel = true;
  int closes = 0;
  // The argument is false here because the close is asked for directly and not as part of quitting
  // the application.
  w->events.CancelClose = [&](bool quitting) {
    EXPECT_FALSE(quitting);
    return cancel;
  };
  w->events.Close = [&] { ++closes; };
  w->Show();
  EXPECT_FALSE(w->Close());
  EXPECT_TRUE(w->IsOpen());
  EXPECT_EQ(closes, 0);
  // The handler holds this variable by reference, so changing it changes the answer of the handler
  // already installed.
  cancel = false;
  EXPECT_TRUE(w->Close());
  EXPECT_FALSE(w->IsOpen());
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(w->Close()) << "closing again is harmless";
  EXPECT_EQ(closes, 1);
}

// Gathers a control's four bounds into one value, so that a single comparison covers them all and
// a failure shows the whole rectangle.
struct Placed {
  int left, top, width, height;
  friend bool operator==(const Placed&, const Placed&) = default;
};
Placed Where(const Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }
// Found by GoogleTest through argument-dependent lookup, so it has to stay in the same namespace
// as Placed. A failure then prints, for example, "10,40 620x20".
void PrintTo(const Placed& p, std::ostream* os) {
  *os << p.left << "," << p.top << " " << p.width << "x" << p.height;
}

// SetLocks takes left, top, right and bottom. A control locked on two opposite edges stretches,
// and one locked only on the far edge moves. Widening from 320 to 640 adds 320, so Stretch grows
// from 300 to 620 while Right moves from 260 to 580.
TEST_F(WindowTest, LocksFollowTheWindowEdgesAlsoForNestedControls) {
  auto w = std::make_shared<Window>();
  w->SetMinimumSize(320, 200);
  w->SetBounds(10, 20, 320, 480);
  // Gets no SetLocks call, so it shows the default: it keeps its place and size when the window
  // grows.
  auto fixed = w->Add<Canvas>("Fixed");
  fixed->SetBounds(10, 10, 50, 20);
  auto stretch = w->Add<Canvas>("Stretch");
  stretch->SetBounds(10, 40, 300, 20);
  stretch->SetLocks(true, true, true, false);
  auto right = w->Add<Canvas>("Right");
  right->SetBounds(260, 70, 50, 20);
  right->SetLocks(false, true, true, false);
  auto bottom = w->Add<Canvas>("Bottom");
  bottom->SetBounds(10, 440, 300, 30);
  bottom->SetLocks(true, false, true, true);
  auto tall = w->Add<Canvas>("Tall");
  tall->SetBounds(10, 100, 100, 300);
  tall->SetLocks(true, true, false, true);
  auto group = w->Add<GroupBox>("Group");
  group->SetBounds(10, 200, 300, 100);
  group->SetLocks(true, true, true, false);
  // The group is its parent, yet its bounds are given in window coordinates. It is locked to the
  // right edge, so it moves by the group's growth of 320, from 230 to 550.
  auto nested = w->Add<PushButton>("Nested", group.get());
  nested->SetBounds(230, 220, 70, 24);
  nested->SetLocks(false, true, true, false);
  int resized = 0;
  w->events.Resized = [&] { ++resized; };
  w->Show();

  w->SetWidth(640);
  EXPECT_EQ(w->Width(), 640);
  EXPECT_EQ(Where(*fixed), (Placed{10, 10, 50, 20}));
  EXPECT_EQ(Where(*stretch), (Placed{10, 40, 620, 20}));
  EXPECT_EQ(Where(*right), (Placed{580, 70, 50, 20}));
  EXPECT_EQ(Where(*group), (Placed{10, 200, 620, 100}));
  EXPECT_EQ(Where(*nested), (Placed{550, 220, 70, 24})) << "relative to the window, not the group";
  // Adds 40 to the height. Bottom has no top lock and moves from 440 to 480, while Tall is locked
  // at top and bottom and grows from 300 to 340.
  w->SetHeight(520);
  EXPECT_EQ(Where(*bottom), (Placed{10, 480, 620, 30}));
  EXPECT_EQ(Where(*tall), (Placed{10, 100, 100, 340}));

  // Going back to the first size must restore the first bounds exactly, with nothing lost on the
  // way.
  w->SetBounds(10, 20, 320, 480);
  EXPECT_EQ(Where(*stretch), (Placed{10, 40, 300, 20}));
  EXPECT_EQ(Where(*right), (Placed{260, 70, 50, 20}));
  EXPECT_EQ(Where(*nested), (Placed{230, 220, 70, 24}));
  EXPECT_EQ(Where(*bottom), (Placed{10, 440, 300, 30}));
  // One event for each of the three size changes since Show, although the last one changed width
  // and height together.
  EXPECT_EQ(resized, 3);

  w->SetWidth(100);
  EXPECT_EQ(w->Width(), 320) << "kept at the minimum";
  w->SetMaximumSize(500, 600);
  // Cut down to the maximum of 500. That is 180 more than the 320 the layout started from, so
  // Stretch becomes 300 + 180 = 480 wide.
  w->SetWidth(900);
  EXPECT_EQ(w->Width(), 500);
  EXPECT_EQ(Where(*stretch), (Placed{10, 40, 480, 20}));
  // The widgets are where the model says.
  auto shot = w->Capture();
  EXPECT_EQ(shot->Width(), 500);
  w->Close();
}

// The narrow and wide forms of a window that the user may not resize: the program sets its size,
// shown or not yet shown, and the size stays set.
TEST_F(WindowTest, AFixedSizeWindowTakesItsSizeFromTheProgramButNotFromTheUser) {
  // Both orders are tried because a size set before the window is shown must survive showing, and
  // one set afterwards must take effect at once.
  for (const bool shownFirst : {true, false}) {
    SCOPED_TRACE(shownFirst ? "shown" : "not yet shown");
    auto w = std::make_shared<Window>();
    w->SetBounds(10, 20, 320, 500);
    w->SetResizeable(false);
    auto bar = w->Add<Canvas>("Bar");
    bar->SetBounds(0, 460, 320, 40);
    bar->SetLocks(true, false, true, true);
    if (shownFirst) w->Show();
    Settle();

    // Grows the window by 320 in width and 100 in height. Bar is locked left, right and bottom, so
    // it widens to 640 and its top goes from 460 to 560.
    w->SetBounds(10, 20, 640, 600);
    Settle();
    EXPECT_EQ(w->Width(), 640);
    EXPECT_EQ(w->Height(), 600);
    EXPECT_EQ(Where(*bar), (Placed{0, 560, 640, 40}));
    if (!shownFirst) w->Show();
    Settle();
    EXPECT_EQ(w->Width(), 640) << "showing keeps the size";
    EXPECT_EQ(w->Capture()->Width(), 640);
    EXPECT_EQ(w->Capture()->Height(), 600);
    w->SetHeight(700);
    Settle();
    EXPECT_EQ(w->Height(), 700);

    // Plays the part of the user dragging the frame. SetResizeable(false) stops this way of
    // resizing, but not the SetBounds and SetHeight calls above.
    EventInjector::ResizeFrame(*w, 800, 400);
    Settle();
    EXPECT_EQ(w->Width(), 640) << "the user cannot resize it";
    EXPECT_EQ(w->Height(), 700);
    EXPECT_EQ(Where(*bar), (Placed{0, 660, 640, 40}));

    // The same frame change as before now goes through, which shows that the flag alone made the
    // difference.
    w->SetResizeable(true);
    EventInjector::ResizeFrame(*w, 800, 400);
    Settle();
    EXPECT_EQ(w->Width(), 800) << "a resizeable one follows the user";
    EXPECT_EQ(w->Height(), 400);
    w->Close();
  }
}

// Covers what children take from their parents: a move shifts the whole subtree, and hiding or
// disabling a parent affects each level below it without changing the children's own settings.
TEST_F(WindowTest, MovingAParentMovesItsChildrenAndHidingItHidesThem) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 400, 300);
  auto group = w->Add<GroupBox>("Group");
  group->SetBounds(10, 10, 200, 150);
  auto inner = w->Add<Canvas>("Inner", group.get());
  inner->SetBounds(20, 40, 100, 50);
  auto deep = w->Add<PushButton>("Deep", inner.get());
  deep->SetBounds(30, 50, 60, 24);
  int pushes = 0;
  deep->onAction = [&] { ++pushes; };
  w->Show();

  // Moves the group from 10 to 110, so both levels below shift by 100: Inner from 20 to 120 and
  // Deep from 30 to 130.
  group->SetLeft(110);
  EXPECT_EQ(inner->Left(), 120);
  EXPECT_EQ(deep->Left(), 130);

  // Deep now spans 130 to 190 across and 50 to 74 down, so this point lies inside it.
  EventInjector::Click(*w, 140, 60);
  EXPECT_EQ(pushes, 1);
  group->SetVisible(false);
  // Visible is the control's own setting, while IsVisible also takes its parents into account.
  EXPECT_TRUE(deep->Visible());
  EXPECT_FALSE(deep->IsVisible());
  EXPECT_EQ(w->ControlAt(140, 60), nullptr);
  EventInjector::Click(*w, 140, 60);
  EXPECT_EQ(pushes, 1) << "a hidden parent hides its children";

  // Hides the middle level while the outer one is hidden too. Showing the group again must not
  // bring Deep back, because Inner is still hidden.
  inner->SetVisible(false);
  group->SetVisible(true);
  EXPECT_FALSE(deep->IsVisible()) << "still hidden by its own parent";
  inner->SetVisible(true);
  EXPECT_TRUE(deep->IsVisible());

  group->SetEnabled(false);
  EXPECT_FALSE(deep->IsEnabled());
  // Push from code is ignored for a disabled control just as a click is.
  deep->Push();
  EventInjector::Click(*w, 140, 60);
  EXPECT_EQ(pushes, 1) << "a disabled parent disables its children";
  group->SetEnabled(true);
  EventInjector::Click(*w, 140, 60);
  EXPECT_EQ(pushes, 2);
  w->Close();
}

// A mouse handler that logs "what x,y".
std::function<void(int, int)> LogPoint(std::vector<std::string>& log, const std::string& what) {
  // Refers to the log, which must outlive the handler, but copies the text, since callers pass
  // literals whose temporary string is gone after the call.
  return
      [&log, what](int x, int y) { log.push_back(what + " " + std::to_string(x) + "," + std::to_string(y)); };
}

TEST_F(WindowTest, TheControlAddedLastIsHitFirst) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 200);
  std::vector<std::string> downs;
  auto make = [&](const std::string& name, int left) {
    auto c = w->Add<Canvas>(name);
    c->SetBounds(left, 10, 100, 100);
    // The name is copied because the parameter ends with this call, while the handler stays on the
    // control.
    c->events.MouseDown = [&downs, name](int, int) {
      downs.push_back(name);
      return true;
    };
    return c;
  };
  auto below = make("Below", 10);
  auto above = make("Above", 60);
  w->Show();

  // Below spans 10 to 110 and Above 60 to 160, so x = 80 lies in both and the later one wins,
  // while x = 20 lies in Below alone.
  EXPECT_EQ(w->ControlAt(80, 50), above.get());
  EXPECT_EQ(w->ControlAt(20, 50), below.get());
  EXPECT_EQ(w->ControlAt(250, 150), nullptr);
  EventInjector::Click(*w, 80, 50);
  EventInjector::Click(*w, 20, 50);
  // A hidden control is passed over in hit testing, so the same click now reaches the one beneath
  // it.
  above->SetVisible(false);
  EventInjector::Click(*w, 80, 50);
  EXPECT_EQ((std::vector<std::string>{"Above", "Below", "Below"}), downs);
  w->Close();
}

// The answer of MouseDown decides whether the control also gets the drag and the release. The
// canvas starts at 50,40, so a press at 60,50 in the window arrives as 10,10.
TEST_F(WindowTest, MouseDownThatCapturesGetsDragAndUpInControlCoordinates) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 200);
  auto c = w->Add<Canvas>("Canvas");
  c->SetBounds(50, 40, 100, 100);
  std::vector<std::string> log;
  bool capture = true;
  // The logging function is kept in the capture so that this handler can both log the press and
  // return the current value of capture.
  c->events.MouseDown = [&, down = LogPoint(log, "down")](int x, int y) {
    down(x, y);
    return capture;
  };
  c->events.MouseDrag = LogPoint(log, "drag");
  c->events.MouseUp = LogPoint(log, "up");
  w->Show();
  EventInjector::MouseDown(*w, 60, 50);
  EXPECT_TRUE(System::MouseDown());
  // System reports the pointer in screen coordinates, hence the window's left edge is added.
  EXPECT_EQ(System::MouseX(), w->Left() + 60);
  EventInjector::MouseDrag(*w, 70, 55);
  EventInjector::MouseUp(*w, 70, 55);
  EXPECT_FALSE(System::MouseDown());
  // With false the press is still logged, but the release that follows is not delivered. That is
  // why the log ends with a second "down".
  capture = false;
  EventInjector::MouseDown(*w, 60, 50);
  EventInjector::MouseUp(*w, 60, 50);
  EXPECT_EQ((std::vector<std::string>{"down 10,10", "drag 20,15", "up 20,15", "down 10,10"}), log);
  w->Close();
}

TEST_F(WindowTest, KeysGoToTheFocusedControlThenToTheWindow) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 200);
  auto field = w->Add<TextField>("Field");
  field->SetBounds(10, 10, 200, 24);
  auto other = w->Add<TextField>("Other");
  other->SetBounds(10, 50, 200, 24);
  std::vector<std::string> changes;
  field->onTextChange = [&] { changes.push_back(field->Text()); };
  std::vector<std::string> windowKeys;
  w->events.KeyDown = [&](const std::string& key) {
    windowKeys.push_back(key);
    return true;
  };
  // Takes only "x". Other keys get false and go on to the field's normal typing or, if it has no
  // use for them, to the window.
  field->events.KeyDown = [](const std::string& key) { return key == "x"; };
  w->Show();

  field->SetText("set by code");
  EXPECT_EQ(changes.back(), "set by code") << "TextChange also for code";
  field->SetFocus();
  // Focus may arrive only after events have been handled, so the test waits for it before sending
  // keys.
  ASSERT_TRUE(test::GuiTest::PumpUntil([&] { return field->HasFocus(); }));
  EXPECT_EQ(w->Focus(), field.get());
  // Puts the insertion point at the end so that "!" is appended. The text is plain ASCII, so its
  // size in bytes is also its number of characters.
  field->SetSelStart(static_cast<int>(field->Text().size()));
  EventInjector::Key(*w, "!");
  EventInjector::Key(*w, "x");  // taken by the field's KeyDown: not typed
  EXPECT_EQ(field->Text(), "set by code!");
  EventInjector::Key(*w, "\x1b");
  EXPECT_EQ((std::vector<std::string>{"\x1b"}), windowKeys) << "what the field leaves reaches the window";

  EventInjector::Key(*w, "\t");
  EXPECT_EQ(w->Focus(), other.get());
  w->Close();
}

TEST_F(WindowTest, TabFollowsTabIndexWithinAParent) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 300);
  auto a = w->Add<TextField>("A");
  a->SetBounds(10, 10, 100, 24);
  auto b = w->Add<TextField>("B");
  b->SetBounds(10, 40, 100, 24);
  auto c = w->Add<TextField>("C");
  c->SetBounds(10, 70, 100, 24);
  // The indexes give the order B, C, A, which differs from the order of adding. Starting at B, the
  // first Tab goes to C and the second to A.
  a->SetTabIndex(2);
  b->SetTabIndex(0);
  c->SetTabIndex(1);
  w->Show();
  b->SetFocus();
  ASSERT_TRUE(test::GuiTest::PumpUntil([&] { return b->HasFocus(); }));
  EventInjector::Key(*w, "\t");
  EXPECT_EQ(w->Focus(), c.get());
  EventInjector::Key(*w, "\t");
  EXPECT_EQ(w->Focus(), a.get());
  w->SetFocus(nullptr);
  EXPECT_EQ(w->Focus(), nullptr);
  w->Close();
}

TEST_F(WindowTest, TabPassesOverAControlThatIsNoTabStopUntilItIsOneAgain) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 300);
  std::vector<std::shared_ptr<TextField>> fields;
  for (int i = 0; i < 3; ++i) {
    fields.push_back(w->Add<TextField>("F" + std::to_string(i)));
    fields.back()->SetBounds(10, 10 + 30 * i, 100, 24);
  }
  w->Show();
  // Starts from the first field each time, so each answer depends only on the tab stops and not on
  // where the focus was left.
  auto tabFromFirst = [&] {
    fields[0]->SetFocus();
    EXPECT_TRUE(test::GuiTest::PumpUntil([&] { return fields[0]->HasFocus(); }));
    EventInjector::Key(*w, "\t");
    return w->Focus();
  };
  // Takes F1 out of the Tab order only. Tab goes from F0 to F2, but SetFocus can still put the
  // focus on F1.
  fields[1]->SetTabStop(false);
  EXPECT_EQ(tabFromFirst(), fields[2].get());
  fields[1]->SetFocus();
  EXPECT_TRUE(test::GuiTest::PumpUntil([&] { return fields[1]->HasFocus(); })) << "still focused when asked";
  fields[1]->SetTabStop(true);
  EXPECT_EQ(tabFromFirst(), fields[1].get()) << "a tab stop again";
  w->Close();
}

TEST_F(WindowTest, ReturnAndEscPushTheDefaultAndCancelButtons) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 200);
  std::vector<std::string> pushed;
  auto ok = w->Add<PushButton>("OK");
  ok->SetDefault(true);
  ok->onAction = [&] { pushed.push_back("OK"); };
  auto cancel = w->Add<PushButton>("Cancel");
  cancel->SetCancel(true);
  cancel->SetTop(40);
  cancel->onAction = [&] { pushed.push_back("Cancel"); };
  w->Show();
  // With no control focused, Return and Esc cannot be used up by one and must find the default and
  // cancel buttons through the window.
  w->SetFocus(nullptr);
  EventInjector::Key(*w, "\r");
  EventInjector::Key(*w, "\x1b");
  EXPECT_EQ((std::vector<std::string>{"OK", "Cancel"}), pushed);
  w->Close();
}

// A handler's exception is caught on its way out and its message recorded in unhandled_. Later
// clicks must still reach their handlers.
TEST_F(WindowTest, ExceptionsFromHandlersGoToTheUnhandledRouteAndTheWindowGoesOn) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 200);
  auto button = w->Add<PushButton>("Fail");
  int calls = 0;
  button->onAction = [&] {
    ++calls;
    throw NilObjectException("no object here");
  };
  // Not every exception is a std::exception; none may escape into the toolkit.
  auto odd = w->Add<PushButton>("Odd");
  odd->SetTop(40);
  odd->onAction = [&] {
    ++calls;
    // An int carries no message, so the report uses a fixed text instead.
    throw 42;
  };
  w->Show();
  EventInjector::Click(*w, 20, 10);
  EventInjector::Click(*w, 20, 10);
  EventInjector::Click(*w, 20, 50);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ((std::vector<std::string>{"no object here", "no object here",
                                      "An exception of unknown type left an event handler"}),
            unhandled_);
  EventInjector::Click(*w, 20, 10);
  EXPECT_EQ(calls, 4) << "the window goes on";
  w->Close();
}

TEST_F(WindowTest, GeometryEventsAndSettings) {
  auto w = std::make_shared<Window>();
  w->SetBounds(30, 40, 320, 240);
  w->SetTitle("Title");
  int moved = 0;
  w->events.Moved = [&] { ++moved; };
  w->Show();
  Settle();
  EXPECT_EQ(w->Left(), 30);
  EXPECT_EQ(w->Top(), 40);
  w->SetLeft(-50);
  // The result is not checked here because the expectations below fail anyway if the event never
  // came.
  test::GuiTest::PumpUntil([&] { return moved > 0; }, test::kEventWaitMs);
  EXPECT_EQ(w->Left(), -50) << "any value, negative too";
  // At least one and not exactly one, since the window system may report a move more than once.
  EXPECT_GE(moved, 1);
  EXPECT_EQ(w->Title(), "Title");
  w->Hide();
  EXPECT_FALSE(w->Visible());
  w->Close();
}

TEST_F(WindowTest, MinimizeMaximizeAndRestoreReachTheWindow) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  std::vector<std::string> log;
  w->events.Minimize = [&] { log.push_back("minimize"); };
  w->events.Maximize = [&] { log.push_back("maximize"); };
  w->events.Restore = [&] { log.push_back("restore"); };
  w->Show();
  w->Minimize();
  // Waits for each change to be reported before asking for the next, so the three events cannot
  // merge or change places. If one never comes, the comparison of the log fails.
  PumpUntil([&] { return log.size() >= 1; }, test::kEventWaitMs);
  w->Restore();
  PumpUntil([&] { return log.size() >= 2; }, test::kEventWaitMs);
  w->Maximize();
  PumpUntil([&] { return log.size() >= 3; }, test::kEventWaitMs);
  EXPECT_EQ((std::vector<std::string>{"minimize", "restore", "maximize"}), log);
  w->Close();
}

// The canvas has no MouseDown handler, so a press on it falls to the window and arrives as 150,30
// in window coordinates, not as 50,30 in those of the canvas. Returning true then brings the drag
// to the window too.
TEST_F(WindowTest, MouseOverTheWindowItselfReachesItsEvents) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  auto c = w->Add<Canvas>("Canvas");
  c->SetBounds(100, 0, 100, 100);
  std::vector<std::string> log;
  w->events.MouseMove = LogPoint(log, "move");
  w->events.MouseDown = [down = LogPoint(log, "down")](int x, int y) {
    down(x, y);
    return true;
  };
  w->events.MouseDrag = LogPoint(log, "drag");
  w->Show();
  EventInjector::MouseMove(*w, 10, 20);
  EventInjector::MouseDown(*w, 150, 30);  // the canvas does not take it: the window does
  EventInjector::MouseDrag(*w, 40, 30);
  EventInjector::MouseUp(*w, 40, 30);
  EXPECT_EQ((std::vector<std::string>{"move 10,20", "down 150,30", "drag 40,30"}), log);
  w->Close();
}

// Operations are listed in the order they were added and found by name without regard to case. A
// wrong number of arguments and an unknown name raise different exceptions, so callers can tell
// them apart.
TEST_F(WindowTest, NamedOperationsCanBeListedAndCalled) {
  auto w = std::make_shared<Window>();
  w->AddOperation("Twice", 1, [](const std::vector<Variant>& a) { return Variant(a[0].IntegerValue() * 2); });
  w->AddOperation("Hello", 0, [](const std::vector<Variant>&) { return Variant("hi"); });
  ASSERT_EQ(w->Operations().size(), 2u);
  EXPECT_EQ(w->Operations()[0].name, "Twice");
  EXPECT_EQ(w->Operations()[0].arity, 1);
  EXPECT_EQ(w->InvokeOperation("twice", {Variant(21)}).IntegerValue(), 42);
  EXPECT_EQ(w->InvokeOperation("Hello", {}).StringValue(), "hi");
  EXPECT_THROW(w->InvokeOperation("Twice", {}), InvalidArgumentException);
  EXPECT_THROW(w->InvokeOperation("Missing", {}), KeyNotFoundException);
}

TEST_F(WindowTest, LiveKeyboardMouseClipboardAndBeep) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 200, 100);
  w->Show();
  w->SetFocus(nullptr);
  // A starting check, so that the true result after the press must come from that press.
  EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode));
  EventInjector::KeyPress(*w, "\x1b");
  EXPECT_TRUE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode)) << "Esc held";
  EventInjector::KeyRelease(*w, "\x1b");
  EXPECT_FALSE(Keyboard::AsyncKeyDown(Keyboard::kEscapeKeyCode));
  // The two flags hold Shift and Option down along with the key, and releasing the key lets go of
  // Shift again.
  EventInjector::KeyPress(*w, "a", true, true);
  EXPECT_TRUE(Keyboard::ShiftKey());
  EXPECT_TRUE(Keyboard::OptionKey());
  EventInjector::KeyRelease(*w, "a");
  EXPECT_FALSE(Keyboard::ShiftKey());

  EventInjector::SetPointer(123, 45);
  EXPECT_EQ(System::MouseX(), 123);
  EXPECT_EQ(System::MouseY(), 45);

  // The three bytes are the UTF-8 form of an ellipsis, so this also shows that text beyond ASCII
  // comes back unchanged.
  Clipboard::SetText("copied \xE2\x80\xA6");
  EXPECT_EQ(Clipboard::Text(), "copied \xE2\x80\xA6");

  int beeps = 0;
  System::SetBeepHookForTesting([&] { ++beeps; });
  System::Beep();
  EXPECT_EQ(beeps, 1);
  w->Close();
}

// Once Left has taken the press, it gets the drag and the release even over Right. Its origin is
// 0,0, so it sees 160,20 and 170,30, points beyond its own width of 100.
TEST_F(WindowTest, AReleaseOutsideTheControlThatTookThePressStillGoesToIt) {
  auto w = std::make_shared<Window>();
  w->SetBounds(0, 0, 300, 200);
  auto left = w->Add<Canvas>("Left");
  left->SetBounds(0, 0, 100, 100);
  auto right = w->Add<Canvas>("Right");
  right->SetBounds(150, 0, 100, 100);
  std::vector<std::string> log;
  left->events.MouseDown = [&, down = LogPoint(log, "left down")](int x, int y) {
    down(x, y);
    return true;
  };
  left->events.MouseDrag = LogPoint(log, "left drag");
  left->events.MouseUp = LogPoint(log, "left up");
  right->events.MouseDown = [&, down = LogPoint(log, "right down")](int x, int y) {
    down(x, y);
    return true;
  };
  right->events.MouseUp = LogPoint(log, "right up");
  w->Show();
  EventInjector::MouseDown(*w, 10, 10);
  EventInjector::MouseDrag(*w, 160, 20);
  EventInjector::MouseUp(*w, 170, 30);
  // The next press starts afresh where it lands.
  EventInjector::Click(*w, 160, 10);
  EXPECT_EQ((std::vector<std::string>{"left down 10,10", "left drag 160,20", "left up 170,30",
                                      "right down 10,10", "right up 10,10"}),
            log);
  w->Close();
}

// A type of its own gets its own single instance, apart from the one of LoggingWindow.
class LeftOpenWindow : public Window {};

// A plain TEST without the GUI fixture, because the child process installs the application itself.
// std::exit destroys static objects while the window is still registered and open, and a crash
// there would show as something other than exit code 0.
TEST(WindowExitTest, AOneInstanceWindowStillOpenAtExitEndsTheProgramCleanly) {
  // In this style the child runs the test program afresh instead of only forking, so it does not
  // inherit toolkit state or threads from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        GuiApplication::Install();
        Window::Instance<LeftOpenWindow>()->SetTitle("left open");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qrv
