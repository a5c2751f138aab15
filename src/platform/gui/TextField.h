#pragma once

#include <functional>
#include <string>

#include "platform/gui/Color.h"
#include "platform/gui/Control.h"

namespace qrv {

// A field for editing text: one line, or several when made multiline. TextChange runs whenever
// the text changes, also when code assigns it. Text that is not valid UTF-8 is shown with
// replacement characters. A one-line field holds a text of any length whole, and Text() gives it
// whole: when it is longer than the field lays out at once, the field shows and edits a part of
// it around the insertion point and draws "…" at an edge beyond which more lies; the "…" is
// never part of the text. What is typed is taken into the whole text (Home and End reach its
// start and end; Select All selects it all), and so is every other edit: a paste of any length, a
// drop, Cut, Ctrl+K; Undo and Redo give back the whole text as it was before and after an edit,
// whatever part of it was on show. A text set by SetText starts a new undo history. KeyDown
// receives Return as EndOfLine(); a key it handles is not typed. AcceptTabs (multiline fields)
// types Tab into the text instead of moving the focus on.
class TextField : public Control {
public:
  explicit TextField(bool multiline = false);
  ~TextField() override;

  bool Multiline() const { return multiline_; }
  std::string Text() const;
  void SetText(const std::string& text);
  // The insertion point and selection, in characters (code points, as Len counts them) of the
  // whole text; a position past its end is its end.
  int SelStart() const;
  void SetSelStart(int position);
  int SelLength() const;
  void SetSelLength(int length);

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool Password() const { return password_; }
  void SetPassword(bool password);
  // The most the text of a one-line field may hold, counted in UTF-16 units as the toolkit counts
  // them (0: no limit); a key that would pass it is refused, and a paste or a drop that would is
  // refused whole, with a word shown at the field (never a part of it taken). A longer text given
  // or held is cut to it, after its last whole character that fits (the field's text is then that
  // cut text).
  int LimitText() const { return limit_; }
  void SetLimitText(int limit);
  bool Border() const { return border_; }
  void SetBorder(bool border);
  Color TextColor() const { return textColor_; }
  void SetTextColor(Color color);
  Color BackColor() const { return backColor_; }
  void SetBackColor(Color color);
  bool UseFocusRing() const { return useFocusRing_; }
  void SetUseFocusRing(bool use) { useFocusRing_ = use; }
  bool AcceptTabs() const { return acceptTabs_; }
  void SetAcceptTabs(bool accept);
  // Styled text (fonts and colours per run) is not offered: the field always holds plain text,
  // and the setting is only kept.
  bool Styled() const { return styled_; }
  void SetStyled(bool styled) { styled_ = styled; }
  // An input mask is not offered: "" (no mask) is the only value; any other raises
  // UnsupportedOperationException rather than let the field take text the mask would refuse.
  const std::string& Mask() const { return mask_; }
  void SetMask(const std::string& mask);
  // The vertical scroll bar of a multiline field, shown when the text needs it (true, the
  // default) or never; one-line fields have none and only keep the setting.
  bool ScrollbarVertical() const { return scrollbarVertical_; }
  void SetScrollbarVertical(bool shown);

  std::function<void()> onTextChange;

protected:
  // The default runs onTextChange.
  virtual void TextChange();

private:
  void ApplyColours();

  bool multiline_;
  bool readOnly_ = false;
  bool password_ = false;
  int limit_ = 0;
  bool border_ = true;
  Color textColor_ = Color::Black();
  Color backColor_ = Color::White();
  bool useFocusRing_ = true;
  bool acceptTabs_ = false;
  bool styled_ = false;
  std::string mask_;
  bool scrollbarVertical_ = true;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace qrv
