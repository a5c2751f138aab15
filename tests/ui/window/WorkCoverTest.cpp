// Long work runs one way: the working cover is down again however a screen's build or an export
// ends (its end, an exception, Esc, a quit), and Esc or a quit stops the work quietly, leaving the
// screen before it as it was and nothing written. The stop comes from the work's own progress, so
// the machine's speed decides nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/SampleBackups.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

enum class Way { Return, Throw, Esc, Quit };

// One piece of work: where it starts (picks from the home screen), how it runs, and what a run to
// its end leaves (the element shown, or a file written into the export folder).
struct Work {
  const char* name;
  std::vector<std::string> before;
  std::vector<std::string> run;  // picks; empty: the action button
  std::string shown;             // the element a whole run ends on
  bool exports = false;
};

const Work kWorks[] = {
    {"conversation list", {}, {"message"}, "ListConvos"},
    {"call history", {}, {"call"}, "UI_DisplayContent"},
    {"note list", {}, {"note_bodies"}, "ListNotes"},
    {"contact list", {}, {"contacts"}, "ListContacts"},
    {"file list", {}, {"files"}, "ListFiles"},
    {"note export", {"note_bodies"}, {}, "ListNotes", true},
    {"message export", {"message"}, {}, "ListConvos", true},
};

std::string Name(const ::testing::TestParamInfo<std::tuple<int, Way>>& info) {
  static const char* ways[] = {"Return", "Throw", "Esc", "Quit"};
  std::string name = kWorks[std::get<0>(info.param)].name;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name + "_" + ways[static_cast<int>(std::get<1>(info.param))];
}

class WorkCoverTest : public HomeWindowFixture, public ::testing::WithParamInterface<std::tuple<int, Way>> {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    exports_ = Sandbox::NewFolder("work-exports");
    UseSupportFolder(false);
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::SaveFile) return DialogAnswer((exports_ / "export.txt").string());
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      alerts_.push_back(r.prompt);
      DialogAnswer answer;
      answer.button = 0;
      return answer;
    });
  }
  void TearDown() override {
    WorkPump::SetTickHookForTesting(nullptr);
    HomeWindowFixture::TearDown();
  }

  static void PickKey(Main& w, const std::string& key) {
    for (int i = 0; i < w.Databox->ListCount(); ++i) {
      if (w.Databox->Row(i).key == key) {
        w.UI_DataboxPick(i);
        return;
      }
    }
    ADD_FAILURE() << "no row " << key;
  }

  fs::path exports_;
};

TEST_P(WorkCoverTest, TheCoverComesDownAndAStopLeavesTheScreenBefore) {
  const Work& work = kWorks[std::get<0>(GetParam())];
  const Way way = std::get<1>(GetParam());
  UseRoot(SampleRoot());
  Main& w = Ready();
  const auto kept = qrv::Window::ExistingInstance<Main>();
  w.init_NavXML();
  w.Display_ListDevices();
  PickKey(w, Sample("ios4-iphone").identifier);
  for (const std::string& key : work.before) PickKey(w, key);
  const std::string before = w.CurrentNavName();
  alerts_.clear();

  bool reached = false;
  WorkPump::SetTickHookForTesting([&](long long, long long) {
    if (reached) return;
    reached = true;
    switch (way) {
      case Way::Return:
        break;
      case Way::Throw:
        throw IOException("thrown from the middle of the work");
      case Way::Esc:
        EventInjector::Key(*kept, "\x1b");
        break;
      case Way::Quit:
        TheTestApp().Quit();
        break;
    }
  });
  try {
    if (work.run.empty()) {
      kept->UI_BtnAction();
    } else {
      for (const std::string& key : work.run) PickKey(*kept, key);
    }
  } catch (const IOException& e) {
    EXPECT_EQ(way, Way::Throw) << e.what();
  }
  Settle();
  WorkPump::SetTickHookForTesting(nullptr);
  // The file list is made on a thread of its own: an exception there takes the route of every
  // thread's, the unhandled-exception report, which is what the test threw.
  if (way == Way::Throw) unhandled_.clear();

  ASSERT_TRUE(reached) << "the work never reported its progress";
  EXPECT_FALSE(kept->is_screenshow_visible());
  EXPECT_FALSE(kept->is_cover_pending());
  EXPECT_FALSE(kept->isEscPressed());
  const bool written = fs::exists(exports_ / "export.txt");
  if (way == Way::Return) {
    EXPECT_EQ(kept->CurrentNavName(), work.shown);
    EXPECT_EQ(written, work.exports);
    return;
  }
  // However the work was cut, nothing of it was written or shown.
  EXPECT_FALSE(written);
  if (way == Way::Quit) {
    EXPECT_TRUE(TheTestApp().QuitRequested());
    EXPECT_EQ(alerts_, std::vector<std::string>{});
    return;
  }
  EXPECT_EQ(kept->CurrentNavName(), before);
  // Esc is the person's choice, not a failure: it says nothing.
  if (way == Way::Esc) {
    EXPECT_EQ(alerts_, std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Works, WorkCoverTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kWorks))),
                                            ::testing::Values(Way::Return, Way::Throw, Way::Esc, Way::Quit)),
                         Name);

using WorkCoverNestingTest = HomeWindowFixture;

// Covers nest: work inside other work takes nothing down, and the outermost brings the cover down
// whichever way it ends.
TEST_F(WorkCoverNestingTest, NestedCoversComeDownWithTheOutermost) {
  Main& w = Ready();
  try {
    WorkCover outer(w);
    EXPECT_TRUE(w.is_screenshow_visible());
    { WorkCover inner(w); }
    EXPECT_TRUE(w.is_screenshow_visible());
    throw IOException("the outer work fails");
  } catch (const IOException&) {
  }
  EXPECT_FALSE(w.is_screenshow_visible());
  {
    // A delayed cover that the work outlasts comes up at once when inner work asks for it.
    WorkCover outer(w, 60000);
    EXPECT_TRUE(w.is_cover_pending());
    WorkCover inner(w);
    EXPECT_TRUE(w.is_screenshow_visible());
  }
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_FALSE(w.is_cover_pending());
}

}  // namespace
}  // namespace qrv::test
