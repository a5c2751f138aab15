#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <string>

#include "GuiTestSupport.h"
#include "platform/gui/ControlWidget.h"
#include "platform/gui/HTMLViewer.h"
#include "platform/gui/Window.h"

namespace qrv {
namespace {

// How the plain view breaks the lines of a page: a page of words keeps each word whole on a line;
// a page with a word of many lines breaks anywhere, so that its layout costs the same for every
// line (breaking at words, the view looks for the end of the word past each line of it, and a word
// of a quarter of a million characters took it seconds).
class PlainViewWrapTest : public test::ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    ShowViewer(HTMLViewer::Engine::Plain);
  }

  QTextBrowser& Browser() const {
    auto* browser = qobject_cast<QTextBrowser*>(gui::ControlAccess::Widget(*viewer_));
    EXPECT_NE(browser, nullptr);
    return *browser;
  }

  // The page laid out: each line of its first paragraph, as the characters it starts after.
  std::string LinesStartAfter(const std::string& html) {
    viewer_->LoadPage(html, "");
    Settle();
    QTextBrowser& browser = Browser();
    // The whole document laid out at the view's width.
    browser.document()->size();
    const QTextBlock block = browser.document()->firstBlock();
    const QTextLayout* layout = block.layout();
    std::string before;
    for (int i = 1; layout != nullptr && i < layout->lineCount(); ++i) {
      before += block.text().at(layout->lineAt(i).textStart() - 1).toLatin1();
    }
    return before;
  }
};

TEST_F(PlainViewWrapTest, WordsStayWholeUnlessAWordIsManyLinesLong) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "lorem ipsum dolor sit amet consectetur ";
  const std::string before = LinesStartAfter("<html><body><p>" + words + "</p></body></html>");
  ASSERT_GT(before.size(), 5u);
  EXPECT_EQ(before, std::string(before.size(), ' ')) << "a line starts inside a word";
  EXPECT_EQ(Browser().wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

  // A word of a hundred thousand characters, laid out within the view's width.
  LinesStartAfter("<html><body><p>" + std::string(100000, 'n') + "</p><p>" + words + "</p></body></html>");
  EXPECT_EQ(Browser().wordWrapMode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(Browser().horizontalScrollBar()->maximum(), 0);

  // The next page of words only keeps them whole again.
  EXPECT_EQ(LinesStartAfter("<html><body><p>" + words + "</p></body></html>"), before);
}

}  // namespace
}  // namespace qrv
