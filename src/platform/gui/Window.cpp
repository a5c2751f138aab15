#include "platform/gui/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <algorithm>

#include "platform/gui/ControlWidget.h"
#include "platform/gui/GuiInternals.h"
#include "platform/gui/MenuWidgets.h"
#include "platform/gui/PushButton.h"
#include "platform/gui/ShownText.h"
#include "platform/gui/WindowWidgets.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"

namespace qrv {

// Reaches the window's protected events from its widgets.
struct WindowAccess {
  // Asks CancelClose, then closes unless it refused; answers whether the window is closed.
  static bool TryClose(Window& w, bool appQuitting);
  // Closes without asking: the Close event, then the frame goes.
  static void FinishClose(Window& w);
  static bool CloseAllForQuit();
  static bool KeyDown(Window& w, const std::string& key) { return w.KeyDown(key); }
  static bool MouseDown(Window& w, int x, int y) { return w.MouseDown(x, y); }
  static void MouseUp(Window& w, int x, int y) { w.MouseUp(x, y); }
  static void MouseMove(Window& w, int x, int y) { w.MouseMove(x, y); }
  static void MouseDrag(Window& w, int x, int y) { w.MouseDrag(x, y); }
  static void FrameResized(Window& w) { w.LayoutFrame(); }
  // Return pushes the default button, Esc the cancel button.
  static bool DefaultButtons(Window& w, const std::string& key) {
    if (key != "\r" && key != "\x1b") return false;
    const auto controls = w.controls_;
    for (const auto& c : controls) {
      auto* button = dynamic_cast<PushButton*>(c.get());
      if (!button || !button->IsVisible() || !button->IsEnabled()) continue;
      if ((key == "\r" && button->Default()) || (key == "\x1b" && button->Cancel())) {
        button->Push();
        return true;
      }
    }
    return false;
  }
  static void FrameMoved(Window& w);
  static void StateChanged(Window& w, Qt::WindowStates old, Qt::WindowStates now);
};

namespace {

using Cell = std::shared_ptr<Window*>;

// The top-level widget: the frame, holding the menu bar and the content area.
class FrameWidget : public QWidget {
public:
  explicit FrameWidget(Cell cell) : cell_(std::move(cell)) {}
  Window* Owner() const { return *cell_; }

protected:
  void closeEvent(QCloseEvent* e) override {
    Window* w = *cell_;
    if (!w) return;
    if (WindowAccess::TryClose(*w, Application::Quitting())) {
      e->accept();
    } else {
      e->ignore();
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (Window* w = *cell_) WindowAccess::FrameResized(*w);
  }
  void moveEvent(QMoveEvent* e) override {
    QWidget::moveEvent(e);
    if (Window* w = *cell_) WindowAccess::FrameMoved(*w);
  }
  void keyPressEvent(QKeyEvent* e) override {
    Window* w = *cell_;
    const std::string key = gui::KeyText(*e);
    if (w && !key.empty() &&
        GuiApplication::Guard<bool>([&] { return WindowAccess::KeyDown(*w, key); }, false)) {
      e->accept();
      return;
    }
    if (Window* still = *cell_; still && WindowAccess::DefaultButtons(*still, key)) {
      e->accept();
      return;
    }
    e->ignore();
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
      const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
      if (Window* w = *cell_) WindowAccess::StateChanged(*w, old, windowState());
    }
  }

private:
  Cell cell_;
};

// The content area: window coordinates start at its top left; controls are its children.
class ContentWidget : public QWidget {
public:
  explicit ContentWidget(Cell cell, QWidget* parent) : QWidget(parent), cell_(std::move(cell)) {
    setMouseTracking(true);
  }

protected:
  void mousePressEvent(QMouseEvent* e) override {
    Window* w = *cell_;
    const QPoint p = e->position().toPoint();
    captured_ =
        w && GuiApplication::Guard<bool>([&] { return WindowAccess::MouseDown(*w, p.x(), p.y()); }, false);
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    Window* w = *cell_;
    if (!w) return;
    const QPoint p = e->position().toPoint();
    if (e->buttons() != Qt::NoButton) {
      GuiApplication::GuardVoid([&] { WindowAccess::MouseDrag(*w, p.x(), p.y()); });
    } else {
      GuiApplication::GuardVoid([&] { WindowAccess::MouseMove(*w, p.x(), p.y()); });
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    Window* w = *cell_;
    const QPoint p = e->position().toPoint();
    if (w && captured_) GuiApplication::GuardVoid([&] { WindowAccess::MouseUp(*w, p.x(), p.y()); });
    captured_ = false;
  }

private:
  Cell cell_;
  bool captured_ = false;
};

struct Registry {
  // Made with the registry, not in its destructor, which may not fail.
  Registry() : leftOpen(KeptToTheEnd()) {}
  // At the program's end, one-instance windows still open stay alive as the toolkit under them
  // does (see GuiApplication): destroying them here would run their destructors, which come back
  // to this registry while its map is being torn down, and touch a toolkit that is going away.
  ~Registry() {
    for (auto& [key, window] : instances) leftOpen.push_back(std::move(window));
    instances.clear();
    for (auto& window : closed) leftOpen.push_back(std::move(window));
    closed.clear();
  }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // The windows left open at the end, never destroyed.
  static std::vector<std::shared_ptr<Window>>& KeptToTheEnd() {
    static auto* const kept = new std::vector<std::shared_ptr<Window>>();
    return *kept;
  }
  std::vector<std::shared_ptr<Window>>& leftOpen;

  // Every window that exists, in the order they were made; a quit goes through them. Declared
  // first so that it outlives the instances, whose windows leave it as they go.
  std::vector<Window*> live;
  std::map<std::type_index, std::shared_ptr<Window>> instances;
  // Closed instances waiting for the loop's next turn.
  std::vector<std::shared_ptr<Window>> closed;
};

Registry& Instances() {
  static Registry registry;
  return registry;
}

Window::ModalHook& ModalHookSlot() {
  static Window::ModalHook hook;
  return hook;
}

std::vector<Window*>& LiveWindows() { return Instances().live; }

}  // namespace

struct Window::Impl {
  Cell cell;
  QPointer<FrameWidget> frame;
  QPointer<ContentWidget> content;
  QPointer<QMenuBar> menuBar;
  // How far from the asked place the window system puts the content area (frame margins).
  QPoint shift;
  bool placing = false;
};

Window::Window() : impl_(std::make_unique<Impl>()) {
  gui::EnsureToolkit();
  impl_->cell = std::make_shared<Window*>(this);
  impl_->frame = new FrameWidget(impl_->cell);
  impl_->menuBar = new QMenuBar(impl_->frame);
  impl_->menuBar->hide();
  impl_->content = new ContentWidget(impl_->cell, impl_->frame);
  impl_->frame->setAttribute(Qt::WA_DeleteOnClose, false);
  ApplyFrameFlags();
  LayoutFrame();
  LiveWindows().push_back(this);
}

Window::~Window() {
  std::erase(LiveWindows(), this);
  *impl_->cell = nullptr;
  UnregisterInstance(this);
  for (const auto& c : controls_) c->window_ = nullptr;
  controls_.clear();
  // The frame may be handling an event now (a button whose action closed this window).
  if (FrameWidget* frame = impl_->frame) {
    frame->hide();
    frame->deleteLater();
  }
}

std::shared_ptr<Window> Window::FindInstance(std::type_index key) {
  auto& r = Instances();
  auto it = r.instances.find(key);
  return it == r.instances.end() ? nullptr : it->second;
}

void Window::RegisterInstance(std::type_index key, std::shared_ptr<Window> window) {
  Instances().instances[key] = std::move(window);
}

void Window::RetireInstance(const Window* window) {
  auto& r = Instances();
  for (auto it = r.instances.begin(); it != r.instances.end(); ++it) {
    if (it->second.get() == window) {
      r.closed.push_back(std::move(it->second));
      r.instances.erase(it);
      return;
    }
  }
}

void Window::ReleaseClosedWindows() {
  // Released outside the list, since a window's destructor comes back to the registry.
  const auto closed = std::move(Instances().closed);
  Instances().closed.clear();
}

void Window::UnregisterInstance(const Window* window) {
  auto& r = Instances();
  for (auto it = r.instances.begin(); it != r.instances.end(); ++it) {
    if (it->second.get() == window) {
      // Released outside the map, since the window's destructor comes back here.
      auto keep = std::move(it->second);
      r.instances.erase(it);
      return;
    }
  }
}

void Window::OpenWindow() {
  if (opened_ || opening_) return;
  opening_ = true;
  Build();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlPtr c = controls_[i];  // Open may add controls
    gui::ControlAccess::Open(*c);
  }
  opened_ = true;
  opening_ = false;
  GuiApplication::GuardVoid([this] { Open(); });
  if (visible_ && !closed_) Show();
}

void Window::AddControl(const ControlPtr& control, const std::string& name, Control* parent) {
  if (!control) throw NilObjectException("No control to add");
  if (control->window_) throw InvalidArgumentException("The control already belongs to a window");
  if (parent && parent->window_ != this)
    throw InvalidArgumentException("The parent belongs to another window");
  control->name_ = name;
  control->window_ = this;
  control->parent_ = parent;
  if (parent) parent->children_.push_back(control.get());
  controls_.push_back(control);
  if (QWidget* w = control->impl().widget) {
    w->setParent(impl_->content);
    w->setGeometry(control->left_, control->top_, control->width_, control->height_);
    w->raise();
  }
  control->ApplyEnabled();
  control->ApplyVisibility();
  UpdateTabOrder();
  if (opened_) gui::ControlAccess::Open(*control);
}

Control* Window::ControlNamed(const std::string& name) const {
  for (const auto& c : controls_) {
    if (CIEquals(c->Name(), name)) return c.get();
  }
  return nullptr;
}

Control* Window::ControlAt(int x, int y) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->IsVisible() && (*it)->Contains(x, y)) return it->get();
  }
  return nullptr;
}

void Window::Show() {
  if (closed_) return;
  if (!opened_ && !opening_) {
    visible_ = true;
    OpenWindow();
    return;
  }
  visible_ = true;
  FrameWidget* frame = impl_->frame;
  if (!frame) return;
  if (!placed_) {
    placed_ = true;
    const std::shared_ptr<Window> within = modalParent_.lock();
    Window* parent = within.get();
    if (!parent && (placement_ == Placement::ParentWindow || placement_ == Placement::ParentWindowScreen)) {
      // The active window, when it is another of ours.
      if (auto* active = dynamic_cast<FrameWidget*>(QApplication::activeWindow());
          active && active != frame) {
        parent = active->Owner();
      }
    }
    Place(parent);
    PlaceFrame();
    LayoutFrame();
  }
  impl_->placing = true;
  if (fullScreen_) {
    frame->showFullScreen();
  } else {
    frame->show();
  }
  frame->raise();
  frame->activateWindow();
  if (!fullScreen_ && impl_->content) {
    // Showing may place the frame differently from a visible one's moves; correct until the
    // content area is where it was asked to be.
    for (int i = 0; i < 3; ++i) {
      const QPoint off = impl_->content->mapToGlobal(QPoint(0, 0)) - QPoint(left_, top_);
      if (off.isNull()) break;
      impl_->shift += off;
      PlaceFrame();
    }
  }
  impl_->placing = false;
}

void Window::Place(Window* parent) {
  if (placement_ == Placement::Default) return;
  QRect area;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (parent && placement_ == Placement::ParentWindow) {
    area = QRect(parent->left_, parent->top_, parent->width_, parent->height_);
  } else {
    if (parent && placement_ == Placement::ParentWindowScreen) {
      const QPoint centre(parent->left_ + parent->width_ / 2, parent->top_ + parent->height_ / 2);
      if (QScreen* shown = QGuiApplication::screenAt(centre)) screen = shown;
    }
    if (screen) area = screen->availableGeometry();
  }
  if (area.isEmpty()) return;
  left_ = area.x() + (area.width() - width_) / 2;
  top_ = area.y() + (area.height() - height_) / 2;
}

void Window::PlaceFrame() {
  if (FrameWidget* frame = impl_->frame) {
    const int bar = MenuBarHeight();
    frame->setGeometry(left_ - impl_->shift.x(), top_ - bar - impl_->shift.y(), width_, height_ + bar);
  }
}

void Window::Hide() {
  visible_ = false;
  if (FrameWidget* frame = impl_->frame) frame->hide();
}

void Window::SetVisible(bool visible) {
  if (visible) {
    if (opened_) {
      Show();
    } else {
      visible_ = true;
    }
  } else {
    Hide();
  }
}

bool Window::Close() {
  if (closed_) return true;
  return WindowAccess::TryClose(*this, Application::Quitting());
}

bool WindowAccess::TryClose(Window& w, bool appQuitting) {
  if (w.closed_) return true;
  if (GuiApplication::Guard<bool>([&] { return w.CancelClose(appQuitting); }, false)) return false;
  FinishClose(w);
  return true;
}

void WindowAccess::FinishClose(Window& w) {
  if (w.closed_) return;  // CancelClose may have closed it itself
  // Kept alive until the end of this call, whoever else lets go of it.
  const auto keep = std::static_pointer_cast<Window>(w.shared_from_this());
  w.closed_ = true;
  w.visible_ = false;
  GuiApplication::GuardVoid([&] { w.Closed(); });
  if (QWidget* frame = w.impl().frame) frame->hide();
  Window::RetireInstance(&w);
}

bool WindowAccess::CloseAllForQuit() {
  // Held for the whole pass: the windows' events may drop the program's own references.
  std::vector<std::shared_ptr<Window>> open;
  for (Window* w : LiveWindows()) {
    if (!w->IsOpen()) continue;
    if (auto held = std::static_pointer_cast<Window>(w->weak_from_this().lock()))
      open.push_back(std::move(held));
  }
  // Every window may refuse before any of them closes, so a refused quit leaves all of them open.
  for (const auto& w : open) {
    if (w->IsOpen() && GuiApplication::Guard<bool>([&] { return w->CancelClose(true); }, false)) return false;
  }
  for (const auto& w : open) FinishClose(*w);
  return true;
}

void Window::ShowModal() {
  Show();
  if (ModalHookSlot()) {
    const auto hook = ModalHookSlot();
    GuiApplication::GuardVoid([&] { hook(*this); });
  }
  const auto keep = shared_from_this();
  // Also ends should the frame be gone, which nothing could show again.
  while (!closed_ && visible_ && impl_->frame) Application::DoEvents(10);
}

void Window::ShowModalWithin(Window& parent) {
  if (&parent == this) throw InvalidArgumentException("A window cannot be shown within itself");
  const auto keep = shared_from_this();
  const auto keepParent = std::static_pointer_cast<Window>(parent.shared_from_this());
  FrameWidget* frame = impl_->frame;
  QWidget* parentFrame = parent.impl().frame;
  if (frame && parentFrame) {
    // A window of its own still, kept in front of the parent and blocking only the parent.
    if (frame->isVisible()) frame->hide();
    frame->setParent(parentFrame, frame->windowFlags());
    frame->setWindowModality(Qt::WindowModal);
  }
  modalParent_ = keepParent;
  if (frame_ == FrameKind::Sheet || frame_ == FrameKind::Drawer) {
    // Attached to the parent wherever the parent is now.
    const bool sheet = frame_ == FrameKind::Sheet;
    const int left = sheet ? parent.left_ + (parent.width_ - width_) / 2 : parent.left_ + parent.width_;
    const int top = sheet ? parent.top_ : top_;
    placed_ = true;
    SetBounds(left, top, width_, height_);
  }
  struct Detach {
    Window& window;
    ~Detach() {
      window.modalParent_.reset();
      if (FrameWidget* f = window.impl().frame) {
        // Free of the parent again, so that it does not go with the parent's frame.
        f->setWindowModality(Qt::NonModal);
        if (f->parentWidget()) f->setParent(nullptr, f->windowFlags());
      }
    }
  } detach{*this};
  ShowModal();
}

void Window::SetModalHookForTesting(ModalHook hook) { ModalHookSlot() = std::move(hook); }

int Window::MenuBarHeight() const {
  if (!menuBar_ || !menuBarVisible_ || !impl_->menuBar) return 0;
  return impl_->menuBar->sizeHint().height();
}

void Window::SetBounds(int left, int top, int width, int height) {
  width = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
  height = std::clamp(height, minHeight_, std::max(minHeight_, maxHeight_));
  const bool moved = left != left_ || top != top_;
  left_ = left;
  top_ = top;
  if (width != width_ || height != height_) {
    ContentResized(width, height);
    // A window the user cannot resize has its frame fixed at its size; the program still can.
    if (!resizeable_) ApplyFrameFlags();
  }
  impl_->placing = true;
  PlaceFrame();
  LayoutFrame();
  impl_->placing = false;
  if (moved && impl_->frame && impl_->frame->isVisible()) GuiApplication::GuardVoid([this] { Moved(); });
}

void Window::LayoutFrame() {
  FrameWidget* frame = impl_->frame;
  if (!frame) return;
  const int bar = MenuBarHeight();
  if (impl_->menuBar) {
    impl_->menuBar->setVisible(bar > 0);
    impl_->menuBar->setGeometry(0, 0, frame->width(), bar);
  }
  if (!frame->isVisible() && frame->size() != QSize(width_, height_ + bar)) PlaceFrame();
  const int w = frame->width();
  const int h = std::max(0, frame->height() - bar);
  if (impl_->content) impl_->content->setGeometry(0, bar, w, h);
  if (w != width_ || h != height_) ContentResized(w, h);
}

void Window::ContentResized(int width, int height) {
  const int dx = width - width_;
  const int dy = height - height_;
  width_ = width;
  height_ = height;
  if (dx == 0 && dy == 0) return;
  // Each control keeps its distances from the window's locked edges; children are placed by
  // their own locks, not moved with their parents.
  for (const auto& c : controls_) {
    int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
    if (c->lockRight_) {
      if (c->lockLeft_) {
        w += dx;
      } else {
        l += dx;
      }
    }
    if (c->lockBottom_) {
      if (c->lockTop_) {
        h += dy;
      } else {
        t += dy;
      }
    }
    c->left_ = l;
    c->top_ = t;
    c->width_ = std::max(0, w);
    c->height_ = std::max(0, h);
    if (QWidget* widget = c->impl().widget) widget->setGeometry(c->left_, c->top_, c->width_, c->height_);
  }
  GuiApplication::GuardVoid([this] { Resizing(); });
  GuiApplication::GuardVoid([this] { Resized(); });
}

void WindowAccess::FrameMoved(Window& w) {
  QWidget* content = w.impl().content;
  if (!content || w.impl().placing || !content->isVisible()) return;
  // Where the content area is now (a late report of an older place changes nothing).
  const QPoint at = content->mapToGlobal(QPoint(0, 0));
  const int left = at.x();
  const int top = at.y();
  if (left == w.left_ && top == w.top_) return;
  w.left_ = left;
  w.top_ = top;
  GuiApplication::GuardVoid([&] { w.Moved(); });
}

void WindowAccess::StateChanged(Window& w, Qt::WindowStates old, Qt::WindowStates now) {
  if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized)) {
    GuiApplication::GuardVoid([&] { w.Minimized(); });
  } else if ((now & Qt::WindowMaximized) && !(old & Qt::WindowMaximized)) {
    GuiApplication::GuardVoid([&] { w.Maximized(); });
  } else if (!(now & (Qt::WindowMinimized | Qt::WindowMaximized)) &&
             (old & (Qt::WindowMinimized | Qt::WindowMaximized))) {
    GuiApplication::GuardVoid([&] { w.Restored(); });
  }
}

void Window::SetMinimumSize(int width, int height) {
  minWidth_ = std::max(0, width);
  minHeight_ = std::max(0, height);
  ApplyFrameFlags();
  if (width_ < minWidth_ || height_ < minHeight_) SetBounds(left_, top_, width_, height_);
}

void Window::SetMaximumSize(int width, int height) {
  maxWidth_ = std::max(0, width);
  maxHeight_ = std::max(0, height);
  ApplyFrameFlags();
  if (width_ > maxWidth_ || height_ > maxHeight_) SetBounds(left_, top_, width_, height_);
}

void Window::SetTitle(const std::string& title) {
  title_ = title;
  if (FrameWidget* frame = impl_->frame)
    frame->setWindowTitle(gui::Title(ShownText::Head(title, TextBound::kLine)));
}

void Window::SetFrame(FrameKind frame) {
  frame_ = frame;
  ApplyFrameFlags();
}
void Window::SetResizeable(bool resizeable) {
  resizeable_ = resizeable;
  ApplyFrameFlags();
}
void Window::SetCloseButton(bool shown) {
  closeButton_ = shown;
  ApplyFrameFlags();
}
void Window::SetMinimizeButton(bool shown) {
  minimizeButton_ = shown;
  ApplyFrameFlags();
}
void Window::SetMaximizeButton(bool shown) {
  maximizeButton_ = shown;
  ApplyFrameFlags();
}

void Window::SetFullScreen(bool fullScreen) {
  fullScreen_ = fullScreen;
  FrameWidget* frame = impl_->frame;
  if (!frame || !frame->isVisible()) return;
  if (fullScreen) {
    frame->showFullScreen();
  } else {
    frame->showNormal();
  }
}

void Window::ApplyFrameFlags() {
  FrameWidget* frame = impl_->frame;
  if (!frame) return;
  Qt::WindowFlags flags;
  switch (frame_) {
    case FrameKind::Document:
      flags = Qt::Window;
      break;
    case FrameKind::MovableModal:
    case FrameKind::Modal:
    case FrameKind::Sheet:
    case FrameKind::Drawer:
      flags = Qt::Dialog;
      break;
    case FrameKind::Floating:
      flags = Qt::Tool;
      break;
    case FrameKind::PlainBox:
      flags = Qt::Window | Qt::FramelessWindowHint;
      break;
  }
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (closeButton_) flags |= Qt::WindowCloseButtonHint;
  if (minimizeButton_) flags |= Qt::WindowMinimizeButtonHint;
  if (maximizeButton_ && resizeable_) flags |= Qt::WindowMaximizeButtonHint;
  const bool wasVisible = frame->isVisible();
  if (frame->windowFlags() != flags) {
    frame->setWindowFlags(flags);
    if (wasVisible) frame->show();
  }
  const int bar = MenuBarHeight();
  if (resizeable_) {
    frame->setMinimumSize(minWidth_, minHeight_ + bar);
    frame->setMaximumSize(std::max(minWidth_, maxWidth_), std::max(minHeight_, maxHeight_) + bar);
  } else {
    frame->setFixedSize(width_, height_ + bar);
  }
}

void Window::SetBackColor(Color color, bool use) {
  backColor_ = color;
  hasBackColor_ = use;
  if (ContentWidget* content = impl_->content) {
    content->setAutoFillBackground(use);
    // The controls take the window's background from the content area (an opaque label fills
    // with it, a field draws its edge in a shade of it): while the colour is not used they take
    // the desktop's, as the window shows it, never the colour kept aside.
    QPalette palette = content->palette();
    const QPalette standard = QApplication::palette(content);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      palette.setColor(group, QPalette::Window,
                       use ? gui::ToQColor(color) : standard.color(group, QPalette::Window));
    }
    content->setPalette(palette);
  }
}

void Window::Minimize() {
  if (FrameWidget* frame = impl_->frame) frame->showMinimized();
}
void Window::Maximize() {
  if (FrameWidget* frame = impl_->frame) frame->showMaximized();
}
void Window::Restore() {
  if (FrameWidget* frame = impl_->frame) frame->showNormal();
}

void Window::SetMenuBar(MenuBarPtr bar) {
  menuBar_ = std::move(bar);
  RebuildMenus();
  ApplyFrameFlags();
  SetBounds(left_, top_, width_, height_);
}

void Window::SetMenuBarVisible(bool visible) {
  menuBarVisible_ = visible;
  ApplyFrameFlags();
  SetBounds(left_, top_, width_, height_);
}

void Window::RebuildMenus() {
  QMenuBar* bar = impl_->menuBar;
  if (!bar) return;
  bar->clear();
  menuGeneration_ = MenuItem::Generation();
  if (!menuBar_) return;
  const Cell cell = impl_->cell;
  auto chosen = [cell](MenuItem& item) {
    if (Window* w = *cell) w->ChooseMenuItem(item);
  };
  for (int i = 0; i < menuBar_->Count(); ++i) {
    const MenuItemPtr top = menuBar_->Item(i);
    if (!top->Visible() || top->IsSeparator()) continue;
    QMenu* menu = bar->addMenu(gui::Q(top->Text()));
    gui::FillMenu(*menu, *top, chosen);
    std::weak_ptr<MenuItem> weak = top;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [cell, weak, menu, chosen] {
      Window* w = *cell;
      auto item = weak.lock();
      if (!w || !item) return;
      w->RunEnableMenuItems();
      gui::FillMenu(*menu, *item, chosen);
    });
    // Between openings every action stays ready for its shortcut; the pass decides when it fires.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
      for (QAction* a : menu->actions()) a->setEnabled(true);
    });
  }
  for (QMenu* menu : bar->findChildren<QMenu*>()) {
    for (QAction* a : menu->actions()) a->setEnabled(true);
  }
}

void Window::RunEnableMenuItems() {
  if (menuBar_) {
    if (menuGeneration_ != MenuItem::Generation()) RebuildMenus();
    menuBar_->ForEach([](MenuItem& item) { item.SetEnabled(item.AutoEnable()); });
  }
  GuiApplication::GuardVoid([this] { EnableMenuItems(); });
  GuiApplication::EnableMenuItems();
}

bool Window::ChooseMenuItem(MenuItem& item) {
  const auto keepItem = item.shared_from_this();
  const auto keepWindow = shared_from_this();
  RunEnableMenuItems();
  if (!item.Enabled()) return false;
  const std::string name = item.Name();
  return GuiApplication::Guard<bool>(
      [&] {
        if (item.Action() || menuHandlers_.Handle(name) || MenuHandlerRegistry::App().Handle(name)) {
          return true;
        }
        // The Quit item works without a handler of the program's, as the desktop's own Quit
        // command does: it asks the application to end, which closes the windows first.
        if (item.ItemKind() == MenuItem::Kind::Quit) {
          if (Application* app = Application::Current()) {
            app->Quit();
            return true;
          }
        }
        return false;
      },
      false);
}

Control* Window::Focus() const {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return nullptr;
  for (const auto& c : controls_) {
    QWidget* w = c->impl().widget;
    if (w && (w == focus || w->isAncestorOf(focus))) return c.get();
  }
  return nullptr;
}

void Window::SetFocus(Control* control) {
  if (control) {
    control->SetFocus();
  } else if (QWidget* focus = QApplication::focusWidget()) {
    if (impl_->frame && impl_->frame->isAncestorOf(focus)) focus->clearFocus();
  }
}

void Window::UpdateTabOrder() {
  // Depth first: the top-level controls by TabIndex, each followed by its children by TabIndex.
  std::vector<QWidget*> order;
  std::function<void(Control*)> visit = [&](Control* parent) {
    std::vector<Control*> level;
    for (const auto& c : controls_) {
      if (c->parent_ == parent) level.push_back(c.get());
    }
    std::stable_sort(level.begin(), level.end(),
                     [](Control* a, Control* b) { return a->tabIndex_ < b->tabIndex_; });
    for (Control* c : level) {
      if (QWidget* w = c->impl().widget; w && c->tabStop_ && w->focusPolicy() & Qt::TabFocus)
        order.push_back(w);
      visit(c);
    }
  };
  visit(nullptr);
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void Window::Refresh(bool /*eraseBackground*/) {
  if (ContentWidget* content = impl_->content) content->update();
  for (const auto& c : controls_) c->Refresh();
}

PicturePtr Window::Capture() const {
  ContentWidget* content = impl_->content;
  if (!content) return nullptr;
  const QImage image = content->grab().toImage();
  auto picture = std::make_shared<Picture>(std::max(1, image.width()), std::max(1, image.height()));
  gui::ImageOf(*picture) = image.convertToFormat(QImage::Format_RGB32);
  return picture;
}

void Window::AddOperation(const std::string& name, int arity,
                          std::function<Variant(const std::vector<Variant>&)> invoke) {
  std::erase_if(operations_, [&](const WindowOperation& op) { return CIEquals(op.name, name); });
  operations_.push_back({name, arity, std::move(invoke)});
}

Variant Window::InvokeOperation(const std::string& name, const std::vector<Variant>& arguments) {
  for (const auto& op : operations_) {
    if (!CIEquals(op.name, name)) continue;
    if (static_cast<int>(arguments.size()) != op.arity) {
      throw InvalidArgumentException(name + " takes " + std::to_string(op.arity) + " arguments");
    }
    const auto invoke = op.invoke;
    return invoke(arguments);
  }
  throw KeyNotFoundException("No operation named " + name);
}

void Window::Open() {
  if (events.Open) events.Open();
}
void Window::Closed() {
  if (events.Close) events.Close();
}
bool Window::CancelClose(bool appQuitting) {
  return events.CancelClose ? events.CancelClose(appQuitting) : false;
}
bool Window::KeyDown(const std::string& key) { return events.KeyDown ? events.KeyDown(key) : false; }
bool Window::MouseDown(int x, int y) { return events.MouseDown ? events.MouseDown(x, y) : false; }
void Window::MouseUp(int x, int y) {
  if (events.MouseUp) events.MouseUp(x, y);
}
void Window::MouseMove(int x, int y) {
  if (events.MouseMove) events.MouseMove(x, y);
}
void Window::MouseDrag(int x, int y) {
  if (events.MouseDrag) events.MouseDrag(x, y);
}
void Window::EnableMenuItems() {
  if (events.EnableMenuItems) events.EnableMenuItems();
}
void Window::Resizing() {
  if (events.Resizing) events.Resizing();
}
void Window::Resized() {
  if (events.Resized) events.Resized();
}
void Window::Moved() {
  if (events.Moved) events.Moved();
}
void Window::Minimized() {
  if (events.Minimize) events.Minimize();
}
void Window::Maximized() {
  if (events.Maximize) events.Maximize();
}
void Window::Restored() {
  if (events.Restore) events.Restore();
}

}  // namespace qrv

namespace qrv::gui {

bool CloseWindowsForQuit() { return WindowAccess::CloseAllForQuit(); }

QWidget* FrameOf(const Window& window) { return window.impl().frame.data(); }
QWidget* ContentOf(const Window& window) { return window.impl().content.data(); }

}  // namespace qrv::gui
