#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ui/navigation/PageCut.h"

namespace qrv {

class Main;
class XmlNode;

// One screen of the window, as the navigation uses it: what a pick on its rows opens, how it is
// opened, what Back shows when it returns to it, what a selection and the verb pop-up offer, and
// what the action button does. The pick, Back, the list events, the verb pop-up, the in-app links
// and the action button all read this one table; a new screen is one row here (and its folder).
// Function members may be null: the row has no such behaviour.
struct Screen {
  // Its element's name in the navigation document; for a page, the page's type.
  std::string_view name = {};
  // A page over the list (the element screens::kPage with this type).
  bool page = false;
  // The most bytes of HTML the page view gives its engine for this screen's page: the screen cuts
  // its own page within it, and the page view cuts whatever still exceeds it (PageCut::Net), so a
  // screen that forgets its cut still cannot hand the engine more.
  std::size_t pageBytes = PageCut::kPageBytes;

  // Pick: the screen a picked row of this one opens (empty: `pick` decides, or nothing opens and
  // the navigation-reset alert shows).
  std::string_view opens = {};
  // A pick that chooses for itself (the device list, the home screen, the conversation list): it
  // opens what the row names and answers the screen opened, or empty when the pick ended there.
  std::string_view (*pick)(Main&, int row, const std::string& key) = nullptr;
  // Opening this screen for a row's key: builds it and shows it through Main::ShowList or
  // Main::ShowPage, which push its element. A screen that cannot be shown leaves the window as it
  // was (a stop by Esc, too).
  void (*open)(Main&, const std::string& key) = nullptr;
  // What Main::ShowList and Main::ShowPage do for it: whether the action button is offered, and
  // with which caption (null: the caption stays as it was), the word the screen is known by
  // (empty for a page: the list's below it stays), and its test hook (empty: none).
  bool exportable = false;
  std::string (*caption)() = nullptr;
  std::string_view state = {};
  std::string_view hook = {};
  // The caption when it depends on what the screen shows, its element current (the file list's,
  // on its selection and folder); null: `caption`.
  std::string (*captionOf)(const Main&) = nullptr;

  // Back: shows this screen again when Back returns to it from the screen above (the element is
  // its own, current again). Null: the home screen is shown.
  void (*again)(Main&, const XmlNode& element) = nullptr;
  // Back from this screen shows the current device's home screen, where the walk left it, or the
  // device list when no device is current, whatever lies below it: the screen stands for none of
  // its own below (the preferences, and the error log, which takes the place of the screen it
  // is shown on).
  bool backHome = false;

  // A change of the list's selection: what it does, then whether the action button is offered
  // (Leave: as `selected` left it).
  enum class Action { Hide, Offer, Leave };
  void (*selected)(Main&, int row, const std::string& key) = nullptr;
  Action selectionAction = Action::Hide;

  // The verb pop-up of a row marked with verbs: either the screen's own verbs (false when a
  // declined question ends everything), or the two verbs "open" (a pick) and "export the item".
  bool (*verbs)(Main&, int row, const std::string& key) = nullptr;
  std::string (*openVerb)() = nullptr;
  void (*exportItem)(Main&, const std::string& key) = nullptr;

  // What the action button runs on this screen (export/ActionButton.h).
  void (*action)(Main&) = nullptr;
};

namespace screens {

// Every screen, once.
std::span<const Screen> All();
// The screen of a name or page type, ignoring case; nullptr for none.
const Screen* Find(std::string_view name);
// The screen an element of the navigation document stands for: a page by its type.
const Screen* Of(const XmlNode& element);
// The screen a home-screen row's key opens; nullptr for a key that opens no screen.
const Screen* OfCategory(std::string_view key);

}  // namespace screens

}  // namespace qrv
