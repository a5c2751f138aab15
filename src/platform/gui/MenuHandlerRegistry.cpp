/*
 * Keeps handlers in a list searched by name. Adding first removes the name's old entry, so a name
 * has at most one entry and a lookup can stop at its first match.
 */
#include "platform/gui/MenuHandlerRegistry.h"

#include <algorithm>

#include "platform/text/Strings.h"

namespace qrv {

void MenuHandlerRegistry::Add(const std::string& itemName, Handler handler) {
  Remove(itemName);
  entries_.push_back({itemName, std::move(handler)});
}

void MenuHandlerRegistry::Remove(const std::string& itemName) {
  std::erase_if(entries_, [&](const Entry& e) { return CIEquals(e.name, itemName); });
}

bool MenuHandlerRegistry::Has(const std::string& itemName) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return CIEquals(e.name, itemName); });
}

bool MenuHandlerRegistry::Handle(const std::string& itemName) const {
  for (const auto& e : entries_) {
    if (CIEquals(e.name, itemName)) {
      const Handler handler = e.handler;  // the handler may replace itself
      // An empty handler is stored like any other: Has answers true for its name, Handle false.
      return handler && handler();
    }
  }
  return false;
}

MenuHandlerRegistry& MenuHandlerRegistry::App() {
  static MenuHandlerRegistry registry;
  return registry;
}

}  // namespace qrv
