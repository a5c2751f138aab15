// Showing a screen whole: its list or page, its state, its element and the bar's action button,
// all from its row of the screen table.
#include <string>
#include <utility>

#include "platform/runtime/ScopeExit.h"
#include "platform/xml/XmlNode.h"
#include "ui/controls/DataList.h"
#include "ui/controls/NavBar.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"

namespace qrv {

namespace {

// The row's part of a screen's state: the screen, its word unless the screen gave its own, and the
// action button.
ScreenState Completed(const Screen& screen, ScreenState state) {
  state.screen = &screen;
  if (state.state.empty()) state.state = std::string(screen.state);
  state.exportable = screen.exportable;
  state.page.clear();
  return state;
}

void OfferAction(const Screen& screen, bool exportable) {
  if (screen.caption) NavBar::RightCaption(screen.caption());
  NavBar::RightButton(exportable);
}

}  // namespace

void Main::ShowList(const Screen& screen, std::vector<ListRow> rows, ScreenState state,
                    const std::optional<std::string>& param) {
  {
    // The selection goes with the old rows, but the screen being left keeps the row its pick
    // stored: Back selects it there again.
    const bool wasRefilling = std::exchange(m_refillingList, true);
    const ScopeExit refilled([this, wasRefilling] { m_refillingList = wasRefilling; });
    Databox->DeleteAllRows();
    for (const ListRow& row : rows) Databox->AddListRow(row);
  }
  ReplaceShown(Completed(screen, std::move(state)));
  UI_DataboxShow(true);
  // Shown under a working cover (a listing that runs on), it is what the cover uncovers.
  m_hasDatabox = true;
  m_hasHTML = false;
  OfferAction(screen, exportable());
  if (param) NAV_PushNode(std::string(screen.name), "", *param, false);
  if (!screen.hook.empty() && !isBackBtn) RunTestHook(std::string(screen.hook));
}

void Main::ShowPage(const Screen& screen, const std::string& fragment, ScreenState state,
                    const std::string& param) {
  // The state first: the page's source information names the new screen's file, never the last.
  ReplaceShown(Completed(screen, std::move(state)));
  ShowPage(fragment);
  m_hasHTML = true;
  m_hasDatabox = is_Wide();
  NAV_PushNode(std::string(screens::kPage), std::string(screen.name), param, false);
  OfferAction(screen, exportable());
  if (!screen.hook.empty()) RunTestHook(std::string(screen.hook));
}

void Main::UI_OfferAction() {
  const Screen* screen = currentNavNode ? screens::Of(*currentNavNode) : nullptr;
  if (screen && screen->captionOf) {
    NavBar::RightCaption(screen->captionOf(*this));
  } else if (screen && screen->caption) {
    NavBar::RightCaption(screen->caption());
  }
  NavBar::RightButton(exportable());
}

}  // namespace qrv
