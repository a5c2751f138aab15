#include "platform/runtime/DesktopServices.h"

#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/runtime/ChildProcess.h"

namespace qrv {

namespace {

constexpr const char* kHandler = "xdg-open";

DesktopServices::Opener& TestOpener() {
  static DesktopServices::Opener opener;
  return opener;
}

// Handlers we started and have not reaped yet. They are collected without waiting, the next
// time a handler is started, so none stays a zombie for long.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}

void ReapFinishedChildren() {
  auto& children = Children();
  children.erase(std::remove_if(children.begin(), children.end(),
                                [](pid_t child) {
                                  int status = 0;
                                  return ::waitpid(child, &status, WNOHANG) != 0;
                                }),
                 children.end());
}

bool SpawnHandler(const std::string& target) {
  ReapFinishedChildren();
  ChildProcess::Options options;
  options.searchPath = true;
  // A session of its own, so it outlives us and our terminal's signals do not reach it.
  options.newSession = true;
  // Our open files (databases, backups) are none of the handler's business.
  options.closeOtherFiles = true;
  pid_t child = 0;
  const int error = ChildProcess::Start(kHandler, {target}, options, child);
  if (error != 0) {
    std::cerr << "Cannot start " << kHandler << ": " << std::strerror(error) << '\n';
    return false;
  }
  Children().push_back(child);
  return true;
}

bool Hand(DesktopServices::Request request, const std::string& target) {
  if (const DesktopServices::Opener opener = TestOpener()) {
    opener({request, target});
    return true;
  }
  return SpawnHandler(target);
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

}  // namespace

bool DesktopServices::ShowURL(const std::string& url) {
  if (url.empty() || url.front() == '-') {
    return false;
  }
  return Hand(Request::ShowURL, url);
}

bool DesktopServices::OpenWithDefaultHandler(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  return Hand(Request::Open, AbsolutePath(path));
}

bool DesktopServices::Reveal(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  std::filesystem::path folder = AbsolutePath(path);
  std::error_code error;
  if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
    folder = folder.parent_path();
  }
  return Hand(Request::Reveal, folder.string());
}

void DesktopServices::SetOpenerForTesting(Opener opener) { TestOpener() = std::move(opener); }

}  // namespace qrv
