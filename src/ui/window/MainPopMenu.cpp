/*
 * Offers a list of choices and leaves the answer in the window's fields. An item is a label, with
 * an optional value after a Tab. The phone form is a list, PopDown, on a drawn background,
 * PopCanvas: UI_PopMenuPhone shows both and waits in a loop, while the mouse and key handlers
 * store the answer and hide the controls, which ends the wait. The other form builds a MenuItem
 * tree and takes the answer from its PopUp call.
 */
#include <algorithm>

#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/MenuItem.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"
#include "ui/controls/DataList.h"
#include "ui/controls/ImageBorder.h"
#include "ui/window/Main.h"
#include "ui/window/MainSupport.h"

namespace qrv {

namespace {

constexpr int kWidestStart = 60;

// The value part of an item: "\t" becomes a Tab, then "\r" the line ending.
std::string DecodeValue(const std::string& value) {
  return ReplaceAll(ReplaceAll(value, "\\t", "\t"), "\\r", mainsupport::kEndOfLine);
}

}  // namespace

// For an item with label Name and value abc, the phone form puts Name in m_UI_AlertResult and abc
// in UI_PopMenuParam; the other puts abc in m_UI_AlertResult and leaves UI_PopMenuParam alone.
void Main::UI_PopMenu(const std::vector<std::string>& items, int minimumRows) {
  if (buildSettings::UI_enablePhonePopup()) {
    UI_PopMenuPhone(items, minimumRows);
  } else {
    UI_PopMenuMac(items);
  }
}

void Main::UI_PopMenuPhone(const std::vector<std::string>& items, int minimumRows) {
  // A quit closes the window while the menu waits; it stays alive until the wait is over.
  const auto keepAlive = Window::ExistingInstance<Main>();
  m_UI_AlertResult.clear();
  UI_PopMenuParam.clear();
  // Events run during the wait and may open another pop-up on the same controls. The number tells
  // this call whether the menu is still its own.
  const unsigned turn = ++m_popTurn;
  popMenu = mainsupport::AppPicture("Pop2");
  Graphics& g = PopCanvas->Graphics();
  g.SetTextFont(PopDown->TextFont());
  g.SetTextSize(PopDown->TextSize());
  PopDown->DeleteAllRows();
  int widest = kWidestStart;
  for (const std::string& item : items) {
    const std::string label = NthField(item, "\t", 1);
    PopDown->AddRow(label);
    if (CountFields(item, "\t") > 1) {
      PopDown->SetRowTag(PopDown->LastIndex(), Variant(DecodeValue(NthField(item, "\t", 2))));
    }
    widest = std::max(widest, static_cast<int>(g.StringWidth(label) + 6));
  }
  const int count = static_cast<int>(items.size());
  const int rh = PopDown->RowHeight();
  const int w = widest + 80;
  // About half the items are shown, up to 7 rows unless minimumRows is higher. With 10 items, rows
  // of 30 and minimumRows 0, shown is 6 and h is min(340, 220) = 220. The first term keeps a short
  // menu from growing taller than its items.
  const int shown = static_cast<int>(std::max<double>(minimumRows, std::min(7.0, count / 2.0 + 1)));
  const int h = std::min(count * rh + 40, shown * rh + 40);
  const int rowTop =
      Databox->Top() + (Databox->ListIndex() - Databox->ScrollPosition()) * Databox->RowHeight();
  PopCanvas->SetBounds(Databox->Width() - w - 12, rowTop, w, h);
  // A menu that would pass the list's lower edge is moved up to end near the selected row, with
  // another background.
  if (Databox->Top() + Databox->Height() < PopCanvas->Top() + h) {
    popMenu = mainsupport::AppPicture("Pop4");
    PopCanvas->SetTop(rowTop - h + 52);
  }
  PopCanvas->SetBackdrop(popMenu ? ImageBorder::StretchImage(popMenu, w, h)
                                 : std::make_shared<Picture>(w, h, 32));
  PopDown->SetBounds(PopCanvas->Left() + 19, PopCanvas->Top() + 19, w - 50, h - 40);
  PopCanvas->SetVisible(true);
  PopDown->SetVisible(true);
  PopDown->SetFocus();
  PopDown->SetListIndex(0);

  DialogRequest request;
  request.kind = DialogRequest::Kind::PopUpMenu;
  for (int row = 0; row < PopDown->ListCount(); ++row) request.buttons.push_back(PopDown->Cell(row, 0));
  // A choice supplied by the hook goes through the same key handler as the user's, which hides
  // PopDown, so the loop below has nothing to wait for.
  if (auto choice = DialogHooks::OfferChoice(request)) {
    if (choice->index < 0) {
      PopDown_KeyDown(std::string(mainsupport::kKeyEsc));
    } else {
      PopDown->SetListIndex(choice->index);
      PopDown_KeyDown(std::string(mainsupport::kKeyReturn));
    }
  }
  while (PopDown->Visible() && turn == m_popTurn) {
    if (Application::Quitting()) {
      m_UI_AlertResult.clear();
      ClosePopMenu();
      break;
    }
    mainsupport::WaitTurn();
  }
  // A newer pop-up opened meanwhile took the menu over: this one was not answered.
  if (turn != m_popTurn) {
    m_UI_AlertResult.clear();
    UI_PopMenuParam.clear();
  }
}

void Main::ClosePopMenu() {
  PopCanvas->SetVisible(false);
  PopDown->SetVisible(false);
}

void Main::PopDown_Open() { PopDown->SetTextFont(mainsupport::PreferredFont()); }

// Both answers were emptied when the menu opened, so losing the focus before a choice is stored
// counts as no answer.
void Main::PopDown_LostFocus() { ClosePopMenu(); }

bool Main::PopDown_CellClick(int row, int column, int x, int y) {
  (void)row;
  (void)column;
  (void)x;
  (void)y;
  ChoosePopMenuRow();
  return false;
}

void Main::ChoosePopMenuRow() {
  const int selected = PopDown->ListIndex();
  if (selected >= 0) {
    m_UI_AlertResult = PopDown->Cell(selected, 0);
    UI_PopMenuParam = PopDown->RowTag(selected).StringValue();
  }
  // The answer is stored before this line, since moving the focus to Databox can close the menu
  // through PopDown_LostFocus and end the wait.
  UI_DataboxShow(true);
  ClosePopMenu();
}

bool Main::PopDown_KeyDown(const std::string& key) {
  if (mainsupport::IsReturn(key)) {
    ChoosePopMenuRow();
    return true;
  }
  if (key == mainsupport::kKeyEsc) {
    m_UI_AlertResult.clear();
    UI_PopMenuParam.clear();
    UI_DataboxShow(true);
    ClosePopMenu();
    return true;
  }
  return false;
}

// With rows of 30 in a height of 180, y below 15 moves the selection one row up and y above 165
// one row down, stopping at the ends; between them the row under the pointer is taken.
void Main::PopDown_MouseMove(int x, int y) {
  (void)x;
  const int rh = PopDown->RowHeight();
  const int selected = PopDown->ListIndex();
  if (y < rh / 2.0) {
    if (selected > 0) PopDown->SetListIndex(selected - 1);
  } else if (y > PopDown->Height() - rh / 2.0) {
    if (selected < PopDown->ListCount() - 1) PopDown->SetListIndex(selected + 1);
  } else {
    const int row = PopDown->RowFromXY(x, y);
    if (row >= 0 && row != selected) PopDown->SetListIndex(row);
  }
}

// Draws arrows for rows out of view. With 6 of 10 rows fitting and the first at 2, both appear; at
// 4 the lower one goes, as 4 + 6 reaches 10.
void Main::PopDown_Change() {
  const int rh = PopDown->RowHeight();
  if (rh <= 0) return;
  const int fit = PopDown->Height() / rh;
  if (fit >= PopDown->ListCount()) return;
  PicturePtr backdrop = PopCanvas->Backdrop();
  if (!backdrop || !popMenu) return;
  const int w = PopCanvas->Width();
  const int h = PopCanvas->Height();
  Graphics& g = backdrop->Graphics();
  // A fresh background wipes out the arrows of the last call.
  g.DrawPicture(*ImageBorder::StretchImage(popMenu, w, h), 0, 0);
  const double cx = static_cast<int>((w - 50) / 2.0 + 19);
  const int first = PopDown->ScrollPosition();
  if (first != 0) {
    g.SetForeColor(Color::RGB(64, 64, 64));
    g.FillPolygon({cx, 12, cx + 30, 32, cx - 30, 32});
  }
  if (first + fit < PopDown->ListCount()) {
    g.SetForeColor(Color::RGB(128, 128, 128));
    g.FillPolygon({cx, h - 14.0, cx + 30, h - 34.0, cx - 30, h - 34.0});
  }
  PopCanvas->Refresh(true);
}

void Main::UI_PopMenuMac(const std::vector<std::string>& items) {
  m_UI_AlertResult.clear();
  try {
    auto root = std::make_shared<MenuItem>();
    for (const std::string& item : items) {
      if (item == "-") {
        root->Append(std::make_shared<MenuItem>("", "-"));
        continue;
      }
      auto entry = std::make_shared<MenuItem>("", NthField(item, "\t", 1));
      entry->SetTag(Variant(CountFields(item, "\t") > 1 ? DecodeValue(NthField(item, "\t", 2))
                                                        : NthField(item, "\t", 1)));
      root->Append(entry);
    }
    if (MenuItemPtr chosen = root->PopUp()) m_UI_AlertResult = chosen->Tag().StringValue();
  } catch (const std::exception& e) {
    // A menu that cannot be built or shown counts as dismissed; the user sees nothing of it.
    Logging::WriteFailure("Main.UI_PopMenuMac", e, Logging::kLevelTrace);
    m_UI_AlertResult.clear();
  }
}

}  // namespace qrv
