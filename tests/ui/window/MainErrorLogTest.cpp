#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/App.h"
#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "fixtures/BackupFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/Sandbox.h"
#include "fixtures/ServiceFakes.h"
#include "fixtures/WindowFixture.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/StaticText.h"
#include "platform/runtime/DesktopServices.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/QuotedText.h"
#include "plist/bplist.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/navigation/PageCut.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

// The error-log page through the real window, with the application's information list read from
// an Info.plist file as the program reads its own.
class MainErrorLogTest : public WindowFixture {
protected:
  // A property-list file written into the sandbox and read back as the program reads one.
  static std::shared_ptr<bplist> ListFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = Sandbox::NewFolder("lists") / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return std::make_shared<bplist>(FolderItem::FromPath(file.string()), false);
  }

  // The report as ShowLog wrote it, without the page template around it (whose own scripts and
  // markup are not the report's).
  static std::string Report(const Main& w) {
    const std::size_t at = w.Content().find("<b>QRV ERROR LOG </b>");
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? std::string() : w.Content().substr(at);
  }

  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// A support address is configuration text, so it may hold any character: quotes of either kind
// must not end the link's attribute, nor "<" open a tag. Log lines and the status line may quote
// backup text and show as text.
TEST_F(MainErrorLogTest, AddressLogLinesAndStatusComeOutAsText) {
  TheTestApp().info = ListFile(
      "Info.plist", XmlPlist("<dict><key>QRVSupportEmail</key>"
                             "<string>o'brien\"&gt;&lt;img src=x&gt;&amp;y@example.com</string></dict>"));
  Main& w = Window();
  w.Startup();
  w.StatusText2->SetText("Phone <i>1</i> & co");
  Logging::WriteLog("<script>alert('x')</script>", Logging::kLevelAlways);
  Logging::WriteLog("second \"line\" & more", Logging::kLevelAlways);
  w.ShowLog();
  const std::string page = Report(w);

  const std::string open = "<A href='mailto:";
  const std::size_t at = page.find(open);
  ASSERT_NE(at, std::string::npos) << page;
  // The value runs to the first single quote after it, and what follows is the link's own text.
  const std::size_t valueAt = at + open.size();
  const std::size_t close = page.find('\'', valueAt);
  ASSERT_NE(close, std::string::npos);
  EXPECT_EQ(page.substr(valueAt, close - valueAt),
            "o&#39;brien&quot;&gt;&lt;img src=x&gt;&amp;y@example.com");
  EXPECT_EQ(page.compare(close, 36, "'>Please copy and email to developer"), 0) << page.substr(close, 40);

  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // One log line to a line of the page's source.
  EXPECT_NE(page.find("&lt;script&gt;alert('x')&lt;/script&gt;<br/>\nsecond \"line\" &amp; more"),
            std::string::npos);
  EXPECT_EQ(page.find("<b>QRV ERROR LOG </b><br/>Phone &lt;i&gt;1&lt;/i&gt; &amp; co "), 0u)
      << page.substr(0, 80);
#if defined(__linux__) && defined(__x86_64__)
  // The platform tag after the version: the system in capitals, then its processor, as a reader
  // of the report tells them apart.
  EXPECT_EQ(page.find("&amp; co LINUXx86_64<br/>"), page.find("&amp; co ")) << page.substr(0, 80);
#endif
}

// The parts come in their order, each heading and note on lines of their own, the property lists
// as our own writer renders them (escaped), the navigation document as escaped lines.
TEST_F(MainErrorLogTest, PartsKeepTheirOrderAndLines) {
  App& app = TheTestApp();
  app.prefs(std::make_shared<bplist>());
  app.prefs()->SetKey("/Options/Phone Format", Variant(std::string("<b>(###)</b>")));
  Main& w = Window();
  w.Startup();
  const std::filesystem::path root = Sandbox::NewFolder("root");
  BackupBuilder backup(root / std::string(40, 'c'), BackupForm::Mbdb);
  backup.Info("Ann's <script>phone</script> & co", std::string(40, 'c'), "4.2.1");
  auto data = std::make_shared<QRVData>(false);
  app.myQrvData(data);
  auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(backup.Write().string()), data->Archive());
  w.SetCurrentQRVDevice(device);
  w.NAV_PushNode("ListDevices", "", "", false);
  w.ShowLog();
  const std::string page = Report(w);

  const std::size_t prefs = page.find("<p>\n<b>PREFS</b><p>\n(your QRV preferences)<p>\n<html>");
  const std::size_t nav = page.find("</html><b>NAV</b><p>\n(This shows where you where at)<p>\n&lt;");
  const std::size_t dev = page.find("<p>\n<b>DEV</b><p>\n(device info and software versions)<p>\n<html>");
  const std::size_t log = page.find("</html><p>\n<b>LOG</b><p>\n(a list of QRV internal actions)<p>\n");
  ASSERT_NE(prefs, std::string::npos) << page;
  ASSERT_NE(nav, std::string::npos) << page;
  ASSERT_NE(dev, std::string::npos) << page;
  ASSERT_NE(log, std::string::npos) << page;
  EXPECT_LT(prefs, nav);
  EXPECT_LT(nav, dev);
  EXPECT_LT(dev, log);
  EXPECT_EQ(Count(page, "<html>"), 2u);

  // Values from the lists show as text, whichever part they are in.
  EXPECT_NE(page.find("&lt;b&gt;(###)&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("Ann's &lt;script&gt;phone&lt;/script&gt; &amp; co"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>(###)"), std::string::npos);
  // The navigation document is shown as its text, one break per line, ending its part.
  const std::string navText = page.substr(nav, page.find("<b>DEV</b>") - nav);
  EXPECT_EQ(navText.find("<ListDevices"), std::string::npos);
  EXPECT_NE(navText.find("&lt;ListDevices"), std::string::npos);
  EXPECT_TRUE(navText.ends_with("<br/><p>\n")) << navText;
  // No mail link without an address.
  EXPECT_EQ(page.find("mailto:"), std::string::npos);
}

// The device's information list is the backup's to fill: one of 20,000 applications shows its
// first part in the report, which says how many entries it leaves out, and the report goes on.
TEST_F(MainErrorLogTest, ALargeDeviceListShowsItsFirstPartAndSaysWhatItLeftOut) {
  App& app = TheTestApp();
  Main& w = Window();
  w.Startup();
  const std::string id(40, 'd');
  const std::filesystem::path folder = Sandbox::NewFolder("root") / id;
  BackupBuilder(folder, BackupForm::Mbdb).Info("Ann's phone", id, "4.2.1").Write();
  std::vector<std::pair<std::string, PlistValue>> applications;
  for (int i = 0; i < 20000; ++i) {
    applications.emplace_back("com.example.app" + std::to_string(i),
                              PlistValue::Dict({{"Name", PlistValue::String("App " + std::to_string(i))}}));
  }
  WriteFile(folder / "Info.plist", BinaryPlistBytes(PlistValue::Dict({
                                       {"Device Name", PlistValue::String("Ann's phone")},
                                       {"Display Name", PlistValue::String("Ann's phone")},
                                       {"Product Version", PlistValue::String("4.2.1")},
                                       {"Target Identifier", PlistValue::String(id)},
                                       {"Applications", PlistValue::Dict(std::move(applications))},
                                   })));
  auto data = std::make_shared<QRVData>(false);
  app.myQrvData(data);
  w.SetCurrentQRVDevice(std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), data->Archive()));
  w.ShowLog();
  const std::string page = Report(w);
  const std::size_t dev = page.find("<b>DEV</b>");
  const std::size_t log = page.find("<b>LOG</b>");
  ASSERT_NE(dev, std::string::npos);
  ASSERT_NE(log, std::string::npos);
  const std::string part = page.substr(dev, log - dev);
  EXPECT_LT(part.size(), PageCut::kPageBytes + 4096);
  EXPECT_NE(part.find("Ann's phone"), std::string::npos);
  EXPECT_NE(
      part.find(" entries not shown in full; Export &gt; HTML saves the whole report)</p></body></html>"),
      std::string::npos)
      << part.substr(part.size() - 200);
  EXPECT_EQ(Count(page, "<html>"), 2u);
}

// A backup's title of a megabyte in the navigation document and a log line of a megabyte quoting
// it (the log keeps its first part): the page shows the report's first part within the bound, each
// line it cuts ending with an ellipsis, the log lines after the long one still shown, and one line
// at the end that counts what it cut and says Export > HTML saves the whole report, which the page
// built for it holds.
TEST_F(MainErrorLogTest, AHugeTitleAndLogLineKeepThePageWithinItsBound) {
  Main& w = Window();
  w.Startup();
  const std::string title = std::string(1 << 20, 'T') + " end of the title";
  w.init_NavXML();
  w.NAV_PushNode("ListDevices", "", "", false);
  w.currentNavNode->SetAttribute("tit", title);
  Logging::WriteLog("Loading " + std::string(1 << 20, 'L') + " end of the long line", Logging::kLevelAlways);
  Logging::WriteLog("the newest line", Logging::kLevelAlways);
  w.ShowLog();
  const std::string page = Report(w);
  ASSERT_LT(page.size(), PageCut::kPageBytes + 4096) << "the page is not bounded";
  EXPECT_NE(page.find("TTTT\u2026"), std::string::npos);
  EXPECT_EQ(page.find("end of the title"), std::string::npos);
  // The log keeps the line's first part and says how long it was; the page shows that.
  const std::string kept = std::to_string(std::string("Loading  end of the long line").size() + (1 << 20));
  EXPECT_NE(page.find("LLLL\u2026 [cut: " + kept + " bytes in all]<br/>\nthe newest line"),
            std::string::npos);
  EXPECT_EQ(page.find("end of the long line"), std::string::npos);
  // The title's line and those after it in the navigation, and the long log line.
  const std::size_t line = page.rfind("<p class=\"cut\">(");
  ASSERT_NE(line, std::string::npos);
  EXPECT_NE(page.find(" lines not shown in full; Export &gt; HTML saves the whole report)</p>", line),
            std::string::npos)
      << page.substr(line);
  EXPECT_GE(std::stoi(page.substr(line + 16)), 2);
  ASSERT_TRUE(w.Shown().wholeFragment);
  const std::string whole = w.Shown().wholeFragment();
  EXPECT_NE(whole.find("T end of the title"), std::string::npos);
  EXPECT_NE(whole.find("LLLL\u2026 [cut: " + kept + " bytes in all]<br/>\nthe newest line"),
            std::string::npos);
  EXPECT_EQ(whole.find("<p class=\"cut\">"), std::string::npos);
}

// A preference file that neither loaded nor could be reset leaves the list without a document:
// the report still comes out, without that part, and says why in the log.
TEST_F(MainErrorLogTest, AListWithoutDocumentIsLeftOutOfTheReport) {
  App& app = TheTestApp();
  app.prefs(ListFile("broken.plist", "neither binary nor XML <"));
  ASSERT_EQ(app.prefs()->xmlplist, nullptr);
  Main& w = Window();
  w.Startup();
  w.ShowLog();
  EXPECT_NE(w.Content().find("(your QRV preferences)<p>\n<b>NAV</b>"), std::string::npos) << w.Content();
  EXPECT_NE(w.Content().find("<b>LOG</b>"), std::string::npos);
  EXPECT_NE(w.Content().find("app.showLog: preferences left out"), std::string::npos);
  EXPECT_EQ(w.UI_DataboxState(), "ErrorLog");
  app.prefs(std::make_shared<bplist>());
}

// The log's action button exports the log, and reads so whatever the screen the log takes the
// place of had it read: the preferences' Apply, a list's Export All.
TEST_F(MainErrorLogTest, TheActionButtonReadsExport) {
  struct Case {
    const char* what;
    std::function<void(Main&)> before;
  };
  const Case cases[] = {
      {"the preferences", [](Main& w) { w.UI_PrefsShow(); }},
      {"a list offering Export All",
       [](Main& w) { w.ShowList(*screens::Find(screens::kListNotes), {}, {}, std::string()); }},
  };
  Main& w = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.init_NavXML();
    w.Display_ListDevices();
    c.before(w);
    ASSERT_NE(w.ExportBtn->Label(), "Export");
    w.ShowLog();
    EXPECT_EQ(w.CurrentNavName(), "ErrorLog");
    EXPECT_EQ(w.ExportBtn->Label(), "Export");
    EXPECT_TRUE(w.ExportBtn->Visible());
  }
}

// The marks an alert sets around the device's name it quotes are for its drawing only. The
// warning about a stale backup of "Léa's iPhone 4", raised by the real home screen: the drawn
// message keeps them, while every text that leaves the drawing (the log's lines, the error-log
// page, what its Copier copies and the page its export writes) carries none, so that searching
// the log for "Léa's iPhone 4 has" finds the warning's lines.
class MainErrorLogMarksTest : public HomeWindowFixture {
protected:
  LogCapture log_;
};

TEST_F(MainErrorLogMarksTest, WhatLeavesTheAlertCarriesNoMarks) {
  const std::string name = "L\u00E9a's iPhone 4";
  const std::string searched = name + " has not been synced in 400 days.";
  const auto marked = [](const std::string& text) {
    return text.find(QuotedText::kOpen) != std::string::npos ||
           text.find(QuotedText::kClose) != std::string::npos;
  };
  const std::filesystem::path support = UseSupportFolder();
  const std::filesystem::path root = Sandbox::NewFolder("stale-root");
  const HomeDevice device = HomePhone("stale", std::string(40, 'a'), name, kNowSince2001 - 400 * 86400);
  WriteHomeDevice(root, device);
  Main& w = Ready();
  UseRoot(root);
  w.SetCurrentQRVDevice(Device(device.identifier));
  w.Display_ListCategories();
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].rfind(QuotedText::Mark(name) + " has not been synced in 400 days.", 0), 0u)
      << "the drawn warning quotes the name, marked: " << alerts_[0];

  // The log as it is written (the console), one line as the alert is drawn, one as it is answered.
  int found = 0;
  for (const std::string& line : log_.Console()) {
    EXPECT_FALSE(marked(line)) << line;
    if (line.find(searched) != std::string::npos) ++found;
  }
  EXPECT_EQ(found, 2) << "the warning's lines, searched by the name and the words after it";
  EXPECT_TRUE(LogCapture::Has("Main.UI_Alert '" + searched + "\\nResync to see the latest data.'"));

  // The error-log page, the whole report its Copier copies (the question answered with its first
  // button, Copier) and the page its export writes (answered HTML).
  w.ShowLog();
  EXPECT_FALSE(marked(w.Content()));
  EXPECT_NE(w.Content().find(searched), std::string::npos);
  Clipboard::SetText("before");
  w.UI_BtnAction();
  const std::string copied = Clipboard::Text();
  EXPECT_NE(copied.find(searched), std::string::npos) << copied.substr(0, 200);
  EXPECT_FALSE(marked(copied));

  std::vector<std::string> opened;
  DesktopServices::SetOpenerForTesting(
      [&](const DesktopServices::Call& call) { opened.push_back(call.target); });
  const ScopeExit noOpener([] { DesktopServices::SetOpenerForTesting(nullptr); });
  DialogHooks::SetHookForTesting([](const DialogRequest& r) -> std::optional<DialogAnswer> {
    if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
    return DialogAnswer::Choose("HTML");
  });
  w.UI_BtnAction();
  const std::vector<std::string> pages = HtmlPages(support);
  ASSERT_EQ(pages.size(), 1u);
  const std::string saved = ReadFile(support / pages[0]);
  EXPECT_NE(saved.find(searched), std::string::npos);
  EXPECT_FALSE(marked(saved));
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace qrv::test
