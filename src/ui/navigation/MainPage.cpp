// Showing a page in the HTML view inside the page template, and taking it away again.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "backup/index/QRVmdbackup.h"
#include "backup/library/Source.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/System.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Strings.h"
#include "platform/xml/HtmlCut.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/MainPageTemplate.h"
#include "ui/navigation/PageCut.h"
#include "ui/navigation/PlistPage.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/window/Main.h"
#include "ui/window/ShellServices.h"
#include "ui/window/WorkCover.h"
#include "ui/window/WorkPump.h"
#include "views/files/FileHashJob.h"

namespace qrv {

namespace {

std::string FolderPath(const FolderItemPtr& folder) { return folder ? folder->NativePath() : std::string(); }

// Whether the backed-up database file behind the page is one of the shown device's own files: a
// file kept from another device's screens must never be named on this device's page.
bool BelongsToDevice(const QRVmdbackup& record, const std::shared_ptr<qrvDevice>& device) {
  if (!device || !record.origfile) return false;
  std::string folder = FolderPath(device->BackupFolder());
  if (folder.empty()) return false;
  if (folder.back() != '/') folder += '/';
  return record.origfile->NativePath().starts_with(folder);
}

// The SHA-1 of the record's data file. A source table is there to identify the file, so a hash the
// record does not know yet is computed now, under the cover; Esc stops it, and the cell says so.
std::string HashOnDisk(Main& window, QRVmdbackup& record) {
  if (!record.mHash.empty()) return record.mHash;
  WorkCover cover(window);
  WorkPump pump(window);
  // The job reports a percentage: the pump takes it in hundredths.
  const FileHashJob::Result result = FileHashJob::Run(record.Datafile(), [&pump](double percent) {
    return pump.Tick(static_cast<long long>(percent * 100), 100 * 100);
  });
  if (result.outcome == FileHashJob::Outcome::Hashed) {
    record.mHash = result.hex;
    return result.hex;
  }
  Logging::WriteLog("Main.Display_HTML: the source's hash is not known: " + result.reason,
                    Logging::kLevelAlways);
  return result.outcome == FileHashJob::Outcome::Stopped ? "not computed (stopped)"
                                                         : MyLocalizableStrings::kFileReadError();
}

// The source information block: as the page shows it, whether that is cut, and the whole block
// as the export writes it.
struct SourceBlock {
  std::string shown;
  bool cut = false;
  std::function<std::string()> whole;
};

// A property list's HTML form as the block above a page: its long values (an identifier, a hashed
// name) wrap inside the page's width rather than pushing it sideways; a break ends it.
std::string AsBlock(std::string_view list) {
  return std::string("<div style=\"overflow-wrap: anywhere; word-break: break-all\">")
      .append(list)
      .append("</div><br/>");
}

// The device name, identifier and backup date, and the file's name and hash, as a property list
// in its HTML form. The values are the backup's, so the block on the page is cut as any list from
// a backup is; the export writes it whole, built again from the same list.
SourceBlock SourceInformation(Main& window, const std::shared_ptr<qrvDevice>& device, QRVmdbackup& record) {
  if (!device) throw NilObjectException("no current device");
  if (!device->info) throw NilObjectException("the device has no information list");
  auto info = std::make_shared<bplist>();
  info->Key("/Device Name") = Variant(device->name());
  info->Key("/Identifier") = Variant(device->identifier());
  info->Key("/Backup Date") = device->info->KeyValue("/Last Backup Date");
  info->Key("/File name") = Variant(record.name());
  info->Key("/HashOnDisk") = Variant(HashOnDisk(window, record));
  HtmlPart part = PlistPage::FragmentPart(*info, "");
  return {AsBlock(part.html), part.leftOut > 0,
          [info = std::shared_ptr<const bplist>(info)] { return AsBlock(info->private_AsHTMLNoBody()); }};
}

// What the export needs to write the page whole where the page on show may be less than the
// whole: the fragment as the page was given is kept only where the page view cut it, or cut the
// source information above it, and the screen cannot build its whole again.
void KeepForTheWholePage(ScreenState& shown, std::string_view fragment, bool fragmentCut,
                         const std::string& title, SourceBlock source) {
  const bool keepFragment = !shown.wholeFragment && (fragmentCut || source.cut);
  shown.uncutFragment = keepFragment ? std::make_shared<const std::string>(fragment) : nullptr;
  const bool partial = shown.wholeFragment || shown.uncutFragment;
  shown.pageTitle = partial ? title : std::string();
  shown.sourceBlock = partial ? std::move(source.whole) : nullptr;
}

void LogDisplay(bool show) {
  Logging::WriteLog(std::string("Main.Display_HTML") + (show ? "+" : "-") + " mem " +
                        std::to_string(System::MemoryUsedKB()) + "KB",
                    Logging::kLevelAlways);
}

}  // namespace

void Main::UI_HTMLShow(bool show) {
  const bool hadScrollBar = Databox->ScrollBarVertical();
  Databox->SetScrollBarVertical(false);
  if (show) {
    // The page engine starts as the view first shows, before a question is asked over the page:
    // its start takes most of a second, and started with the page's load instead, it took the Esc
    // typed right after the answer to that question.
    MainViewer->PrepareEngine();
    MainViewer->SetVisible(true);
    UI_DataboxShow(is_Wide());
    MainViewer->SetLeft(is_Wide() ? Databox->Width() : 0);
    MainViewer->SetFocus();
    return;
  }
  if (is_Wide() || !is_HTML_visible()) return;
  NavBar::RightButton(true);
  MainViewer->SetLeft(320);
  UI_HTMLBlank();
  if (currentNavNode) {
    if (XmlNodePtr parent = currentNavNode->Parent()) NavTitle->SetLabel(parent->GetAttribute("tit"));
  }
  if (is_databox_visible()) {
    UI_DataboxShow(true);
    Databox->SetScrollBarVertical(hadScrollBar);
  }
}

void Main::UI_HTMLBlank() {
  MainViewer->LoadPage(MainPageTemplate::BlankPage(),
                       FolderPath(ShellServices::Current().PreferencesFolder()));
}

void Main::Display_HTML(bool show, const std::string& title) {
  try {
    if (!show) {
      UI_HTMLShow(false);
      UI_DataboxShow(true);
      LogDisplay(false);
      return;
    }
    // Taken before the source question, whose wait may show another page meanwhile.
    const std::string_view fragment = std::exchange(m_pendingFragment, {});
    UI_HTMLShow(true);
    NavBar::LeftCaption(MyLocalizableStrings::kBackButton());
    NavBar::LeftButton(true);
    const std::string pageTemplate = MainPageTemplate::Text();

    SourceBlock sourceBlock;
    const std::shared_ptr<QRVmdbackup>& source = m_shown.backup;
    if (CurrentSource() == Source::Backup && source && BelongsToDevice(*source, CurrentDevice())) {
      if (Ask({"Include Source Info?", MyLocalizableStrings::kLexNo(), MyLocalizableStrings::kLexYes()})
              .result == MyLocalizableStrings::kLexYes()) {
        sourceBlock = SourceInformation(*this, CurrentDevice(), *source);
      }
    }

    // The net under the screens' own cuts: what the engine is given stays within the bound of the
    // screen on show whatever the screen hands over.
    const std::size_t bound = m_shown.screen ? m_shown.screen->pageBytes : PageCut::kPageBytes;
    const std::optional<std::string> cut = PageCut::Net(fragment, bound);
    if (cut) {
      Logging::WriteLog("Main.Display_HTML: the page is cut at " + std::to_string(cut->size()) + " of " +
                            std::to_string(fragment.size()) + " bytes",
                        Logging::kLevelAlways);
    }
    std::string content = sourceBlock.shown;
    content += cut ? std::string_view(*cut) : fragment;
    m_shown.page = MainPageTemplate::Assemble(pageTemplate, title, content);
    KeepForTheWholePage(m_shown, fragment, cut.has_value(), title, std::move(sourceBlock));
    LoadContent();
  } catch (const std::exception& e) {
    Logging::WriteFailure("Exception Main.Display_HTML", e);
  }
}

void Main::ShowPage(const std::string& fragment, const std::string& title) {
  // Read where it stands, never copied: a fragment may be as long as a runaway screen made it.
  m_pendingFragment = fragment;
  const ScopeExit handed([this] { m_pendingFragment = {}; });
  Display_HTML(true, title);
}

std::string Main::WholePage() const {
  if (!m_shown.wholeFragment && !m_shown.uncutFragment) return Content();
  const std::string pageTemplate = MainPageTemplate::Text();
  std::string content = m_shown.sourceBlock ? m_shown.sourceBlock() : std::string();
  content += m_shown.wholeFragment ? m_shown.wholeFragment() : *m_shown.uncutFragment;
  return MainPageTemplate::Assemble(pageTemplate, m_shown.pageTitle, content);
}

void Main::ShowPageAgain() {
  try {
    UI_HTMLShow(true);
    NavBar::LeftCaption(MyLocalizableStrings::kBackButton());
    NavBar::LeftButton(true);
    LoadContent();
  } catch (const std::exception& e) {
    Logging::WriteFailure("Exception Main.ShowPageAgain", e);
  }
}

void Main::LoadContent() {
  // The plain view runs no script: it is given the page as the load handler leaves it. The page
  // engine is given its long texts in pieces, which it lays out within the page's width. A screen
  // without a page of its own shows the blank page, never anything else.
  const bool runsScripts = MainViewer->UsedEngine() == HTMLViewer::Engine::Web;
  const std::string blank = m_shown.page.empty() ? MainPageTemplate::BlankPage() : std::string();
  const std::string& page = m_shown.page.empty() ? blank : m_shown.page;
  MainViewer->LoadPage(runsScripts ? HtmlCut::TextsInPieces(page, PageCut::kEngineTextBytes)
                                   : MainPageTemplate::AsLoaded(page),
                       FolderPath(ShellServices::Current().SupportFolder()));
  const int width = MainViewer->Width();
  MainViewer->SetWidth(width - 1);
  MainViewer->SetWidth(width);
  LogDisplay(true);
}

}  // namespace qrv
