/*
 * Keeps a tree of menu items and turns it into toolkit menus. A parent holds its children by
 * shared pointers and a child points back with a plain one, which is cleared when the child is
 * removed or the parent ends. Edits to the tree, a text, a shortcut or the visibility raise one
 * counter that all trees share. FillMenu builds a toolkit menu from an item's children and reports
 * a choice through a callback; PopUp uses it to return the chosen item once the menu has closed.
 */
#include "platform/gui/MenuItem.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>

#include "platform/gui/GuiInternals.h"
#include "platform/gui/MenuWidgets.h"
#include "platform/gui/ShownText.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

std::uint64_t& GenerationCounter() {
  static std::uint64_t generation = 1;
  return generation;
}
void Changed() { ++GenerationCounter(); }

MenuItem::PopUpHook& PopUpHookSlot() {
  static MenuItem::PopUpHook hook;
  return hook;
}

}  // namespace

MenuItem::MenuItem(std::string name, std::string text, Kind kind)
    : name_(std::move(name)), text_(std::move(text)), kind_(kind) {}

MenuItem::~MenuItem() {
  // A child held elsewhere outlives this item, and its plain back pointer would dangle.
  for (auto& child : children_) child->parent_ = nullptr;
}

void MenuItem::SetName(const std::string& name) { name_ = name; }

void MenuItem::SetText(const std::string& text) {
  text_ = text;
  Changed();
}

void MenuItem::SetKeyboardShortcut(const std::string& shortcut) {
  shortcut_ = shortcut;
  Changed();
}

void MenuItem::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

void MenuItem::Append(MenuItemPtr item) { Insert(Count(), std::move(item)); }

// All checks come before the first change, so a refused item leaves the tree and the counter as
// they were. An index equal to Count() appends.
void MenuItem::Insert(int index, MenuItemPtr item) {
  if (!item) throw NilObjectException("No menu item to add");
  if (index < 0 || index > Count()) throw OutOfBoundsException("No place for a menu item at that index");
  if (item->parent_) throw InvalidArgumentException("The menu item already belongs to a menu");
  // The item has no parent here, so it could close a loop only as this item itself or as the root
  // above it; the walk up finds both.
  for (const MenuItem* p = this; p; p = p->parent_) {
    if (p == item.get()) throw InvalidArgumentException("A menu item cannot contain itself");
  }
  item->parent_ = this;
  children_.insert(children_.begin() + index, std::move(item));
  Changed();
}

void MenuItem::Remove(int index) {
  if (index < 0 || index >= Count()) throw OutOfBoundsException("No menu item at that index");
  // Cleared before the erase, which may destroy the child; a child held elsewhere may then be
  // inserted again.
  children_[static_cast<std::size_t>(index)]->parent_ = nullptr;
  children_.erase(children_.begin() + index);
  Changed();
}

MenuItemPtr MenuItem::Item(int index) const {
  if (index < 0 || index >= Count()) throw OutOfBoundsException("No menu item at that index");
  return children_[static_cast<std::size_t>(index)];
}

MenuItemPtr MenuItem::Child(const std::string& name) const {
  for (const auto& child : children_) {
    if (CIEquals(child->name_, name)) return child;
  }
  return nullptr;
}

// Searches depth first: a match deep inside the first menu wins over a later direct child of the
// same name.
MenuItemPtr MenuItem::FindItem(const std::string& name) const {
  for (const auto& child : children_) {
    if (CIEquals(child->name_, name)) return child;
    if (auto found = child->FindItem(name)) return found;
  }
  return nullptr;
}

void MenuItem::ForEach(const std::function<void(MenuItem&)>& fn) {
  fn(*this);
  // Copied after fn ran on this item, so children it just added are visited too; the copy also
  // keeps each child alive during its visit.
  const auto children = children_;  // fn may change the tree
  for (const auto& child : children) child->ForEach(fn);
}

MenuItemPtr MenuItem::PopUp() {
  if (PopUpHookSlot()) {
    const auto hook = PopUpHookSlot();  // the hook may replace itself while it runs
    return hook(*this);
  }
  gui::EnsureToolkit();
  QMenu menu;
  MenuItemPtr chosen;
  bool done = false;
  // shared_from_this needs an item owned by a shared pointer, as every child in the tree is.
  gui::FillMenu(menu, *this, [&](MenuItem& item) {
    chosen = std::static_pointer_cast<MenuItem>(item.shared_from_this());
  });
  QObject::connect(&menu, &QMenu::aboutToHide, [&done] { done = true; });
  menu.popup(QCursor::pos());
  // Wait as an alert does, so that timers and threads go on meanwhile.
  while (!done && menu.isVisible()) Application::DoEvents(10);
  // The chosen action's signal comes after the menu hid.
  Application::DoEvents(-1);
  return chosen;
}

void MenuItem::SetPopUpHookForTesting(PopUpHook hook) { PopUpHookSlot() = std::move(hook); }

std::string MenuItem::PortableShortcut(const std::string& shortcut) {
  // Made once: every menu item's shortcut passes here each time its menu opens.
  static const QRegularExpression command(QStringLiteral("\\b(Cmd|Command)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString s = gui::Q(shortcut);
  // Whole words only, in any case: "cmd+Shift+S" becomes "Ctrl+Shift+S". The toolkit reads Ctrl as
  // the Command key on macOS.
  s.replace(command, QStringLiteral("Ctrl"));
  return gui::S(s);
}

std::uint64_t MenuItem::Generation() { return GenerationCounter(); }

bool MenuItem::Action() { return onAction ? onAction() : false; }

namespace gui {

void FillMenu(QMenu& menu, MenuItem& item, const std::function<void(MenuItem&)>& chosen) {
  menu.clear();
  for (int i = 0; i < item.Count(); ++i) {
    const MenuItemPtr child = item.Item(i);
    if (!child->Visible()) continue;
    if (child->IsSeparator()) {
      menu.addSeparator();
      continue;
    }
    // An item with children becomes a submenu and never reaches `chosen` itself; its shortcut,
    // check mark and kind are not used. Hidden children count here, so the submenu may be empty.
    if (child->Count() > 0) {
      QMenu* sub = menu.addMenu(Q(ShownText::Head(child->Text(), TextBound::kLine)));
      sub->setEnabled(child->Enabled());
      FillMenu(*sub, *child, chosen);
      continue;
    }
    // An item stays on one line: only a line's first part of its text is laid out.
    QAction* action = menu.addAction(Q(ShownText::Head(child->Text(), TextBound::kLine)));
    if (!child->KeyboardShortcut().empty()) {
      action->setShortcut(QKeySequence(Q(MenuItem::PortableShortcut(child->KeyboardShortcut()))));
    }
    action->setEnabled(child->Enabled());
    // Checkable only while checked, so an unchecked item shows no empty check box.
    action->setCheckable(child->Checked());
    action->setChecked(child->Checked());
    // The role is always set, because the toolkit's default on macOS guesses it from the text and
    // may move an item to the application menu.
    switch (child->ItemKind()) {
      case MenuItem::Kind::Quit:
        action->setMenuRole(QAction::QuitRole);
        break;
      case MenuItem::Kind::Preferences:
        action->setMenuRole(QAction::PreferencesRole);
        break;
      case MenuItem::Kind::About:
        action->setMenuRole(QAction::AboutRole);
        break;
      case MenuItem::Kind::Normal:
        action->setMenuRole(QAction::NoRole);
        break;
    }
    // The action must not keep the item alive; if the item is gone when the action fires, nothing
    // is reported.
    std::weak_ptr<MenuItem> weak = child;
    QObject::connect(action, &QAction::triggered, [weak, chosen] {
      if (auto it = weak.lock()) chosen(*it);
    });
  }
}

}  // namespace gui

}  // namespace qrv
