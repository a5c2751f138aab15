/*
 * Exercises how a menu tree is searched and edited, and what happens when one of its items is
 * chosen. A choice first runs the enable pass, the window's EnableMenuItems event and then the
 * application's hook if one is set; an item left disabled goes no further. An enabled item is then
 * offered to its own action, the window's handlers and the application's registry, and a handler's
 * true means it was handled. Each test takes the tree that SetUp builds, and those about choices
 * hang it on a window and check the order of calls or a count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/MenuBar.h"
#include "platform/gui/MenuItem.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

class MenuTest : public test::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    bar_ = std::make_shared<MenuBar>();
    auto file = std::make_shared<MenuItem>("FileMenu", "&File");
    save_ = std::make_shared<MenuItem>("FileSave", "&Save", MenuItem::Kind::Normal);
    save_->SetKeyboardShortcut("Cmd+S");
    prefs_ = std::make_shared<MenuItem>("PrefsMenu", "Preferences", MenuItem::Kind::Preferences);
    // With AutoEnable off the pass leaves this item disabled unless a handler enables it, which
    // the tests of the pass rely on.
    prefs_->SetAutoEnable(false);
    auto sub = std::make_shared<MenuItem>("Export", "Export");
    sub->Append(std::make_shared<MenuItem>("ExportVcf", "As vCard"));
    file->Append(save_);
    file->Append(std::make_shared<MenuItem>("Sep1", "-"));
    file->Append(prefs_);
    file->Append(sub);
    bar_->Append(file);
  }
  void TearDown() override {
    // The application's registry outlives a test, while the handlers put in it capture that test's
    // locals by reference, so they must go before the next test can choose an item.
    MenuHandlerRegistry::App().Clear();
    GuiTest::TearDown();
  }
  MenuBarPtr bar_;
  MenuItemPtr save_;
  MenuItemPtr prefs_;
};

TEST_F(MenuTest, ItemsAreFoundByNameThroughTheWholeTree) {
  // Lookup by name ignores case and descends: ExportVcf sits two levels below FileMenu's parent
  // list, inside Export.
  EXPECT_EQ(bar_->FindItem("exportvcf")->Text(), "As vCard");
  EXPECT_EQ(bar_->FindItem("FileCoreRestore"), nullptr);
  // Only direct children count: FileSave, Sep1, PrefsMenu and Export make 4, without the ExportVcf
  // inside Export.
  EXPECT_EQ(bar_->Child("FileMenu")->Count(), 4);
  EXPECT_TRUE(bar_->FindItem("Sep1")->IsSeparator());
  EXPECT_EQ(save_->Parent(), bar_->Child("FileMenu").get());
  EXPECT_EQ(MenuItem::PortableShortcut("Cmd+S"), "Ctrl+S");
  EXPECT_EQ(MenuItem::PortableShortcut("cmd+shift+d"), "Ctrl+shift+d");
  save_->SetTag(Variant(7));
  EXPECT_EQ(save_->Tag().IntegerValue(), 7);
  // The bar is an ancestor of save_ by way of FileMenu, so taking it in as a child would close a
  // loop.
  EXPECT_THROW(save_->Append(bar_), InvalidArgumentException) << "no cycles";
  EXPECT_THROW(bar_->Item(3), OutOfBoundsException);
  // Indexes start at 0, so 1 is the separator that follows FileSave.
  bar_->Child("FileMenu")->Remove(1);
  EXPECT_EQ(bar_->FindItem("Sep1"), nullptr);
}

TEST_F(MenuTest, TheEnablePassThenTheItemTheWindowAndTheApplication) {
  auto w = std::make_shared<Window>();
  w->SetMenuBar(bar_);
  std::vector<std::string> log;
  bool enablePrefs = false;
  // The flag is captured by reference, so one handler serves both cases: the test flips it between
  // two choices.
  w->events.EnableMenuItems = [&] {
    log.push_back("enable");
    if (enablePrefs) prefs_->SetEnabled(true);
  };
  w->AddMenuHandler("filesave", [&] {
    log.push_back("window save");
    return true;
  });
  MenuHandlerRegistry::App().Add("PrefsMenu", [&] {
    log.push_back("app prefs");
    return true;
  });
  // Showing the window logs no pass; the first "enable" comes from the first choice.
  w->Show();

  EXPECT_TRUE(w->ChooseMenuItem(*save_));
  EXPECT_FALSE(w->ChooseMenuItem(*prefs_)) << "AutoEnable false: disabled unless enabled by the pass";
  EXPECT_FALSE(prefs_->Enabled());
  enablePrefs = true;
  EXPECT_TRUE(w->ChooseMenuItem(*prefs_));
  // The window's handler for FileSave is still registered, yet only "item save" is logged: the
  // item's own action comes first and, by answering true, ends the search.
  save_->onAction = [&] {
    log.push_back("item save");
    return true;
  };
  EXPECT_TRUE(w->ChooseMenuItem(*save_));
  auto vcf = bar_->FindItem("ExportVcf");
  EXPECT_FALSE(w->ChooseMenuItem(*vcf)) << "nobody handles it";
  // Five choices give five "enable" entries, one each, even for the disabled PrefsMenu and for
  // ExportVcf, which has no handler.
  EXPECT_EQ((std::vector<std::string>{"enable", "window save", "enable", "enable", "app prefs", "enable",
                                      "item save", "enable"}),
            log);
  w->Close();
}

// The Quit item needs no handler: unanswered, it asks the application to end; a handler that
// answers it keeps the program running.
TEST_F(MenuTest, AnUnansweredQuitItemEndsTheApplication) {
  Application app;
  auto w = std::make_shared<Window>();
  auto quit = std::make_shared<MenuItem>("FileQuit", "&Quit", MenuItem::Kind::Quit);
  bar_->Child("FileMenu")->Append(quit);
  w->SetMenuBar(bar_);
  w->Show();
  bool answer = true;
  w->AddMenuHandler("FileQuit", [&] { return answer; });
  EXPECT_TRUE(w->ChooseMenuItem(*quit));
  EXPECT_FALSE(app.QuitRequested());
  answer = false;
  // The handler now returns false, which counts as unanswered; the choice still reports true
  // because ending the application is what the Quit item does by itself.
  EXPECT_TRUE(w->ChooseMenuItem(*quit));
  EXPECT_TRUE(app.QuitRequested());
  EXPECT_FALSE(w->ChooseMenuItem(*bar_->FindItem("ExportVcf"))) << "only the Quit item";
  w->Close();
}

TEST_F(MenuTest, TheApplicationsEnableMenuItemsHasTheLastWord) {
  auto w = std::make_shared<Window>();
  w->SetMenuBar(bar_);
  std::vector<std::string> log;
  w->events.EnableMenuItems = [&] {
    log.push_back("window");
    prefs_->SetEnabled(true);
    save_->SetEnabled(false);
  };
  bool appFails = false;
  // The hook touches save_ alone, and when appFails is set it throws before doing so; that is how
  // the test tells a finished pass from a broken one.
  GuiApplication::SetEnableMenuItems([&] {
    log.push_back("application");
    if (appFails) throw IOException("enable failed");
    save_->SetEnabled(true);
  });
  int saves = 0;
  MenuHandlerRegistry::App().Add("FileSave", [&] {
    ++saves;
    return true;
  });
  w->Show();

  w->RunEnableMenuItems();
  EXPECT_EQ((std::vector<std::string>{"window", "application"}), log);
  EXPECT_TRUE(prefs_->Enabled()) << "the window's choice stands where the application says nothing";
  EXPECT_TRUE(save_->Enabled()) << "the application's choice comes last";
  EXPECT_TRUE(w->ChooseMenuItem(*save_)) << "a choice runs the pass, then the handler";
  EXPECT_EQ(saves, 1);

  appFails = true;
  EXPECT_FALSE(w->ChooseMenuItem(*save_)) << "the failed handler left the window's choice";
  // The exception does not escape ChooseMenuItem; it ends up in the fixture's list of unhandled
  // errors, and the pass's result up to then stands.
  EXPECT_EQ((std::vector<std::string>{"enable failed"}), unhandled_);
  // The hook holds references to this test's locals, so it has to be removed before they go out of
  // scope.
  GuiApplication::SetEnableMenuItems(nullptr);
  log.clear();
  w->RunEnableMenuItems();
  EXPECT_EQ((std::vector<std::string>{"window"}), log);
  EXPECT_FALSE(save_->Enabled());
  // Still 1: the choice after the failed pass met a disabled item and never reached the handler.
  EXPECT_EQ(saves, 1);
  w->Close();
}

TEST_F(MenuTest, PopUpAnswersTheChosenItem) {
  auto menu = std::make_shared<MenuItem>("Pop", "");
  menu->Append(std::make_shared<MenuItem>("A", "First"));
  menu->Append(std::make_shared<MenuItem>("B", "Second"));
  const MenuItem* asked = nullptr;
  // The hook answers in the user's place, so PopUp returns without anyone clicking; it is handed
  // the very menu that was popped up.
  MenuItem::SetPopUpHookForTesting([&](const MenuItem& m) {
    asked = &m;
    return m.Child("B");
  });
  EXPECT_EQ(menu->PopUp(), menu->Child("B"));
  EXPECT_EQ(asked, menu.get());
  // A null answer stands for no item chosen. This replacement captures nothing, unlike the first
  // hook, which refers to the local asked.
  MenuItem::SetPopUpHookForTesting([](const MenuItem&) { return nullptr; });
  EXPECT_EQ(menu->PopUp(), nullptr);
}

}  // namespace
}  // namespace qrv
