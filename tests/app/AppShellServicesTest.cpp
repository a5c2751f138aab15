#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/App.h"
#include "app/AppMenuBar.h"
#include "fixtures/Sandbox.h"
#include "log/AppServices.h"
#include "platform/gui/Picture.h"
#include "platform/runtime/Exceptions.h"
#include "plist/bplist.h"
#include "ui/window/ShellServices.h"

namespace qrv {
namespace {

// The window half reaches the application only through the shell the application installs, and
// only while the application lives: afterwards a call fails as clearly as it did before there
// was one, instead of reaching a destroyed object.
TEST(AppShellServicesTest, TheApplicationIsTheShellForItsLifetime) {
  ASSERT_EQ(ShellServices::Installed(), nullptr);
  EXPECT_THROW(ShellServices::Current(), UnsupportedOperationException);
  {
    App app;
    const ShellServices* shell = &app;
    EXPECT_EQ(ShellServices::Installed(), shell);
    EXPECT_EQ(&ShellServices::Current(), shell);
  }
  EXPECT_EQ(ShellServices::Installed(), nullptr);
  EXPECT_THROW(ShellServices::Current(), UnsupportedOperationException);
}

// What the window asks of the shell is the application's own state as the start-up set it.
TEST(AppShellServicesTest, AnswersFromTheApplicationsState) {
  App app;
  ShellServices& shell = ShellServices::Current();

  EXPECT_EQ(shell.RowIcon("@devicelock"), nullptr) << "no icons before the start-up made them";
  const auto lock = std::make_shared<Picture>(2, 2, 32);
  app.icons = std::make_shared<Dictionary>();
  app.icons->Value("@devicelock", lock);
  EXPECT_EQ(shell.RowIcon("@devicelock"), lock);
  EXPECT_EQ(shell.RowIcon("@deviceicon"), nullptr);
  EXPECT_EQ(shell.RowIcon(""), nullptr);

  app.preffolder = FolderItem::FromPath(test::Sandbox::NewFolder("shell-prefs").string());
  EXPECT_EQ(shell.PreferencesFolder(), app.preffolder);
  for (bool onBoot : {true, false}) {
    app.onBoot = onBoot;
    EXPECT_EQ(shell.OnBoot(), onBoot);
  }
  ASSERT_FALSE(app.isQuitting);
  shell.MarkQuitting();
  EXPECT_TRUE(app.isQuitting);

  EXPECT_EQ(shell.InfoKey("QRVSupportEmail"), "") << "no Info.plist";
  app.info = std::make_shared<bplist>();
  EXPECT_EQ(shell.InfoKey("QRVSupportEmail"), "") << "no such key";
  app.info->SetKey("/QRVSupportEmail", Variant(std::string("help@example.org")));
  EXPECT_EQ(shell.InfoKey("QRVSupportEmail"), "help@example.org");

  EXPECT_EQ(shell.Menubar1(), Menubar1()) << "the window shows the application's one menu bar";

  // The lower layers see the same version text as the window.
  EXPECT_FALSE(app.VersionInfo().empty());
  EXPECT_EQ(AppServices::Current().VersionInfo(), app.VersionInfo());
}

}  // namespace
}  // namespace qrv
