/*
 * Forwards each key question to one process-wide provider, answering false without one, and keeps
 * a separate flag that NoteKeyEvent overwrites and KeyRepeats reads.
 */
#include "platform/runtime/Keyboard.h"

#include <utility>

namespace qrv {

namespace {

std::shared_ptr<Keyboard::Provider>& InstalledProvider() {
  static std::shared_ptr<Keyboard::Provider> provider;
  return provider;
}

// Only the user-interface thread delivers keys and handles them.
bool& LastKeyRepeats() {
  static bool repeats = false;
  return repeats;
}

}  // namespace

void Keyboard::SetProvider(std::shared_ptr<Provider> provider) { InstalledProvider() = std::move(provider); }

bool Keyboard::ShiftKey() {
  // The local copy shares ownership, so the provider outlives this call even if SetProvider
  // replaces it meanwhile; the other queries do the same.
  const auto provider = InstalledProvider();
  return provider != nullptr && provider->ShiftDown();
}

bool Keyboard::OptionKey() {
  const auto provider = InstalledProvider();
  return provider != nullptr && provider->OptionDown();
}

bool Keyboard::AsyncKeyDown(int keyCode) {
  const auto provider = InstalledProvider();
  return provider != nullptr && provider->KeyDown(keyCode);
}

bool Keyboard::KeyRepeats() { return LastKeyRepeats(); }

void Keyboard::NoteKeyEvent(bool repeat) { LastKeyRepeats() = repeat; }

}  // namespace qrv
