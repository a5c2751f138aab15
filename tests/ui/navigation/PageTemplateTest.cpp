#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/index/QRVmdbackup.h"
#include "common/buildSettings.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/DialogHooks.h"
#include "platform/text/Strings.h"
#include "ui/navigation/PageCut.h"
#include "ui/navigation/PageTestSupport.h"

namespace qrv::test {
namespace {

using PageTemplateTest = PageViewTest;

std::vector<std::string> Lines(const std::string& page) { return Split(page, "\r"); }

// The template's head up to the script, and its end from the script's close to the content.
const std::vector<std::string> kHead = {
    R"(<!DOCTYPE html PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)",
    "<html>",
    "<head>",
    R"(<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'sha256-9scskTsqvNTbrxvy5T3jQwXh4GEBQTUEgmlvnmGGGsc=' 'sha256-2SUiJMGxasBuKasUwuDU54eV4PNOeQvr47h4R55PDt4=' 'unsafe-hashes'; style-src 'self' file: 'unsafe-inline'; img-src 'self' file: data:; font-src 'self' file:; media-src 'self' file:; base-uri 'self' file:; form-action 'none'">)",
    R"(<LINK REL=StyleSheet id="qrvcss" HREF="com.tovramesh-kl.wQAR.ie6.css" TYPE="text/css"/>)",
    R"(<script type="text/javascript">)",
    "",
};
std::vector<std::string> TailWithTitle(const std::string& title) {
  return {
      "  </script>",
      R"(  <meta content="text/html; charset=UTF-8" http-equiv="content-type">)",
      "  <title>" + title + "</title>",
      "",
      "",
      "</head>",
      R"(<body onload="waitPreloadPage(); )",
      "if (BrowserDetect.browser != 'Explorer') {",
      R"(document.getElementById('qrvcss').href = 'com.tovramesh-kl.wQAR.css'};">)",
      R"(<div ID="prepage" style="text-align: center; color: rgb(102, 102, 102);">)",
      R"(<span style="font-family: Helvetica,Arial,sans-serif;">Loading... please wait.</span><br/><br/>)",
      R"(<span style="font-family: Helvetica,Arial,sans-serif;">Low Memory Warning:</span><br/>)",
      R"(<span style="font-family: Helvetica,Arial,sans-serif;">)",
      "Use Export&nbsp;&gt;&nbsp;HTML to view",
      "</span>",
      "</div>",
  };
}

TEST_P(PageTemplateTest, AssemblesTheTemplateAroundTheFragment) {
  struct Case {
    std::string fragment;
    std::string title;
    std::string content;  // what stands between the notice and "</body>"
    std::string shownTitle;
  };
  const Case cases[] = {
      {"", "", "", ""},
      // Only the template's own places are filled: the fragment keeps its placeholders.
      {"a %TITLE% b %CONTENT% c", "", "a %TITLE% b %CONTENT% c", ""},
      {"x<BR>y<br/>z<br />w<bR>", "", "x<br/>y<br/>z<br />w<br/>", ""},
      {R"(<p title="<Br>">t</p><script>var s = '<br>';</script>)", "",
       R"(<p title="<br/>">t</p><script>var s = '<br/>';</script>)", ""},
      {"<p>page</p>", "<b>Tom & Jerry's</b> %CONTENT%", "<p>page</p>",
       "&lt;b&gt;Tom &amp; Jerry's&lt;/b&gt; %CONTENT%"},
  };
  Main& w = PageWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    ShowPage(w, c.fragment, c.title);
    const std::vector<std::string> lines = Lines(w.Content());
    ASSERT_EQ(lines.size(), 159u);
    EXPECT_EQ(w.Content().find('\n'), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), kHead);
    EXPECT_EQ(lines[122], "BrowserDetect.init();");
    EXPECT_EQ(lines[123], "");
    EXPECT_EQ(lines[124], "<!-- PreLoad Wait - Script -->");
    EXPECT_EQ(lines[125], "function waitPreloadPage() { //DOM");
    EXPECT_EQ(lines[139], "} // End -->");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 140, lines.begin() + 156),
              TailWithTitle(c.shownTitle));
    EXPECT_TRUE(w.Content().ends_with("</div>\r" + c.content + "\r</body>\r</html>"));
  }
  // The page in the view is the one in Content, shown in place of the list.
  EXPECT_TRUE(w.is_HTML_visible());
  EXPECT_EQ(w.MainViewer->Left(), 0);
  EXPECT_FALSE(w.is_databox_visible());
  EXPECT_TRUE(w.BackBtn->Visible());
  EXPECT_TRUE(Logged("Main.Display_HTML+ mem "));
}

// The view shows the page as its load handler leaves it: the plain style sheet, no notice. The
// page is so when it reports loaded, not restyled after: what it looks like is noted by a script
// sent to the page at that moment (without waiting there, so that the view goes on as it would),
// for several pages in a row, as a sheet that came late would not always be late.
TEST_P(PageTemplateTest, TheLoadedPageUsesThePlainSheetWithoutTheNotice) {
  Main& w = PageWindow();
  auto counted = w.MainViewer->onDocumentComplete;
  w.MainViewer->onDocumentComplete = [&w, counted](const std::string& url) {
    if (GetParam() == HTMLViewer::Engine::Web) {
      w.MainViewer->EvaluateJavaScript(
          "window.atLoad = getComputedStyle(document.body).backgroundColor + ' ' + "
          "document.getElementById('prepage').style.display",
          0);
    }
    counted(url);
  };
  for (int page = 1; page <= 3; ++page) {
    ShowPage(w, "<p>Hello page " + std::to_string(page) + "</p>");
    const std::string text = w.MainViewer->PlainText();
    EXPECT_NE(text.find("Hello page " + std::to_string(page)), std::string::npos) << text;
    EXPECT_EQ(text.find("Loading... please wait."), std::string::npos) << text;
    EXPECT_EQ(text.find("BrowserDetect"), std::string::npos) << text;
    if (GetParam() == HTMLViewer::Engine::Web) {
      EXPECT_EQ(w.MainViewer->EvaluateJavaScript("window.atLoad", kPageWaitMs), "rgb(0, 255, 0) none");
    } else {
      EXPECT_EQ(Rgb(*w.Capture(), 160, 400), PageResources::kPlainSheetBackground);
    }
  }
  if (GetParam() == HTMLViewer::Engine::Web) {
    EXPECT_EQ(w.MainViewer->EvaluateJavaScript("BrowserDetect.browser"), "Chrome");
    EXPECT_EQ(w.MainViewer->EvaluateJavaScript("BrowserDetect.OS"), "Linux");
    EXPECT_EQ(w.MainViewer->EvaluateJavaScript("typeof BrowserDetect.version"), "number");
  }
  // Content keeps the template's page, as the HTML export writes it.
  EXPECT_NE(w.Content().find("Loading... please wait."), std::string::npos);
  EXPECT_NE(w.Content().find("wQAR.ie6.css"), std::string::npos);
}

// The source question: asked only in direct reading and only for a database file of the shown
// device; Yes puts the file's provenance above the content.
TEST_P(PageTemplateTest, AsksForTheSourceInformationUnderItsTwoConditions) {
  PageDeviceRoot root(TheTestApp());
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  const std::string otherId = "89abcdef0123456789abcdef0123456789abcdef";
  const auto backup = root.AddBackup("Anna's phone", id);
  const auto other = root.AddBackup("Other phone", otherId);
  // A backup whose information list has no backup date.
  WriteFile(backup / "Info.plist", XmlPlistText(PlistValue::Dict({
                                       {"Device Name", PlistValue::String("Anna's phone")},
                                       {"Display Name", PlistValue::String("Anna's phone")},
                                       {"Product Version", PlistValue::String("3.1.3")},
                                       {"Target Identifier", PlistValue::String(id)},
                                   })));
  root.Harvest();
  ASSERT_NE(root.Device(id), nullptr);
  auto ownFile = std::make_shared<QRVmdbackup>(FolderItem::FromPath(PageDeviceRoot::RecordPath(backup)), "");
  auto otherFile = std::make_shared<QRVmdbackup>(FolderItem::FromPath(PageDeviceRoot::RecordPath(other)), "");

  struct Case {
    const char* name;
    bool directRead;
    std::shared_ptr<QRVmdbackup> file;
    int answer;  // the button pressed: 0 No, 1 Yes
    bool asked;
    bool block;
  };
  const Case cases[] = {
      {"No", true, ownFile, 0, true, false},
      {"Yes", true, ownFile, 1, true, true},
      {"archive mode", false, ownFile, 1, false, false},
      {"no database file", true, nullptr, 1, false, false},
      {"another device's file", true, otherFile, 1, false, false},
  };
  Main& w = PageWindow();
  w.SetCurrentQRVDevice(root.Device(id));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      EXPECT_EQ(r.prompt, "Include Source Info?");
      EXPECT_EQ(r.buttons, (std::vector<std::string>{"No", "Yes"}));
      ++asked;
      DialogAnswer a;
      a.button = c.answer;
      return a;
    });
    buildSettings::File_enableDirectRead(c.directRead);
    w.ReplaceShown({.backup = c.file});
    ShowPage(w, "<p>FRAGMENT</p>");
    buildSettings::File_enableDirectRead(true);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    const std::size_t fragmentAt = w.Content().find("<p>FRAGMENT</p>");
    const std::size_t blockAt = w.Content().find("Device Name");
    ASSERT_NE(fragmentAt, std::string::npos);
    EXPECT_EQ(blockAt != std::string::npos, c.block);
    if (c.block) {
      const std::string block = w.Content().substr(blockAt, fragmentAt - blockAt);
      for (const std::string& part :
           {std::string("Anna"), std::string("Identifier"), id, std::string("Backup Date"),
            std::string("Not Found"), std::string("File name"), ownFile->name(), std::string("HashOnDisk")}) {
        EXPECT_NE(block.find(part), std::string::npos) << part << " in " << block;
      }
      EXPECT_TRUE(block.ends_with("<br/>\r") || block.ends_with("<br/>")) << block;
      EXPECT_NE(w.MainViewer->PlainText().find(id), std::string::npos);
      // The file's hash is there on the first page shown, not left to a later one.
      EXPECT_NE(block.find(HexText(Sha1(ReadFile(ownFile->Datafile()->NativePath())))), std::string::npos)
          << block;
      if (GetParam() == HTMLViewer::Engine::Web) {
        // The long values wrap inside the page: it does not scroll sideways.
        EXPECT_EQ(w.MainViewer->EvaluateJavaScript(
                      "String(document.documentElement.scrollWidth <= document.documentElement.clientWidth)"),
                  "true");
      }
    }
  }
  DialogHooks::SetHookForTesting(nullptr);
}

// The source information holds values of the backup's information list: a list whose backup date
// is a dictionary of 20,000 entries gives a block cut as any list from a backup is, ending with
// the line that says how many entries it leaves out, and the page after it stays.
TEST_P(PageTemplateTest, TheSourceInformationIsCutAsAListFromABackupIs) {
  PageDeviceRoot root(TheTestApp());
  const std::string id = "0123456789abcdef0123456789abcdef01234567";
  const auto backup = root.AddBackupOfLongDate("Anna's phone", id, 20000);
  root.Harvest();
  ASSERT_NE(root.Device(id), nullptr);
  Main& w = PageWindow();
  w.SetCurrentQRVDevice(root.Device(id));
  w.ReplaceShown({.backup = std::make_shared<QRVmdbackup>(
                      FolderItem::FromPath(PageDeviceRoot::RecordPath(backup)), "")});
  {
    const AlertsAnsweredYes yes;
    ShowPage(w, "<p>FRAGMENT</p>");
  }
  const std::size_t blockAt = w.Content().find("Device Name");
  const std::size_t fragmentAt = w.Content().find("<p>FRAGMENT</p>");
  ASSERT_NE(blockAt, std::string::npos);
  ASSERT_NE(fragmentAt, std::string::npos);
  const std::string block = w.Content().substr(blockAt, fragmentAt - blockAt);
  EXPECT_LT(block.size(), PageCut::kPageBytes + 4096);
  const std::size_t lineAt = block.find("<p class=\"cut\">(");
  ASSERT_NE(lineAt, std::string::npos) << block.substr(block.size() - 200);
  EXPECT_NE(block.find(" entries not shown in full)</p></div><br/>", lineAt), std::string::npos)
      << block.substr(lineAt);
  // What comes before the cut is the list's beginning: the device's name and identifier.
  EXPECT_LT(block.find(id), lineAt);
}

// Taking the page away: in the narrow form the view leaves the window with a blank page, the title
// goes back to the screen below and the list returns; in the wide form the view stays beside the
// list with its page.
TEST_P(PageTemplateTest, TakingThePageAwayInEachForm) {
  Main& w = PageWindow();
  w.NAV_PushNode("ListConvos", "", "", false);
  w.currentNavNode->SetAttribute("tit", "Messages");
  ShowPage(w, "<p>Conversation</p>");
  w.NAV_PushNode("UI_DisplayContent", "ShowConvo", "7", false);
  w.currentNavNode->SetAttribute("tit", "Anna");
  w.NavTitle->SetLabel("Anna");
  w.ExportBtn->SetVisible(false);

  // Shown twice, it stays in place with the focus.
  w.UI_HTMLShow(true);
  w.UI_HTMLShow(true);
  EXPECT_EQ(w.MainViewer->Left(), 0);
  EXPECT_EQ(w.Focus(), w.MainViewer.get());

  w.Display_HTML(false, "");
  Settle();
  EXPECT_EQ(w.MainViewer->Left(), 320);
  EXPECT_FALSE(w.is_HTML_visible());
  EXPECT_TRUE(w.is_databox_visible());
  EXPECT_TRUE(w.ExportBtn->Visible());
  EXPECT_EQ(w.NavTitle->Label(), "Messages");
  EXPECT_TRUE(PumpUntil([&] { return w.MainViewer->PlainText().find("Conversation") == std::string::npos; },
                        kPageWaitMs));
  EXPECT_TRUE(Logged("Main.Display_HTML- mem "));
  // Again, while already away: the list is shown and nothing else moves.
  w.Display_HTML(false, "");
  EXPECT_EQ(w.MainViewer->Left(), 320);
  EXPECT_TRUE(w.is_databox_visible());

  w.Set_is_Wide(true);
  Settle();
  ShowPage(w, "<p>Wide page</p>");
  const int left = w.MainViewer->Left();
  EXPECT_EQ(left, w.Databox->Width());
  EXPECT_TRUE(w.is_databox_visible());
  w.NavTitle->SetLabel("Wide");
  w.UI_HTMLShow(false);
  EXPECT_EQ(w.MainViewer->Left(), left);
  EXPECT_EQ(w.NavTitle->Label(), "Wide");
  EXPECT_FALSE(w.Databox->ScrollBarVertical());
  EXPECT_NE(w.MainViewer->PlainText().find("Wide page"), std::string::npos);
}

// A page that cannot be built is logged, never raised, and leaves the page on show as it was.
TEST_P(PageTemplateTest, AMissingTemplateIsLoggedAndChangesNothing) {
  Main& w = PageWindow();
  SpecialFolder::SetResourcesForTesting(FolderItem::FromPath(Sandbox::NewFolder("no-resources").string()));
  w.ReplaceShown({.page = "<p>page</p>"});
  w.ShowPage("<p>fragment</p>");
  EXPECT_EQ(w.Content(), "<p>page</p>");
  EXPECT_TRUE(Logged("Exception Main.Display_HTML"));
  EXPECT_FALSE(Logged("Main.Display_HTML+ mem"));
  EXPECT_TRUE(w.is_HTML_visible());
}

INSTANTIATE_TEST_SUITE_P(Engines, PageTemplateTest,
                         ::testing::Values(HTMLViewer::Engine::Web, HTMLViewer::Engine::Plain), EngineName);

}  // namespace
}  // namespace qrv::test
