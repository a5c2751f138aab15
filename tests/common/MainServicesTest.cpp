#include "common/MainServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/ServiceFakes.h"
#include "log/Logging.h"
#include "platform/xml/XmlDocument.h"
#include "plist/bplist.h"

namespace qrv {
namespace {

using test::RecordingMain;

class MainServicesTest : public ::testing::Test {
protected:
  test::LogCapture log;
};

TEST_F(MainServicesTest, WithoutAWindowAlertsAndMessageBoxesOnlyReachTheLog) {
  MainServices::Current().UI_Alert({"Something failed\\nTry again", "OK", "Cancel"});
  MainServices::Current().MsgBox("Error in settings");
  EXPECT_EQ(MainServices::Current().UI_AlertResult(), "");
  EXPECT_EQ(log.History(), (std::vector<std::string>{"Main.UI_Alert 'Something failed\\nTry again'",
                                                     "MsgBox 'Error in settings'"}));
}

// While a hold is on, what nobody can see yet is kept for the window in the order raised (a
// notice with the OK button, so that it waits to be read), and the log says it waits; only the
// outermost hold keeps, and no more than its limit. Without a hold nothing is kept.
TEST_F(MainServicesTest, WithoutAWindowAHoldKeepsTheAlertsForTheWindow) {
  MainServices::Current().UI_Alert({"before"});
  EXPECT_TRUE(HeldAlerts::Take().empty());
  {
    HeldAlerts hold;
    MainServices::Current().UI_Alert({"first", "OK", "Cancel"});
    {
      HeldAlerts nested;
      MainServices::Current().MsgBox("second");
    }
    MainServices::Current().UI_Alert({"third"});
    EXPECT_TRUE(HeldAlerts::Pending());
    EXPECT_EQ(HeldAlerts::Take(), (std::vector<std::vector<std::string>>{
                                      {"first", "OK", "Cancel"}, {"second", "OK"}, {"third", "OK"}}));
    EXPECT_FALSE(HeldAlerts::Pending());
    for (std::size_t i = 0; i < HeldAlerts::kMaxHeld + 5; ++i) MainServices::Current().UI_Alert({"many"});
    EXPECT_EQ(HeldAlerts::Take().size(), HeldAlerts::kMaxHeld);
    MainServices::Current().UI_Alert({"dropped with the hold"});
  }
  MainServices::Current().UI_Alert({"after"});
  EXPECT_TRUE(HeldAlerts::Take().empty());
  const std::vector<std::string> history = log.History();
  ASSERT_GE(history.size(), 4u);
  EXPECT_EQ(history[0], "Main.UI_Alert 'before'");
  EXPECT_EQ(history[1], "Main.UI_Alert held for the window 'first'");
  EXPECT_EQ(history[2], "MsgBox held for the window 'second'");
  EXPECT_EQ(history.back(), "Main.UI_Alert 'after'");
}

TEST_F(MainServicesTest, AnInstalledWindowServesUntilItsScopeEnds) {
  RecordingMain outer;
  outer.answer = "OK";
  {
    ScopedMainServices installOuter(outer);
    RecordingMain inner;
    {
      ScopedMainServices installInner(inner);
      MainServices::Current().UI_Alert({"inner"});
    }
    MainServices::Current().MsgBox("outer");
    EXPECT_EQ(inner.alerts, std::vector<std::vector<std::string>>{{"inner"}});
    EXPECT_EQ(MainServices::Current().UI_AlertResult(), "OK");
  }
  EXPECT_EQ(outer.boxes, std::vector<std::string>{"outer"});
  EXPECT_TRUE(outer.alerts.empty());
  EXPECT_EQ(MainServices::Current().UI_AlertResult(), "");
  EXPECT_TRUE(Logging::LogHistory().empty());
}

TEST_F(MainServicesTest, WithoutAWindowNothingListsFilesAndTheLogSaysSo) {
  EXPECT_EQ(MainServices::Current().StartListFilesThread(nullptr, "/Files/HomeDomain"), nullptr);
  EXPECT_EQ(log.History(),
            (std::vector<std::string>{"Main.StartListFilesThread /Files/HomeDomain: no window lists files"}));
}

// The property-list engine sits below the window's services: a list it cannot write in full says
// so in the message box of the services installed, and in the log while there are none (the
// batch run has no window).
TEST_F(MainServicesTest, TheListWritersMessageBoxReachesTheInstalledWindow) {
  auto document = std::make_shared<XmlDocument>();
  document->LoadXml("<plist version=\"1.0\"><array><foo/></array></plist>");
  bplist odd(document);
  const std::string message = "hlvBPlist error Unhandled Type: 'foo'";
  RecordingMain window;
  {
    ScopedMainServices installed(window);
    odd.AsBinary();
  }
  EXPECT_EQ(window.boxes, std::vector<std::string>{message});
  odd.AsBinary();
  EXPECT_EQ(window.boxes.size(), 1u);
  EXPECT_EQ(log.History(), std::vector<std::string>{message});
}

}  // namespace
}  // namespace qrv
