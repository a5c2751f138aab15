#include "platform/gui/HTMLViewer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "platform/files/FolderItem.h"
#include "platform/gui/ControlWidget.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/GuiApplication.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "platform/xml/HtmlCut.h"

namespace qrv {

namespace {

using Cell = std::shared_ptr<Control*>;

HTMLViewer::Engine& DefaultEngineSlot() {
  static HTMLViewer::Engine engine = HTMLViewer::Engine::Web;
  return engine;
}

HTMLViewer::PageReportSink& PageReportSlot() {
  static HTMLViewer::PageReportSink sink;
  return sink;
}

// A page's text in a report line, cut short: a page may log a megabyte at a time.
std::string ReportText(const QString& text) {
  constexpr qsizetype kLongest = 300;
  return text.size() <= kLongest ? gui::S(text) : gui::S(text.left(kLongest)) + "...";
}

void ReportFromPage(const std::string& line) {
  if (const auto& sink = PageReportSlot()) sink(line);
}

const char* NavigationKind(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
      return "link";
    case QWebEnginePage::NavigationTypeTyped:
      return "typed";
    case QWebEnginePage::NavigationTypeFormSubmitted:
      return "form";
    case QWebEnginePage::NavigationTypeBackForward:
      return "history";
    case QWebEnginePage::NavigationTypeReload:
      return "reload";
    case QWebEnginePage::NavigationTypeRedirect:
      return "redirect";
    case QWebEnginePage::NavigationTypeOther:
      break;
  }
  return "other";
}

void ReportNavigation(const char* kind, bool isMainFrame, const QUrl& url) {
  ReportFromPage(std::string("HTMLViewer navigation ") + kind + (isMainFrame ? " page " : " frame ") +
                 ReportText(url.toString()));
}

// Pages reach the web engine through a scheme of the program's own rather than as text or a
// file: text is capped at 2 MB (a long conversation is larger), and a page made from a file, or
// from text with a file base, may read every local file the account can. A page served from this
// scheme has an origin of its own that is neither local nor remote; it may load only what its
// handler answers: the page itself and the files of the folder its viewer named as its base.
constexpr char kPageScheme[] = "qrvpage";
constexpr char kPageFile[] = "page.html";
// The longest word the plain view lays out keeping words whole: some ten lines of the narrowest
// view, whose cost is still no more than a few milliseconds.
constexpr std::size_t kLongestWholeWord = 1000;

// Support files are the program's own style sheets and pictures; nothing a page needs is larger.
constexpr qint64 kLargestPageResource = 32LL * 1024 * 1024;

void RegisterPageScheme() {
  QWebEngineUrlScheme scheme(kPageScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so that the page's scripts get no less than a file page's; no local access, so that
  // the page reaches no file: URL.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// The scheme is fixed when the engine starts, which is when the toolkit does.
[[maybe_unused]] const bool kPageSchemeRegistered = (GuiApplication::BeforeStart(&RegisterPageScheme), true);

// What each web viewer serves: its page on show (by generation, so that a page shown again is a
// new load) and the folder its relative URLs resolve in. Keyed by the viewer's host name.
struct ServedPage {
  QByteArray html;
  QString folder;
  unsigned generation = 0;
};

std::map<QString, ServedPage>& ServedPages() {
  static std::map<QString, ServedPage> pages;
  return pages;
}

QByteArray MimeTypeOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "css") return "text/css";
  if (suffix == "png") return "image/png";
  if (suffix == "jpg" || suffix == "jpeg") return "image/jpeg";
  if (suffix == "gif") return "image/gif";
  if (suffix == "tif" || suffix == "tiff") return "image/tiff";
  if (suffix == "svg") return "image/svg+xml";
  if (suffix == "js") return "text/javascript";
  if (suffix == "html" || suffix == "htm") return "text/html";
  return "application/octet-stream";
}

// The bytes of a file named by a relative path inside the folder, its names matched whatever
// their letter case (the style sheets ask for "images/" while the folder is "Images"), or nullopt
// when the path leaves the folder (by "..", a link or an absolute path), names no plain file, or
// cannot be read.
std::optional<QByteArray> FolderFile(const QString& folder, const QString& relative) {
  if (folder.isEmpty() || relative.isEmpty()) return std::nullopt;
  const FolderItemPtr base = FolderItem::FromPath(gui::S(folder));
  const FolderItemPtr found = base ? base->FindIgnoringCase(gui::S(relative)) : nullptr;
  if (!found) return std::nullopt;
  const QFileInfo target(gui::Q(found->NativePath()));
  if (!target.isFile()) return std::nullopt;
  QFile file(target.canonicalFilePath());
  if (file.size() > kLargestPageResource || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET") {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    const auto served = ServedPages().find(url.host());
    if (served == ServedPages().end()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // "/<generation>/page.html" is the page; "/<generation>/<path>" a file of its folder.
    const QString path = url.path(QUrl::FullyDecoded);
    const qsizetype slash = path.indexOf('/', 1);
    if (!path.startsWith('/') || slash < 0) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    const QString relative = path.mid(slash + 1);
    QByteArray bytes;
    QByteArray mime;
    if (path == QStringLiteral("/%1/%2").arg(served->second.generation).arg(kPageFile)) {
      bytes = served->second.html;
      mime = "text/html";
    } else if (std::optional<QByteArray> file = FolderFile(served->second.folder, relative)) {
      bytes = std::move(*file);
      mime = MimeTypeOf(relative);
    } else {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The buffer goes with the job, which the engine deletes when the request ends.
    auto* buffer = new QBuffer(job);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
  }
};

QUrl BaseUrl(const std::string& baseFolder) {
  if (baseFolder.empty()) return QUrl();
  QString path = gui::Q(baseFolder);
  if (!path.endsWith('/')) path += '/';
  return QUrl::fromLocalFile(path);
}

void InstallPageScheme(QWebEngineProfile* profile) {
  if (profile->urlSchemeHandler(kPageScheme)) return;
  profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(profile));
}

// What a page shown here may do of itself: run its own scripts (the template's content security
// policy says which), and nothing that reaches beyond it.
void RestrictPage(QWebEngineSettings& settings) {
  // No window opened by a script; a link that asks for one reaches the owner as a request.
  settings.setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // No file: URL and no remote URL from the page, whatever its markup names.
  settings.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  // Nothing kept or looked up behind the reader's back.
  settings.setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  settings.setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  settings.setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  settings.setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings.setAttribute(QWebEngineSettings::PluginsEnabled, false);
  // A file dropped on the view is not opened as a page.
  settings.setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  settings.setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
}

}  // namespace

struct HTMLViewer::Engines {
  // The web engine's view is made inside `holder` when a page first needs it: starting the
  // engine takes most of a second, which a window that shows no page yet should not wait for.
  QPointer<QWidget> holder;
  QPointer<QWebEngineView> web;
  QPointer<QTextBrowser> plain;
  // The host name under which the page scheme serves this viewer's pages.
  QString host;

  static QWebEngineView* Web(HTMLViewer& v);

  static void Begin(HTMLViewer& v, const std::string& url) {
    v.loading_ = true;
    GuiApplication::GuardVoid([&] { v.DocumentBegin(url); });
  }
  static void Complete(HTMLViewer& v, const std::string& url) {
    v.loading_ = false;
    GuiApplication::GuardVoid([&] { v.DocumentComplete(url); });
  }
  static void Failed(HTMLViewer& v, int code, const std::string& message) {
    v.loading_ = false;
    GuiApplication::GuardVoid([&] { v.Error(code, message); });
  }
  static bool Link(HTMLViewer& v, const std::string& url) {
    return GuiApplication::Guard<bool>([&] { return v.LinkClicked(url); }, false);
  }
  static void Status(HTMLViewer& v, const std::string& text) {
    GuiApplication::GuardVoid([&] { v.StatusChanged(text); });
  }
  static void NewWindow(HTMLViewer& v, const std::string& url) {
    GuiApplication::GuardVoid([&] { v.NewWindow(url); });
  }
};

namespace {

HTMLViewer* Viewer(const Cell& cell) { return static_cast<HTMLViewer*>(*cell); }

// Reports to the viewer from the loop, as the web engine does; nothing once the viewer is gone.
void ReportLater(QObject* context, const Cell& cell, std::function<void(HTMLViewer&)> report) {
  QTimer::singleShot(0, context, [cell, report = std::move(report)] {
    if (HTMLViewer* v = Viewer(cell)) report(*v);
  });
}

// Where the plain view's relative links resolve from: the page's own place.
QUrl PageBase(const QTextBrowser& browser) {
  return browser.source().isEmpty() ? browser.document()->baseUrl() : browser.source();
}

class ViewerPage : public QWebEnginePage {
public:
  ViewerPage(Cell cell, QObject* parent) : QWebEnginePage(parent), cell_(std::move(cell)) {}

  // The viewer asked for the next load (LoadPage, LoadURL); the engine's own report of that
  // navigation, or the end of the load, uses it up.
  void ExpectOwnLoad() { ownLoad_ = true; }
  void LoadEnded() { ownLoad_ = false; }

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // The load the viewer asked for is the only navigation the view makes. Anything else was
    // started by the page or by the person reading it: a link clicked is offered to the owner,
    // and the view itself goes nowhere, so that no page moves it to a file, a remote page or a
    // script of its choosing.
    if (isMainFrame && ownLoad_ && type == NavigationTypeTyped) {
      ownLoad_ = false;
      return true;
    }
    ReportNavigation(NavigationKind(type), isMainFrame, url);
    if (type == NavigationTypeLinkClicked && isMainFrame) {
      if (HTMLViewer* v = Viewer(cell_)) HTMLViewer::Engines::Link(*v, gui::S(url.toString()));
    }
    return false;
  }
  // A window is never made for the page; a request for one arrives as newWindowRequested.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (!PageReportSlot()) {
      QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
      return;
    }
    const char* name = level == ErrorMessageLevel     ? "error"
                       : level == WarningMessageLevel ? "warning"
                                                      : "info";
    ReportFromPage(std::string("HTMLViewer console ") + name + ": " + ReportText(message) + " (" +
                   ReportText(source) + ":" + std::to_string(line) + ")");
  }

private:
  Cell cell_;
  bool ownLoad_ = false;
};

// The control's own widget for the web engine: it reports the pointer and focus as every control
// does, and holds the engine's view once a page needs one. Until then it is blank, as an empty
// page is.
class WebHolder : public gui::EventWidget<QWidget> {
public:
  explicit WebHolder(Control& owner) : EventWidget(owner) {
    setAutoFillBackground(true);
    QPalette blank = palette();
    blank.setColor(QPalette::Window, Qt::white);
    setPalette(blank);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The engine's view draws through a widget that the window composes with the graphics system,
    // a surface of another kind than plain drawing needs. The toolkit chooses a window's surface
    // as it makes the window system's window; one made plain is destroyed and made anew when
    // such a widget first comes into it: the window goes down and comes up again before the
    // user, and a key on its way to the old window (the answer to the first page's question) is
    // lost with it. A widget of the same kind, empty and never shown, held here from the start
    // has the window made with that surface at its first showing, without starting the engine;
    // the engine's own widget then comes into the window it needs.
    // What this costs is that surface, not the widget: the window is composed through the graphics
    // system from its first showing (with a software renderer, about 29 MB more resident on the
    // device list than a window made plain). An empty OpenGL widget in its place saves under 1 MB
    // of it and would tie the window to OpenGL, whatever the engine's widget is made with; having
    // every window of the program composed so costs the same here, and the loading window's
    // composition as well puts the device list later (0.54 s from the start against 0.45 s).
    auto* surface = new QQuickWidget(this);
    surface->setObjectName(QStringLiteral("engineSurface"));
    surface->setFocusPolicy(Qt::NoFocus);
    surface->hide();
  }

protected:
  // Before the view is made, the holder takes the keys; after, the view's filter has offered them
  // to the owner already. Either way a key ends here, as it does in the plain view: it never
  // goes on to the window as well.
  void keyPressEvent(QKeyEvent* e) override {
    if (findChild<QWebEngineView*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
      EventWidget::keyPressEvent(e);
    }
    e->accept();
  }
};

// The engine's view inside the holder. The page's own widget takes the keys; they pass by here
// first, so the owner sees each key before the page does.
class WebWidget : public QWebEngineView {
public:
  WebWidget(Cell cell, QWidget* holder) : QWebEngineView(holder), cell_(std::move(cell)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && watched == focusProxy() &&
        OfferedToOwner(*static_cast<QKeyEvent*>(e)))
      return true;
    return QWebEngineView::eventFilter(watched, e);
  }
  // A key the window gives the view itself rather than the page's widget (which the engine makes
  // a moment after the view, or which an inactive window passes over) is the owner's to see as
  // well; left to the holder, it would end there unseen. It goes no further, as a page's key.
  void keyPressEvent(QKeyEvent* e) override {
    OfferedToOwner(*e);
    e->accept();
  }
  void childEvent(QChildEvent* e) override {
    QWebEngineView::childEvent(e);
    if (e->added() && e->child()->isWidgetType()) e->child()->installEventFilter(this);
  }

private:
  // True when the owner took the key.
  bool OfferedToOwner(const QKeyEvent& e) const {
    Control* owner = *cell_;
    const std::string key = gui::KeyText(e);
    return owner && !key.empty() &&
           GuiApplication::Guard<bool>([&] { return gui::ControlAccess::KeyDown(*owner, key); }, false);
  }

  Cell cell_;
};

class PlainWidget : public gui::EventWidget<QTextBrowser> {
public:
  using EventWidget::EventWidget;

  // A page's style sheet and pictures come from its own folder, found as the page scheme finds
  // them: whatever the letter case, and never outside that folder.
  QVariant loadResource(int type, const QUrl& name) override {
    // The page itself is the one its owner asked for; other schemes are the view's own.
    if (type == QTextDocument::HtmlResource || (!name.isRelative() && !name.isLocalFile()))
      return QTextBrowser::loadResource(type, name);
    const QUrl base = PageBase(*this);
    const QUrl url = base.isEmpty() ? name : base.resolved(name);
    if (!base.isLocalFile() || !url.isLocalFile()) return QVariant();
    const QString page = base.toLocalFile();
    const QString folder = page.left(page.lastIndexOf('/'));
    const QString path = url.toLocalFile();
    if (!path.startsWith(folder + '/')) return QVariant();
    std::optional<QByteArray> bytes = FolderFile(folder, path.mid(folder.size() + 1));
    return bytes ? QVariant(*bytes) : QVariant();
  }

protected:
  // A key the owner leaves to the view ends here, as it does in the web engine: it never goes on
  // to the window as well.
  void keyPressEvent(QKeyEvent* e) override {
    EventWidget::keyPressEvent(e);
    e->accept();
  }
};

}  // namespace

HTMLViewer::HTMLViewer(Engine engine) : engine_(engine), engines_(std::make_unique<Engines>()) {
  const Cell cell = impl().self;
  static unsigned viewers = 0;
  engines_->host = QStringLiteral("view%1").arg(++viewers);
  if (engine == Engine::Web) {
    auto* holder = new WebHolder(*this);
    engines_->holder = holder;
    gui::ControlAccess::Attach(*this, holder);
  } else {
    auto* browser = new PlainWidget(*this);
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [cell, browser](const QUrl& link) {
      // A place within the page is the view's own; every other link is only offered to the owner,
      // as in the web engine: the view shows no other document of a page's choosing.
      if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        browser->scrollToAnchor(link.fragment());
        return;
      }
      // Relative links resolve against the page's own place, as in the web engine.
      const QUrl base = PageBase(*browser);
      const QUrl url = base.isEmpty() ? link : base.resolved(link);
      if (HTMLViewer* v = Viewer(cell)) Engines::Link(*v, gui::S(url.toString()));
    });
    QObject::connect(browser, &QTextBrowser::highlighted, browser, [cell, browser](const QUrl& link) {
      const QUrl base = PageBase(*browser);
      const QUrl url = base.isEmpty() || link.isEmpty() ? link : base.resolved(link);
      if (HTMLViewer* v = Viewer(cell)) Engines::Status(*v, gui::S(url.toString()));
    });
    engines_->plain = browser;
    gui::ControlAccess::Attach(*this, browser);
  }
}

QWebEngineView* HTMLViewer::Engines::Web(HTMLViewer& v) {
  Engines& e = *v.engines_;
  if (e.web || !e.holder) return e.web;
  const Cell cell = v.impl().self;
  auto* view = new WebWidget(cell, e.holder);
  InstallPageScheme(QWebEngineProfile::defaultProfile());
  auto* page = new ViewerPage(cell, view);
  RestrictPage(*page->settings());
  view->setPage(page);
  // Only a person's click may ask for another window, and only its link reaches the owner; a
  // script's request is refused and reported, as the page's own doing.
  QObject::connect(page, &QWebEnginePage::newWindowRequested, view,
                   [cell](QWebEngineNewWindowRequest& request) {
                     if (!request.isUserInitiated()) {
                       ReportNavigation("window", true, request.requestedUrl());
                       return;
                     }
                     if (HTMLViewer* v = Viewer(cell))
                       Engines::NewWindow(*v, gui::S(request.requestedUrl().toString()));
                   });
  QObject::connect(page, &QWebEnginePage::loadingChanged, view,
                   [cell, page](const QWebEngineLoadingInfo& info) {
                     if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) page->LoadEnded();
                     HTMLViewer* v = Viewer(cell);
                     if (!v) return;
                     const std::string url = gui::S(info.url().toString());
                     switch (info.status()) {
                       case QWebEngineLoadingInfo::LoadStartedStatus:
                         Engines::Begin(*v, url);
                         break;
                       case QWebEngineLoadingInfo::LoadSucceededStatus:
                         Engines::Complete(*v, url);
                         break;
                       case QWebEngineLoadingInfo::LoadFailedStatus:
                         Engines::Failed(*v, info.errorCode(), gui::S(info.errorString()));
                         break;
                       case QWebEngineLoadingInfo::LoadStoppedStatus:
                         v->loading_ = false;
                         break;
                     }
                   });
  QObject::connect(page, &QWebEnginePage::linkHovered, view, [cell](const QString& url) {
    if (HTMLViewer* v = Viewer(cell)) Engines::Status(*v, gui::S(url));
  });
  e.holder->layout()->addWidget(view);
  // Focus given to the control reaches the page, and a holder that has it passes it on.
  e.holder->setFocusProxy(view);
  if (e.holder->hasFocus()) view->setFocus();
  view->show();
  e.web = view;
  return view;
}

void HTMLViewer::PrepareEngine() { Engines::Web(*this); }

HTMLViewer::~HTMLViewer() {
  ServedPages().erase(engines_->host);
  DestroyWidget();
}

void HTMLViewer::SetDefaultEngine(Engine engine) { DefaultEngineSlot() = engine; }
void HTMLViewer::SetPageReportSink(PageReportSink sink) { PageReportSlot() = std::move(sink); }
HTMLViewer::Engine HTMLViewer::DefaultEngine() { return DefaultEngineSlot(); }

void HTMLViewer::LoadPage(const std::string& html, const std::string& baseFolder) {
  if (QWebEngineView* web = Engines::Web(*this)) {
    static_cast<ViewerPage*>(web->page())->ExpectOwnLoad();
    ServedPage& served = ServedPages()[engines_->host];
    served.html = QByteArray(html.data(), static_cast<qsizetype>(html.size()));
    served.folder = gui::Q(baseFolder);
    ++served.generation;
    QUrl url;
    url.setScheme(kPageScheme);
    url.setHost(engines_->host);
    url.setPath(QStringLiteral("/%1/%2").arg(served.generation).arg(kPageFile));
    web->load(url);
    return;
  }
  const QString text = gui::Q(html);
  if (QTextBrowser* plain = engines_->plain) {
    const QUrl base = BaseUrl(baseFolder);
    const Cell cell = impl().self;
    const std::string url = gui::S(base.toString());
    plain->document()->setBaseUrl(base);
    plain->setSearchPaths(baseFolder.empty() ? QStringList() : QStringList{gui::Q(baseFolder)});
    // The rich-text engine reads a linked style sheet only when the link names its type.
    QString page = text;
    static const QRegularExpression untypedSheet(
        QStringLiteral("<link\\b(?![^>]*\\btype\\s*=)(?=[^>]*\\brel\\s*=\\s*[\"']?stylesheet)"),
        QRegularExpression::CaseInsensitiveOption);
    page.replace(untypedSheet, QStringLiteral("<link type=\"text/css\""));
    // The rich-text engine breaks a line inside a word only once it has looked for the word's end
    // past the line, again for every line of the word: a word of a quarter of a million
    // characters took it seconds. A page with a word of many lines is laid out breaking anywhere,
    // at the same cost for every line; any other page keeps its words whole where they fit.
    plain->setWordWrapMode(HtmlCut::LongestWord(html) > kLongestWholeWord
                               ? QTextOption::WrapAnywhere
                               : QTextOption::WrapAtWordBoundaryOrAnywhere);
    loading_ = true;
    ReportLater(plain, cell, [url](HTMLViewer& v) { Engines::Begin(v, url); });
    plain->setHtml(page);
    ReportLater(plain, cell, [url](HTMLViewer& v) { Engines::Complete(v, url); });
  }
}

void HTMLViewer::LoadURL(const std::string& url) {
  const QUrl target = QUrl::fromUserInput(gui::Q(url));
  if (QWebEngineView* web = Engines::Web(*this)) {
    static_cast<ViewerPage*>(web->page())->ExpectOwnLoad();
    web->load(target);
  } else if (QTextBrowser* plain = engines_->plain) {
    const Cell cell = impl().self;
    const std::string shown = gui::S(target.toString());
    loading_ = true;
    ReportLater(plain, cell, [shown](HTMLViewer& v) { Engines::Begin(v, shown); });
    if (target.isLocalFile() && QFile::exists(target.toLocalFile())) {
      plain->setSource(target);
      ReportLater(plain, cell, [shown](HTMLViewer& v) { Engines::Complete(v, shown); });
    } else {
      ReportLater(plain, cell,
                  [](HTMLViewer& v) { Engines::Failed(v, -1, "The plain view shows local pages only"); });
    }
  }
}

std::string HTMLViewer::URL() const {
  if (QWebEngineView* web = engines_->web) return gui::S(web->url().toString());
  if (QTextBrowser* plain = engines_->plain) return gui::S(plain->source().toString());
  return "";
}

void HTMLViewer::Print(bool showDialog) {
  DialogRequest request;
  request.kind = DialogRequest::Kind::Print;
  request.title = "Print";
  if (DialogHooks::Ask(request)) return;
  QPrinter printer;
  if (showDialog) {
    QPrintDialog dialog(&printer, impl().widget);
    if (gui::RunDialog(dialog) != QDialog::Accepted) return;
  }
  if (QWebEngineView* web = Engines::Web(*this)) {
    web->print(&printer);
  } else if (QTextBrowser* plain = engines_->plain) {
    plain->print(&printer);
  }
}

void HTMLViewer::Copy() {
  if (QWebEngineView* web = engines_->web) web->triggerPageAction(QWebEnginePage::Copy);
  if (QTextBrowser* plain = engines_->plain) plain->copy();
}

void HTMLViewer::Cut() {
  if (QWebEngineView* web = engines_->web) web->triggerPageAction(QWebEnginePage::Cut);
  if (QTextBrowser* plain = engines_->plain) plain->cut();
}

void HTMLViewer::Paste() {
  if (QWebEngineView* web = engines_->web) web->triggerPageAction(QWebEnginePage::Paste);
  if (QTextBrowser* plain = engines_->plain) plain->paste();
}

void HTMLViewer::Clear() {
  // The engine has no page action for it; the editing command is what its Delete key does.
  if (QWebEngineView* web = engines_->web) web->page()->runJavaScript("document.execCommand('delete')");
  // QTextBrowser::clear would wipe the whole page, read-only or not.
  if (QTextBrowser* plain = engines_->plain; plain && !plain->isReadOnly())
    plain->textCursor().removeSelectedText();
}

void HTMLViewer::SelectAll() {
  if (QWebEngineView* web = engines_->web) web->triggerPageAction(QWebEnginePage::SelectAll);
  if (QTextBrowser* plain = engines_->plain) plain->selectAll();
}

std::string HTMLViewer::PlainText() const {
  if (QTextBrowser* plain = engines_->plain) return gui::S(plain->toPlainText());
  // No page has needed the engine yet: the view is blank.
  if (!engines_->web) return "";
  return const_cast<HTMLViewer*>(this)->EvaluateJavaScript("document.body ? document.body.innerText : ''");
}

std::string HTMLViewer::EvaluateJavaScript(const std::string& script, int timeoutMs) {
  QWebEngineView* web = Engines::Web(*this);
  if (!web) return "";
  auto result = std::make_shared<std::optional<std::string>>();
  web->page()->runJavaScript(gui::Q(script), [result](const QVariant& value) {
    *result = value.typeId() == QMetaType::QString ? gui::S(value.toString()) : std::string();
  });
  // Bounded on the runtime's clock and on real time: a test may pin the runtime's clock, and a
  // page that never answers must not hold the program for ever.
  const double deadline = Scheduler::Microseconds() + timeoutMs * 1000.0;
  const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!*result && Scheduler::Microseconds() < deadline &&
         std::chrono::steady_clock::now() < realDeadline) {
    Application::DoEvents(5);
  }
  return result->value_or("");
}

void HTMLViewer::DocumentBegin(const std::string& url) {
  if (onDocumentBegin) onDocumentBegin(url);
}
void HTMLViewer::DocumentComplete(const std::string& url) {
  if (onDocumentComplete) onDocumentComplete(url);
}
bool HTMLViewer::LinkClicked(const std::string& url) { return onLinkClicked ? onLinkClicked(url) : false; }
void HTMLViewer::StatusChanged(const std::string& text) {
  if (onStatusChanged) onStatusChanged(text);
}
void HTMLViewer::NewWindow(const std::string& url) {
  if (onNewWindow) onNewWindow(url);
}
void HTMLViewer::Error(int code, const std::string& message) {
  if (onError) onError(code, message);
}

}  // namespace qrv
