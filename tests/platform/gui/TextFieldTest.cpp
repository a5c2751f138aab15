#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/LongNames.h"
#include "fixtures/NumberedWords.h"
#include "platform/gui/ControlWidget.h"
#include "platform/gui/EventInjector.h"
#include "platform/gui/TextField.h"
#include "platform/gui/Window.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

using namespace longnames;

class TextFieldTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = std::make_shared<Window>();
    window_->SetBounds(0, 0, 300, 100);
    field_ = window_->Add<TextField>("Alertfield");
    field_->SetBounds(10, 10, 219, 22);
    field_->onTextChange = [this] { changes_.push_back(field_->Text()); };
    window_->Show();
    // A click gives the focus to a field of the active window only.
    ASSERT_TRUE(PumpUntil([this] { return Line().isActiveWindow(); }));
  }
  void TearDown() override {
    window_->Close();
    GuiTest::TearDown();
  }

  QLineEdit& Line() { return *static_cast<QLineEdit*>(gui::ControlAccess::Widget(*field_)); }
  // A click into the field. Injected clicks are not the window system's, which gives a field the
  // focus on a click: the focus is given first, then the click puts the insertion point.
  void ClickIn() {
    field_->SetFocus();
    EventInjector::Click(*window_, 20, 20);
  }
  void Key(const std::string& key, bool shift = false) { EventInjector::Key(*window_, key, shift); }
  // A key with Control held, as the toolkit's standard keys (select all, copy) are given.
  void ControlKey(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(&Line(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
    QApplication::sendEvent(&Line(), &release);
  }

  // A key the toolkit binds to a standard action (undo, paste, delete to the end of the line), as
  // this platform binds it. False when the platform binds none.
  bool StandardKey(QKeySequence::StandardKey action) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(action);
    if (bindings.isEmpty()) return false;
    const QKeyCombination key = bindings.first()[0];
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(&Line(), &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(&Line(), &release);
    return true;
  }
  void Type(const std::string& letters) {
    for (const char letter : letters) Key(std::string(1, letter));
  }
  // An entry of the field's own menu (the right button's), chosen by the toolkit's label for it
  // ("&Undo", "&Paste"), without the key the menu shows beside it.
  void ChooseFromMenu(const char* label) {
    const QString name = QLineEdit::tr(label);
    const QPoint at(5, 5);
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, Line().mapToGlobal(at));
    QApplication::sendEvent(&Line(), &open);
    QMenu* menu = nullptr;
    for (QMenu* candidate : Line().findChildren<QMenu*>()) {
      if (candidate->isVisible()) menu = candidate;
    }
    ASSERT_NE(menu, nullptr) << "the menu did not open";
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text().section(QLatin1Char('\t'), 0, 0) == name) chosen = action;
    }
    ASSERT_NE(chosen, nullptr) << "no entry " << name.toStdString();
    EXPECT_TRUE(chosen->isEnabled()) << name.toStdString();
    chosen->trigger();
    menu->close();
  }
  // A text dragged from elsewhere and dropped on the middle of the field.
  void Drop(const std::string& text) {
    QMimeData data;
    data.setText(gui::Q(text));
    const QPoint at(Line().width() / 2, Line().height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Line(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Line(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Line(), &drop);
  }
  static std::string Clipboard() { return gui::S(QGuiApplication::clipboard()->text()); }
  static void SetClipboard(const std::string& text) { QGuiApplication::clipboard()->setText(gui::Q(text)); }
  // The field given `text` and the focus, its insertion point at the end.
  void StartWith(const std::string& text) {
    field_->SetText(text);
    ClickIn();
    ASSERT_TRUE(PumpUntil([this] { return field_->HasFocus(); }));
    Key("\x04");
  }

  std::shared_ptr<Window> window_;
  std::shared_ptr<TextField> field_;
  std::vector<std::string> changes_;
};

// What a test says of a long text that is not what it expected.
std::string Described(const std::string& text) {
  return std::to_string(Len(text)) + " characters, starting " + Left(text, 12) + ", ending " +
         Right(text, 12);
}

// Whatever the length of the text a field is given, it gives that text back, never the "…" it
// draws where it shows less than the whole; a key typed at the text's end (a click into the
// field, End, a letter) is taken, seen at the insertion point, and added to the whole text, once.
TEST_F(TextFieldTest, AKeyTypedAtTheEndOfAnyTextIsTakenSeenAndAddedToTheWholeText) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"36,000 characters of families, flags, faces and accents", Mixed(36000)},
      {"20,000 faces, 40,000 UTF-16 units", Repeated(kFace, 20000)},
      {"32,767 letters, all a field of the toolkit holds", Repeated("w", 32767)},
      {"20 faces", Repeated(kFace, 20)},
      {"a short name", "Anna's phone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field_->SetText(c.text);
    EXPECT_TRUE(field_->Text() == c.text) << "given back as " << Len(field_->Text()) << " characters";
    changes_.clear();
    ClickIn();
    ASSERT_TRUE(PumpUntil([this] { return field_->HasFocus(); }));
    Key("\x04");
    Key("Z");
    EXPECT_TRUE(field_->Text() == c.text + "Z")
        << Len(field_->Text()) << " characters, ending " << Right(field_->Text(), 3);
    ASSERT_EQ(changes_.size(), 1u) << "one change for one key";
    EXPECT_TRUE(changes_[0] == c.text + "Z");
    EXPECT_TRUE(Line().text().endsWith(QStringLiteral("Z"))) << "the letter is on show";
    EXPECT_EQ(Line().cursorPosition(), Line().text().size()) << "the insertion point follows it";
    EXPECT_EQ(Line().text().indexOf(QChar(0x2026)), -1) << "the field's mark is no part of its text";
  }
}

// Keys that reach past what the field shows of a long text act on the whole text: Home goes to
// its start, Select All and Shift with Home or End select into the part not on show, and what is
// typed then replaces all that is selected. Arrow keys walk across where the shown part ends.
TEST_F(TextFieldTest, KeysActOnTheWholeOfALongText) {
  const std::string text = Mixed(36000);
  const std::string faces = Repeated(kFace, 20000);
  struct Case {
    const char* what;
    const std::string& text;
    std::function<void()> keys;
    std::string expected;
  };
  // Right moves by a character as seen; 500 faces lie beyond what a field shows from its start.
  const Case cases[] = {
      {"Home, then a letter", text,
       [&] {
         Key("\x01");
         Key("A");
       },
       "A" + text},
      {"Select All, then a letter", text,
       [&] {
         ControlKey(Qt::Key_A);
         Key("B");
       },
       "B"},
      {"Home, Shift+End, then a letter", text,
       [&] {
         Key("\x01");
         Key("\x04", true);
         Key("C");
       },
       "C"},
      {"End, Shift+Home, Delete", text,
       [&] {
         Key("\x04");
         Key("\x01", true);
         Key("\x7f");
       },
       ""},
      {"Home, Shift+End, Shift+Left, Backspace", text,
       [&] {
         Key("\x01");
         Key("\x04", true);
         Key("\x1c", true);
         Key("\b");
       },
       Right(text, 1)},
      {"Home, Right past what is shown, then a letter", faces,
       [&] {
         Key("\x01");
         for (int i = 0; i < 500; ++i) Key("\x1d");
         Key("M");
       },
       Repeated(kFace, 500) + "M" + Repeated(kFace, 20000 - 500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field_->SetText(c.text);
    ClickIn();
    ASSERT_TRUE(PumpUntil([this] { return field_->HasFocus(); }));
    c.keys();
    EXPECT_TRUE(field_->Text() == c.expected)
        << Len(field_->Text()) << " characters, starting " << Left(field_->Text(), 3) << ", ending "
        << Right(field_->Text(), 3) << ", M at " << InStr(field_->Text(), "M");
  }
}

// The insertion point and the selection count characters of the whole text, as Len does, whatever
// number of UTF-16 units a character takes: put after the last character of a name that ends in an
// emoji, what is typed comes after the emoji.
TEST_F(TextFieldTest, TheInsertionPointCountsCharactersOfTheWholeText) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"a name ending in a face", "Anna " + kFace},
      {"a name ending in a family", "Anna " + kFamily},
      {"a long name ending in a flag", Mixed(36000) + kFlag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field_->SetText(c.text);
    const int end = static_cast<int>(Len(c.text));
    field_->SetSelStart(0);
    field_->SetSelStart(end);
    EXPECT_EQ(field_->SelStart(), end);
    field_->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return field_->HasFocus(); }));
    Key("Z");
    EXPECT_TRUE(field_->Text() == c.text + "Z") << "ends " << Right(field_->Text(), 4);
    field_->SetSelStart(1);
    field_->SetSelLength(end - 1);
    EXPECT_EQ(field_->SelLength(), end - 1);
    Key("Y");
    EXPECT_TRUE(field_->Text() == Left(c.text, 1) + "YZ") << Len(field_->Text()) << " characters";
  }
}

// Every edit of a text longer than the field shows acts on the whole text, whatever part of it is
// on show: Undo and Redo give back the whole text the field held before the edit (a selection
// that reached past the part on show included), a paste is taken whole however long it is (past
// the toolkit's own 32,767 units, an emoji astride that limit included), Ctrl+K deletes to the
// whole text's end and copies all it deletes, Cut copies all of the selection.
TEST_F(TextFieldTest, EveryEditActsOnTheWholeOfALongText) {
  const std::string name = NumberedWords(40199);
  // 16,383 letters and then faces: the toolkit's limit of 32,767 units falls inside a face.
  const std::string astride = Repeated("a", 16383) + Repeated(kFace, 12000);
  const std::string faces = Repeated(kFace, 20000);
  struct Case {
    const char* what;
    std::function<bool()> edits;  // false: the platform lacks a key the case needs
    std::string expected;
    std::string clipboard = {};  // what the clipboard holds after, when it matters
  };
  const Case cases[] = {
      {"Select All, New, Undo, End, ~",
       [&] {
         ControlKey(Qt::Key_A);
         Type("New");
         const bool undone = StandardKey(QKeySequence::Undo);
         Key("\x04");
         Key("~");
         return undone;
       },
       name + "~"},
      {"Select All, New, Undo, Redo",
       [&] {
         ControlKey(Qt::Key_A);
         Type("New");
         return StandardKey(QKeySequence::Undo) && StandardKey(QKeySequence::Redo);
       },
       "New"},
      {"Select All, New, the menu's Undo",
       [&] {
         ControlKey(Qt::Key_A);
         Type("New");
         ChooseFromMenu("&Undo");
         return true;
       },
       name},
      {"Home, Shift+End, Delete, Undo",
       [&] {
         Key("\x01");
         Key("\x04", true);
         Key("\x7f");
         return StandardKey(QKeySequence::Undo);
       },
       name},
      {"Shift+Home from the end, Backspace, Undo, Undo (nothing more to undo)",
       [&] {
         Key("\x01", true);
         Key("\b");
         return StandardKey(QKeySequence::Undo) && StandardKey(QKeySequence::Undo);
       },
       name},
      {"typing at the end, Undo",
       [&] {
         Type("abc");
         return StandardKey(QKeySequence::Undo);
       },
       name},
      {"Select All, Copy, End, Paste",
       [&] {
         ControlKey(Qt::Key_A);
         if (!StandardKey(QKeySequence::Copy)) return false;
         Key("\x04");
         return StandardKey(QKeySequence::Paste);
       },
       name + name, name},
      {"a paste of 40,000 units at the end",
       [&] {
         SetClipboard(faces);
         return StandardKey(QKeySequence::Paste);
       },
       name + faces},
      {"a paste whose 32,767th unit is half a face",
       [&] {
         SetClipboard(astride);
         return StandardKey(QKeySequence::Paste);
       },
       name + astride},
      {"a paste from the menu, Undo, Redo",
       [&] {
         SetClipboard(faces);
         ChooseFromMenu("&Paste");
         return StandardKey(QKeySequence::Undo) && StandardKey(QKeySequence::Redo);
       },
       name + faces},
      {"Select All, a paste over it, Undo",
       [&] {
         SetClipboard("P");
         ControlKey(Qt::Key_A);
         return StandardKey(QKeySequence::Paste) && StandardKey(QKeySequence::Undo);
       },
       name},
      {"Home, Ctrl+K",
       [&] {
         SetClipboard("");
         Key("\x01");
         return StandardKey(QKeySequence::DeleteEndOfLine);
       },
       "", name},
      {"Home, Ctrl+K, Undo",
       [&] {
         Key("\x01");
         return StandardKey(QKeySequence::DeleteEndOfLine) && StandardKey(QKeySequence::Undo);
       },
       name},
      {"Select All, Cut, Undo",
       [&] {
         SetClipboard("");
         ControlKey(Qt::Key_A);
         return StandardKey(QKeySequence::Cut) && StandardKey(QKeySequence::Undo);
       },
       name, name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWith(name);
    if (!c.edits()) {
      // The offscreen platform of the test run binds no key to deleting to the end of the line
      // (X11 binds Ctrl+K); the end-to-end run on a real X server types it.
      std::cout << "skipped \"" << c.what << "\": this platform binds no key to an action it needs\n";
      continue;
    }
    const std::string text = field_->Text();
    EXPECT_TRUE(text == c.expected) << Described(text) << "; expected " << Described(c.expected);
    if (!c.clipboard.empty()) {
      const std::string held = Clipboard();
      EXPECT_TRUE(held == c.clipboard) << "the clipboard holds " << Described(held);
    }
    // What the toolkit is given to show stays a part, whatever the length of what was pasted.
    EXPECT_LE(Line().text().size(), 4096);
  }
  // The Ctrl+K of a part: from where the insertion point is to the whole text's end.
  StartWith(name);
  field_->SetSelStart(20000);
  if (StandardKey(QKeySequence::DeleteEndOfLine)) {
    EXPECT_TRUE(field_->Text() == Left(name, 20000)) << Described(field_->Text());
    EXPECT_TRUE(Clipboard() == Mid(name, 20001)) << Described(Clipboard());
  }
}

// A text dropped on the field goes in where it is dropped, whatever was selected: a selection
// that reached past the part on show keeps all it held, on show or not; Undo takes the drop back.
TEST_F(TextFieldTest, ADropInsertsWhereItFallsAndKeepsTheRest) {
  const std::string name = NumberedWords(40199);
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "the drop undone" : "the drop");
    StartWith(name);
    ControlKey(Qt::Key_A);
    Drop("X");
    const std::string text = field_->Text();
    if (undo) {
      ASSERT_TRUE(StandardKey(QKeySequence::Undo));
      EXPECT_TRUE(field_->Text() == name) << Described(field_->Text());
      continue;
    }
    ASSERT_EQ(Len(text), Len(name) + 1) << Described(text);
    const std::int64_t x = InStr(text, "X");
    ASSERT_GT(x, 0);
    EXPECT_TRUE(Left(text, x - 1) + Mid(text, x + 1) == name) << "the dropped X at " << x;
    EXPECT_GT(x, Len(name) - 4096) << "dropped where the field shows, near its end";
  }
}

// An input method's composition is not disturbed while it lasts: the text it works in (the part
// on show) stays as it is under the composition even when what it commits takes the part past
// where the field would otherwise move it; the part moves once the composition ends, and the
// whole text holds all that was committed.
TEST_F(TextFieldTest, AnInputMethodsCompositionKeepsThePartItWorksIn) {
  const std::string name = NumberedWords(40199);
  StartWith(name);
  const QString committed(1500, QChar(u'k'));
  QInputMethodEvent composing(QStringLiteral("x"), {});
  composing.setCommitString(committed);
  QApplication::sendEvent(&Line(), &composing);
  const QString underComposition = Line().text();
  ASSERT_TRUE(underComposition.endsWith(committed));
  Settle();
  EXPECT_TRUE(Line().text() == underComposition) << "the part on show moved under the composition";
  QInputMethodEvent done(QString(), {});
  done.setCommitString(QStringLiteral("x"));
  QApplication::sendEvent(&Line(), &done);
  Settle();
  EXPECT_TRUE(field_->Text() == name + gui::S(committed) + "x") << Described(field_->Text());
  EXPECT_LT(Line().text().size(), underComposition.size()) << "the part did not move once it ended";
}

// A paste into a field of limited length that would take it past its limit is refused whole,
// with a word where the field is, never a part of it taken; one that fits is taken whole.
TEST_F(TextFieldTest, APasteLongerThanTheLimitIsRefusedWholeWithAWord) {
  const std::string name = NumberedWords(40199);
  field_->SetLimitText(static_cast<int>(name.size()) + 100);
  StartWith(name);
  SetClipboard(Repeated(kFace, 60));
  ASSERT_TRUE(StandardKey(QKeySequence::Paste));
  EXPECT_TRUE(field_->Text() == name) << Described(field_->Text());
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("not pasted"))) << QToolTip::text().toStdString();
  SetClipboard(Repeated(kFace, 50));
  ASSERT_TRUE(StandardKey(QKeySequence::Paste));
  EXPECT_TRUE(field_->Text() == name + Repeated(kFace, 50)) << Described(field_->Text());
  QToolTip::hideText();
}

// The "…" that says more of the text lies beyond an edge is drawn on the side where that more
// lies as the text reads: for a right-to-left name, what comes before the part on show is to its
// right. Wherever the insertion point is put, it is on show.
TEST_F(TextFieldTest, TheMarksOfWhatLiesBeyondAreOnTheSidesWhereItLies) {
  const std::string latin = NumberedWords(40000);
  const std::string arabic = Repeated("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 ", 8000);  // "سلام " again and again
  struct Case {
    const char* what;
    const std::string& text;
    bool atEnd;
    bool markLeft;
  };
  const Case cases[] = {
      {"left to right, at the end", latin, true, true},
      {"left to right, at the start", latin, false, false},
      {"right to left, at the end", arabic, true, false},
      {"right to left, at the start", arabic, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field_->SetText(c.text);
    field_->SetSelStart(c.atEnd ? static_cast<int>(Len(c.text)) : 0);
    Line().repaint();
    const QMargins margins = Line().textMargins();
    EXPECT_EQ(margins.left() > 0, c.markLeft) << "left " << margins.left() << ", right " << margins.right();
    EXPECT_EQ(margins.right() > 0, !c.markLeft) << "left " << margins.left() << ", right " << margins.right();
    const QRect caret = Line().inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(Line().rect().contains(caret.center())) << "the insertion point at x " << caret.center().x();
  }
}

// A key typed into a field without a border repaints the field alone: what lies beneath it (a
// list whose rows draw long names) is not drawn again for each key.
TEST_F(TextFieldTest, AKeyRepaintsTheFieldAloneNotWhatLiesBeneath) {
  struct Beneath : QWidget {
    using QWidget::QWidget;
    int paints = 0;
    void paintEvent(QPaintEvent*) override {
      ++paints;
      QPainter(this).fillRect(rect(), Qt::gray);
    }
  };
  QWidget* line = &Line();
  auto beneath = std::make_unique<Beneath>(line->parentWidget());
  beneath->setGeometry(line->geometry().adjusted(-5, -5, 5, 5));
  beneath->show();
  beneath->lower();
  field_->SetBorder(false);
  StartWith(NumberedWords(40199));
  Settle();
  const int before = beneath->paints;
  Type("abc");
  Settle();
  EXPECT_EQ(beneath->paints, before);
}

}  // namespace
}  // namespace qrv::test
