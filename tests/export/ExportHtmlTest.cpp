#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Payload.h"
#include "diagnostics/REALunit.h"
#include "export/AppFileTypes.h"
#include "export/PageName.h"
#include "fixtures/NavigationFixture.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/DialogHooks.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

TEST(PageNameTest, TheTitleWithoutSpacesAndAtLeastThreeDigits) {
  struct Case {
    std::string title;
    int number;
    std::string name;
  };
  const Case cases[] = {
      {"Call History", 12, "CallHistory-012.html"},
      {"", 4, "-004.html"},
      {"Notes", 1000, "Notes-1000.html"},
      {"a/b: c", 1, "a_b_c-001.html"},
      {"Anna Berg and Carl Dahl\xE2\x80\xA6", 2, "AnnaBergandCarlDahl...-002.html"},
      {"two\nlines", 3, "two-003.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(PageName::For(c.title, c.number), c.name) << c.title;
}

// The window with the support folder laid out as the program lays it out (style sheets and
// pictures), a recorder for the browser, and alerts answered OK.
class ExportHtmlTest : public NavigationFixture {
protected:
  void SetUp() override {
    NavigationFixture::SetUp();
    const fs::path parent = Sandbox::NewFolder("support");
    Payload::deploy(FolderItem::FromPath(parent.string()));
    const std::vector<std::string> made = EntryNames(parent);
    ASSERT_EQ(made.size(), 1u);
    support_ = parent / made[0];
    TheTestApp().SupportFolder(FolderItem::FromPath(support_.string()));
    DesktopServices::SetOpenerForTesting([this](const DesktopServices::Call& call) {
      if (call.request == DesktopServices::Request::ShowURL) opened_.push_back(call.target);
    });
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      alerts_.push_back(r.prompt);
      return DialogAnswer(std::string(), 0);
    });
  }
  void TearDown() override {
    DesktopServices::SetOpenerForTesting(nullptr);
    REALunit::testInProgress(false);
    NavigationFixture::TearDown();
  }

  fs::path support_;
  std::vector<std::string> opened_;
  std::vector<std::string> alerts_;
};

TEST_F(ExportHtmlTest, APageIsNumberedByTheFolderNeverReplacesOneAndOpensInTheBrowser) {
  Main& w = MainWindow();
  const int items = static_cast<int>(EntryNames(support_).size());
  // An earlier page holds the number the count gives.
  const std::string taken = PageName::For("Call History", items + 2);
  WriteFile(support_ / taken, "an earlier page");
  w.NavTitle->SetLabel("Call History");
  w.ReplaceShown({.page = "<p>one\r\ntwo</p>"});
  w.Export_HTML();
  const std::string expected = PageName::For("Call History", items + 3);
  EXPECT_EQ(ReadFile(support_ / expected), "<p>one\ntwo</p>");
  EXPECT_EQ(ReadFile(support_ / taken), "an earlier page");
  EXPECT_EQ(opened_,
            std::vector<std::string>{FolderItem::FromPath((support_ / expected).string())->URLPath()});

  // Again: the next number; and a page load in between deletes nothing.
  w.ShowPage("<p>another page</p>", "Other");
  w.MainViewer_DocumentComplete("");
  w.Export_HTML();
  EXPECT_EQ(HtmlPages(support_),
            (std::vector<std::string>{taken, expected, PageName::For("Call History", items + 4)}));
  EXPECT_TRUE(alerts_.empty());
}

// The page is named after the title as the bar shows it: a title too long for the bar gives its
// shortened form, its ellipsis as three full stops.
TEST_F(ExportHtmlTest, APageIsNamedAfterTheTitleAsShown) {
  Main& w = MainWindow();
  const std::string title = "A conversation whose title is far too long for the bar";
  w.NavTitle->SetLabel(title);
  const std::string shown = w.NavTitle->Text();
  ASSERT_NE(shown, title) << "shown shortened";
  ASSERT_TRUE(shown.ends_with("\xE2\x80\xA6")) << shown;
  w.ReplaceShown({.page = "<p>long</p>"});
  w.Export_HTML();
  const std::vector<std::string> pages = HtmlPages(support_);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], PageName::For(shown, static_cast<int>(EntryNames(support_).size())));
  EXPECT_NE(pages[0].find("...-"), std::string::npos) << pages[0];
  EXPECT_EQ(w.NavTitle->Label(), title) << "the whole title stays for Back";
}

TEST_F(ExportHtmlTest, EveryRelativeLinkOfASavedPageResolvesBesideIt) {
  Main& w = MainWindow();
  w.ShowPage("<p>a page</p>", "Linked");
  w.NavTitle->SetLabel("Linked");
  w.Export_HTML();
  const std::vector<std::string> pages = HtmlPages(support_);
  ASSERT_EQ(pages.size(), 1u);
  // The page and the style sheets it links, each link read against the file that names it.
  std::vector<fs::path> files = {support_ / pages[0]};
  const std::regex link(R"re((?:href|src)\s*=\s*["']([^"'#]+)["']|url\(\s*["']?([^"')]+)["']?\s*\))re",
                        std::regex::icase);
  int checked = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string text = ReadFile(files[i]);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      if (target.find(':') != std::string::npos || target.empty() || target.front() == '/') continue;
      const fs::path resolved = files[i].parent_path() / target;
      EXPECT_TRUE(fs::exists(resolved)) << files[i].filename() << " links " << target;
      if (resolved.extension() == ".css" && fs::exists(resolved)) files.push_back(resolved);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

// Where nothing can show a saved page (a desktop without a browser, whose handler finds nothing to
// open it with, or no handler at all), an alert names the page, which stays saved to be opened by
// hand.
TEST_F(ExportHtmlTest, APageNothingCanShowIsNamedInAnAlert) {
  struct Case {
    const char* what;
    bool handler;
  };
  const Case cases[] = {{"a handler that finds no browser", true}, {"no handler at all", false}};
  DesktopServices::SetOpenerForTesting(nullptr);
  Main& w = MainWindow();
  w.NavTitle->SetLabel("Notes");
  w.ReplaceShown({.page = "<p>a note</p>"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedDesktopHandler handler =
        c.handler ? ScopedDesktopHandler::Script("exit 3") : ScopedDesktopHandler::None();
    alerts_.clear();
    const std::vector<std::string> before = HtmlPages(support_);
    w.Export_HTML();
    ASSERT_TRUE(PumpUntil([&] { return !alerts_.empty(); }));
    std::vector<std::string> written;
    for (const std::string& name : HtmlPages(support_)) {
      if (std::find(before.begin(), before.end(), name) == before.end()) written.push_back(name);
    }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(ReadFile(support_ / written[0]), "<p>a note</p>");
    EXPECT_NE(alerts_[0].find("no program could show the page"), std::string::npos) << alerts_[0];
    EXPECT_NE(alerts_[0].find((support_ / written[0]).string()), std::string::npos) << alerts_[0];
  }
}

TEST_F(ExportHtmlTest, ATestRunWritesIntoItsOutputFolderAndOpensNothing) {
  Main& w = MainWindow();
  const fs::path prefs = Sandbox::NewFolder("prefs");
  TheTestApp().preffolder = FolderItem::FromPath(prefs.string());
  REALunit::testInProgress(true);
  w.NavTitle->SetLabel("");
  w.ReplaceShown({.page = "<p>test</p>"});
  w.Export_HTML();
  w.Export_HTML();
  const fs::path exports = prefs / "Testing" / "Untitled" / "Exports";
  EXPECT_EQ(EntryNames(exports), (std::vector<std::string>{"-001.html", "-002.html"}));
  EXPECT_TRUE(opened_.empty());
}

// Only a save the user chose in a save dialog, and that then worked, moves where the next dialog
// opens. The page of Export > HTML goes unasked into the support folder, among the program's own
// style sheets and preferences, and the next dialog opened there: Return then saved the export
// there. A self-test run's outputs, and a save that failed, move nothing either.
TEST_F(ExportHtmlTest, OnlyASaveTheUserChoseMovesWhereTheNextDialogOpens) {
  Main& w = MainWindow();
  const fs::path prefs = Sandbox::NewFolder("prefs");
  TheTestApp().preffolder = FolderItem::FromPath(prefs.string());
  std::string answer;
  std::vector<std::string> starts;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind == DialogRequest::Kind::SaveFile) {
      starts.push_back(r.initialFolder);
      return DialogAnswer(answer);
    }
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    alerts_.push_back(r.prompt);
    return DialogAnswer(std::string(), 0);
  });
  // Saves a text where the dialog is answered (nothing: cancelled); answers where it opened.
  const auto save = [&](const std::string& where) {
    answer = where;
    starts.clear();
    w.Export_StringAsText("text", "name", AppFileTypes::Text(), false);
    return starts.empty() ? std::string("(no dialog)") : starts.back();
  };
  const fs::path chosen = Sandbox::NewFolder("chosen");
  save((chosen / "a.txt").string());
  ASSERT_TRUE(fs::exists(chosen / "a.txt"));
  EXPECT_EQ(save(""), chosen.string()) << "a save chosen in the dialog that worked";

  w.NavTitle->SetLabel("Call History");
  w.ReplaceShown({.page = "<p>calls</p>"});
  w.Export_HTML();
  ASSERT_EQ(opened_.size(), 1u) << "the page was written";
  EXPECT_EQ(save(""), chosen.string()) << "not the support folder the page went to";

  REALunit::testInProgress(true);
  w.Export_StringAsText("text", "self-test", AppFileTypes::Text(), false);
  w.Export_HTML();
  REALunit::testInProgress(false);
  const std::vector<std::string> outputs = EntryNames(prefs / "Testing" / "Untitled" / "Exports");
  ASSERT_EQ(outputs.size(), 2u) << "the self-test's text and page were written";
  EXPECT_EQ(outputs.back(), "self-test.txt");
  EXPECT_EQ(save(""), chosen.string()) << "not the self-test's output folder";

  alerts_.clear();
  save("/proc/b.txt");
  EXPECT_EQ(alerts_.size(), 1u) << "the save failed";
  w.Export_HTML();
  EXPECT_EQ(save(""), chosen.string()) << "a save that failed, then a page written unasked";

  const fs::path other = Sandbox::NewFolder("other");
  save((other / "c.txt").string());
  EXPECT_EQ(save(""), other.string()) << "the next save chosen that worked";
}

TEST_F(ExportHtmlTest, AFolderThatCannotBeWrittenAlertsAndOpensNothing) {
  Main& w = MainWindow();
  TheTestApp().SupportFolder(FolderItem::FromPath((support_ / "gone").string()));
  w.NavTitle->SetLabel("Notes");
  w.ReplaceShown({.page = "<p>a page</p>"});
  w.Export_HTML();
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_NE(alerts_[0].find("could not be written"), std::string::npos) << alerts_[0];
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(w.is_screenshow_visible());
}

// A screen without a page of its own (a list, or nothing shown yet) has nothing to save: no empty
// page is written or opened, and the beep says so.
TEST_F(ExportHtmlTest, NoPageOnShowWritesNothing) {
  Main& w = MainWindow();
  w.NavTitle->SetLabel("Notes");
  w.ReplaceShown({});
  const std::vector<std::string> before = EntryNames(support_);
  const int beeps = beeps_;
  w.Export_HTML();
  EXPECT_EQ(EntryNames(support_), before);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(beeps_, beeps + 1);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(w.is_screenshow_visible());
}

TEST_F(ExportHtmlTest, TheErrorLogCanBeSavedWithoutLeavingTheScreen) {
  Main& w = MainWindow();
  SetStack({{"ListDevices"}});
  w.NavTitle->SetLabel("Devices");
  w.ReplaceShown({.page = "<p>the device list</p>"});
  w.ShowLog(true);
  const std::vector<std::string> pages = HtmlPages(support_);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].rfind("Devices-", 0), 0u) << pages[0];
  EXPECT_NE(ReadFile(support_ / pages[0]).find("QRV ERROR LOG"), std::string::npos);
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(w.NavTitle->Label(), "Devices");
  EXPECT_EQ(w.CurrentNavName(), "ListDevices");
  EXPECT_EQ(w.Content(), "<p>the device list</p>");
}

}  // namespace
}  // namespace qrv::test
