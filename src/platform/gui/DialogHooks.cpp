#include "platform/gui/DialogHooks.h"

namespace qrv {

namespace {
DialogHooks::Hook& Slot() {
  static DialogHooks::Hook hook;
  return hook;
}
}  // namespace

void DialogHooks::SetHookForTesting(Hook hook) { Slot() = std::move(hook); }

std::optional<DialogAnswer> DialogHooks::Ask(const DialogRequest& request) {
  if (!Slot()) return std::nullopt;
  const Hook hook = Slot();  // the hook may replace itself
  return hook(request);
}

}  // namespace qrv
