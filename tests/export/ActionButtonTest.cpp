#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "common/MyLocalizableStrings.h"
#include "diagnostics/REALunit.h"
#include "fixtures/NavigationFixture.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/DialogHooks.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/text/QuotedText.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;
namespace L = MyLocalizableStrings;

// The window on a device with a tiny note list in view. Alerts are answered by `answer_` (a
// caption; "" leaves them to fail the test), save dialogs are cancelled, and the browser is a
// recorder; the callees are seen through what they log and what they leave behind.
class ActionButtonTest : public NavigationFixture {
protected:
  void SetUp() override {
    NavigationFixture::SetUp();
    support_ = Sandbox::NewFolder("support");
    TheTestApp().SupportFolder(FolderItem::FromPath(support_.string()));
    MainWindow().SetCurrentQRVDevice(AddDevice("Anna's phone", "0123456789abcdef0123456789abcdef01234567",
                                               "4.0", {{"HomeDomain", "Library/a.db"}}));
    const fs::path notes = Sandbox::NewFolder("notes") / "notes.db";
    MakeDatabase(notes, "CREATE TABLE note (note_id INTEGER, data TEXT); INSERT INTO note VALUES (1, 'x');");
    database_.DatabaseFile(notes.string());
    ASSERT_TRUE(database_.Connect());
    MainWindow().ReplaceShown({.records = database_.SQLSelect("SELECT * FROM note")});
    DesktopServices::SetOpenerForTesting(
        [this](const DesktopServices::Call& call) { opened_.push_back(call.target); });
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::SaveFile) {
        saves_.push_back(r.prompt);
        return DialogAnswer(std::string());
      }
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      questions_.push_back(r);
      if (whileAsked_) whileAsked_();
      if (answer_.empty()) {
        ADD_FAILURE() << "unexpected question: " << r.prompt;
        return DialogAnswer::Escape();
      }
      return DialogAnswer::Choose(answer_);
    });
    Logging::ClearHistoryForTesting();
  }
  void TearDown() override {
    DesktopServices::SetOpenerForTesting(nullptr);
    REALunit::testInProgress(false);
    MainWindow().ReplaceShown({});
    NavigationFixture::TearDown();
  }

  // The log lines after the button's own, joined.
  static std::string Logged() {
    std::string text;
    for (const std::string& line : Logging::LogHistory()) text += line + "\n";
    return text;
  }

  fs::path support_;
  Database database_;
  std::string answer_;
  std::function<void()> whileAsked_;
  std::vector<DialogRequest> questions_;
  std::vector<std::string> saves_;
  std::vector<std::string> opened_;
};

TEST_F(ActionButtonTest, EachScreenRunsItsOwnExportOrThePageExport) {
  struct Case {
    std::vector<Element> stack;
    std::string state;         // UI_DataboxState
    std::string answer;        // the export question's answer; "" for no question
    std::string question;      // the question's left caption
    std::string logged;        // what the callee logs
    std::string saveAsked;     // the save dialog's prompt; "" for none
    bool records = true;       // whether the list in force holds records (the fixture's one note)
    std::string alerted = {};  // the export's failure alert after the question; "" for none
  };
  const std::string tsv = "Save as Tab-delimited text:";
  const std::string text = L::kExportText();
  const std::string html = "HTML";
  const std::vector<Case> cases = {
      {{{"UI_DisplayContent", "ShowConvo", "k1"}}, "", text, text, "Main.Export_ConvoText (k1, )", tsv},
      {{{"UI_DisplayContent", "showconvo", "k1"}}, "", html, text, "Main.ExportHTML", ""},
      {{{"UI_DisplayContent", "ShowCalls"}}, "", text, text, "Main.Util_ExportRecordsAsText: calls (1)", tsv},
      // This device holds no notes: the note's text export finds no note "n", saves nothing and
      // says so.
      {{{"UI_DisplayContent", "ShowNote", "n"}},
       "",
       text,
       text,
       "Main.Export_NoteText: the note could not be read",
       "",
       true,
       "could not be read"},
      {{{"UI_DisplayContent", "SHOWNOTE", "n"}}, "", html, text, "Main.ExportHTML", ""},
      // This device holds no calendar, and no address book: the event and the card beep.
      {{{"UI_DisplayContent", "ShowEvent", "e7"}}, "", "", "", "Main.exportvCal", ""},
      {{{"UI_DisplayContent", "ShowContact", "42"}}, "", "", "", "Main.Export_vCard", ""},
      {{{"UI_DisplayContent", "ShowFile", "/Files/HomeDomain/Library/a.db"}},
       "",
       L::kExportButton(),
       L::kExportButton(),
       "Main.Util_ExportFile",
       "Export '" + QuotedText::Mark("a.db") + "':"},
      {{{"UI_DisplayContent", "ShowFile", "/Files/HomeDomain/Library/a.db"}},
       "",
       html,
       L::kExportButton(),
       "Main.ExportHTML",
       ""},
      // A picture on show is saved as the file without a question.
      {{{"UI_DisplayContent", "ShowFile", "/Files/HomeDomain/Library/a.db"}},
       "ShowImage",
       "",
       "",
       "Main.Util_ExportFile",
       "Export '" + QuotedText::Mark("a.db") + "':"},
      {{{"ListConvos"}}, "", "", "", "Main.Export_ConvoText (, )", ""},
      {{{"listcontacts"}}, "", "", "", "Main.Export_ContactsAll: nothing written", "", false},
      {{{"ListNotes"}},
       "",
       "",
       "",
       "Main.Util_ExportRecordsAsText: notes (1)",
       "Save as Tab-delimited text:"},
      {{{"LISTFILES", "", "/Files/HomeDomain"}},
       "",
       "",
       "",
       "Main.Util_ExportSelection",
       "Export '" + QuotedText::Mark("Library") + "':"},
      {{{"ListEvents", "", "c1"}}, "", "", "", "Main.Export_Calendar ", ""},
      {{{"ErrorLog"}}, "", html, L::kLexCopy(), "Main.ExportHTML", ""},
  };
  Main& w = MainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack.back().name + "[" + c.stack.back().type + "] " + c.state + " " + c.answer);
    SetStack(c.stack);
    w.ReplaceShown({.state = c.state,
                    .page = "<p>page</p>",
                    .records = c.records ? database_.SQLSelect("SELECT * FROM note") : nullptr});
    w.NavTitle->SetLabel("Library");
    answer_ = c.answer;
    questions_.clear();
    saves_.clear();
    Logging::ClearHistoryForTesting();
    w.UI_BtnAction();
    ASSERT_FALSE(Logging::LogHistory().empty());
    EXPECT_EQ(Logging::LogHistory().front(), "Main.UI_BtnAction");
    EXPECT_NE(Logged().find(c.logged), std::string::npos) << Logged();
    if (c.question.empty()) {
      EXPECT_TRUE(questions_.empty());
    } else {
      ASSERT_EQ(questions_.size(), c.alerted.empty() ? 1u : 2u);
      EXPECT_EQ(questions_[0].prompt.substr(0, 6), "Export");
      EXPECT_EQ(questions_[0].buttons, (std::vector<std::string>{c.question, html}));
      if (!c.alerted.empty()) {
        EXPECT_NE(questions_[1].prompt.find(c.alerted), std::string::npos) << questions_[1].prompt;
      }
    }
    EXPECT_EQ(saves_,
              c.saveAsked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.saveAsked});
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  // The page exports wrote pages beside the style sheets and opened each in the browser.
  EXPECT_EQ(opened_.size(), 4u);
  EXPECT_EQ(EntryNames(support_).size(), 4u);
}

TEST_F(ActionButtonTest, ScreensWithoutAnExportDoNothingBeyondTheLogLine) {
  const std::vector<std::vector<Element>> stacks = {
      {{"ListDevices"}},
      {{"ListCategories", "", "0123"}},
      {{"ListCalendars", "", "0123"}},
      {{"UI_DisplayContent", "InfoPlist", "x"}},
      {{"UI_DisplayContent"}},
  };
  for (const auto& stack : stacks) {
    SCOPED_TRACE(stack.back().name + "[" + stack.back().type + "]");
    SetStack(stack);
    Logging::ClearHistoryForTesting();
    MainWindow().UI_BtnAction();
    EXPECT_EQ(Logged(), "Main.UI_BtnAction\n");
  }
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(saves_.empty());
}

TEST_F(ActionButtonTest, PreferencesAreAppliedAndTheErrorLogIsCopiedWithoutLineBreakTags) {
  Main& w = MainWindow();
  // Preferences that can be saved, as the program loads them at start.
  TheTestApp().Prefs_Initialize();
  TheTestApp().Prefs_Load();
  TheTestApp().SupportFolder(FolderItem::FromPath(support_.string()));
  SetStack({{"ListDevices"}, {"Prefs"}});
  w.UI_BtnAction();
  EXPECT_TRUE(TheTestApp().prefsApplied);

  SetStack({{"ListDevices"}, {"errorlog"}});
  w.ReplaceShown({.page = "<b>LOG</b><br/>first<br/>\nsecond"});
  Clipboard::SetText("before");
  answer_ = L::kLexCopy();
  w.UI_BtnAction();
  EXPECT_EQ(Clipboard::Text(), "<b>LOG</b>first\nsecond");
  // A report the page shows in part is copied whole, as its export writes it.
  w.ReplaceShown({.page = "<b>LOG</b><br/>first",
                  .wholeFragment = [] { return std::string("<b>LOG</b><br/>first<br/>\nlast"); }});
  w.UI_BtnAction();
  EXPECT_NE(Clipboard::Text().find("<b>LOG</b>first\nlast"), std::string::npos) << Clipboard::Text();
  EXPECT_TRUE(EntryNames(support_).empty());
  EXPECT_TRUE(opened_.empty());
}

TEST_F(ActionButtonTest, ATestRunAsksNothingAndTakesTheScreensOwnWay) {
  Main& w = MainWindow();
  TheTestApp().preffolder = FolderItem::FromPath(Sandbox::NewFolder("prefs").string());
  REALunit::testInProgress(true);
  SetStack({{"UI_DisplayContent", "ShowConvo", "k9"}});
  w.UI_BtnAction();
  EXPECT_NE(Logged().find("Main.Export_ConvoText (k9, )"), std::string::npos);
  EXPECT_EQ(w.UI_AlertResult(), L::kAsHTMLDialog());
  // On the error log the own way is the copy: a test run saves the page instead, unopened.
  SetStack({{"ErrorLog"}});
  w.UI_BtnAction();
  EXPECT_TRUE(questions_.empty());
  EXPECT_NE(Logged().find("Main.ExportHTML"), std::string::npos);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(ActionButtonTest, PressedAgainWhileItsQuestionIsOpenItIsIgnored) {
  Main& w = MainWindow();
  SetStack({{"UI_DisplayContent", "ShowCalls"}});
  answer_ = L::kExportText();
  whileAsked_ = [&w] { w.UI_BtnAction(); };
  w.UI_BtnAction();
  whileAsked_ = nullptr;
  EXPECT_EQ(questions_.size(), 1u);
  const std::string log = Logged();
  EXPECT_NE(log.find("Main.UI_BtnAction: ignored, the last one is still under way"), std::string::npos);
  // One export ran: the call records were saved once.
  ASSERT_NE(log.find("Util_ExportRecordsAsText: calls"), std::string::npos);
  EXPECT_EQ(log.find("Util_ExportRecordsAsText: calls"), log.rfind("Util_ExportRecordsAsText: calls"));
  // Once it is over, the button works again.
  w.UI_BtnAction();
  EXPECT_EQ(questions_.size(), 2u);
}

}  // namespace
}  // namespace qrv::test
