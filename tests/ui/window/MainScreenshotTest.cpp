/*
 * Takes one window through its typical looks and saves a picture of each, checking nothing itself.
 * The steps build on each other: the rows added after Startup stay for the later pictures. Alerts
 * and pop-ups hold up their caller until answered, so their pictures are taken inside a dialog
 * hook, which then answers with button 0 to let the test go on.
 */
#include <gtest/gtest.h>

#include "fixtures/WindowFixture.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/StaticText.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

// Pictures of the window for a person to look at (see SaveScreenshot).
class MainScreenshotTest : public WindowFixture {};

TEST_F(MainScreenshotTest, SavesTheWindowsLooks) {
  Main& w = Window();
  SaveScreenshot(w, "start");
  w.UI_BarStatus(Variant(std::string("Loading Notes")));
  w.UI_BarStatus(Variant(42));
  SaveScreenshot(w, "cover-progress");
  w.UI_BarStatus(Variant("Export '" + std::string(5000, 'w') + "'"));
  SaveScreenshot(w, "cover-long-status");
  w.UI_BarStatus(
      Variant(std::string("Export 'A backup of a phone named by many words, too many for two lines'")));
  SaveScreenshot(w, "cover-status-words");
  w.Startup();
  for (int i = 0; i < 30; ++i) w.Databox->AddRow("Row " + std::to_string(i));
  w.UI_DataboxShow(true);
  // The indicator shows only with the list's own bar off.
  w.Databox->SetScrollBarVertical(false);
  w.Databox->SetScrollPosition(8);
  w.Display_UpdateScroll();
  SaveScreenshot(w, "scroll-indicator");

  w.UI_Alert(std::vector<std::string>{"A notice\\nwith two lines"});
  SaveScreenshot(w, "notice");
  // Return dismisses the notice, which has no buttons and would otherwise stay up.
  w.WorkingCanvas_KeyDown("\r");

  // A device named by flags and letters under accents, far longer than anything shows.
  std::string longName;
  // Each round adds 11 bytes, 22,000 in all. The literal is split before the "e" because a hex
  // escape would take that letter as another digit.
  for (int i = 0; i < 2000; ++i)
    longName +=
        "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"
        "e\xCC\x81";
  const std::pair<std::vector<std::string>, std::string> alerts[] = {
      {{"Protect all current backups?\\nThis will prevent them from being replaced.", "No", "Yes"},
       "two-buttons"},
      {{"Rename this backup", "Cancel", "OK", "My phone"}, "field"},
      {{"Export\\n" + longName, "Cancel", "Export All"}, "long-name"}};
  for (const auto& [texts, name] : alerts) {
    // The picture's name is a structured binding, so it is copied into n rather than captured
    // directly, which C++17 doesn't allow.
    DialogHooks::SetHookForTesting([&, n = name](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::Alert) return std::nullopt;
      SaveScreenshot(w, n);
      DialogAnswer a;
      a.button = 0;
      return a;
    });
    w.UI_Alert(texts);
  }

  // Scrolled to the top, the list shows rows 0 to 8, so these selections lie near its top and at
  // its bottom.
  for (int selected : {1, 8}) {
    w.Databox->SetScrollPosition(0);
    w.Databox->SetListIndex(selected);
    DialogHooks::SetHookForTesting([&](const DialogRequest& r) -> std::optional<DialogAnswer> {
      if (r.kind != DialogRequest::Kind::PopUpMenu) return std::nullopt;
      SaveScreenshot(w, selected == 1 ? "popup-down" : "popup-up");
      DialogAnswer a;
      a.button = 0;
      return a;
    });
    w.UI_PopMenu({"Open", "Export", "Rename", "Delete"}, 3);
  }
  // The last hook refers to locals of this test and must not outlive them.
  DialogHooks::SetHookForTesting(nullptr);

  w.Event_Maximize();
  w.SetBounds(w.Left(), w.Top(), 640, 600);
  w.UI_Resize();
  w.UI_DataboxShow(true);
  w.MainViewer->SetLeft(320);
  SaveScreenshot(w, "wide");
}

}  // namespace
}  // namespace qrv::test
