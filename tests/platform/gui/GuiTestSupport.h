#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/GuiEnvironment.h"
#include "fixtures/PixelRgb.h"
#include "platform/gui/Color.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Timer.h"

namespace qrv::test {

// Every window test: the toolkit running offscreen under the runtime's loop, exceptions that
// reach the unhandled route recorded, the dialog and pop-up hooks cleared afterwards.
class GuiTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Handles events until the condition holds or timeoutMs passes; answers the condition.
  static bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kEventWaitMs);
  // Handles what is pending now (several rounds, so that posted work settles).
  static void Settle();

  std::vector<std::string> unhandled_;
};

// Plays the user at a dialog of the toolkit's class D that the code under test shows and waits on:
// while this lives, `answer` is given each such dialog on show, every 10 ms. The answer closes it.
template <class D>
class DialogAnswerer {
public:
  explicit DialogAnswerer(std::function<void(D&)> answer)
      : timer_([answer = std::move(answer)] {
          for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<D*>(top); dialog && dialog->isVisible()) answer(*dialog);
          }
        }) {
    timer_.SetPeriod(10);
    timer_.SetMode(TimerMode::Multiple);
  }
  ~DialogAnswerer() { timer_.SetMode(TimerMode::Off); }
  DialogAnswerer(const DialogAnswerer&) = delete;
  DialogAnswerer& operator=(const DialogAnswerer&) = delete;

private:
  Timer timer_;
};

// A page view of one engine filling a shown window of 300x200, closed when it ends.
class ViewerWindow {
public:
  explicit ViewerWindow(HTMLViewer::Engine engine);
  ~ViewerWindow();
  ViewerWindow(const ViewerWindow&) = delete;
  ViewerWindow& operator=(const ViewerWindow&) = delete;

  const std::shared_ptr<Window>& TheWindow() const { return window_; }
  const std::shared_ptr<HTMLViewer>& Viewer() const { return viewer_; }

private:
  std::shared_ptr<Window> window_;
  std::shared_ptr<HTMLViewer> viewer_;
};

// A test of a page view of one engine filling a shown window: ShowViewer makes them.
class ViewerTest : public GuiTest {
protected:
  void ShowViewer(HTMLViewer::Engine engine) {
    shown_.emplace(engine);
    window_ = shown_->TheWindow();
    viewer_ = shown_->Viewer();
  }
  void TearDown() override {
    viewer_.reset();
    window_.reset();
    shown_.reset();
    GuiTest::TearDown();
  }

  std::optional<ViewerWindow> shown_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<HTMLViewer> viewer_;
};

}  // namespace qrv::test
