#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Color.h"
#include "platform/gui/Control.h"

namespace qrv {

// A label. Alignment 0 left, 1 centre, 2 right. Multiline wraps at the control's width, between
// words, and inside a word too long for a line (Text() gives the text as set). A text longer than
// any screen shows is laid out only in its first part, ended by "…" (ShownText::Head with
// TextBound's bound of a line, or of a block for a label that wraps);
// Transparent lets what lies beneath show through; an opaque label fills the rows of its text,
// across its width, with the window's background (its margins above and below the text stay
// clear, so the edge of a control it overlaps there shows).
class StaticText : public Control {
public:
  StaticText();
  ~StaticText() override;

  const std::string& Text() const { return text_; }
  virtual void SetText(const std::string& text);
  // The lines the label shows at its size, as the toolkit lays them out: a wrapping label's text
  // broken where it wraps (a line end of the text ends a line and is left out), with the
  // zero-width spaces (U+200B) it puts where a long word may break, and only the lines that begin
  // within the label's height; a label of one line gives its text as one line.
  std::vector<std::string> ShownLines() const;
  Color TextColor() const { return textColor_; }
  void SetTextColor(Color color);
  int Alignment() const { return alignment_; }
  void SetAlignment(int alignment);
  bool Multiline() const { return multiline_; }
  void SetMultiline(bool multiline);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  bool Selectable() const { return selectable_; }
  void SetSelectable(bool selectable);

private:
  void ApplyLook();

  std::string text_;
  Color textColor_ = Color::Black();
  int alignment_ = 0;
  bool multiline_ = false;
  bool transparent_ = true;
  bool selectable_ = false;
};

using StaticTextPtr = std::shared_ptr<StaticText>;

}  // namespace qrv
