#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qrv {

class QRVmdbackup;
class RecordSet;
struct Screen;

// What the screen on show owns: its page, what its export writes, the backed-up database its
// pages may name as their source, and whether the action button is offered. Opening a screen
// replaces it whole (Main::ShowList, Main::ShowPage), so nothing of the screen before can be
// exported or shown again; a page shown over a list keeps the list's state below it, which Back
// from the page uncovers.
struct ScreenState {
  // The screen's row of the screen table; nullptr before the first screen is shown.
  const Screen* screen = nullptr;
  // The word the log and the action button know the screen by ("devices", "SMS", "ShowImage"...);
  // the row's own unless the screen names another.
  std::string state = {};
  // The whole page on show, wrapped in the page template ("" on a list): what a reload, the
  // preferences' Apply and the page export show and write.
  std::string page = {};
  // The page's fragment built again without any cut, for Export > HTML, which writes everything
  // (the page on show is bounded for its engine); unset where the fragment shown is the whole. It
  // is called only when the page is exported, so a page of a hundred thousand records costs its
  // whole length only then.
  std::function<std::string()> wholeFragment = {};
  // What the page view put around the fragment, for that export, where the page on show may be
  // less than the whole (the screen set wholeFragment, or the page view cut the fragment or the
  // source information block above it): the page's title, and the source information block
  // built again whole (unset where the page has none). Where the page view cut the fragment or
  // the block for a screen that set no wholeFragment, also the fragment as the page was given (the
  // whole is kept only then, shared by copies of the state). All empty where the page on show is
  // the whole.
  std::string pageTitle = {};
  std::function<std::string()> sourceBlock = {};
  std::shared_ptr<const std::string> uncutFragment = {};
  // The records the screen's export writes; nullptr when it has none.
  std::shared_ptr<RecordSet> records = {};
  // The backed-up database the screen reads; nullptr when it reads none of the backup's files. A
  // page without one of its own comes from its list's.
  std::shared_ptr<QRVmdbackup> backup = {};
  // A contact card's vCard ("" on every other screen).
  std::string vcard = {};
  // The action button is offered.
  bool exportable = false;
};

}  // namespace qrv
