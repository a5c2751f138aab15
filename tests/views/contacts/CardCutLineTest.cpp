#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/Payload.h"
#include "fixtures/CallsNotesCalendarsFixtures.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/PixelRgb.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/Picture.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

constexpr int kCardLoadMs = 60000;

// The line that ends a cut card, in the program's page engine with the program's own style
// sheets: the card leaves bold elements open at its end, and the line after them reads in the
// weight and style of every other page's line, not bold.
class CardCutLineTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    HTMLViewer::SetDefaultEngine(HTMLViewer::Engine::Web);
  }
};

TEST_F(CardCutLineTest, TheLineOfACutCardIsNotBold) {
  // A number longer than a page: the card shows its first part and says so.
  std::string number;
  for (int i = 0; i < 80000; ++i) number += "555 ";
  CncDevice d;
  d.people = {{"Many", "", "Numbers", "", {number}}};
  const fs::path root = Sandbox::NewFolder("card-root");
  WriteCncDevice(root, d);
  UseRoot(root);
  Main& w = Ready();
  const fs::path parent = Sandbox::NewFolder("card-support");
  Payload::deploy(FolderItem::FromPath(parent.string()));
  const fs::path support = parent / "Quorvane";
  ASSERT_TRUE(fs::exists(support / "com.tovramesh-kl.wQAR.css"));
  TheTestApp().SupportFolder(FolderItem::FromPath(support.string()));
  w.init_NavXML();
  w.NAV_PushNode("ListDevices", "", "", false);
  w.SetCurrentQRVDevice(Device(d.identifier));
  w.Display_ListCategories();
  PickKey("contacts");
  PickKey("1");
  ASSERT_NE(w.Content().find("<br/><b><br/><b><br/><b></div><p class=\"cut\">("), std::string::npos);
  // Once the page and its own style sheet have loaded.
  const std::string style =
      "(function () {"
      "  var line = document.querySelector('p.cut');"
      "  var sheet = document.getElementById('qrvcss');"
      "  if (document.readyState != 'complete' || !line || !sheet.sheet) return '';"
      "  if (sheet.href.indexOf('ie6') >= 0) return '';"
      // The text's own element: the engine opens the elements the card left open again in it.
      "  var text = line;"
      "  while (text.firstElementChild) text = text.firstElementChild;"
      "  var shown = getComputedStyle(text);"
      "  return shown.fontWeight + ' ' + shown.fontStyle;"
      "})()";
  ASSERT_TRUE(PumpUntil([&] { return !w.MainViewer->EvaluateJavaScript(style).empty(); }, kCardLoadMs))
      << "the card did not load";
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript(style), "400 normal");
  // The card's own names stay bold.
  EXPECT_EQ(w.MainViewer->EvaluateJavaScript("getComputedStyle(document.querySelector('.box b')).fontWeight"),
            "700");
  // The card's end in view, as the engine draws it once scrolled there: the line drawn, and below
  // it only the page's background (the card's text fills every band above it).
  ASSERT_EQ(w.MainViewer->EvaluateJavaScript(
                "window.scrollTo(0, document.body.scrollHeight); String(window.scrollY > 0)"),
            "true");
  const std::string lineBottom = w.MainViewer->EvaluateJavaScript(
      "String(Math.ceil(document.querySelector('p.cut').getBoundingClientRect().bottom))");
  ASSERT_FALSE(lineBottom.empty());
  const int below = w.MainViewer->Top() + std::stoi(lineBottom);
  ASSERT_LT(below + 8, w.MainViewer->Top() + w.MainViewer->Height());
  const auto dark = [&w](const Picture& shot, int y) {
    for (int x = w.MainViewer->Left() + 8; x < w.MainViewer->Left() + w.MainViewer->Width() - 24; ++x) {
      if ((Rgb(shot, x, y) & 0xFF) < 0x80) return true;
    }
    return false;
  };
  const auto endInView = [&] {
    const PicturePtr shot = w.Capture();
    if (!shot) return false;
    bool line = false;
    for (int y = below - 12; y < below; ++y) line = line || dark(*shot, y);
    for (int y = below + 1; y < below + 8; ++y) {
      if (dark(*shot, y)) return false;
    }
    return line;
  };
  EXPECT_TRUE(PumpUntil(endInView, kCardLoadMs)) << "the end is not drawn";
  SaveScreenshot(w, "card-cut-line");
}

}  // namespace
}  // namespace qrv::test
