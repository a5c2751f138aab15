#pragma once

#include <functional>
#include <string>

namespace qrv {

// Hands URLs, files and folders to the desktop's default handler (xdg-open). The handler runs as
// a child process of its own: started directly, never through a shell, with the target as one
// argument of its own, so no text in it can be read as a command or an option; nothing waits for
// it, and the event loop reaps it once it has ended (a handler that hands its target on and ends
// at once leaves no zombie behind). Each call answers whether the handler could be started.
class DesktopServices {
public:
  enum class Request { ShowURL, Open, Reveal };

  struct Call {
    Request request;
    std::string target;  // exactly what the handler is given
  };

  // Told when the handler could not show the target (a desktop without a browser has a handler
  // that finds nothing to open it with): at once when it could not be started, else from the
  // event loop once it has ended with a failure. A handler still running after kWatchSeconds has
  // handed the target on (a browser it started in its place) and counts as having shown it.
  // `target` is what the handler was given, `why` says what went wrong.
  using Failed = std::function<void(const std::string& target, const std::string& why)>;
  static constexpr int kWatchSeconds = 30;

  // Opens a URL in the default browser. Empty text, or text starting with "-", opens nothing.
  static bool ShowURL(const std::string& url, Failed failed = {});

  // Opens a file or folder with its default application; a relative path is made absolute.
  static bool OpenWithDefaultHandler(const std::string& path, Failed failed = {});

  // Shows a folder in the file manager; for a path that names an existing file, its folder.
  static bool Reveal(const std::string& path);

  // Replaces the handler with a recorder for tests; an empty function restores xdg-open.
  using Opener = std::function<void(const Call&)>;
  static void SetOpenerForTesting(Opener opener);
};

}  // namespace qrv
