// The page on show saved for the web browser.
#include <exception>
#include <string>

#include "diagnostics/REALunit.h"
#include "export/AppFileTypes.h"
#include "export/ExportLog.h"
#include "export/PageName.h"
#include "export/SaveTarget.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/DesktopServices.h"
#include "ui/window/Main.h"
#include "ui/window/PageNotShown.h"
#include "ui/window/ShellServices.h"

namespace qrv {

void Main::Export_HTML() {
  // The page on show may be a first part, bounded for its engine: the file for the web browser
  // holds it whole.
  std::string whole;
  try {
    whole = WholePage();
  } catch (const std::exception& e) {
    Logging::WriteFailure("Main.ExportHTML: the whole page could not be made; nothing written", e);
    Sound_Play("error");
    return;
  }
  Export_HTML(whole);
}

void Main::Export_HTML(const std::string& pageText) {
  Logging::WriteLog(ExportLog::kPage, Logging::kLevelAlways);
  // A screen without a page of its own has nothing to save: an empty file opened in the browser
  // would pass for the page.
  if (pageText.empty()) {
    Logging::WriteLog("Main.ExportHTML: no page on show; nothing written", Logging::kLevelAlways);
    Sound_Play("error");
    return;
  }
  const bool testRun = REALunit::testInProgress();
  // The support folder holds the style sheets and pictures the page links relatively.
  const FolderItemPtr folder =
      testRun ? SaveTarget::TestOutputFolder() : ShellServices::Current().SupportFolder();
  if (!folder) {
    Logging::WriteLog("Main.ExportHTML: no folder to save the page in", Logging::kLevelAlways);
    return;
  }
  // Named after the title as the bar shows it: what the person sees is what they look for among
  // the saved pages (a shortened title keeps its ellipsis, as three full stops). Under a picture
  // a link drew, the page is the screen's below it, and so is the title.
  const FolderItemPtr page = folder->Child(PageName::FreeIn(folder->NativePath(), TitleInForce()));
  if (!page) return;
  Export_StringAsText(pageText, page, AppFileTypes::Html(), false);
  // The name was free: a page there now is the one just written. A failed write has alerted.
  if (testRun || !page->Exists()) return;
  // Where nothing can show it (no browser), the alert names it, so that it can be opened by hand.
  DesktopServices::ShowURL(page->URLPath(), PageNotShownAlert(page->NativePath()));
}

}  // namespace qrv
