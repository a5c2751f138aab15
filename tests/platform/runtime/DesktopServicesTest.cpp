#include "platform/runtime/DesktopServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/GuiEnvironment.h"
#include "fixtures/Sandbox.h"
#include "platform/runtime/Scheduler.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;
using Request = DesktopServices::Request;

// Handles events until `done` holds; false once the bound on a wait for an event has passed.
bool EventsUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kEventWaitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Scheduler::DoEvents(10);
  }
  return true;
}

class DesktopServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    DesktopServices::SetOpenerForTesting(
        [this](const DesktopServices::Call& call) { calls_.push_back(call); });
  }
  void TearDown() override { DesktopServices::SetOpenerForTesting(nullptr); }

  std::vector<DesktopServices::Call> calls_;
};

TEST_F(DesktopServicesTest, RequestsReachTheOpenerWithTheirTargets) {
  const fs::path folder = test::Sandbox::NewFolder("reveal");
  const fs::path file = folder / "notes.txt";
  test::WriteFile(file, "x");

  EXPECT_TRUE(DesktopServices::ShowURL("https://example.org/help?topic=a b"));
  EXPECT_TRUE(DesktopServices::Reveal(folder.string()));
  EXPECT_TRUE(DesktopServices::Reveal(file.string()));  // a file: its folder is shown
  EXPECT_TRUE(DesktopServices::OpenWithDefaultHandler(file.string()));
  EXPECT_TRUE(DesktopServices::OpenWithDefaultHandler("-relative name"));

  ASSERT_EQ(calls_.size(), 5u);
  EXPECT_EQ(calls_[0].request, Request::ShowURL);
  EXPECT_EQ(calls_[0].target, "https://example.org/help?topic=a b");
  EXPECT_EQ(calls_[1].request, Request::Reveal);
  EXPECT_EQ(calls_[1].target, folder.string());
  EXPECT_EQ(calls_[2].target, folder.string());
  EXPECT_EQ(calls_[3].request, Request::Open);
  EXPECT_EQ(calls_[3].target, file.string());
  // Made absolute, so the handler can never read it as an option.
  EXPECT_EQ(calls_[4].target, (fs::current_path() / "-relative name").string());
}

TEST_F(DesktopServicesTest, NothingIsOpenedForEmptyTargetsOrOptionLikeURLs) {
  EXPECT_FALSE(DesktopServices::ShowURL(""));
  EXPECT_FALSE(DesktopServices::ShowURL("--help"));
  EXPECT_FALSE(DesktopServices::OpenWithDefaultHandler(""));
  EXPECT_FALSE(DesktopServices::Reveal(""));
  EXPECT_TRUE(calls_.empty());
}

// Puts a stand-in handler first on PATH for the life of the object.
class FakeHandlerOnPath {
public:
  explicit FakeHandlerOnPath(const fs::path& bin) : oldPath_(std::getenv("PATH")) {
    fs::create_directories(bin);
    setenv("PATH", (bin.string() + ":" + oldPath_).c_str(), 1);
  }
  ~FakeHandlerOnPath() { setenv("PATH", oldPath_.c_str(), 1); }

private:
  std::string oldPath_;
};

TEST_F(DesktopServicesTest, TheRealHandlerGetsTheTextAsOneArgumentAndNoShellReadsIt) {
  DesktopServices::SetOpenerForTesting(nullptr);
  const fs::path work = test::Sandbox::NewFolder("opener");
  const fs::path out = work / "received";
  const fs::path bin = work / "bin";
  FakeHandlerOnPath onPath(bin);
  // The stand-in writes how many arguments it got and the first one, quoted as it came.
  test::WriteFile(bin / "xdg-open",
                  "#!/bin/sh\n"
                  "printf '%s\\n%s' \"$#\" \"$1\" > \"" +
                      out.string() +
                      ".part\"\n"
                      "mv \"" +
                      out.string() + ".part\" \"" + out.string() + "\"\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);

  const fs::path pwned = work / "pwned";
  const std::string hostile = "https://example.org/a b'\"; touch " + pwned.string() + "; $(touch " +
                              pwned.string() + ") `touch " + pwned.string() + "`";
  EXPECT_TRUE(DesktopServices::ShowURL(hostile));

  EXPECT_TRUE(EventsUntil([&] { return fs::exists(out); }));
  EXPECT_EQ(test::ReadFile(out), "1\n" + hostile);
  EXPECT_FALSE(fs::exists(pwned));
}

TEST_F(DesktopServicesTest, AMissingHandlerIsReportedNotThrown) {
  DesktopServices::SetOpenerForTesting(nullptr);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath != nullptr ? oldPath : "";
  const fs::path empty = test::Sandbox::NewFolder("nohandler");
  setenv("PATH", empty.c_str(), 1);
  const bool started = DesktopServices::ShowURL("https://example.org/");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(started);
}

// A handler that cannot show its target is told of, with the target it was given: at once when it
// cannot be started, from the event loop once it has ended with a failure or been killed.
TEST_F(DesktopServicesTest, AHandlerThatCannotShowItsTargetIsToldOf) {
  DesktopServices::SetOpenerForTesting(nullptr);
  struct Case {
    const char* what;
    std::optional<std::string> script;  // none: no handler on PATH
    bool started;
    std::string why;
  };
  const Case cases[] = {
      {"it finds no browser", "exit 3", true, "xdg-open ended with status 3"},
      {"it is killed", "kill -9 $$", true, "xdg-open was ended by signal 9"},
      {"there is none", std::nullopt, false, "xdg-open could not be started"},
  };
  const fs::path page = test::Sandbox::NewFolder("pages") / "page.html";
  test::WriteFile(page, "<p>page</p>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ScopedDesktopHandler handler =
        c.script ? test::ScopedDesktopHandler::Script(*c.script) : test::ScopedDesktopHandler::None();
    std::vector<std::pair<std::string, std::string>> told;
    EXPECT_EQ(DesktopServices::OpenWithDefaultHandler(
                  page.string(),
                  [&](const std::string& target, const std::string& why) { told.emplace_back(target, why); }),
              c.started);
    EXPECT_TRUE(EventsUntil([&] { return !told.empty(); }));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, page.string());
    EXPECT_NE(told[0].second.find(c.why), std::string::npos) << told[0].second;
  }
}

// A handler that hands its target on and ends at once leaves no zombie: the program reaps every
// handler it starts once it has ended, whether or not a failure is to be told of, without waiting
// for another handler to be started. The stand-in writes its process id and ends; the test waits
// for that end without reaping it (WNOWAIT), then for the program to reap it.
TEST_F(DesktopServicesTest, AHandlerThatHasEndedIsReaped) {
  DesktopServices::SetOpenerForTesting(nullptr);
  const fs::path work = test::Sandbox::NewFolder("reaped");
  const fs::path page = work / "page.html";
  test::WriteFile(page, "<p>page</p>");
  struct Case {
    const char* what;
    std::function<bool()> open;
  };
  const Case cases[] = {
      {"a folder revealed", [&] { return DesktopServices::Reveal(work.string()); }},
      {"a file opened", [&] { return DesktopServices::OpenWithDefaultHandler(page.string()); }},
      {"a file opened, its failure watched",
       [&] {
         return DesktopServices::OpenWithDefaultHandler(page.string(), [](const auto&, const auto&) {});
       }},
      {"a web page", [&] { return DesktopServices::ShowURL("https://example.org/"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path pidFile = work / ("pid" + std::to_string(++n));
    const test::ScopedDesktopHandler handler =
        test::ScopedDesktopHandler::Script("echo $$ > '" + pidFile.string() + ".part' && mv '" +
                                           pidFile.string() + ".part' '" + pidFile.string() + "'");
    ASSERT_TRUE(c.open());
    ASSERT_TRUE(EventsUntil([&] { return fs::exists(pidFile); }));
    const pid_t child = static_cast<pid_t>(std::stol(test::ReadFile(pidFile)));
    // Its end, left for the program to collect.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const auto reaped = [child] {
      siginfo_t state{};
      return ::waitid(P_PID, static_cast<id_t>(child), &state, WEXITED | WNOHANG | WNOWAIT) != 0 &&
             errno == ECHILD;
    };
    EXPECT_TRUE(EventsUntil(reaped)) << "handler " << child << " stays a zombie";
  }
}

}  // namespace
}  // namespace qrv
