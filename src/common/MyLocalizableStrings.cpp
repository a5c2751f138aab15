/*
 * Expands the one list of texts twice, into a constant table and into one function per name, with
 * the key built alike in both. Each function goes through Lookup, which asks the installed
 * translation afresh on every call.
 */
#include "common/MyLocalizableStrings.h"

#include <array>
#include <utility>

namespace qrv::MyLocalizableStrings {

namespace {

Translation& InstalledTranslation() {
  static Translation translation;
  return translation;
}

#define QRV_TABLE_ENTRY(name, text) Entry{#name, "MyLocalizableStrings." #name, text},
constexpr std::array kTable{QRV_MY_LOCALIZABLE_STRINGS(QRV_TABLE_ENTRY)};
#undef QRV_TABLE_ENTRY

}  // namespace

std::span<const Entry> Table() { return kTable; }

void SetTranslation(Translation translation) { InstalledTranslation() = std::move(translation); }

std::string Lookup(std::string_view key, std::string_view englishDefault) {
  if (const Translation& translation = InstalledTranslation()) {
    // Only nullopt falls through to the English default; an empty string counts as a translation.
    if (std::optional<std::string> text = translation(key)) {
      return std::move(*text);
    }
  }
  return std::string(englishDefault);
}

#define QRV_DEFINE_LOCALIZABLE(name, text) \
  std::string name() { return Lookup("MyLocalizableStrings." #name, text); }
QRV_MY_LOCALIZABLE_STRINGS(QRV_DEFINE_LOCALIZABLE)
#undef QRV_DEFINE_LOCALIZABLE

}  // namespace qrv::MyLocalizableStrings
