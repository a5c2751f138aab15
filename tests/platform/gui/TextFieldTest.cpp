#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/LongNames.h"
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

  std::shared_ptr<Window> window_;
  std::shared_ptr<TextField> field_;
  std::vector<std::string> changes_;
};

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

}  // namespace
}  // namespace qrv::test
