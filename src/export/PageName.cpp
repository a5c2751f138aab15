/*
 * Builds page file names from a title and number, and probes a folder for one not yet taken.
 */
#include "export/PageName.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "export/SafeNames.h"

namespace qrv {

std::string PageName::For(std::string_view title, int number) {
  std::string name;
  if (!title.empty()) {
    for (const char c : SafeNames::SafeFileName(title)) {
      if (c != ' ') name += c;
    }
  }
  // Room for the dash, any int with its sign, and the closing null.
  char counter[24];
  std::snprintf(counter, sizeof counter, "-%03d", number);
  return name + counter + ".html";
}

std::string PageName::FreeIn(const std::string& folder, std::string_view title) {
  int items = 0;
  std::error_code error;
  // A read error ends the count early, which only lowers the starting number: names are still
  // tested below.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    ++items;
  // With four items, one already numbered 005, 5 is found taken and 006 is returned.
  for (int number = items + 1;; ++number) {
    std::string name = For(title, number);
    struct stat info {};
    // A dangling link takes the name as much as a file does.
    if (::lstat((folder + "/" + name).c_str(), &info) != 0) return name;
  }
}

}  // namespace qrv
