#pragma once

#include <string>
#include <string_view>

namespace qrv {

// The name of a page saved for the web browser: the title as the bar shows it, made safe
// (SafeNames::SafeFileName; an empty title stays empty) with every space removed, then "-", the
// number in at least three digits, and ".html": "Call History", 12 gives "CallHistory-012.html".
class PageName {
public:
  static std::string For(std::string_view title, int number);
  // The name for the folder at a native path: numbered one more than the items it holds, or the
  // next number whose name no item there has, so that no earlier page is ever replaced.
  static std::string FreeIn(const std::string& folder, std::string_view title);
};

}  // namespace qrv
