#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Control.h"

namespace qrv {

// A view of HTML pages. Two engines: a full web engine (with JavaScript and style sheets), the
// one the "WebKit" preference chooses, and a plain rich-text view for when it is off.
//
// Events arrive from the event loop: DocumentBegin when a page starts loading, DocumentComplete
// when it has loaded, Error when it could not; LinkClicked when the user follows a link;
// StatusChanged with the hovered link's URL ("" when the pointer leaves it); NewWindow when a
// person's click on a link asks for a new window (target=_blank).
//
// A page shown here is untrusted: the view goes only where the program sends it (LoadPage,
// LoadURL). It follows no link itself (a place within the page excepted): a link is offered
// through LinkClicked, whose answer is the owner's to act on. It opens no window and reads no
// file: or remote URL for a page, and a script's request for a window is refused (reported to
// the page report sink, never to NewWindow).
class HTMLViewer : public Control {
public:
  enum class Engine { Web, Plain };
  explicit HTMLViewer(Engine engine = DefaultEngine());
  ~HTMLViewer() override;

  // The engine new viewers get (the "WebKit" preference).
  static void SetDefaultEngine(Engine engine);
  static Engine DefaultEngine();
  Engine UsedEngine() const { return engine_; }

  // Shows the HTML text; relative URLs in it (style sheets, pictures, links) resolve against the
  // base folder ("" for none), and only files inside that folder load. Pages of any size load:
  // the web engine is handed them through a URL scheme of the program's own, not as text.
  void LoadPage(const std::string& html, const std::string& baseFolder);
  // Makes ready now what the first page would otherwise start: the web engine's view, whose start
  // takes most of a second. Nothing for the plain view, nor once done.
  //
  // A web viewer added to a window before the window first shows makes it able to hold the
  // engine's view from that showing (the engine draws through a surface of its own kind): the
  // window system's window is not made anew when the view comes, here or with the first page, and
  // no input on its way to the window is lost. (Added to a window already shown, it has the window
  // made anew as it is added.) The engine itself starts only here or with the first page.
  void PrepareEngine();
  void LoadURL(const std::string& url);
  std::string URL() const;
  bool IsLoading() const { return loading_; }

  // Prints the page (through DialogHooks first).
  void Print(bool showDialog = true);
  // Edit commands, for the window's menu handlers.
  // The Edit menu's actions on the page, as the engine offers them: Cut and Clear take the
  // selection away only where the page may be edited (nothing on an ordinary page, which stays
  // whole), Paste puts the clipboard's text at the insertion point of an editable part.
  void Cut();
  void Copy();
  void Paste();
  void Clear();
  void SelectAll();
  // The page's text as shown.
  std::string PlainText() const;
  // Where the web engine's pages report what they do of themselves, one line each: every console
  // message ("HTMLViewer console <level>: <text> (<source>:<line>)") and every navigation that
  // is not a page load asked of a viewer through LoadPage or LoadURL ("HTMLViewer navigation
  // <kind> <frame> <url>": a link followed, a script or form moving the page, a frame loading, a
  // window asked for by a script; a person's click that asks for a window is the person's, not
  // the page's). A page made of a backup's text should give none of them, so the program
  // logs them. Without a sink the engine's own handling stays (console messages to Qt's log).
  // Texts are shortened to a few hundred characters, so that one page cannot flood the log.
  using PageReportSink = std::function<void(const std::string& line)>;
  static void SetPageReportSink(PageReportSink sink);

  // Runs JavaScript in the page and waits (handling events) for its result as text, at most
  // timeoutMs (of the runtime's clock and of real time alike); "" for the plain engine, on a
  // timeout, or for a result that is not text.
  std::string EvaluateJavaScript(const std::string& script, int timeoutMs = 5000);

  std::function<void(const std::string& url)> onDocumentBegin;
  std::function<void(const std::string& url)> onDocumentComplete;
  std::function<bool(const std::string& url)> onLinkClicked;
  std::function<void(const std::string& text)> onStatusChanged;
  std::function<void(const std::string& url)> onNewWindow;
  std::function<void(int code, const std::string& message)> onError;

  struct Engines;

protected:
  virtual void DocumentBegin(const std::string& url);
  virtual void DocumentComplete(const std::string& url);
  virtual bool LinkClicked(const std::string& url);
  virtual void StatusChanged(const std::string& text);
  virtual void NewWindow(const std::string& url);
  virtual void Error(int code, const std::string& message);

private:
  friend struct Engines;
  Engine engine_;
  std::unique_ptr<Engines> engines_;
  bool loading_ = false;
};

using HTMLViewerPtr = std::shared_ptr<HTMLViewer>;

}  // namespace qrv
