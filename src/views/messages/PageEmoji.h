#pragma once

#include "views/messages/MessagesView.h"

namespace qrv {

class Main;

// How the window's pages show the phone's own emoji characters: as the pictures of the emoji
// folder when the preference folder holds one, else as the replacement character linked to the
// emoji help page of our Info.plist's support address (no link without one).
namespace PageEmoji {

EmojiSettings Of(Main& window);

}  // namespace PageEmoji

}  // namespace qrv
