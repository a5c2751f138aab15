// The state of the screen on show, replaced whole whenever a screen opens.
#include <utility>

#include "platform/xml/XmlNode.h"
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
