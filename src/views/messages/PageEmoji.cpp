/*
 * Builds a window's emoji settings, asking the shell for a help address only when pictures are
 * off.
 */
#include "views/messages/PageEmoji.h"

#include <string>

#include "ui/window/Main.h"
#include "ui/window/ShellServices.h"

namespace qrv::PageEmoji {

EmojiSettings Of(Main& window) {
  EmojiSettings emoji{window.emoji_enabled(), {}};
  if (!emoji.pictures) {
    ShellServices* shell = ShellServices::Installed();
    // Before any shell is installed this counts as no address, leaving helpURL empty.
    const std::string site = shell != nullptr ? shell->InfoKey("QRVSupportURL") : std::string();
    if (!site.empty()) emoji.helpURL = site + "/emoji.html";
  }
  return emoji;
}

}  // namespace qrv::PageEmoji
