#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qrv {

// Handlers of menu items by the item's name (ignoring case); a handler answers true when it
// handled the item. Each window has one; App() is the application's.
class MenuHandlerRegistry {
public:
  using Handler = std::function<bool()>;
  // A second handler for a name replaces the first.
  void Add(const std::string& itemName, Handler handler);
  void Remove(const std::string& itemName);
  bool Has(const std::string& itemName) const;
  // Runs the handler; false when there is none or it did not handle the item.
  bool Handle(const std::string& itemName) const;
  void Clear() { entries_.clear(); }

  static MenuHandlerRegistry& App();

private:
  struct Entry {
    std::string name;
    Handler handler;
  };
  std::vector<Entry> entries_;
};

}  // namespace qrv
