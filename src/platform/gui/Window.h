#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/gui/Color.h"
#include "platform/gui/Control.h"
#include "platform/gui/MenuBar.h"
#include "platform/gui/MenuHandlerRegistry.h"
#include "platform/gui/MenuItem.h"
#include "platform/gui/Picture.h"
#include "platform/runtime/Object.h"
#include "platform/text/Variant.h"

namespace qrv {

// One operation of a window that the test harness can list and call by name.
struct WindowOperation {
  std::string name;
  int arity = 0;
  std::function<Variant(const std::vector<Variant>& arguments)> invoke;
};

// A window: the framework's generic window class, subclassed by the program's windows.
//
// Instance<T>() is the one-instance accessor: the first call makes the T, registers it (so a
// call made while it is being built finds it), runs Build (where a subclass creates its
// controls and menu handlers), the controls' Open events in creation order, then the window's
// Open, and shows it unless Visible was set false. After the window closed, the next call
// makes a new one.
//
// Left, Top, Width and Height are the content area in screen coordinates (below the menu bar).
// Controls are added with Add and live as long as the window.
class Window : public Object {
public:
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  template <class T>
  static std::shared_ptr<T> Instance() {
    static_assert(std::is_base_of_v<Window, T>);
    const std::type_index key(typeid(T));
    if (auto existing = FindInstance(key)) return std::static_pointer_cast<T>(existing);
    auto window = std::make_shared<T>();
    RegisterInstance(key, window);
    try {
      window->OpenWindow();
    } catch (...) {
      UnregisterInstance(window.get());
      throw;
    }
    return window;
  }
  // A one-instance window that closes is let go at the next turn of the application's loop
  // (Application::SetLoopTurnHook, set by GuiApplication), not at once: code that was waiting
  // inside it (an alert, a listing) goes on running on it until it returns to the loop.
  static void ReleaseClosedWindows();

  // The instance when one is open, else nullptr (never makes one).
  template <class T>
  static std::shared_ptr<T> ExistingInstance() {
    return std::static_pointer_cast<T>(FindInstance(std::type_index(typeid(T))));
  }

  // Makes a control of type T, named, inside parent (nullptr: directly on the window), and adds
  // it above every control added before. The control's Open event runs with the window's
  // opening, or at once when the window is already open.
  template <class T, class... Args>
  std::shared_ptr<T> Add(const std::string& name, Control* parent = nullptr, Args&&... args) {
    auto control = std::make_shared<T>(std::forward<Args>(args)...);
    AddControl(control, name, parent);
    return control;
  }
  void AddControl(const ControlPtr& control, const std::string& name, Control* parent = nullptr);
  // By name, ignoring case; nullptr when there is none.
  Control* ControlNamed(const std::string& name) const;
  const std::vector<ControlPtr>& Controls() const { return controls_; }
  // The topmost visible control at a point of the content area (the last added wins).
  Control* ControlAt(int x, int y) const;

  // Showing and closing. Close asks CancelClose first and answers whether the window closed.
  // Application::Quit goes through every open window the same way, with appQuitting true (see
  // GuiApplication).
  void Show();
  void Hide();
  bool Close();
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool IsOpen() const { return opened_ && !closed_; }
  // Shows the window and handles events until it is hidden or closed. A modal hook, when set,
  // is called once the window shows, so tests can answer it.
  void ShowModal();
  // The same, attached to parent and modal for it alone: the parent takes no input meanwhile.
  // A Sheet appears centred across the parent's top edge, a Drawer beside its right edge (at
  // its own Top); other frames where their Placement puts them, parent meaning this parent.
  void ShowModalWithin(Window& parent);
  using ModalHook = std::function<void(Window& window)>;
  static void SetModalHookForTesting(ModalHook hook);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  // The size is kept between the minimum and the maximum; locked controls follow. This also
  // works when the window is not Resizeable, which only keeps the user from resizing it.
  void SetBounds(int left, int top, int width, int height);
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  int MaxWidth() const { return maxWidth_; }
  int MaxHeight() const { return maxHeight_; }
  void SetMinimumSize(int width, int height);
  void SetMaximumSize(int width, int height);

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  enum class FrameKind { Document, MovableModal, Modal, Floating, PlainBox, Sheet, Drawer };
  FrameKind Frame() const { return frame_; }
  void SetFrame(FrameKind frame);
  bool Resizeable() const { return resizeable_; }
  void SetResizeable(bool resizeable);
  bool CloseButton() const { return closeButton_; }
  void SetCloseButton(bool shown);
  bool MinimizeButton() const { return minimizeButton_; }
  void SetMinimizeButton(bool shown);
  bool MaximizeButton() const { return maximizeButton_; }
  void SetMaximizeButton(bool shown);
  bool FullScreen() const { return fullScreen_; }
  void SetFullScreen(bool fullScreen);
  // Where the window first appears: as placed (Left, Top); centred on its parent window; centred
  // on the main screen; or centred on the screen that shows its parent. The parent is the window
  // given to ShowModalWithin, or else the active window; without one, the main screen counts.
  enum class Placement { Default, ParentWindow, MainScreen, ParentWindowScreen };
  Placement WindowPlacement() const { return placement_; }
  void SetPlacement(Placement placement) { placement_ = placement; }
  // Kept for the program; the window always redraws while it is resized, as the toolkit does.
  bool LiveResize() const { return liveResize_; }
  void SetLiveResize(bool live) { liveResize_ = live; }
  // Kept for the program; the toolkit always composes the window's drawing.
  bool Composite() const { return composite_; }
  void SetComposite(bool composite) { composite_ = composite; }
  bool HasBackColor() const { return hasBackColor_; }
  Color BackColor() const { return backColor_; }
  void SetBackColor(Color color, bool use = true);
  void Minimize();
  void Maximize();
  void Restore();

  // The menu bar; the window builds its menus from it and rebuilds them when menus change.
  MenuBarPtr MenuBar() const { return menuBar_; }
  void SetMenuBar(MenuBarPtr bar);
  bool MenuBarVisible() const { return menuBarVisible_; }
  void SetMenuBarVisible(bool visible);
  MenuHandlerRegistry& MenuHandlers() { return menuHandlers_; }
  void AddMenuHandler(const std::string& itemName, MenuHandlerRegistry::Handler handler) {
    menuHandlers_.Add(itemName, std::move(handler));
  }
  // The EnableMenuItems pass (see MenuItem): every item's Enabled from its AutoEnable, then the
  // window's EnableMenuItems event, then the application's (GuiApplication::SetEnableMenuItems).
  // It also runs before menus open and choices are handled.
  void RunEnableMenuItems();
  // Chooses a menu item as the user would: the pass, then (when it is enabled) its Action, the
  // window's handler, the application's. Answers whether something handled it.
  bool ChooseMenuItem(MenuItem& item);

  // The control with the keyboard focus, or nullptr; SetFocus(nullptr) takes the focus away.
  Control* Focus() const;
  void SetFocus(Control* control);

  void Refresh(bool eraseBackground = true);
  // The content area as it is drawn now.
  PicturePtr Capture() const;

  // Named operations for the test harness.
  void AddOperation(const std::string& name, int arity,
                    std::function<Variant(const std::vector<Variant>&)> invoke);
  const std::vector<WindowOperation>& Operations() const { return operations_; }
  // KeyNotFoundException for an unknown name, InvalidArgumentException for a wrong count.
  Variant InvokeOperation(const std::string& name, const std::vector<Variant>& arguments);

  struct Events {
    std::function<void()> Open;
    std::function<void()> Close;
    std::function<bool(bool appQuitting)> CancelClose;
    std::function<bool(const std::string& key)> KeyDown;
    std::function<bool(int x, int y)> MouseDown;
    std::function<void(int x, int y)> MouseUp;
    std::function<void(int x, int y)> MouseMove;
    std::function<void(int x, int y)> MouseDrag;
    std::function<void()> EnableMenuItems;
    std::function<void()> Resizing;
    std::function<void()> Resized;
    std::function<void()> Moved;
    std::function<void()> Minimize;
    std::function<void()> Maximize;
    std::function<void()> Restore;
  };
  Events events;

  struct Impl;
  Impl& impl() const { return *impl_; }

protected:
  // Subclasses create their controls and menu handlers here (called by the accessor, or by the
  // first Show of a window made otherwise).
  virtual void Build() {}

  virtual void Open();
  virtual void Closed();
  virtual bool CancelClose(bool appQuitting);
  virtual bool KeyDown(const std::string& key);
  virtual bool MouseDown(int x, int y);
  virtual void MouseUp(int x, int y);
  virtual void MouseMove(int x, int y);
  virtual void MouseDrag(int x, int y);
  virtual void EnableMenuItems();
  virtual void Resizing();
  virtual void Resized();
  virtual void Moved();
  virtual void Minimized();
  virtual void Maximized();
  virtual void Restored();

private:
  friend class Control;
  friend struct WindowAccess;

  static std::shared_ptr<Window> FindInstance(std::type_index key);
  static void RegisterInstance(std::type_index key, std::shared_ptr<Window> window);
  static void UnregisterInstance(const Window* window);
  // Unregisters a closing instance, kept until ReleaseClosedWindows.
  static void RetireInstance(const Window* window);

  void OpenWindow();
  void Place(Window* parent);
  void ContentResized(int width, int height);
  void LayoutFrame();
  void PlaceFrame();
  void ApplyFrameFlags();
  void RebuildMenus();
  void UpdateTabOrder();
  int MenuBarHeight() const;

  std::unique_ptr<Impl> impl_;
  std::vector<ControlPtr> controls_;
  std::vector<WindowOperation> operations_;
  MenuHandlerRegistry menuHandlers_;
  MenuBarPtr menuBar_;
  std::uint64_t menuGeneration_ = 0;
  std::string title_;
  int left_ = 100;
  int top_ = 100;
  int width_ = 600;
  int height_ = 400;
  int minWidth_ = 64;
  int minHeight_ = 64;
  int maxWidth_ = 32000;
  int maxHeight_ = 32000;
  FrameKind frame_ = FrameKind::Document;
  Placement placement_ = Placement::Default;
  Color backColor_ = Color::White();
  bool hasBackColor_ = false;
  bool resizeable_ = true;
  bool closeButton_ = true;
  bool minimizeButton_ = true;
  bool maximizeButton_ = true;
  bool fullScreen_ = false;
  bool menuBarVisible_ = true;
  bool liveResize_ = true;
  bool composite_ = false;
  bool visible_ = true;
  bool opened_ = false;
  bool opening_ = false;
  bool closed_ = false;
  bool placed_ = false;
  // The window this one is shown within, while ShowModalWithin runs.
  std::weak_ptr<Window> modalParent_;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace qrv
