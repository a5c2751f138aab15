/*
 * Exchanges text with Qt's clipboard, converting between std::string and QString; each call first
 * makes sure the toolkit is up.
 */
#include "platform/gui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/gui/GuiInternals.h"

namespace qrv {

void Clipboard::SetText(const std::string& text) {
  gui::EnsureToolkit();
  QGuiApplication::clipboard()->setText(gui::Q(text));
}

std::string Clipboard::Text() {
  gui::EnsureToolkit();
  return gui::S(QGuiApplication::clipboard()->text());
}

}  // namespace qrv
