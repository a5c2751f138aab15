#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/App.h"
#include "archive/QRVDataArchive.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/MessagesFixtures.h"
#include "fixtures/RepeatedText.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/runtime/Timer.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "platform/text/Variant.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "ui/controls/DataList.h"
#include "ui/controls/DelayTimer.h"
#include "ui/controls/iProgress.h"
#include "ui/navigation/MainPageTemplate.h"
#include "ui/navigation/PageCut.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "ui/window/WorkPump.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScreenDevice = "0123456789abcdef0123456789abcdef01234567";

// The conversation screens in the started window, over a real backup in the device collection:
// the questions asked are recorded and answered in order, a save dialog with a file of the
// sandbox.
class MessagesScreenTest : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    buildSettings::File_enableDirectRead(true);
    // The preference folder is the support folder too: the bubble template lives there.
    supportFolder_ = UseSupportFolder();
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::SaveFile) {
        saved_ = (Sandbox::NewFolder("saved") / r.suggestedName).string();
        return DialogAnswer(saved_);
      }
      if (r.kind != DialogRequest::Kind::Alert && r.kind != DialogRequest::Kind::PopUpMenu)
        return std::nullopt;
      asked_.push_back(r);
      // The source question of a page from the backup is answered No unless a test says more.
      if (answers_.empty())
        return r.kind == DialogRequest::Kind::Alert ? DialogAnswer::Choose("No") : DialogAnswer::Escape();
      DialogAnswer next = answers_.front();
      answers_.erase(answers_.begin());
      return next;
    });
  }
  void TearDown() override {
    DialogHooks::SetHookForTesting(nullptr);
    buildSettings::File_enableDirectRead(true);
    WindowFixture::TearDown();
  }

  // The device of a backup of the band holding the messages (in the band's own schema unless one
  // is given), in the collection and current; with `fullTree` false it has the quick tree only, as
  // in safe mode.
  std::shared_ptr<qrvDevice> Open(VersionBand band, const std::vector<PhoneMessage>& messages,
                                  const std::optional<SmsSchema>& schema = std::nullopt,
                                  bool fullTree = true) {
    const fs::path folder = WriteMessagesBackup(Sandbox::NewFolder("backup") / "phone", kScreenDevice, band,
                                                messages, schema.value_or(SmsSchema::ForBand(band)));
    if (!TheTestApp().myQrvData()) TheTestApp().myQrvData(std::make_shared<QRVData>());
    std::shared_ptr<QRVData> data = TheTestApp().myQrvData();
    auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), data->Archive());
    device->makeFileTree(!fullTree);
    data->Value(Variant(device->identifier()), Variant(device));
    Main& w = Ready();
    w.SetCurrentQRVDevice(device);
    w.init_NavXML();
    w.NAV_PushNode(std::string(screens::kListCategories), "", kScreenDevice, false);
    return device;
  }

  // The conversation list of a device whose one conversation (key "1") holds this many messages.
  Main& LongConversationList(int messages) {
    Open(VersionBand::From40000, LongConversation(messages, kAnnAddress, 1, VersionBand::From40000));
    Main& w = MainWindow();
    w.Display_ListConvos();
    return w;
  }

  // Builds conversation "1"'s page and presses Esc, as the window system delivers it, from the
  // build's own progress: once it has read some messages, the first time `ready` answers true
  // (it may hurry the build's cover meanwhile). The build's pace decides nothing, so a fast
  // machine and a loaded one give the same verdict. Answers whether Esc went in before the build
  // ended.
  static bool ShowConvoPressingEscWhen(Main& w, const std::function<bool(long long done)>& ready) {
    bool pressed = false;
    WorkPump::SetTickHookForTesting([&](long long done, long long) {
      if (pressed || done < 1 || !ready(done)) return;
      pressed = true;
      EventInjector::Key(w, "\x1b");
    });
    const ScopeExit unhook([] { WorkPump::SetTickHookForTesting(nullptr); });
    w.Display_ShowConvo("1");
    return pressed;
  }

  static std::string Current(Main& w) {
    const XmlNodePtr& node = w.currentNavNode;
    return node->Name() + "[" + node->GetAttribute("type") + "](" + node->GetAttribute("param") + ")";
  }

  static int Row(Main& w, const std::string& key) {
    for (int i = 0; i < w.Databox->ListCount(); ++i) {
      if (w.Databox->Cell(i, 2) == key) return i;
    }
    return -1;
  }

  std::vector<DialogAnswer> answers_;
  std::vector<DialogRequest> asked_;
  std::string saved_;
  fs::path supportFolder_;
};

// Counts the bubbles of a page: each has one time.
std::size_t Bubbles(const std::string& page) {
  std::size_t n = 0;
  for (std::size_t at = page.find("<div class=\"time\">"); at != std::string::npos;
       at = page.find("<div class=\"time\">", at + 1)) {
    ++n;
  }
  return n;
}

// The bound of a page of one message, and of the conversation page, with its template and the
// source question's answer.
std::size_t PageBound() { return PageCut::kPageBytes + MainPageTemplate::Text().size() + 4096; }
std::size_t RangeBound() { return PageCut::kRangeBytes + MainPageTemplate::Text().size() + 4096; }

// The list, a pick to the page (escaped, in date order, with its element) and Back to the list
// as it was, without reading the database again.
TEST_F(MessagesScreenTest, PickOpensThePageAndBackShowsTheListAgain) {
  Open(VersionBand::From40000, TwoConversations(VersionBand::From40000));
  Main& w = MainWindow();
  w.Display_ListConvos();
  ASSERT_EQ(w.Databox->ListCount(), 2);
  EXPECT_EQ(Current(w), "ListConvos[]()");
  EXPECT_EQ(w.Databox->Cell(0, 2), "2");
  EXPECT_EQ(w.Databox->Row(0).lines[1], "Unread from Bob");
  EXPECT_EQ(w.Databox->Row(1).lines[1], "Line one**Line two");
  EXPECT_FALSE(w.is_screenshow_visible());

  w.UI_DataboxPick(Row(w, "1"));
  ASSERT_TRUE(PumpUntil([&] { return w.is_HTML_visible(); }));
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowConvo](1)");
  EXPECT_NE(w.Content().find("Hi Ann &lt;b&gt;&amp;"), std::string::npos);
  EXPECT_LT(w.Content().find("Hi Ann"), w.Content().find("Reply"));
  EXPECT_LT(w.Content().find("Reply"), w.Content().find("Line one<br/>Line two"));
  EXPECT_NE(w.Content().find("msgOut"), std::string::npos);
  EXPECT_FALSE(w.is_screenshow_visible());
  ASSERT_TRUE(w.currentrecords());
  EXPECT_EQ(w.currentrecords()->RecordCount(), 3);

  Logging::ClearHistoryForTesting();
  w.UI_BtnBack();
  EXPECT_EQ(Current(w), "ListConvos[]()");
  EXPECT_EQ(w.Databox->ListCount(), 2);
  for (const std::string& line : Logging::LogHistory()) {
    EXPECT_EQ(line.find("Main.Display_ListConvos"), std::string::npos) << line;
  }
}

// A long conversation offers 51 ranges of 981 and "All"; a range opens its page with the range
// in the element, and the page's text export writes exactly its messages, read back by Python.
TEST_F(MessagesScreenTest, ALongConversationOpensInRangesAndExportsWhatItShows) {
  Open(VersionBand::From40000, LongConversation(50000, kAnnAddress, 1, VersionBand::From40000));
  Main& w = MainWindow();
  w.Display_ListConvos();
  ASSERT_EQ(w.Databox->ListCount(), 1);
  EXPECT_EQ(w.Databox->Cell(0, 1), "i");

  answers_ = {DialogAnswer::Choose("49051~50000")};
  w.UI_DataboxPick(0);
  ASSERT_TRUE(PumpUntil([&] { return w.is_HTML_visible(); }));
  ASSERT_FALSE(asked_.empty());
  ASSERT_EQ(asked_[0].kind, DialogRequest::Kind::PopUpMenu);
  EXPECT_EQ(asked_[0].buttons.size(), 52u);
  EXPECT_EQ(asked_[0].buttons.back(), "All");
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowConvo](1" + EndOfLine() + " LIMIT 49050,981)");
  EXPECT_EQ(w.currentrecords()->RecordCount(), 950);
  // The page shows the range's messages, all of them.
  EXPECT_EQ(Bubbles(w.Content()), 950u);
  EXPECT_NE(w.Content().find("\tmessage 49051\n"), std::string::npos);
  EXPECT_NE(w.Content().find("\tmessage 50000\n"), std::string::npos);
  EXPECT_EQ(w.Content().find("message 49050\n"), std::string::npos);
  EXPECT_EQ(w.Content().find("<p class=\"cut\">"), std::string::npos);

  // The text export, twice: the same lines, one per message, no picture data.
  w.Export_ConvoText(w.currentNavNode->GetAttribute("param"));
  ASSERT_FALSE(saved_.empty());
  const std::string first = ReadFile(saved_);
  w.Export_ConvoText(w.currentNavNode->GetAttribute("param"));
  EXPECT_EQ(ReadFile(saved_), first);
  EXPECT_FALSE(w.is_screenshow_visible());

  const fs::path script = Sandbox::NewFolder("csv") / "read.py";
  WriteFile(script, R"PY(
import csv, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    rows = list(csv.reader(f, delimiter='\t', quoting=csv.QUOTE_NONE))
head = rows[0]
assert head == ['group_id', 'ROWID', 'flags', 'date', 'address', 'name', 'text', 'subject'], head
assert all(len(r) == len(head) for r in rows), 'ragged'
text, name = head.index('text'), head.index('name')
print(len(rows) - 1, rows[1][text], rows[-1][text], rows[-1][name])
)PY");
  const char* python = std::getenv("PYTHON3");
  const std::string command = std::string("'") + (python && *python ? python : "python3") + "' '" +
                              script.string() + "' '" + saved_ + "' > '" + saved_ + ".out'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(saved_ + ".out"), "950 message 49051 message 50000 Ann Archer\n");
}

TEST_F(MessagesScreenTest, PicturesAndTheExportOfAMultimediaConversation) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  w.Display_ShowConvo("1");
  // The received picture shows as it was taken: nothing on the page mirrors it.
  EXPECT_NE(w.Content().find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_EQ(w.Content().find("scaleX"), std::string::npos);
  EXPECT_NE(w.Content().find("MMS[text/x-vcard]<br/><br/>BEGIN:VCARD<br/>FN:Ann &lt;Archer&gt;"),
            std::string::npos);

  // So does the page saved for the browser.
  std::vector<std::string> opened;
  DesktopServices::SetOpenerForTesting(
      [&](const DesktopServices::Call& call) { opened.push_back(call.target); });
  ScopeExit noOpener([] { DesktopServices::SetOpenerForTesting(nullptr); });
  w.Export_HTML();
  ASSERT_EQ(opened.size(), 1u);
  const std::vector<std::string> pages = HtmlPages(supportFolder_);
  ASSERT_EQ(pages.size(), 1u);
  const std::string saved = ReadFile(supportFolder_ / pages[0]);
  EXPECT_NE(saved.find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_EQ(saved.find("scaleX"), std::string::npos);

  // The page's records are the messages as the backup stores them.
  w.Export_ConvoText("1");
  const std::string text = ReadFile(saved_);
  EXPECT_EQ(text.find("base64"), std::string::npos);
  EXPECT_NE(text.find("\tSee you\t"), std::string::npos);

  // "Export All" on the list: every message of the device.
  w.Display_ListConvos();
  w.Export_ConvoText("");
  const std::string all = ReadFile(saved_);
  EXPECT_NE(all.find("Unread from Bob"), std::string::npos);
  EXPECT_NE(all.find("See you"), std::string::npos);
}

// A conversation of a few ranges offers them and "All", and the question about all of it names
// the conversation's key (here its group's number) formatted as a phone number.
TEST_F(MessagesScreenTest, AFewRangesAndAllAreOfferedAndAllNamesTheKey) {
  Main& w = LongConversationList(1200);
  answers_ = {DialogAnswer::Choose("All"), DialogAnswer::Choose("Cancel")};
  w.UI_DataboxPick(0);
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0].buttons, (std::vector<std::string>{"1~601", "602~1200", "All"}));
  EXPECT_NE(asked_[1].prompt.find("\n" + QuotedText::Mark(QRVAddressBook::Util_FormatPhone("1")) +
                                  "\n\n Open 1200 message records"),
            std::string::npos)
      << asked_[1].prompt;
  EXPECT_EQ(Current(w), "ListConvos[]()") << "Cancel stays on the list";
}

// The question about all of a conversation quotes its title and key, the backup's texts: a title of
// 600 characters, Latin or Arabic, is shortened ("…" before its closing mark) so that the
// question's own words " Open 1200 message records" show whole on its last line, left to right.
// The title alone pushed them off the question, and an Arabic one turned it right to left.
TEST_F(MessagesScreenTest, TheQuestionAboutAllShortensALongTitleAndKeepsItsWords) {
  const std::string arabic = "\xD8\xA3\xD9\x85\xD9\x84 ";  // "Amal "
  const struct {
    const char* what;
    std::string address;
  } titles[] = {
      {"a Latin title", Repeated("Wolfgang Wilhelmsen ", 30)},
      {"an Arabic title", Repeated(arabic, 150)},
  };
  for (const auto& c : titles) {
    SCOPED_TRACE(c.what);
    Open(VersionBand::From40000, LongConversation(1200, c.address, 1, VersionBand::From40000));
    Main& w = MainWindow();
    w.Display_ListConvos();
    ASSERT_EQ(w.Databox->ListCount(), 1);
    ASSERT_GE(Len(w.Databox->Cell(0, 0)), 600) << "the title is the long address";
    std::vector<std::string> lines;
    DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind == DialogRequest::Kind::PopUpMenu) return DialogAnswer::Choose("All");
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      lines = w.DialogText->ShownLines();
      return DialogAnswer::Choose("Cancel");
    });
    w.UI_DataboxPick(0);
    ASSERT_FALSE(lines.empty()) << "the question showed";
    std::string shown;  // without the line ends and the places to break
    for (const std::string& line : lines) shown += ReplaceAll(line, "\xE2\x80\x8B", "");
    EXPECT_EQ(lines.back(), " Open 1200 message records");
    // The title leads, marked, as its row shows it: the row, never painted, still holds it as a
    // contact reference, whose mark is the list's own and never shown.
    EXPECT_TRUE(shown.starts_with(std::string(QuotedText::kOpen) + c.address.substr(0, 8))) << shown;
    EXPECT_NE(shown.find(std::string(TextBound::kEllipsis) + std::string(QuotedText::kClose)),
              std::string::npos)
        << "the title is shortened: " << shown;
    EXPECT_FALSE(QString::fromStdString(shown).isRightToLeft()) << "the question stays left to right";
    EXPECT_LE(w.DialogBG->Top() + w.DialogBG->Height(), w.WorkingCanvas->Top() + w.WorkingCanvas->Height());
    EXPECT_EQ(Current(w), "ListConvos[]()") << "Cancel stays on the list";
  }
}

// A message of a megabyte of short lines (each a break on the page) shows its first part, at most
// a page's bound, its bubble ending with the line that says the rest is not shown and that Export
// saves it whole; the message after it shows as well. The text export and the page built for
// Export > HTML hold every message whole.
TEST_F(MessagesScreenTest, AMessageOfAMegabyteShowsItsFirstPartAndTheExportSavesItWhole) {
  std::vector<PhoneMessage> messages = LongConversation(3, kAnnAddress, 1, VersionBand::From40000);
  std::string lines;
  while (lines.size() < (1u << 20)) lines += "a\n";
  messages[1].text = "start\n" + lines + "the end of the long one";
  // The web engine lays the page out in a process of its own, as the program shows it; the plain
  // view would lay out a page of some forty thousand breaks here, which takes long under the
  // sanitizers.
  HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web);
  const ScopeExit restore([] { HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Plain); });
  Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  w.Display_ShowConvo("1");
  const std::string page = w.Content();
  ASSERT_LT(page.size(), PageBound()) << "the page is not bounded";
  EXPECT_NE(page.find("\tmessage 1\n"), std::string::npos);
  const std::size_t start = page.find("\tstart<br/>a<br/>a<br/>");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(page.find("the end of the long one"), std::string::npos);
  const std::size_t rest =
      page.find("<p class=\"cut\">(the rest of this message is not shown; Export saves it whole)</p>");
  ASSERT_NE(rest, std::string::npos);
  EXPECT_GE(page.rfind("a<br/>a", rest), rest - 12) << "the line ends the message's first part";
  // The long message's bubble holds at most a page's bound, and most of it.
  const std::size_t bubble = page.rfind("<span class=\"msgOut\">", start);
  const std::size_t bubbleEnd = page.find("<span class=\"msgIn\">", rest);
  ASSERT_NE(bubble, std::string::npos);
  ASSERT_NE(bubbleEnd, std::string::npos);
  EXPECT_LE(bubbleEnd - bubble, PageCut::kPageBytes);
  EXPECT_GT(bubbleEnd - bubble, PageCut::kPageBytes * 3 / 4);
  EXPECT_NE(page.find("\tmessage 3\n", rest), std::string::npos) << page.substr(page.size() - 300);
  EXPECT_EQ(page.find("not shown; Export saves them all"), std::string::npos);
  ASSERT_TRUE(w.Shown().wholeFragment);
  const std::string whole = w.Shown().wholeFragment();
  EXPECT_NE(whole.find("a<br/>the end of the long one"), std::string::npos);
  EXPECT_NE(whole.find("\tmessage 3\n"), std::string::npos);
  EXPECT_EQ(whole.find("<p class=\"cut\">"), std::string::npos);
  w.Export_ConvoText("1");
  const std::string text = ReadFile(saved_);
  EXPECT_NE(text.find("the end of the long one"), std::string::npos);
  EXPECT_NE(text.find("message 3"), std::string::npos);
}

// A long conversation opens in ranges of fewer than 1000 messages, and that is how it is read in
// the window: each range of ordinary messages (here 999 and 998), picked from the pop-up, shows
// every one of its messages, the last one included, with no line of messages left out.
TEST_F(MessagesScreenTest, EachRangeOf999OrdinaryMessagesShowsWhole) {
  std::vector<PhoneMessage> messages = LongConversation(1997, kAnnAddress, 1, VersionBand::From40000);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    messages[i].text = "message " + std::to_string(i + 1) +
                       ": see you at the station at six, I will bring the tickets and some tea";
  }
  Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  w.Display_ListConvos();
  ASSERT_EQ(w.Databox->ListCount(), 1);
  for (const auto& [range, first, last] :
       {std::make_tuple("1~999", 1, 999), std::make_tuple("1000~1997", 1000, 1997)}) {
    SCOPED_TRACE(range);
    answers_ = {DialogAnswer::Choose(range)};
    w.UI_DataboxPick(0);
    ASSERT_TRUE(PumpUntil([&] { return w.is_HTML_visible(); }));
    const int count = last - first + 1;
    ASSERT_EQ(w.currentrecords()->RecordCount(), count);
    const std::string page = w.Content();
    EXPECT_EQ(Bubbles(page), static_cast<std::size_t>(count));
    EXPECT_NE(page.find("\tmessage " + std::to_string(first) + ": "), std::string::npos);
    EXPECT_NE(page.find("\tmessage " + std::to_string(last) + ": "), std::string::npos);
    EXPECT_EQ(page.find("<p class=\"cut\">"), std::string::npos) << page.substr(page.size() - 300);
    w.UI_BtnBack();
  }
}

// Esc pressed on the working cover while a long page builds ends the build: the page shows the
// messages read so far, the cover comes down and the page stands as any page does.
TEST_F(MessagesScreenTest, EscOnTheCoverShowsTheMessagesReadSoFar) {
  Main& w = LongConversationList(50000);
  // Its cover comes up at the reading's first step rather than after its second of delay, as its
  // delayed cover would on a slower machine: Esc then lands on the cover however fast the machine
  // reads.
  const bool pressed = ShowConvoPressingEscWhen(w, [&](long long done) {
    if (!w.is_screenshow_visible()) w.UI_ScreenShow(true);
    return w.is_screenshow_visible() && done >= 3;
  });
  ASSERT_TRUE(pressed) << "the build ended before its cover came up";

  EXPECT_NE(w.Content().find("message 2"), std::string::npos);
  EXPECT_EQ(w.Content().find("message 50000"), std::string::npos);
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowConvo](1)");
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_FALSE(w.isEscPressed());
  // The next page reads every message of its range, and shows them all.
  w.Display_ShowConvo("1" + EndOfLine() + " LIMIT 49000,1000");
  EXPECT_NE(w.Content().find("\tmessage 49001\n"), std::string::npos);
  EXPECT_NE(w.Content().find("\tmessage 50000\n"), std::string::npos);
  EXPECT_EQ(Bubbles(w.Content()), 1000u);
}

// Held Option lists the messages in stored order after saying so; an empty key beeps and
// opens nothing.
TEST_F(MessagesScreenTest, OptionListsInStoredOrderAndAnEmptyKeyBeeps) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From30001);
  std::swap(messages[0].date, messages[1].date);
  Open(VersionBand::From30001, messages);
  Main& w = MainWindow();
  HoldOption(true);
  answers_ = {DialogAnswer::Choose("OK"), DialogAnswer::Choose("No")};
  w.Display_ShowConvo("1");
  HoldOption(false);
  ASSERT_FALSE(asked_.empty());
  EXPECT_NE(asked_[0].prompt.find("Option/Alt key pressed"), std::string::npos);
  EXPECT_LT(w.Content().find("Hi Ann"), w.Content().find("Reply"));

  asked_.clear();
  w.Display_ShowConvo("1");
  EXPECT_GT(w.Content().find("Hi Ann"), w.Content().find("Reply"));

  const int beeps = beeps_;
  const std::string page = w.Content();
  asked_.clear();
  w.Display_ShowConvo("");
  EXPECT_EQ(beeps_, beeps + 1);
  EXPECT_EQ(w.Content(), page);
  EXPECT_TRUE(asked_.empty());
  EXPECT_FALSE(w.is_screenshow_visible());
}

// While a message's parts are read the status line says "MMS" over the busy indicator.
TEST_F(MessagesScreenTest, WhileAMessagesPartsAreReadTheStatusSaysMMS) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  PhoneMessage after = messages[0];
  after.rowId = 7;
  after.date = kMessagesNow - 60;
  after.text = "After the parts";
  messages.push_back(after);
  Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  // What the status line showed as each message of conversation 1 was about to be read: the
  // parts message is its fourth.
  std::vector<std::pair<std::string, int>> seen;
  WorkPump::SetTickHookForTesting(
      [&](long long, long long) { seen.emplace_back(w.BarStatus->Text(), w.UI_BarStatus()); });
  const ScopeExit unhook([] { WorkPump::SetTickHookForTesting(nullptr); });
  w.Display_ShowConvo("1");
  ASSERT_EQ(seen.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NE(seen[i].first, "MMS") << i;
  EXPECT_EQ(seen[4], std::make_pair(std::string("MMS"), -1));
  EXPECT_NE(w.Content().find("After the parts"), std::string::npos);
}

// In safe mode no full file tree is built: a part is found by the SHA-1 name of its path and
// labelled as the full tree labels it, a link to its file, never the tree's search pattern.
TEST_F(MessagesScreenTest, InSafeModeAPartIsLabelledByItsPath) {
  TheTestApp().SafeMode(true);
  const ScopeExit normal([this] { TheTestApp().SafeMode(false); });
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  std::shared_ptr<qrvDevice> device = Open(VersionBand::From40000, messages, std::nullopt, false);
  Main& w = MainWindow();
  w.Display_ShowConvo("1");
  ASSERT_TRUE(device->filetree()->KeyValue("/Minitree").BooleanValue()) << "only the quick tree";
  const std::string path = "/MediaDomain/Library/SMS/Parts/1/06/6-1.JPG";
  EXPECT_NE(w.Content().find("<a href=\"qrv://backups/" + std::string(kScreenDevice) + "/files" + path +
                             "\" target=\"_blank\">MMS[image/jpeg] " + path + "</a>"),
            std::string::npos)
      << w.Content();
  EXPECT_EQ(w.Content().find("*/"), std::string::npos);
}

// The page links the labels it writes for a message's media parts to their files. A message's own
// text, or a text part, that only begins as such a label does is text: a link from it could open
// any folder of the device over the conversation.
TEST_F(MessagesScreenTest, OnlyThePagesOwnLabelsLinkToFiles) {
  const std::string folder = "MMS[x] /HomeDomain/Library/";
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages[1].text = folder;
  PhoneMessage parts = PartsMessage(6);
  PhoneMessagePart text;
  text.partId = 4;
  text.contentType = "text/plain";
  text.flags = 4;
  text.data = folder + "SMS/";
  parts.parts.push_back(text);
  messages.push_back(parts);
  Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  w.Display_ShowConvo("1");
  const std::string& page = w.Content();
  const std::string link = "<a href=\"qrv://backups/" + std::string(kScreenDevice) + "/files";
  std::vector<std::string> linked;
  for (std::size_t at = page.find(link); at != std::string::npos; at = page.find(link, at + 1)) {
    linked.push_back(page.substr(at + link.size(), page.find('"', at + link.size()) - at - link.size()));
  }
  // The photo's picture, which stands for its label; the card is a text part, and the sound names
  // no file of the backup.
  EXPECT_EQ(linked, std::vector<std::string>{"/MediaDomain/Library/SMS/Parts/1/06/6-1.JPG"});
  EXPECT_NE(page.find(folder + "\n"), std::string::npos) << "the own text shows as text";
  EXPECT_NE(page.find(folder + "SMS/\n"), std::string::npos) << "the text part shows as text";
}

// Without the emoji folder an emoji shows as the replacement character, a link whose tooltip
// names the picture that is missing.
TEST_F(MessagesScreenTest, AnEmojiWithoutItsPictureIsALinkNamingThePicture) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages[1].text = "Smile \xEE\x90\x95";
  Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  w.Display_ShowConvo("1");
  const std::size_t smile = w.Content().find("Smile <A HREF=\"");
  ASSERT_NE(smile, std::string::npos) << w.Content();
  EXPECT_NE(w.Content().find("\" TITLE='emoji-E415.png'>&#xFFFD;</A>", smile), std::string::npos);
}

// A messages database of 3.0 or later without its parts table: its conversations are listed,
// shown and exported as those of a database whose parts table is empty.
TEST_F(MessagesScreenTest, ADatabaseWithoutItsPartsTableIsReadWithoutParts) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From30001);
  messages[1].subject = "Trip";
  Open(VersionBand::From30001, messages, SmsSchema::WithoutParts(VersionBand::From30001));
  Main& w = MainWindow();
  w.Display_ListConvos();
  ASSERT_EQ(w.Databox->ListCount(), 2);
  w.Display_ShowConvo("1");
  EXPECT_NE(w.Content().find("Hi Ann &lt;b&gt;&amp;"), std::string::npos);
  EXPECT_NE(w.Content().find("Trip"), std::string::npos);
  EXPECT_NE(w.Content().find("Line one<br/>Line two"), std::string::npos);
  ASSERT_TRUE(w.currentrecords());
  EXPECT_EQ(w.currentrecords()->RecordCount(), 3);

  // "Export All" on the list: every message of the device.
  w.Display_ListConvos();
  w.Export_ConvoText("");
  ASSERT_FALSE(saved_.empty());
  const std::string all = ReadFile(saved_);
  for (const char* text : {"Hi Ann <b>&", "Reply", "Bob here", "Unread from Bob"}) {
    EXPECT_NE(all.find(text), std::string::npos) << text << " in " << all;
  }
}

// A page that fails part way (its bubble template is gone) takes the working cover down.
TEST_F(MessagesScreenTest, TheCoverComesDownWhenThePageFails) {
  Open(VersionBand::From40000, TwoConversations(VersionBand::From40000));
  Main& w = MainWindow();
  ASSERT_TRUE(fs::remove(supportFolder_ / "com.tovramesh-kl.wQAR.xml"));
  EXPECT_THROW(w.Display_ShowConvo("1"), IOException);
  EXPECT_FALSE(w.is_screenshow_visible());
  // The list, which needs no template, still builds.
  w.Display_ListConvos();
  EXPECT_EQ(w.Databox->ListCount(), 2);
  EXPECT_FALSE(w.is_screenshow_visible());
}

// The two further builders: every conversation by the significant address of its newest
// message, marked by that message's read flag, its preview broken only at carriage returns; the
// second writes the group as the sort key. Each ends with its own log line.
TEST_F(MessagesScreenTest, TheFurtherBuildersKeyByAddress) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  messages.back().text = std::string();
  messages[4].text = "Unread\r\nfrom\nBob\r";
  Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  App& app = TheTestApp();
  const auto finished = [](const std::string& builder) {
    for (const std::string& line : Logging::LogHistory()) {
      if (line.starts_with(builder + " NEW finished ") && line.ends_with("s elapsed")) return true;
    }
    return false;
  };
  Logging::ClearHistoryForTesting();
  w.Display_ListConvosOldDirect();
  ASSERT_EQ(w.Databox->ListCount(), 2);
  EXPECT_EQ(w.Databox->Row(0).key, "5551230001");
  EXPECT_EQ(w.Databox->Row(0).lines[1], "");
  EXPECT_EQ(w.Databox->Row(0).picture, app.Blankicon());
  EXPECT_EQ(w.Databox->Row(0).sortKey, "");
  EXPECT_EQ(w.Databox->Row(1).key, "5551230002");
  EXPECT_EQ(w.Databox->Row(1).lines[1], "Unread**\nfrom\nBob**");
  EXPECT_EQ(w.Databox->Row(1).picture, app.Unreadicon());
  EXPECT_TRUE(finished("Main.Display_ListConvosOldDirect"))
      << ::testing::PrintToString(Logging::LogHistory());
  EXPECT_FALSE(finished("Main.Display_ListConvos"));

  Logging::ClearHistoryForTesting();
  w.Display_ListConvos1();
  ASSERT_EQ(w.Databox->ListCount(), 2);
  EXPECT_EQ(w.Databox->Row(0).lines[1], "Attachment");
  EXPECT_EQ(w.Databox->Row(0).sortKey, "1");
  EXPECT_EQ(w.Databox->Row(1).lines[1], "Unread**\nfrom\nBob**");
  EXPECT_EQ(Current(w), "ListConvos[]()");
  EXPECT_TRUE(finished("Main.Display_ListConvos1"));

  // The list of the screens breaks its preview at every line end.
  w.Display_ListConvos();
  EXPECT_EQ(w.Databox->Row(1).lines[1], "Unread**from**Bob**");
}

// The page builder that nothing calls gathers a conversation by the key's characters in the
// address, from 3.0 on in the recipient list too, whatever the group; with direct reading off it
// reads the current device's archived messages only.
TEST_F(MessagesScreenTest, TheFurtherPageGathersAConversationByAddress) {
  ScopedArchiveHooks hooks;
  struct Case {
    const char* what;
    VersionBand band;
    bool archive;
    std::string key;
    std::vector<std::string> shown;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"4.x, by address or recipients",
       VersionBand::From40000,
       false,
       "5551230001",
       {"Hi Ann", "Reply", "Line one", "To the group"},
       {"Bob here", "Unread from Bob"}},
      {"2.x, by address",
       VersionBand::From20000,
       false,
       "5551230002",
       {"Bob here", "Unread from Bob"},
       {"Reply"}},
      {"the archive, this device's rows",
       VersionBand::From40000,
       true,
       "5551230001",
       {"Hi Ann", "Reply"},
       {"Bob here", "From another phone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PhoneMessage> messages = TwoConversations(c.band);
    if (c.band == VersionBand::From40000) {
      PhoneMessage group;
      group.rowId = 7;
      group.date = kMessagesNow - 1800;
      group.text = "To the group";
      group.groupId = 3;
      group.recipients = {kAnnAddress, kBobAddress};
      messages.push_back(group);
    }
    buildSettings::File_enableDirectRead(true);
    std::shared_ptr<qrvDevice> device = Open(c.band, messages);
    Main& w = MainWindow();
    if (c.archive) {
      // The archive run copies the device's messages only while direct reading is off.
      buildSettings::File_enableDirectRead(false);
      ASSERT_TRUE(device->Displayable());
      device->Archive->SQLExecute(
          "INSERT INTO message (ROWID, date, address, text, flags, device_id) VALUES (?, ?, ?, ?, ?, ?)",
          {std::int64_t{1}, std::to_string(kMessagesNow), std::string(kAnnAddress),
           std::string("From another phone"), std::int64_t{2}, std::string(40, 'f')});
      ASSERT_FALSE(device->Archive->Error()) << device->Archive->ErrorMessage();
    }
    w.Display_ShowConvo1(c.key);
    EXPECT_EQ(Current(w), "UI_DisplayContent[ShowConvo](" + c.key + ")");
    for (const std::string& text : c.shown) EXPECT_NE(w.Content().find(text), std::string::npos) << text;
    for (const std::string& text : c.left) EXPECT_EQ(w.Content().find(text), std::string::npos) << text;
    EXPECT_FALSE(w.is_screenshow_visible());
  }
  EXPECT_TRUE(asked_.empty());
}

// The two builders of one message that nothing calls: the parts of a message read from the
// device's own messages database, which it finds itself (clearing the status line where the
// page's builder says "MMS" over the busy indicator), and the bubble of an archived row.
TEST_F(MessagesScreenTest, TheFurtherMessageBuildersFindTheirOwnSource) {
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  std::shared_ptr<qrvDevice> device = Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  const DatabasePtr sms = device->Database("SMS Messages");
  ASSERT_NE(sms, nullptr);
  RecordSetPtr rows =
      sms->SQLSelect("SELECT ROWID, flags, date, address, text, subject FROM message ORDER BY ROWID");
  ASSERT_NE(rows, nullptr);
  int partsSeen = 0;
  // Each message's trace names the device and the database record the parts were read from.
  const RecordingFrom entries(Logging::kLevelDetail);
  for (; !rows->IsEOF(); rows->MoveNext()) {
    SCOPED_TRACE(rows->Field("ROWID").StringValue());
    Logging::ClearHistoryForTesting();
    // What the status line shows after each builder, from a busy "Loading": only reading parts
    // changes it.
    const bool hasParts = rows->Field("ROWID").Int64Value() == 6;
    const auto status = [&] {
      return std::make_tuple(w.BarStatus->Visible(), w.BarStatus->Text(), w.UI_BarStatus());
    };
    const auto loading = std::make_tuple(true, std::string("Loading"), -1);
    w.UI_BarStatus(Variant(std::string("Loading")));
    const std::string markup = w.Util_ProcessMMSNotDirect(*rows);
    if (hasParts) {
      EXPECT_FALSE(w.BarStatus->Visible());
      EXPECT_FALSE(w.ProgressBar1->Visible());
      EXPECT_EQ(w.UI_BarStatus(), 0);
    } else {
      EXPECT_EQ(status(), loading);
    }
    w.UI_BarStatus(Variant(std::string("Loading")));
    EXPECT_EQ(markup, w.Util_ProcessMMS(*sms, *rows));
    EXPECT_EQ(status(), hasParts ? std::make_tuple(true, std::string("MMS"), -1) : loading);
    EXPECT_TRUE(LogCapture::HasPrefix("Main.Util_ProcessMMSNotDirect @" + std::string(kScreenDevice) + " +"));
    if (markup.find("MMS[image/jpeg] /MediaDomain/Library/SMS/Parts/1/06/6-1.JPG") != std::string::npos)
      ++partsSeen;
  }
  EXPECT_EQ(partsSeen, 1);
  w.SetCurrentQRVDevice(nullptr);
  rows->MoveFirst();
  EXPECT_EQ(w.Util_ProcessMMSNotDirect(*rows), "File Error\\ncould not read the file");
  w.SetCurrentQRVDevice(device);

  struct Case {
    int flags;
    const char* text;  // nullptr: NULL
    std::vector<std::string> has;
  };
  const Case cases[] = {
      {2, "Hello <b>", {"class=\"msgIn\"", "Hello &lt;b&gt;"}},
      {3,
       "MMS[audio/amr] /MediaDomain/Library/SMS/Parts/1/06/6-3.amr",
       {"class=\"msgOut\"", "<a href=\"qrv://backups/" + std::string(kScreenDevice) +
                                "/files/MediaDomain/Library/SMS/Parts/1/06/6-3.amr\" target=\"_blank\">"}},
      {2, nullptr, {}},
  };
  Database archive;
  ASSERT_TRUE(archive.Connect());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "NULL");
    RecordSetPtr row = archive.SQLSelect(
        "SELECT 9 AS ROWID, ? AS flags, '1794308400' AS date, ? AS text",
        {std::int64_t{c.flags}, c.text ? Database::Value(std::string(c.text)) : Database::Value()});
    ASSERT_NE(row, nullptr);
    const std::string bubble = w.Display_ShowMessageArchive(*row);
    if (c.has.empty()) {
      EXPECT_EQ(bubble, "");
    }
    for (const std::string& part : c.has)
      EXPECT_NE(bubble.find(part), std::string::npos) << part << "\n" << bubble;
  }
}

// A page whose messages cannot be read shows empty with its element, and its export writes
// nothing rather than the records of the screen before it.
TEST_F(MessagesScreenTest, AnUnreadableDatabaseGivesAnEmptyPageThatExportsNothing) {
  std::shared_ptr<qrvDevice> device = Open(VersionBand::From40000, TwoConversations(VersionBand::From40000));
  const DeviceFileLocation sms = SmsDbLocation(VersionBand::From40000);
  ASSERT_TRUE(
      fs::remove(fs::path(device->BackupFolder()->NativePath()) / BackupBuilder::Stem(sms.domain, sms.path)));
  Main& w = MainWindow();
  Database other;
  ASSERT_TRUE(other.Connect());
  w.ReplaceShown({.records = other.SQLSelect("SELECT 5 AS flags, 'calls' AS text")});
  w.Display_ShowConvo("1");
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowConvo](1)");
  EXPECT_EQ(w.Content().find("msgIn"), std::string::npos);
  EXPECT_FALSE(w.is_screenshow_visible());
  const int beeps = beeps_;
  w.Export_ConvoText("1");
  EXPECT_EQ(beeps_, beeps + 1);
  EXPECT_TRUE(saved_.empty());
  w.Display_ListConvos();
  EXPECT_EQ(w.Databox->ListCount(), 0);
  EXPECT_EQ(Current(w), "ListConvos[]()");
}

// In archive mode the list and the page come from what the archive run copied, with the same
// bubbles as the backup's own page.
TEST_F(MessagesScreenTest, ArchiveModeShowsTheSameConversation) {
  ScopedArchiveHooks hooks;
  std::vector<PhoneMessage> messages = TwoConversations(VersionBand::From40000);
  messages.push_back(PartsMessage(6));
  std::shared_ptr<qrvDevice> device = Open(VersionBand::From40000, messages);
  Main& w = MainWindow();
  w.Display_ShowConvo("1");
  const std::string direct = w.Content();

  buildSettings::File_enableDirectRead(false);
  ASSERT_TRUE(device->Displayable());
  w.Display_ListConvos();
  ASSERT_EQ(w.Databox->ListCount(), 2);
  EXPECT_EQ(w.Databox->Cell(0, 2), "5551230001");
  EXPECT_EQ(w.Databox->Row(0).lines[1], "Attachment");
  w.Display_ShowConvo("5551230001");
  auto bubbles = [](const std::string& page) {
    const std::size_t start = page.find("<span class=\"msg");
    const std::size_t end = page.rfind("</message>");
    return page.substr(start, end - start);
  };
  EXPECT_EQ(bubbles(w.Content()), bubbles(direct));
  // The archive keeps the received picture's text in its form, with the style that mirrored it;
  // the page shows the picture as it was taken.
  RecordSetPtr stored = TheTestApp().myQrvData()->Archive()->SQLSelect(
      "SELECT count(*) FROM message WHERE text LIKE '%\\<img style=\"-moz-transform: scaleX(-1);%'");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->IdxField(1).Int64Value(), 1);
  EXPECT_NE(w.Content().find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_EQ(w.Content().find("scaleX"), std::string::npos);

  // The archived rows carry the parts' markup; the export writes the label, never the picture.
  w.Export_ConvoText("5551230001");
  const std::string text = ReadFile(saved_);
  EXPECT_NE(text.find("MMS[image/jpeg] /MediaDomain/Library/SMS/Parts/1/06/6-1.JPG"), std::string::npos);
  EXPECT_EQ(text.find("base64"), std::string::npos);
  EXPECT_EQ(text.find("<img"), std::string::npos);
}

// Esc pressed while a long page builds, before its delayed cover has come up, stops the build as
// Esc on the cover does. It never goes Back from inside the build: the page stands above the list,
// and Back from it returns to the list.
TEST_F(MessagesScreenTest, EscBeforeTheCoverIsUpStopsTheBuildWithoutGoingBack) {
  Main& w = LongConversationList(2000);
  const std::string list = Current(w);
  {
    // The runtime's clock stands still while the page builds, so its delayed cover stays pending
    // however long the build's queries take (they hand the window its events, timers included):
    // Esc lands at the build's first message read before the cover, on a slow machine as well.
    const double now = Scheduler::Microseconds();
    Scheduler::SetMonotonicClockForTesting([now] { return now; });
    const ScopeExit realClock([] { Scheduler::SetMonotonicClockForTesting(nullptr); });
    ASSERT_TRUE(ShowConvoPressingEscWhen(w, [&](long long) { return w.is_cover_pending(); }))
        << "the cover came up before Esc could be pressed";
  }

  EXPECT_EQ(w.Content().find("message 2000"), std::string::npos);
  EXPECT_EQ(Current(w), "UI_DisplayContent[ShowConvo](1)");
  EXPECT_FALSE(w.is_screenshow_visible());
  EXPECT_FALSE(w.isEscPressed());
  w.UI_BtnBack();
  EXPECT_EQ(Current(w), list);
}

// "All" of a long conversation is one page, built quickly however many messages it reads, in both
// engines of the page view: the screen cuts the page on a message within the conversation's bound,
// it shows the conversation's first messages and the line that counts the others, its loading
// notice is gone once it has loaded, and the page built for Export > HTML holds every message, the
// last bubble included.
class AllOfALongConversationTest : public MessagesScreenTest,
                                   public ::testing::WithParamInterface<std::tuple<HTMLViewer::Engine, int>> {
protected:
  // The answer of a script in the page on show. The engine lays the page out in a process of its
  // own, slowly under the sanitizers and more slowly on a loaded machine, before it answers: the
  // wait ends with the answer, each slice of it given the whole idle limit.
  std::string AnswerOf(Main& w, const std::string& script) {
    std::string answer;
    for (int slice = 0; slice < 10 && answer.empty(); ++slice) {
      RestartIdleCount();
      answer = w.MainViewer->EvaluateJavaScript(script, 30000);
    }
    return answer;
  }

  // Waits until the page on show has loaded, for as long as it keeps coming in: the web engine
  // reads it bubble by bubble, and a loaded machine may take many times the usual time. The wait
  // fails when the engine has read nothing more of it for a few slices in a row.
  void WaitForThePage(Main& w, HTMLViewer::Engine engine, const int& loads) {
    std::string progress;
    int still = 0;
    while (loads == 0) {
      RestartIdleCount();
      if (PumpUntil([&] { return loads > 0; }, 30000)) return;
      if (engine != HTMLViewer::Engine::Web) {
        ASSERT_LT(++still, 10) << "the page never finished loading";
        continue;
      }
      const std::string now =
          AnswerOf(w, "document.readyState + ' ' + document.getElementsByClassName('msg').length");
      if (loads > 0) return;
      still = now == progress ? still + 1 : 0;
      ASSERT_LT(still, 3) << "the page stopped loading at " << now;
      progress = now;
    }
  }
};

TEST_P(AllOfALongConversationTest, ShowsItsFirstPartAndTheExportHoldsTheLastBubble) {
  const auto [engine, messages] = GetParam();
  HTMLViewer::SetDefaultEngine(engine);
  const ScopeExit restore([] { HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web); });
  Main& w = LongConversationList(messages);
  int loads = 0;
  w.MainViewer->onDocumentComplete = [&](const std::string&) {
    // Whether the notice is gone when the page reports loaded, noted in the page by a script sent
    // at that moment (the view is not held up waiting for it).
    if (engine == HTMLViewer::Engine::Web) {
      w.MainViewer->EvaluateJavaScript(
          "window.noticeAtLoad = document.getElementById('prepage').style.display", 0);
    }
    ++loads;
  };
  w.Display_ShowConvo("1");
  const std::string last = "\tmessage " + std::to_string(messages) + "\n";
  const std::string content = w.Content();
  ASSERT_LT(content.size(), RangeBound());
  ASSERT_EQ(content.find(last), std::string::npos);
  const std::size_t shown = Bubbles(content);
  // More than a range of ordinary messages shows.
  ASSERT_GT(shown, 1000u);
  EXPECT_NE(content.find("\tmessage " + std::to_string(shown) + "\n"), std::string::npos);
  const std::string line = std::to_string(messages - static_cast<int>(shown)) + " messages not shown";
  ASSERT_NE(content.find("</message><p class=\"cut\">(" + line + "; Export saves them all)</p>"),
            std::string::npos);
  EXPECT_EQ(content.find(PageCut::kNetSaid), std::string::npos) << "cut by the screen, not the page view";
  WaitForThePage(w, engine, loads);
  ASSERT_GT(loads, 0) << "the page never finished loading";
  if (engine == HTMLViewer::Engine::Web) {
    EXPECT_EQ(AnswerOf(w, "window.noticeAtLoad"), "none");
    EXPECT_EQ(AnswerOf(w, "String(document.body.innerText.indexOf('" + line + "') >= 0)"), "true");
  } else {
    const std::string text = w.MainViewer->PlainText();
    EXPECT_EQ(text.find("Loading... please wait."), std::string::npos);
    EXPECT_NE(text.find(line), std::string::npos);
  }
  ASSERT_TRUE(w.Shown().wholeFragment);
  EXPECT_NE(w.Shown().wholeFragment().find(last), std::string::npos);
}

// The plain view, which the program keeps for its tests, shows the smaller conversation; the web
// engine, which shows every page, both.
INSTANTIATE_TEST_SUITE_P(Pages, AllOfALongConversationTest,
                         ::testing::Values(std::make_tuple(HTMLViewer::Engine::Web, 2100),
                                           std::make_tuple(HTMLViewer::Engine::Web, 50000),
                                           std::make_tuple(HTMLViewer::Engine::Plain, 2100)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == HTMLViewer::Engine::Web ? "Web"
                                                                                                 : "Plain") +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace qrv::test
