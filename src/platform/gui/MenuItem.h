#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Object.h"
#include "platform/text/Variant.h"

namespace qrv {

class MenuItem;
using MenuItemPtr = std::shared_ptr<MenuItem>;

// An item of a menu bar or a menu, with its children. Text may hold "&" before the access key;
// the text "-" makes a separator. KeyboardShortcut is written as "Cmd+S" (Cmd is Ctrl here) or
// "Ctrl+Shift+D". Names are compared ignoring case.
//
// Enabled is what the menu shows; the EnableMenuItems pass (before a menu opens and before a
// shortcut or a choice is handled) first sets every item's Enabled to its AutoEnable, then lets
// the window and after it the application enable or disable what they want.
//
// When an item is chosen: its Action event runs; if that does not handle it, the window's menu
// handler of that name; if none handles it, the application's.
class MenuItem : public Object {
public:
  enum class Kind { Normal, Quit, Preferences, About };

  explicit MenuItem(std::string name = "", std::string text = "", Kind kind = Kind::Normal);
  ~MenuItem() override;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  const std::string& KeyboardShortcut() const { return shortcut_; }
  void SetKeyboardShortcut(const std::string& shortcut);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool AutoEnable() const { return autoEnable_; }
  void SetAutoEnable(bool autoEnable) { autoEnable_ = autoEnable; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked) { checked_ = checked; }
  const Variant& Tag() const { return tag_; }
  void SetTag(Variant tag) { tag_ = std::move(tag); }
  Kind ItemKind() const { return kind_; }
  bool IsSeparator() const { return text_ == "-"; }

  void Append(MenuItemPtr item);
  void Insert(int index, MenuItemPtr item);
  void Remove(int index);
  int Count() const { return static_cast<int>(children_.size()); }
  // 0-based; OutOfBoundsException outside.
  MenuItemPtr Item(int index) const;
  MenuItem* Parent() const { return parent_; }
  // A direct child by name, or nullptr.
  MenuItemPtr Child(const std::string& name) const;
  // This item's subtree, depth first, by name; nullptr when there is none.
  MenuItemPtr FindItem(const std::string& name) const;
  // Every item of the subtree, this one first.
  void ForEach(const std::function<void(MenuItem&)>& fn);

  // Shows the children as a pop-up menu at the pointer and waits (handling events) until one is
  // chosen or the menu is dismissed. Returns the chosen item (at any depth), or nullptr. The
  // chosen item's Action event does not run; the caller acts on the answer.
  MenuItemPtr PopUp();
  // Answers PopUp in tests instead of the menu.
  using PopUpHook = std::function<MenuItemPtr(const MenuItem& menu)>;
  static void SetPopUpHookForTesting(PopUpHook hook);

  // The shortcut as the toolkit writes it ("Cmd+S" gives "Ctrl+S").
  static std::string PortableShortcut(const std::string& shortcut);
  // Changes whenever any menu's structure, texts or shortcuts change (menus are rebuilt then).
  static std::uint64_t Generation();

  std::function<bool()> onAction;
  // The item was chosen; true when handled. The default runs onAction.
  virtual bool Action();

private:
  std::string name_;
  std::string text_;
  std::string shortcut_;
  bool enabled_ = true;
  bool autoEnable_ = true;
  bool visible_ = true;
  bool checked_ = false;
  Variant tag_;
  Kind kind_;
  MenuItem* parent_ = nullptr;
  std::vector<MenuItemPtr> children_;
};

}  // namespace qrv
