#include "common/MainServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/ServiceFakes.h"
#include "log/Logging.h"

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

}  // namespace
}  // namespace qrv
