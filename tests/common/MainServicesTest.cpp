#include "common/MainServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Logging.h"

namespace qrv {
namespace {

class RecordingWindow : public MainServices {
public:
  void UI_Alert(const std::vector<std::string>& texts) override { alerts.push_back(texts); }
  std::string UI_AlertResult() const override { return "OK"; }
  void MsgBox(const std::string& text) override { boxes.push_back(text); }

  std::vector<std::vector<std::string>> alerts;
  std::vector<std::string> boxes;
};

class MainServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    Logging::ClearHistoryForTesting();
    Logging::SetConsoleSink([](const std::string&) {});
  }
  void TearDown() override {
    Logging::SetConsoleSink(nullptr);
    Logging::ClearHistoryForTesting();
  }
};

TEST_F(MainServicesTest, WithoutAWindowAlertsAndMessageBoxesOnlyReachTheLog) {
  MainServices::Current().UI_Alert({"Something failed\\nTry again", "OK", "Cancel"});
  MainServices::Current().MsgBox("Error in settings");
  EXPECT_EQ(MainServices::Current().UI_AlertResult(), "");
  EXPECT_EQ(std::vector<std::string>(Logging::LogHistory().begin(), Logging::LogHistory().end()),
            (std::vector<std::string>{"Main.UI_Alert 'Something failed\\nTry again'", "MsgBox 'Error in settings'"}));
}

TEST_F(MainServicesTest, AnInstalledWindowServesUntilItsScopeEnds) {
  RecordingWindow outer;
  {
    ScopedMainServices installOuter(outer);
    RecordingWindow inner;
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

}  // namespace
}  // namespace qrv
