#include "ControlsTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "app/App.h"
#include "common/StringTools.h"
#include "fixtures/GuiEnvironment.h"
#include "fixtures/Sandbox.h"
#include "platform/files/SpecialFolder.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GuiApplication.h"
#include "platform/gui/TextMeasure.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "platform/text/Strings.h"
#include "ui/controls/ProgressWin.h"
#include "ui/window/Main.h"

namespace qrv::test {

namespace {

// The toolkit starts once per test program and ends after the last test.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment([] {
  if (auto main = Window::ExistingInstance<Main>()) main->Close();
  if (auto loading = Window::ExistingInstance<ProgressWin>()) loading->Close();
}));

}  // namespace

void ControlsTest::SetUp() {
  Scheduler::ResetForTesting();
  GuiApplication::Install();
  Scheduler::SetUnhandledExceptionHook([this](const std::exception& e) {
    unhandled_.push_back(e.what());
    return true;
  });
  Scheduler::SetMonotonicClockForTesting([this] { return now_; });
  // Pictures the tests install go to a folder of this test's own: test programs run side by side.
  SpecialFolder::SetResourcesForTesting(FolderItem::FromPath(Sandbox::NewFolder("Resources").string()));
  app_ = std::make_unique<App>();
  app_->m_preferredFont = "DejaVu Sans";
  StringTools::setTextWidthMeasure(TextMeasure::AsFunction());
}

void ControlsTest::TearDown() {
  if (window_) window_->Close();
  window_.reset();
  for (const auto& file : written_) std::filesystem::remove(file);
  DialogHooks::SetHookForTesting(nullptr);
  Settle();
  app_.reset();
  Scheduler::SetMonotonicClockForTesting(nullptr);
  Scheduler::ResetForTesting();
  SpecialFolder::SetResourcesForTesting(nullptr);
}

void ControlsTest::Settle() {
  for (int i = 0; i < 3; ++i) Application::DoEvents(-1);
}

void ControlsTest::Advance(int milliseconds) {
  now_ += milliseconds * 1000.0;
  Application::DoEvents(-1);
}

Window& ControlsTest::TestWindow(int width, int height, Color background) {
  window_ = std::make_shared<Window>();
  window_->SetBounds(0, 0, width, height);
  window_->SetBackColor(background);
  return *window_;
}

PicturePtr ControlsTest::Shot() {
  Settle();
  return window_->Capture();
}

void ControlsTest::InstallPicture(const std::string& name, const Picture& picture) {
  const InterfacePictures::Entry* entry = InterfacePictures::Find(name);
  ASSERT_NE(entry, nullptr) << name;
  const std::filesystem::path folder = SpecialFolder::Resources()->NativePath();
  std::filesystem::create_directories(folder);
  const std::string file = (folder / std::string(entry->file)).string();
  picture.Save(file, Picture::Format::PNG);
  written_.push_back(file);
  app_->pictures().Clear();
}

PicturePtr MakeSource(int width, int height, bool withMask) {
  auto p = std::make_shared<Picture>(width, height);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) p->SetPixel(x, y, Color::RGB(8 * x, 8 * y, 77));
  }
  if (withMask) {
    PicturePtr mask = p->Mask();
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) mask->SetPixel(x, y, Color::RGB(7 * x, 7 * x, 7 * x));
    }
  }
  return p;
}

PicturePtr Composite(const PicturePtr& source) {
  auto p = std::make_shared<Picture>(source->Width(), source->Height());
  p->Graphics().DrawPicture(*source, 0, 0);
  return p;
}

int Grey(const Picture& picture, int x, int y) { return picture.Pixel(x, y).red; }

void InstallFixedMeasure() {
  StringTools::setTextWidthMeasure([](std::string_view text, std::string_view, std::int64_t) {
    return 7.0 * static_cast<double>(Len(text));
  });
}

void RemoveMeasure() { StringTools::setTextWidthMeasure(TextMeasure::AsFunction()); }

}  // namespace qrv::test

// The web engine of the main window's page view frees some of its objects through a base class of
// another size, and it and fontconfig keep process-wide caches until exit; those reports are the
// system libraries' own, so they are left out (with the slow unwinder, so that the suppressions
// can see which library asked for the memory). Our own allocations are still checked.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}
