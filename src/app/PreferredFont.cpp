/*
 * Chooses a text font from a fixed list, in order of preference, and supplies the installed names
 * from an injected source or the system.
 */
#include "app/PreferredFont.h"

#include <algorithm>

#include "platform/gui/Fonts.h"
#include "platform/runtime/Application.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

// Built at the first call, so it can be used during static initialization too.
PreferredFont::InstalledFonts& Source() {
  static PreferredFont::InstalledFonts source;
  return source;
}

}  // namespace

std::string PreferredFont::Choose(const Measure& measure, const std::vector<std::string>& installed) {
  // A height of exactly 24 still passes. Without a measure only the installed list decides, and
  // names must match exactly, including case.
  for (const char* candidate : {"Arial", "Helvetica", "Swiss", "Sans-Serif"}) {
    // A face that wraps "TEST" onto a second line at 200 pixels is a symbol or display face.
    if (measure && measure(candidate) > 24) {
      continue;
    }
    Application::YieldToNextThread();
    bool present = std::any_of(installed.begin(), installed.end(),
                               [&](const std::string& name) { return name == candidate; });
    if (present) {
      return candidate;
    }
  }
  return "System";
}

void PreferredFont::SetInstalledFonts(InstalledFonts source) { Source() = std::move(source); }

std::vector<std::string> PreferredFont::Installed() { return Source() ? Source()() : Fonts::Installed(); }

}  // namespace qrv
