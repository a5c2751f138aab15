/*
 * Keeps one process-wide hook that can answer a question in the user's place; Ask hands it the
 * request as it is, and OfferChoice builds on Ask to turn the answer into an index into the
 * offered buttons.
 */
#include "platform/gui/DialogHooks.h"

#include <algorithm>
#include <string>

#include "platform/runtime/Exceptions.h"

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

std::optional<DialogHooks::Choice> DialogHooks::OfferChoice(const DialogRequest& request) {
  const std::optional<DialogAnswer> answer = Ask(request);
  if (!answer) return std::nullopt;
  if (answer->escaped) return Choice{-1, std::nullopt};
  const auto& offered = request.buttons;
  // A text wins over a button index, and among equal captions the first counts: with OK and Cancel
  // offered, "Cancel" gives index 1.
  if (!answer->choice.empty()) {
    const auto found = std::find(offered.begin(), offered.end(), answer->choice);
    if (found == offered.end()) {
      throw InvalidArgumentException("The answer \"" + answer->choice + "\" is none of those offered");
    }
    return Choice{static_cast<int>(found - offered.begin()), answer->fieldText};
  }
  // -1 without Escape names nothing, so the user answers; with two offered, 2 throws.
  if (answer->button < 0) return std::nullopt;
  if (static_cast<std::size_t>(answer->button) >= offered.size()) {
    throw InvalidArgumentException("The answer " + std::to_string(answer->button) + " is none of the " +
                                   std::to_string(offered.size()) + " offered");
  }
  return Choice{answer->button, answer->fieldText};
}

}  // namespace qrv
