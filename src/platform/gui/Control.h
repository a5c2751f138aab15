#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Object.h"

namespace qrv {

class Window;
namespace gui {
struct ControlAccess;
}

// The base of every control. A control belongs to one window once added to it (Window::Add).
//
// Geometry is in window coordinates (the content area's top left is 0, 0) for every control,
// also for those inside another control: Parent only ties a child to its parent, so that moving
// the parent moves it, hiding or disabling the parent hides or disables it, and Tab runs through
// the children of one parent in TabIndex order. Stacking and hit-testing follow creation order:
// a control added later lies above those added before it.
//
// Edge locks keep the distance from a window edge when the window is resized: LockRight with
// LockLeft stretches, LockRight alone moves, and the same for Top and Bottom. They refer to the
// window's edges also for nested controls.
//
// Events: each is a virtual function whose default calls the matching handler in `events` (or
// the subclass's own handler set), so a window binds handlers per control and a subclass may
// take an event over. Functions answering bool mean "handled". An exception escaping a handler
// goes to the application's unhandled-exception route.
class Control : public Object {
public:
  Control();
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  // The window the control was added to; nullptr before, and after the window went away.
  qrv::Window* OwnerWindow() const { return window_; }
  Control* Parent() const { return parent_; }
  const std::vector<Control*>& Children() const { return children_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Moving a control moves its children with it.
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  void SetBounds(int left, int top, int width, int height);
  bool Contains(int x, int y) const {
    return x >= left_ && y >= top_ && x < left_ + width_ && y < top_ + height_;
  }

  // Visible is the control's own setting; IsVisible also needs every ancestor visible.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool IsVisible() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const;

  bool LockLeft() const { return lockLeft_; }
  bool LockTop() const { return lockTop_; }
  bool LockRight() const { return lockRight_; }
  bool LockBottom() const { return lockBottom_; }
  void SetLocks(bool left, bool top, bool right, bool bottom);
  void SetLockLeft(bool v) { lockLeft_ = v; }
  void SetLockTop(bool v) { lockTop_ = v; }
  void SetLockRight(bool v) { lockRight_ = v; }
  void SetLockBottom(bool v) { lockBottom_ = v; }

  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int index);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool stop);
  void SetFocus();
  bool HasFocus() const;

  // Asks for the control to be drawn again; with eraseBackground its background first.
  virtual void Refresh(bool eraseBackground = true);
  void Invalidate(bool eraseBackground = true) { Refresh(eraseBackground); }

  const std::string& TextFont() const { return textFont_; }
  void SetTextFont(const std::string& font);
  // TextSize counts in TextUnit; 0 is the interface font's size whatever the unit. Like the rest of
  // the layer, a point is a pixel (the 72-dots-per-inch coordinates the program is laid out in).
  double TextSize() const { return textSize_; }
  void SetTextSize(double size);
  enum class FontUnit { Default, Pixel, Point, Inch, Millimeter };
  FontUnit TextUnit() const { return textUnit_; }
  void SetTextUnit(FontUnit unit);
  // TextSize in pixels.
  double TextSizeInPixels() const;
  bool Bold() const { return bold_; }
  void SetBold(bool bold);
  bool Italic() const { return italic_; }
  void SetItalic(bool italic);
  bool Underline() const { return underline_; }
  void SetUnderline(bool underline);
  // The tip shown when the pointer rests on the control; it shows the tag's first part only
  // (ShownText::Head with TextBound's bound of a block). HelpTag gives the tag as set.
  const std::string& HelpTag() const { return helpTag_; }
  void SetHelpTag(const std::string& tag);
  // With AutoDeactivate (the default) the control takes the inactive look while its window is not
  // the active one; without it the control keeps its active look.
  bool AutoDeactivate() const { return autoDeactivate_; }
  void SetAutoDeactivate(bool autoDeactivate);

  struct Events {
    std::function<void()> Open;
    std::function<void()> GotFocus;
    std::function<void()> LostFocus;
    std::function<bool(const std::string& key)> KeyDown;
    std::function<bool(int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseUp;
    std::function<void(int x, int y)> MouseDrag;
    std::function<void(int x, int y)> MouseMove;
    std::function<void()> MouseEnter;
    std::function<void()> MouseExit;
  };
  Events events;

  struct Impl;
  Impl& impl() const { return *impl_; }

protected:
  // Key texts follow the framework: Return "\r", Esc "\x1b", Tab "\t", Backspace "\b", arrows
  // left/right/up/down "\x1c".."\x1f", otherwise the typed characters. Mouse positions are in
  // the control's own coordinates.
  virtual void Open();
  virtual void GotFocus();
  virtual void LostFocus();
  virtual bool KeyDown(const std::string& key);
  // true captures the mouse: MouseDrag and MouseUp follow.
  virtual bool MouseDown(int x, int y);
  virtual void MouseUp(int x, int y);
  virtual void MouseDrag(int x, int y);
  virtual void MouseMove(int x, int y);
  virtual void MouseEnter();
  virtual void MouseExit();

  // For subclasses: the font settings changed, the widget should follow.
  virtual void FontChanged();
  // Deletes the widget now; subclasses whose widget reports to them through signals call it
  // from their destructor, so no signal reaches a half-destroyed control.
  void DestroyWidget();

private:
  friend class qrv::Window;
  friend struct gui::ControlAccess;

  void ApplyVisibility();
  void ApplyEnabled();
  void MoveBy(int dx, int dy);

  std::unique_ptr<Impl> impl_;
  std::string name_;
  qrv::Window* window_ = nullptr;
  Control* parent_ = nullptr;
  std::vector<Control*> children_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 100;
  int height_ = 100;
  bool visible_ = true;
  bool enabled_ = true;
  bool lockLeft_ = true;
  bool lockTop_ = true;
  bool lockRight_ = false;
  bool lockBottom_ = false;
  int tabIndex_ = 0;
  bool tabStop_ = true;
  std::string textFont_ = "System";
  double textSize_ = 0;
  FontUnit textUnit_ = FontUnit::Default;
  bool autoDeactivate_ = true;
  bool bold_ = false;
  bool italic_ = false;
  bool underline_ = false;
  std::string helpTag_;
  bool opened_ = false;
};

using ControlPtr = std::shared_ptr<Control>;

}  // namespace qrv
