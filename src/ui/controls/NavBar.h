#pragma once

#include <string>

// The navigation bar of the main window: screens show and hide its buttons and set the title and
// captions through these operations, never by placing the controls themselves. Every change ends
// with NavTitle.Update, so the title always sits between the visible buttons.
namespace qrv::NavBar {

void LeftButton(bool visible);
void RightButton(bool visible);
void Title(const std::string& text);
std::string RightCaption();
// Sets the right button's caption and keeps its right edge 8 pixels from the window's edge.
void RightCaption(const std::string& caption);
// Sets the Back button's caption; the button keeps its position.
void LeftCaption(const std::string& caption);

}  // namespace qrv::NavBar
