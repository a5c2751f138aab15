#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/FileViewerFixtures.h"
#include "fixtures/PixelRgb.h"
#include "fixtures/RepeatedText.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ShownLinesCheck.h"
#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/StaticText.h"
#include "platform/gui/TextField.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/Thread.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/DelayTimer.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/controls/iProgress.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/WorkCover.h"

namespace qrv::test {
namespace {

class MainOverlaysTest : public WindowFixture {};

TEST_F(MainOverlaysTest, StatusReportsDriveBarLabelAndBottomLine) {
  Main& w = Ready();
  struct Case {
    Variant report;
    bool barShown;
    int value;
    bool labelShown;
  };
  const Case cases[] = {
      {Variant(0), false, 0, false},
      {Variant(-1), true, -1, false},
      {Variant(0.5), false, 0, false},
      {Variant(37.9), true, 37, false},
      {Variant(100), true, 100, false},
      {Variant(0), false, 0, false},
      {Variant(std::string("Loading Notes")), true, -1, true},
  };
  for (const Case& c : cases) {
    w.UI_BarStatus(c.report);
    EXPECT_EQ(w.ProgressBar1->Visible(), c.barShown) << c.report.StringValue();
    if (c.value >= 0) {
      EXPECT_EQ(w.UI_BarStatus(), c.value) << c.report.StringValue();
    }
    EXPECT_EQ(w.BarStatus->Visible(), c.labelShown) << c.report.StringValue();
  }
  EXPECT_EQ(w.BarStatus->Text(), "Loading Notes");
  EXPECT_EQ(w.StatusText2->TextColor(), Color::RGB(153, 153, 153));
  // A text keeps a percentage that shows.
  w.UI_BarStatus(Variant(40));
  w.UI_BarStatus(Variant(std::string("more")));
  EXPECT_EQ(w.UI_BarStatus(), 40);
  // The version line turns the bottom bar white again and sets it.
  const std::string version = TheTestApp().VersionInfo();
  w.UI_BarStatus(Variant(version));
  EXPECT_EQ(w.StatusText2->TextColor(), Color::White());
  EXPECT_EQ(w.StatusText2->Text(), version);
  // Other kinds change nothing.
  w.UI_BarStatus(Variant(true));
  w.UI_BarStatus(Variant());
  EXPECT_EQ(w.UI_BarStatus(), 40);
}

TEST_F(MainOverlaysTest, DelayedCoverComesUpOnlyWhenTheWorkLasts) {
  Main& w = Ready();
  w.UI_ScreenShow(1000);
  EXPECT_TRUE(w.is_cover_pending());
  w.UI_ScreenShow(false);
  // Work that ends first takes its delayed cover with it: nothing is left to come up later, however
  // slowly the machine runs.
  EXPECT_FALSE(w.is_cover_pending());
  EXPECT_FALSE(w.is_screenshow_visible());
  // Two delays in a row leave one timer; it fires once and puts the cover up.
  w.UI_ScreenShow(200);
  auto first = w.delayed;
  w.UI_ScreenShow(200);
  EXPECT_NE(first, w.delayed);
  EXPECT_EQ(first->Mode(), TimerMode::Off);
  EXPECT_TRUE(PumpUntil([&] { return w.is_screenshow_visible(); }, kEventWaitMs));
  w.UI_ScreenShow(false);
  EXPECT_FALSE(w.is_screenshow_visible());
}

TEST_F(MainOverlaysTest, CoverLocksTheWindowAndHandsItBack) {
  Main& w = Ready();
  w.UI_DataboxShow(true);
  w.UI_ScreenShow(true);
  EXPECT_TRUE(w.working);
  EXPECT_EQ(w.WorkingCanvas->Top(), 0);
  EXPECT_FALSE(w.BackBtn->Enabled());
  EXPECT_FALSE(w.Databox->Enabled());
  w.UI_ScreenShow(false);
  EXPECT_FALSE(w.working);
  EXPECT_EQ(w.WorkingCanvas->Top(), 500);
  EXPECT_TRUE(w.BackBtn->Enabled());
  EXPECT_TRUE(w.Databox->Enabled());
}

TEST_F(MainOverlaysTest, EscOnTheCoverSetsTheFlagUntilItGoesDown) {
  Main& w = Ready();
  w.UI_ScreenShow(true);
  // A click is not an Esc.
  EXPECT_FALSE(w.WorkingCanvas_MouseDown(10, 10));
  EXPECT_FALSE(w.isEscPressed());
  EXPECT_TRUE(w.WorkingCanvas_KeyDown("\r"));
  EXPECT_FALSE(w.isEscPressed());
  EXPECT_TRUE(w.WorkingCanvas_KeyDown("\x1b"));
  EXPECT_TRUE(w.isEscPressed());
  w.UI_ScreenShow(false);
  EXPECT_FALSE(w.isEscPressed());
}

TEST_F(MainOverlaysTest, AlertAnswersByButtonAndKey) {
  struct Case {
    std::vector<std::string> texts;
    std::function<void(Main&)> answer;
    std::string result;
    std::string button;  // the caption of the button that closed it
  };
  const std::vector<std::string> one{"Saved", "OK"};
  const std::vector<std::string> two{"Delete?", "No", "Yes"};
  const std::vector<std::string> field{"Rename", "Cancel", "OK", "Phone"};
  const std::vector<std::string> five{"Q", "No", "Yes", "x", "y"};
  const Case cases[] = {
      {one, [](Main& w) { w.DialogBtnL_KeyDown("\r"); }, "OK", "OK"},
      {one, [](Main& w) { w.DialogBtnL_KeyDown("\x1b"); }, "OK", "OK"},
      {two, [](Main& w) { w.DialogBtnL_KeyDown("\r"); }, "No", "No"},
      {two, [](Main& w) { w.DialogBtnR_KeyDown("\r"); }, "Yes", "Yes"},
      {two, [](Main& w) { w.DialogBtnR_KeyDown("\x1b"); }, "No", "No"},
      {two, [](Main& w) { w.DialogBtnR_Action(); }, "Yes", "Yes"},
      {two, [](Main& w) { w.DialogBtnL_Action(); }, "No", "No"},
      {field, [](Main& w) { w.DialogBtnR_Action(); }, "Phone", "OK"},
      {field,
       [](Main& w) {
         w.Alertfield->SetText("Work phone");
         w.DialogBtnL_Action();
       },
       "Work phone", "Cancel"},
      {five, [](Main& w) { w.DialogBtnR_Action(); }, "Yes", "Yes"},
  };
  Main& w = Ready();
  for (const Case& c : cases) {
    bool answered = false;
    auto answerer = std::make_shared<Thread>([&] {
      while (!w.DialogBG->Visible()) Scheduler::YieldToNextThread();
      c.answer(w);
      answered = true;
    });
    answerer->Run();
    w.UI_Alert(c.texts);
    EXPECT_TRUE(answered);
    EXPECT_EQ(w.UI_AlertResult(), c.result) << c.texts[0];
    EXPECT_EQ(w.UI_AlertButton, c.button) << c.texts[0];
    EXPECT_FALSE(w.DialogBG->Visible());
    EXPECT_FALSE(w.is_screenshow_visible());
  }
}

TEST_F(MainOverlaysTest, AlertLayoutFollowsItsForm) {
  Main& w = Ready();
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    EXPECT_EQ(r.kind, DialogRequest::Kind::Alert);
    // Centred 220 below the window's top, at least 100 high.
    EXPECT_EQ(w.DialogBG->Top() + w.DialogBG->Height() / 2, 220);
    EXPECT_GE(w.DialogBG->Height(), 100);
    if (r.buttons.size() == 1) {
      EXPECT_EQ(w.DialogBtnL->Width(), 227);
      EXPECT_FALSE(w.DialogBtnR->Visible());
    } else {
      EXPECT_EQ(w.DialogBtnL->Width(), 110);
      EXPECT_TRUE(w.DialogBtnR->Visible());
    }
    DialogAnswer a;
    a.button = static_cast<int>(r.buttons.size()) - 1;
    return a;
  });
  w.UI_Alert("One", "OK");
  EXPECT_EQ(w.UI_AlertResult(), "OK");
  w.UI_Alert("Two\\nlines", "No", "Yes");
  EXPECT_EQ(w.UI_AlertResult(), "Yes");
  EXPECT_EQ(w.DialogText->Text(), "Two\nlines");
  const int beeps = beeps_;
  w.UI_Alert("Three", "No", "Yes");
  EXPECT_EQ(beeps_, beeps + 1);
}

// A message of a megabyte (a name from a backup, say): the dialog is no taller than the window
// has room for, its buttons inside it, and it is drawn at once.
TEST_F(MainOverlaysTest, AnAlertOfALongMessageStaysInsideTheWindow) {
  Main& w = Ready();
  std::string words;
  while (words.size() < (1u << 20)) words += "a name from a backup ";
  bool asked = false;
  DialogHooks::SetHookForTesting([&](const DialogRequest&) -> std::optional<DialogAnswer> {
    asked = true;
    EXPECT_EQ(w.DialogBG->Top(), 0);
    EXPECT_EQ(w.DialogBG->Height(), 440);
    EXPECT_LE(w.DialogBtnR->Top() + w.DialogBtnR->Height(), w.DialogBG->Top() + w.DialogBG->Height());
    DialogAnswer a;
    a.button = 1;
    return a;
  });
  w.UI_Alert(words, "No", "Yes");
  EXPECT_TRUE(asked);
  EXPECT_EQ(w.UI_AlertResult(), "Yes");
  DialogHooks::SetHookForTesting(nullptr);
}

// A backup's name in the cover's status line, an alert's message and an alert's field: long
// words break only where a character the reader sees ends (never between a letter and its
// accent, inside a flag or an emoji family), and what does not fit is left out with "…" after
// the last whole character shown, the field showing the name's start.
TEST_F(MainOverlaysTest, ABackupsLongNameShowsOnWholeCharactersEndedByAnEllipsis) {
  Main& w = Ready();
  const std::string flag = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"accents", Repeated("e\xCC\x81", 5000)},
      {"flags", Repeated(flag, 5000)},
      {"families", Repeated(family, 3000)},
      {"a million emoji", Repeated("\xF0\x9F\x98\x80", 1'000'000)},
      {"a million letters", Repeated("w", 1'000'000)},
      {"words", Repeated("a name from a backup ", 2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool shortened = false;
    const std::string status = "Export '" + c.name + "'";
    w.UI_BarStatus(Variant(status));
    for (const std::string& fault : ShownLinesFaults(w.BarStatus->ShownLines(), status, shortened))
      ADD_FAILURE() << "status line: " << fault;
    EXPECT_TRUE(shortened);

    std::vector<std::string> message;
    std::string field;
    std::int64_t fieldInsertion = -1;
    DialogHooks::SetHookForTesting([&](const DialogRequest&) -> std::optional<DialogAnswer> {
      message = w.DialogText->ShownLines();
      if (w.Alertfield->Visible()) {
        field = w.Alertfield->Text();
        fieldInsertion = w.Alertfield->SelStart();
      }
      return DialogAnswer::Escape();
    });
    w.UI_Alert({"Export\\n" + c.name, "Cancel", "Export All"});
    for (const std::string& fault : ShownLinesFaults(message, "Export" + c.name, shortened))
      ADD_FAILURE() << "alert: " << fault;
    EXPECT_TRUE(shortened);

    w.UI_Alert({"Rename", "Cancel", "OK", c.name});
    EXPECT_EQ(w.UI_AlertResult().size(), c.name.size()) << "the name given, whole";
    // The field shows a part of a long name, but holds it whole: what it gives back is the name.
    EXPECT_EQ(field.size(), c.name.size()) << "the field's text is the name, whole";
    EXPECT_TRUE(field == c.name) << field.substr(0, 40);
    EXPECT_EQ(fieldInsertion, Len(c.name)) << "the insertion point follows the name's last character";
  }
  DialogHooks::SetHookForTesting(nullptr);
}

// An alert or a question that quotes a backup's long name shortens the name and keeps its own
// words, whatever its buttons: the words after the name show whole on the dialog's last lines.
TEST_F(MainOverlaysTest, AnAlertQuotingALongNameKeepsItsOwnWords) {
  Main& w = Ready();
  std::vector<std::string> lines;
  DialogHooks::SetHookForTesting([&](const DialogRequest&) -> std::optional<DialogAnswer> {
    lines = w.DialogText->ShownLines();
    return DialogAnswer::Escape();
  });
  const struct {
    const char* what;
    std::string before, after;  // the message's own words around the name
    std::vector<std::string> buttons;
    std::string shownAfter;  // the words after it as the lines show them (a line end left out)
  } forms[] = {
      {"a folder that holds no backup", "'", "'\\nholds no backup", {"OK"}, "'holds no backup"},
      {"a question",
       "Select '",
       "'? The selection starts a restore.",
       {"Cancel", "OK"},
       "'? The selection starts a restore."},
  };
  for (const std::string& name : {Repeated("w", 3000), Repeated("\xF0\x9F\x98\x80", 1'000'000)}) {
    for (const auto& form : forms) {
      SCOPED_TRACE(std::string(form.what) + ", " + std::to_string(name.size()) + " bytes");
      std::vector<std::string> texts{form.before + QuotedText::Mark(name) + form.after};
      texts.insert(texts.end(), form.buttons.begin(), form.buttons.end());
      lines.clear();
      w.UI_Alert(texts);
      ASSERT_FALSE(lines.empty());
      std::string shown;
      for (const std::string& line : lines) shown += ReplaceAll(line, "\xE2\x80\x8B", "");
      EXPECT_TRUE(shown.ends_with(std::string(TextBound::kEllipsis) + std::string(QuotedText::kClose) +
                                  form.shownAfter))
          << shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 80));
      EXPECT_GT(Len(shown), 100) << "the name fills the room the words leave";
    }
  }
  DialogHooks::SetHookForTesting(nullptr);
}

TEST_F(MainOverlaysTest, NoticeStaysUntilDismissedAndTheListIsUsableAfterAnAnswer) {
  Main& w = Ready();
  w.UI_DataboxShow(true);
  w.UI_Alert(std::vector<std::string>{"Just so you know"});
  EXPECT_EQ(w.UI_AlertResult(), "");
  EXPECT_TRUE(w.DialogBG->Visible());
  EXPECT_TRUE(w.is_screenshow_visible());
  EXPECT_TRUE(w.WorkingCanvas_KeyDown("\r"));
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_TRUE(w.Databox->Enabled());
  EXPECT_TRUE(w.WorkingCanvas->AcceptFocus());

  DialogHooks::SetHookForTesting([](const DialogRequest&) {
    DialogAnswer a;
    a.button = 0;
    return std::optional<DialogAnswer>(a);
  });
  w.UI_Alert("Question", "No", "Yes");
  EXPECT_TRUE(w.Databox->Enabled());
  // A cover that was up stays up after the answer.
  w.UI_ScreenShow(true);
  w.UI_Alert("Question", "No", "Yes");
  EXPECT_TRUE(w.is_screenshow_visible());
}

// Whoever brings the working cover up takes it down: a notice once it is dismissed or a question
// takes its place, a question once it is answered, work once it ends. After every alert the cover
// is down unless work that holds it still runs; a cover someone else put up stays theirs.
TEST_F(MainOverlaysTest, TheCoverGoesOnceNothingHoldsIt) {
  enum class Act { Notice, Ask, AskNested, Work, WorkLater, WorkEnds, Click, Cover, Uncover };
  struct Step {
    Act act;
    bool cover;   // the cover is up afterwards
    bool dialog;  // and the dialog on it
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a notice, then a question", {{Act::Notice, true, true}, {Act::Ask, false, false}}},
      {"a question asked while another waits", {{Act::AskNested, false, false}}},
      {"a notice, then a question asked while another waits",
       {{Act::Notice, true, true}, {Act::AskNested, false, false}}},
      {"a question inside work whose cover waits for its delay",
       {{Act::WorkLater, false, false}, {Act::Ask, true, false}, {Act::WorkEnds, false, false}}},
      {"questions inside work",
       {{Act::Work, true, false}, {Act::AskNested, true, false}, {Act::WorkEnds, false, false}}},
      {"a notice, then work that asks",
       {{Act::Notice, true, true},
        {Act::WorkLater, true, true},
        {Act::Ask, true, false},
        {Act::WorkEnds, false, false}}},
      {"a notice raised during work, read after it",
       {{Act::Work, true, false},
        {Act::Notice, true, true},
        {Act::WorkEnds, true, true},
        {Act::Click, false, false}}},
      {"alerts over a cover put up by someone else",
       {{Act::Cover, true, false},
        {Act::Ask, true, false},
        {Act::Notice, true, true},
        {Act::Click, true, false},
        {Act::Uncover, false, false}}},
  };
  Main& w = Ready();
  w.UI_DataboxShow(true);
  // Every question is answered at once; while it is asked, its dialog is up on the cover. The
  // outer of two nested questions asks the inner one first and gets its dialog back after it.
  DialogHooks::SetHookForTesting([&w](const DialogRequest& r) -> std::optional<DialogAnswer> {
    EXPECT_TRUE(w.is_screenshow_visible()) << r.prompt;
    EXPECT_TRUE(w.DialogBG->Visible()) << r.prompt;
    if (r.prompt == "Outer") {
      w.UI_Alert("Inner", "No", "Yes");
      EXPECT_EQ(w.DialogText->Text(), "Outer");
      EXPECT_TRUE(w.DialogBtnR->Visible());
      EXPECT_TRUE(w.is_screenshow_visible());
    }
    return DialogAnswer::Choose("No");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<WorkCover>> works;
    for (const Step& step : c.steps) {
      switch (step.act) {
        case Act::Notice:
          w.UI_Alert(std::vector<std::string>{"Notice"});
          break;
        case Act::Ask:
          w.UI_Alert("Question", "No", "Yes");
          EXPECT_EQ(w.UI_AlertResult(), "No");
          break;
        case Act::AskNested:
          w.UI_Alert("Outer", "No", "Yes");
          EXPECT_EQ(w.UI_AlertResult(), "No");
          break;
        case Act::Work:
          works.push_back(std::make_unique<WorkCover>(w));
          break;
        case Act::WorkLater:
          // Far longer than the test: the delay never runs out on its own.
          works.push_back(std::make_unique<WorkCover>(w, 600000));
          break;
        case Act::WorkEnds:
          works.pop_back();
          break;
        case Act::Click:
          EventInjector::Click(w, 20, w.DialogBG->Top() - 20);
          break;
        case Act::Cover:
          w.UI_ScreenShow(true);
          break;
        case Act::Uncover:
          w.UI_ScreenShow(false);
          break;
      }
      EXPECT_EQ(w.is_screenshow_visible(), step.cover) << static_cast<int>(step.act);
      EXPECT_EQ(w.DialogBG->Visible(), step.dialog) << static_cast<int>(step.act);
    }
    // Nothing is left covered: the list is in use again.
    EXPECT_TRUE(w.Databox->Enabled());
    w.UI_ScreenShow(false);
  }
}

// An alert over a picture on show leaves the picture on show once it is answered or dismissed: a
// failed export of the picture (its folder is a file, which no one can write into, root neither),
// the help page that nothing can show, a notice. The picture looks as it did (the alert's burst
// goes with the alert), under its own title, still the screen in force.
TEST_F(MainOverlaysTest, ThePictureOnShowIsThereAgainAfterAnAlertOverIt) {
  Main& w = Ready();
  Picture red(640, 480);
  red.Graphics().SetForeColor(Color::RGB(200, 20, 20));
  red.Graphics().FillRect(0, 0, 640, 480);
  const auto painted = Sandbox::NewFolder("paint") / "red.jpg";
  red.Save(painted.string(), Picture::Format::JPEG, 95);
  ViewerFiles files;
  files.photo = ReadFile(painted);
  const auto folder =
      WriteViewerBackup(Sandbox::NewFolder("viewer") / "backup", BackupForm::Mbdb, "4.2.1", files);
  data_ = std::make_shared<QRVData>(false);
  auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), data_->Archive());
  device->makeFileTree(false);
  w.SetCurrentQRVDevice(device);
  const std::string photo = TreePath(kPhotoDomain, kPhotoPath);
  // The photo's middle, and where the alert's burst lies thickest, around the dialog.
  const std::pair<int, int> points[] = {{160, 264}, {160, 220}, {60, 150}, {260, 400}};
  auto looks = [&] {
    Settle();
    const PicturePtr shot = w.Capture();
    std::vector<std::uint32_t> colours;
    for (const auto& [x, y] : points) colours.push_back(Rgb(*shot, x, y));
    return colours;
  };
  Picture* picture = nullptr;
  std::string title;
  std::vector<std::uint32_t> before;
  // The photo on show as the file list opens it, anew for each alert.
  auto showPhoto = [&] {
    w.Display_ShowFile(photo);
    w.NAV_PushNode(std::string(screens::kPage), std::string(screens::kShowFile), photo, false);
    ASSERT_EQ(w.UI_DataboxState(), "ShowImage");
    picture = w.WorkingCanvas->Backdrop().get();
    title = w.NavTitle->Label();
    before = looks();
    EXPECT_GT(before[0] >> 16, 150u) << std::hex << before[0];
  };

  const auto blocker = Sandbox::NewFolder("blocked") / "a file";
  WriteFile(blocker, "not a folder");
  std::vector<std::string> asked;
  DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind == DialogRequest::Kind::SaveFile) return DialogAnswer((blocker / r.suggestedName).string());
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    asked.push_back(r.prompt);
    // The alert lies over the picture.
    EXPECT_EQ(w.WorkingCanvas->Backdrop().get(), picture);
    EXPECT_TRUE(w.DialogBG->Visible());
    if (r.prompt.starts_with("Export")) SaveScreenshot(w, "export-failed-over-picture");
    return DialogAnswer("", 0);
  });
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* alert;  // in the alert's text; none for the notice
  };
  const Case cases[] = {
      {"a failed export", [&] { w.UI_BtnAction(); }, "could not be written"},
      {"help that nothing can show",
       [&] {
         const auto none = ScopedDesktopHandler::None();
         TheTestApp()._HelpOpenAH_Action();
       },
       "no program could show the page"},
      {"a notice, dismissed by a click",
       [&] {
         w.UI_Alert(std::vector<std::string>{"Just so you know"});
         EXPECT_EQ(w.WorkingCanvas->Backdrop().get(), picture);
         EventInjector::Click(w, 20, w.DialogBG->Top() - 20);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    showPhoto();
    asked.clear();
    c.act();
    if (c.alert) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].find(c.alert), std::string::npos) << asked[0];
    }
    EXPECT_FALSE(w.DialogBG->Visible());
    EXPECT_TRUE(w.is_screenshow_visible());
    EXPECT_EQ(w.UI_DataboxState(), "ShowImage");
    EXPECT_EQ(w.WorkingCanvas->Backdrop().get(), picture);
    EXPECT_EQ(w.NavTitle->Label(), title);
    EXPECT_EQ(looks(), before);
  }
  SaveScreenshot(w, "picture-after-alerts");
}

TEST_F(MainOverlaysTest, PopUpAnswersItsLabelAndValue) {
  Main& w = Ready();
  for (int i = 0; i < 12; ++i) w.Databox->AddRow("Row " + std::to_string(i));
  w.UI_DataboxShow(true);
  w.Databox->SetListIndex(1);
  DialogHooks::SetHookForTesting([](const DialogRequest& r) -> std::optional<DialogAnswer> {
    EXPECT_EQ(r.kind, DialogRequest::Kind::PopUpMenu);
    DialogAnswer a;
    a.choice = "Export";
    return a;
  });
  w.UI_PopMenu({"Open\to\\tne", "Export\tx\\ry", "Plain"}, 0);
  EXPECT_EQ(w.UI_AlertResult(), "Export");
  EXPECT_EQ(w.UI_PopMenuParam, "x\ny");
  EXPECT_EQ(w.PopDown->ListCount(), 3);
  EXPECT_EQ(w.PopDown->RowTag(0).StringValue(), "o\tne");
  EXPECT_EQ(w.PopDown->RowTag(2).StringValue(), "");
  EXPECT_FALSE(w.PopCanvas->Visible());
}

TEST_F(MainOverlaysTest, PopUpSizesToItsRows) {
  struct Case {
    int items, least, height;
  };
  const Case cases[] = {{1, 0, 70},  {2, 0, 100}, {3, 0, 100},  {3, 3, 130},  {4, 0, 130},
                        {5, 3, 130}, {6, 0, 160}, {12, 0, 250}, {20, 10, 340}};
  Main& w = Ready();
  for (int i = 0; i < 3; ++i) w.Databox->AddRow("Row");
  w.UI_DataboxShow(true);
  w.Databox->SetListIndex(0);
  for (const Case& c : cases) {
    std::vector<std::string> items;
    for (int i = 0; i < c.items; ++i) items.push_back("Item " + std::to_string(i));
    int height = 0;
    DialogHooks::SetHookForTesting([&](const DialogRequest&) -> std::optional<DialogAnswer> {
      height = w.PopCanvas->Height();
      DialogAnswer a;
      a.button = 0;
      return a;
    });
    w.UI_PopMenu(items, c.least);
    EXPECT_EQ(height, c.height) << c.items << "/" << c.least;
  }
}

TEST_F(MainOverlaysTest, PopUpInsideAPopUpCancelsTheOuterOne) {
  Main& w = Ready();
  w.Databox->AddRow("Row");
  w.UI_DataboxShow(true);
  w.Databox->SetListIndex(0);
  std::string inner;
  auto opener = std::make_shared<Thread>([&] {
    while (!w.PopDown->Visible()) Scheduler::YieldToNextThread();
    DialogHooks::SetHookForTesting([](const DialogRequest&) -> std::optional<DialogAnswer> {
      DialogAnswer a;
      a.choice = "B";
      return a;
    });
    w.UI_PopMenu({"A", "B"}, 0);
    inner = w.UI_AlertResult();
  });
  opener->Run();
  w.UI_PopMenu({"One", "Two"}, 0);
  EXPECT_EQ(inner, "B");
  EXPECT_EQ(w.UI_AlertResult(), "");
}

TEST_F(MainOverlaysTest, EscAfterAChoiceAnswersNothing) {
  Main& w = Ready();
  w.Databox->AddRow("Row");
  w.UI_DataboxShow(true);
  w.Databox->SetListIndex(0);
  auto esc = std::make_shared<Thread>([&] {
    while (!w.PopDown->Visible()) Scheduler::YieldToNextThread();
    w.PopDown->SetListIndex(1);
    w.PopDown_KeyDown("\x1b");
  });
  esc->Run();
  w.UI_PopMenu({"A", "B"}, 0);
  EXPECT_EQ(w.UI_AlertResult(), "");
  EXPECT_EQ(w.PopDown->ListIndex(), 1);
  EXPECT_TRUE(w.Databox->HasFocus() || w.Databox->Enabled());
}

TEST_F(MainOverlaysTest, NativePopUpAnswersTheValue) {
  Main& w = Ready();
  struct Case {
    std::string chosen;
    std::string result;
  };
  const Case cases[] = {{"Open", "o1"}, {"Export", "Export"}, {"Tabbed", "a\tb"}, {"", ""}};
  for (const Case& c : cases) {
    MenuItem::SetPopUpHookForTesting([&](const MenuItem& menu) -> MenuItemPtr {
      EXPECT_EQ(menu.Count(), 4);
      EXPECT_TRUE(menu.Item(1)->IsSeparator());
      for (int i = 0; i < menu.Count(); ++i) {
        if (!c.chosen.empty() && menu.Item(i)->Text() == c.chosen) return menu.Item(i);
      }
      return nullptr;
    });
    w.UI_PopMenuMac({"Open\to1", "-", "Export", "Tabbed\ta\\tb\tignored"});
    EXPECT_EQ(w.UI_AlertResult(), c.result) << c.chosen;
  }
}

}  // namespace
}  // namespace qrv::test
