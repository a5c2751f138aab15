/*
 * Runs CheckedDevice with a device and with a null pointer under the Require, Beep, Log and None
 * policies. One loop walks a table of cases and compares the answer, exception, beeps and log in
 * each, so a side effect that belongs to another policy fails too. The device is built from a
 * small backup written to a sandbox folder.
 */
#include "ui/window/DevicePolicy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/WindowFixture.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/Exceptions.h"

namespace qrv::test {
namespace {

class DevicePolicyTest : public WindowFixture {
protected:
  // The folder name and the second value given to Info are the same forty letters; change them
  // together.
  qrvDevicePtr MakeDevice() {
    const std::filesystem::path root = Sandbox::NewFolder("root");
    BackupBuilder backup(root / std::string(40, 'd'), BackupForm::Mbdb);
    backup.Info("Ann's phone", std::string(40, 'd'), "4.2.1");
    auto data = std::make_shared<QRVData>(false);
    TheTestApp().myQrvData(data);
    return std::make_shared<qrvDevice>(FolderItem::FromPath(backup.Write().string()), data->Archive());
  }
};

// Every policy with a device and without one: what comes back, what is raised, whether it beeps
// and what the log says. With a device no policy says or does anything.
TEST_F(DevicePolicyTest, EachPolicyWithAndWithoutADevice) {
  Window();
  const qrvDevicePtr device = MakeDevice();
  struct Case {
    DevicePolicy policy;
    bool present;
    std::optional<std::string> raised;  // the message of the NilObjectException
    int beeps;
    std::optional<std::string> logged;
  };
  const Case cases[] = {
      {DevicePolicy::Require, true, std::nullopt, 0, std::nullopt},
      {DevicePolicy::Beep, true, std::nullopt, 0, std::nullopt},
      {DevicePolicy::Log, true, std::nullopt, 0, std::nullopt},
      {DevicePolicy::None, true, std::nullopt, 0, std::nullopt},
      {DevicePolicy::Require, false, "Main.Here: no current device", 0, std::nullopt},
      {DevicePolicy::Beep, false, std::nullopt, 1, "Main.Here: no current device"},
      {DevicePolicy::Log, false, std::nullopt, 0, "Main.Here: no current device"},
      {DevicePolicy::None, false, std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.policy)) + (c.present ? " present" : " absent"));
    LogCapture log;
    // The Beep case without a device leaves this at 1, and the Log case after it expects 0.
    beeps_ = 0;
    const qrvDevicePtr given = c.present ? device : nullptr;
    std::optional<std::string> raised;
    qrvDevicePtr answer;
    try {
      answer = CheckedDevice(given, c.policy, "Main.Here");
    } catch (const NilObjectException& e) {
      raised = e.what();
    }
    EXPECT_EQ(raised, c.raised);
    // After an exception the answer was never assigned, so it is compared only on a normal return,
    // where an absent device must come back as null.
    if (!raised) {
      EXPECT_EQ(answer, given);
    }
    EXPECT_EQ(beeps_, c.beeps);
    if (c.logged) {
      EXPECT_TRUE(LogCapture::Has(*c.logged)) << *c.logged;
    } else {
      // Matching on the caller's name alone catches a line with any wording, including Require
      // logging what it should only raise.
      EXPECT_FALSE(LogCapture::HasPrefix("Main.Here")) << "nothing logged";
    }
  }
}

// A required device asked for without a caller's name says only that there is none.
TEST_F(DevicePolicyTest, RequireWithoutANameSaysOnlyThatThereIsNone) {
  try {
    CheckedDevice(nullptr, DevicePolicy::Require);
    // Reached only when nothing was thrown; without it the test would pass silently.
    ADD_FAILURE() << "no exception";
  } catch (const NilObjectException& e) {
    // The whole text is compared, so a leftover ": " before the message would fail.
    EXPECT_STREQ(e.what(), "no current device");
  }
}

}  // namespace
}  // namespace qrv::test
