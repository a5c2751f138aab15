// The state of the screen on show, replaced whole whenever a screen opens.
#include <algorithm>
#include <utility>

#include "platform/runtime/ScopeExit.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/controls/NavBarTitle.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

bool IsPage(const ScreenState& state) { return state.screen != nullptr && state.screen->page; }

}  // namespace

void Main::ReplaceShown(ScreenState next) {
  if (IsPage(next)) {
    // A page over a list keeps the list below it; a page over a page keeps the same list.
    if (!IsPage(m_shown)) m_underPage = std::move(m_shown);
    // A page is known by the word of the list it lies over, unless it has its own, and comes
    // from the list's database unless it names another. Its records are its own: none of the
    // list's.
    if (next.state.empty()) next.state = m_underPage.state;
    if (!next.backup) next.backup = m_underPage.backup;
  } else {
    m_underPage = {};
  }
  m_shown = std::move(next);
  m_pictureOver.reset();
  ++m_shownGeneration;
  NavBar::RightButton(m_shown.exportable);
}

void Main::UncoverShown() {
  if (IsPage(m_shown)) m_shown = std::exchange(m_underPage, {});
  m_pictureOver.reset();
  NavBar::RightButton(m_shown.exportable);
}

void Main::KeepUnderPicture(ScreenState below, std::string title, std::string path) {
  m_pictureOver = PictureOver{std::exchange(m_shown, std::move(below)), std::move(title), std::move(path)};
  NavBar::RightButton(m_shown.exportable);
}

void Main::PictureGone() {
  if (!m_pictureOver) return;
  NavTitle->SetLabel(m_pictureOver->titleBelow);
  m_pictureOver.reset();
  NavBar::RightButton(m_shown.exportable);
}

const Screen* Main::ActionScreen() const {
  if (m_pictureOver) return m_pictureOver->state.screen;
  return currentNavNode ? screens::Of(*currentNavNode) : nullptr;
}

std::string Main::ActionParam() const {
  if (m_pictureOver) return m_pictureOver->path;
  return currentNavNode ? currentNavNode->GetAttribute("param") : std::string();
}

std::optional<Main::BelowLink> Main::PageBelowLink() const {
  if (!IsPage(m_shown) || m_pictureOver) return std::nullopt;
  BelowLink below;
  below.shown = m_shown;
  below.underPage = m_underPage;
  const int count = Databox->ListCount();
  below.rows.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int row = 0; row < count; ++row) below.rows.push_back(Databox->Row(row));
  below.listIndex = Databox->ListIndex();
  below.scrollPosition = Databox->ScrollPosition();
  below.title = NavTitle->Label();
  below.caption = NavBar::RightCaption();
  below.actionShown = ExportBtn->Visible();
  return below;
}

void Main::KeepBelowLink(std::optional<BelowLink> below, const XmlNodePtr& from) {
  if (!below || !from || !currentNavNode || currentNavNode->SameNode(from)) return;
  const XmlNodePtr parent = currentNavNode->Parent();
  if (!parent || !parent->SameNode(from)) return;
  below->link = currentNavNode;
  m_belowLink = std::move(below);
}

std::optional<Main::BelowLink> Main::TakeBelowLink() {
  if (!m_belowLink || !currentNavNode || !m_belowLink->link->SameNode(currentNavNode)) return std::nullopt;
  return std::exchange(m_belowLink, std::nullopt);
}

void Main::ShowBelowLink(BelowLink below) {
  {
    // The rows come back as they were; taking the link's rows away is no choice of the user's, so
    // the element keeps the row its pick noted.
    const bool wasRefilling = std::exchange(m_refillingList, true);
    const ScopeExit refilled([this, wasRefilling] { m_refillingList = wasRefilling; });
    Databox->DeleteAllRows();
    for (const ListRow& row : below.rows) Databox->AddListRow(row);
  }
  m_shown = std::move(below.shown);
  m_underPage = std::move(below.underPage);
  m_pictureOver.reset();
  ++m_shownGeneration;
  const bool page = IsPage(m_shown);
  m_hasHTML = page;
  m_hasDatabox = !page || is_Wide();
  UI_DataboxShow(true);
  if (below.listIndex >= 0) Databox->SetListIndex(below.listIndex);
  Databox->SetScrollPosition(below.scrollPosition);
  NavTitle->SetLabel(below.title);
  NavBar::LeftButton(NAV_HasScreenBelow());
  if (page) ShowPageAgain();
  NavBar::RightCaption(below.caption);
  NavBar::RightButton(below.actionShown);
}

std::string Main::TitleInForce() const {
  if (m_pictureOver) return m_pictureOver->titleBelow;
  return NavTitle ? NavTitle->Text() : std::string();
}

const ScreenState& Main::InForce() const {
  // In the wide form a page stands beside its list without an element of its own.
  const bool pageElement = currentNavNode && screens::IsScreen(currentNavNode->Name(), screens::kPage);
  return IsPage(m_shown) && !pageElement ? m_underPage : m_shown;
}

}  // namespace qrv
