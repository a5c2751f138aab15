// The contact screens as the navigation sees them, until they are built.
#include "ui/navigation/Screens.h"
#include "ui/window/Main.h"
#include "views/StandInScreen.h"

namespace qrv {

void Main::Display_ListContacts() { standin::ShowList("Display_ListContacts", screens::kListContacts, ""); }

// The card is a page of its own in the narrow form, so the pick pushes it.
bool Main::Display_ShowContact(const std::string& key) {
  standin::NotBuilt("Display_ShowContact", key);
  ShowPage("<p></p>");
  return true;
}

ABContactPtr Main::Data_FetchContact(const std::string& rowid) {
  standin::NotBuilt("Data_FetchContact", rowid);
  return nullptr;
}

void Main::Export_ContactsSingle(const ABContactPtr&) { standin::NotBuilt("Export_ContactsSingle"); }

void Main::Export_ContactsSingle(const std::string& key) { standin::NotBuilt("Export_ContactsSingle", key); }

void Main::Export_ContactsAll() { standin::NotBuilt("Export_ContactsAll"); }

}  // namespace qrv
