#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GuiTestSupport.h"
#include "fixtures/GuiEnvironment.h"
#include "fixtures/RepeatedText.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/Window.h"
#include "platform/text/QuotedText.h"
#include "platform/text/TextBound.h"

namespace qrv {
namespace {

using test::Repeated;

// The screen a run was asked for (QRV_TEST_SCREEN, "WIDTHxHEIGHT", with the offscreen platform's
// configuration giving one of that size) is the one the dialogs meet.
class DialogsOnScreenTest : public test::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (const char* asked = std::getenv("QRV_TEST_SCREEN")) {
      const QSize size = QGuiApplication::primaryScreen()->geometry().size();
      ASSERT_EQ(std::to_string(size.width()) + "x" + std::to_string(size.height()), std::string(asked));
    }
  }
};

// The dialog as the toolkit showed it: where it lies, the screen's room, and where its parts lie.
struct Shown {
  QRect dialog;
  QRect screen;
  QString label;
  QString name;                                  // the name field's text
  std::vector<std::pair<QString, QRect>> parts;  // the name field and the buttons, in the dialog
};

// A message box as the toolkit showed it, with its two labels' texts (without the places to
// break) and formats.
struct ShownBox {
  Shown shown;
  std::vector<std::string> texts;
  std::vector<Qt::TextFormat> formats;
};

// Shows the box (no hook answers), reads it once it is on screen and rejects it.
std::optional<ShownBox> Read(MessageDialog& dialog) {
  std::optional<ShownBox> read;
  {
    const test::DialogAnswerer<QMessageBox> user([&](QMessageBox& box) {
      ShownBox b;
      b.shown.dialog = box.frameGeometry();
      b.shown.screen = box.screen()->availableGeometry();
      for (QAbstractButton* button : box.buttons())
        b.shown.parts.push_back({button->text(), QRect(button->mapTo(&box, QPoint(0, 0)), button->size())});
      for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        if (auto* label = box.findChild<QLabel*>(name)) {
          b.texts.push_back(label->text().remove(QChar(0x200B)).toStdString());
          b.formats.push_back(label->textFormat());
        }
      }
      read = std::move(b);
      box.reject();
    });
    dialog.ShowModal();
  }
  return read;
}

// Shows the dialog (no hook answers), measures it once it is on screen and cancels it.
std::optional<Shown> Measure(FileDialog& dialog, Window* within) {
  std::optional<Shown> shown;
  {
    const test::DialogAnswerer<QFileDialog> user([&](QFileDialog& d) {
      Shown s;
      s.dialog = d.frameGeometry();
      s.screen = d.screen()->availableGeometry();
      if (auto* label = d.findChild<QLabel*>("lookInLabel")) s.label = label->text();
      const auto addPart = [&](const QString& what, QWidget* w) {
        if (w && w->isVisible()) s.parts.push_back({what, QRect(w->mapTo(&d, QPoint(0, 0)), w->size())});
      };
      auto* nameField = d.findChild<QLineEdit*>("fileNameEdit");
      if (nameField) s.name = nameField->text();
      addPart("name field", nameField);
      if (auto* box = d.findChild<QDialogButtonBox*>("buttonBox")) {
        for (QAbstractButton* b : box->buttons()) addPart(b->text(), b);
      }
      shown = s;
      d.reject();
    });
    EXPECT_EQ(within ? dialog.ShowModalWithin(*within) : dialog.ShowModal(), nullptr) << "cancelled";
  }
  return shown;
}

// A backup's name in the prompt ("Export '…':") is shortened to the dialog's width, the prompt's
// own words kept: the dialog of a file named by 255 bytes, the most a file system holds, or of a
// device named by a million characters lies on the screen whole, its name field and buttons
// inside it.
TEST_F(DialogsOnScreenTest, ALongNameInThePromptKeepsTheFileDialogOnTheScreen) {
  auto main = std::make_shared<Window>();
  main->SetBounds(100, 80, 320, 500);
  main->Show();
  Settle();
  struct Case {
    const char* what;
    FileDialog::Kind kind;
    std::string name;
    bool shortened;
    // What the name field proposes: a name a file can have, the name's start that ends a
    // character within 255 bytes, never half an emoji.
    std::string proposed;
  };
  const std::string web = "https___www.example.com_" + Repeated("W", 255 - 24 - 4) + ".jpg";
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::vector<Case> cases = {
      {"short", FileDialog::Kind::SaveAs, "sms.db", false, "sms.db"},
      {"255 bytes", FileDialog::Kind::SaveAs, web, true, web},
      {"255 bytes of wide characters", FileDialog::Kind::SaveAs, Repeated("\xE6\x97\xA5", 85), true,
       Repeated("\xE6\x97\xA5", 85)},
      {"a million characters", FileDialog::Kind::SaveAs, Repeated("W", 1'000'000), true, Repeated("W", 255)},
      {"a million emoji", FileDialog::Kind::SaveAs, Repeated(emoji, 1'000'000), true, Repeated(emoji, 63)},
      {"a folder's, a million characters", FileDialog::Kind::SelectFolder, Repeated("W", 1'000'000), true,
       ""},
  };
  for (const Case& c : cases) {
    for (const bool within : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (within ? ", within the window" : ", on its own"));
      FileDialog dialog(c.kind);
      // As the exports quote a name: marked, so that the prompt keeps its own words.
      dialog.promptText = "Export '" + QuotedText::Mark(c.name) + "':";
      if (c.kind == FileDialog::Kind::SaveAs) dialog.suggestedFileName = c.name;
      const std::optional<Shown> shown = Measure(dialog, within ? main.get() : nullptr);
      ASSERT_TRUE(shown.has_value()) << "the dialog showed";
      EXPECT_TRUE(shown->screen.contains(shown->dialog))
          << shown->dialog.width() << " px wide at " << shown->dialog.x() << " on a screen of "
          << shown->screen.width();
      const std::string label = shown->label.toStdString();
      EXPECT_TRUE(label.starts_with("Export '" + std::string(QuotedText::kOpen))) << label.substr(0, 40);
      EXPECT_TRUE(label.ends_with("':")) << "the prompt's own words whole";
      EXPECT_EQ(label.ends_with(std::string(TextBound::kEllipsis) + std::string(QuotedText::kClose) + "':"),
                c.shortened)
          << label.substr(0, 40);
      if (!c.shortened) {
        EXPECT_EQ(label, dialog.promptText);
      }
      if (c.kind == FileDialog::Kind::SaveAs) {
        const std::string name = shown->name.toStdString();
        EXPECT_TRUE(name == c.proposed) << name.size() << " bytes, ending in "
                                        << name.substr(name.size() - std::min<std::size_t>(8, name.size()));
      }
      ASSERT_FALSE(shown->parts.empty());
      for (const auto& [what, part] : shown->parts) {
        EXPECT_TRUE(QRect(QPoint(0, 0), shown->dialog.size()).contains(part))
            << what.toStdString() << " at " << part.x() << ".." << part.right() << " of "
            << shown->dialog.width();
        // The prompt beside it leaves the name field room to show a name.
        if (what == "name field") {
          EXPECT_GE(part.width(), shown->dialog.width() / 3);
        }
      }
    }
  }
  main->Close();
}

// A message box quoting a backup's text (a database cell of a megabyte, a name of a million
// characters) lies on the screen whole, its buttons inside it: a word wider than the box breaks
// between graphemes, and a text taller than the screen is shortened with "…", on a whole
// character. The text is plain: markup in it is shown as it stands, no link to follow.
TEST_F(DialogsOnScreenTest, AMessageOfABackupsTextKeepsItsBoxOnTheScreen) {
  struct Case {
    const char* what;
    std::string message;
    std::string explanation;
    bool shortened;
  };
  const std::string markup = "<b>Anna</b> <a href=\"https://example.com/\">link</a>";
  const std::vector<Case> cases = {
      {"short", "Delete 'Anna'?", "", false},
      {"markup", markup, markup, false},
      {"a word of a million letters", Repeated("W", 1'000'000), "", true},
      {"half a million words", Repeated("Wa ", 500'000), Repeated("Wa ", 500'000), true},
      {"a million emoji", Repeated("\xF0\x9F\x98\x80", 1'000'000), Repeated("\xF0\x9F\x98\x80", 1'000'000),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageDialog dialog;
    dialog.message = c.message;
    dialog.explanation = c.explanation;
    dialog.cancelButton = "Cancel";
    const std::optional<ShownBox> box = Read(dialog);
    ASSERT_TRUE(box.has_value()) << "the box showed";
    const Shown* shown = &box->shown;
    const std::vector<std::string>& texts = box->texts;
    const std::vector<Qt::TextFormat>& formats = box->formats;
    EXPECT_TRUE(shown->screen.contains(shown->dialog))
        << shown->dialog.width() << " x " << shown->dialog.height() << " at " << shown->dialog.x() << ", "
        << shown->dialog.y() << " on a screen of " << shown->screen.width() << " x "
        << shown->screen.height();
    for (const auto& [what, part] : shown->parts) {
      EXPECT_TRUE(QRect(QPoint(0, 0), shown->dialog.size()).contains(part)) << what.toStdString();
    }
    ASSERT_EQ(texts.size(), c.explanation.empty() ? 1u : 2u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string& given = i == 0 ? c.message : c.explanation;
      const std::string& text = texts[i];
      EXPECT_EQ(formats[i], Qt::PlainText);
      EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "half a character";
      if (!c.shortened) {
        EXPECT_EQ(text, given);
      } else {
        ASSERT_TRUE(text.ends_with(TextBound::kEllipsis)) << text.substr(0, 40);
        EXPECT_TRUE(given.starts_with(text.substr(0, text.size() - TextBound::kEllipsis.size())));
      }
    }
  }
}

// A message box that quotes a backup's long name keeps its own words, on the screen: the name is
// shortened (its start, "…") where the box would pass the screen's room, the message's words after
// it and the explanation whole, the buttons inside the box.
TEST_F(DialogsOnScreenTest, AMessageQuotingALongNameKeepsItsWordsAndItsBoxOnTheScreen) {
  const std::string arabic = "\xD9\x87\xD8\xA7\xD8\xAA\xD9\x81 \xD8\xA3\xD9\x85\xD9\x84 ";
  const struct {
    const char* what;
    std::string name;
  } names[] = {
      {"10,000 letters", Repeated("w", 10'000)},
      {"10,000 Arabic letters", Repeated(arabic, 1'100)},
      {"words", Repeated("a name from a backup ", 500)},
      {"a million emoji", Repeated("\xF0\x9F\x98\x80", 1'000'000)},
  };
  const std::string words = "' could not be written:\nRead-only file system";
  const std::string explanation = "Nothing was saved. Choose another folder to save in.";
  for (const auto& c : names) {
    SCOPED_TRACE(c.what);
    MessageDialog dialog;
    dialog.message = "'" + QuotedText::Mark(c.name) + words;
    dialog.explanation = explanation;
    dialog.cancelButton = "Cancel";
    const std::optional<ShownBox> box = Read(dialog);
    ASSERT_TRUE(box.has_value()) << "the box showed";
    const Shown* shown = &box->shown;
    const std::vector<std::string>& texts = box->texts;
    EXPECT_TRUE(shown->screen.contains(shown->dialog))
        << shown->dialog.width() << " x " << shown->dialog.height() << " on a screen of "
        << shown->screen.width() << " x " << shown->screen.height();
    for (const auto& [what, part] : shown->parts) {
      EXPECT_TRUE(QRect(QPoint(0, 0), shown->dialog.size()).contains(part)) << what.toStdString();
    }
    ASSERT_EQ(texts.size(), 2u);
    const std::string& message = texts[0];
    EXPECT_TRUE(message.starts_with("'" + std::string(QuotedText::kOpen) + c.name.substr(0, 8)))
        << message.substr(0, 40);
    EXPECT_TRUE(
        message.ends_with(std::string(TextBound::kEllipsis) + std::string(QuotedText::kClose) + words))
        << "..." << message.substr(message.size() - std::min<std::size_t>(message.size(), 80));
    EXPECT_EQ(texts[1], explanation);
  }
}

// A file of a 255-byte name that exists, chosen again in a save dialog: the question whether to
// replace it quotes the name shortened to one line ("…"), its box on the screen, its buttons
// inside it. Replace takes the file; Cancel, Esc and the frame's close button leave the dialog open
// for another name, the file as it was. The question had no escape button: Esc and the close
// button did nothing, and it stayed until a button was clicked.
TEST_F(DialogsOnScreenTest, TheQuestionToReplaceAFileOfALongNameStaysOnTheScreen) {
  const std::filesystem::path folder = test::Sandbox::NewFolder("replace");
  const std::string name = "https___www.example.com_" + Repeated("W", 255 - 24 - 4) + ".jpg";
  ASSERT_EQ(name.size(), 255U);
  std::ofstream(folder / name) << "kept";
  enum class Answer { Replace, Cancel, Escape, Close };
  for (const Answer answer : {Answer::Replace, Answer::Cancel, Answer::Escape, Answer::Close}) {
    const char* const what[] = {"Replace", "Cancel", "Esc", "the close button"};
    SCOPED_TRACE(what[static_cast<int>(answer)]);
    std::optional<Shown> asked;
    QString question;
    bool dialogStayed = false;
    bool questionStayed = false;
    // The question comes from inside the dialog's accept: the toolkit's own ran a loop of its own,
    // which only the toolkit's timers reach.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible()) continue;
        const auto button = [box](const QString& caption) {
          for (QAbstractButton* b : box->buttons()) {
            if (b->text() == caption) return b;
          }
          return static_cast<QAbstractButton*>(nullptr);
        };
        if (asked) {
          // Still up after the answer: it did nothing. Cancel ends it, for the test to go on.
          questionStayed = true;
          if (QAbstractButton* cancel = button("Cancel")) cancel->click();
          continue;
        }
        Shown s;
        s.dialog = box->frameGeometry();
        s.screen = box->screen()->availableGeometry();
        for (QAbstractButton* b : box->buttons())
          s.parts.push_back({b->text(), QRect(b->mapTo(box, QPoint(0, 0)), b->size())});
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
          question = label->text().remove(QChar(0x200B));
          s.parts.push_back({"the name", QRect(label->mapTo(box, QPoint(0, 0)), label->sizeHint())});
        }
        asked = s;
        switch (answer) {
          case Answer::Replace:
          case Answer::Cancel:
            if (QAbstractButton* b = button(answer == Answer::Replace ? "Replace" : "Cancel")) b->click();
            break;
          case Answer::Escape: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            break;
          }
          case Answer::Close:
            box->close();
            break;
        }
      }
    });
    user.start();
    bool chose = false;
    FolderItemPtr chosen;
    {
      const test::DialogAnswerer<QFileDialog> person([&](QFileDialog& d) {
        if (!chose) {
          chose = true;
          static_cast<QDialog&>(d).accept();
          return;
        }
        dialogStayed = true;
        d.reject();
      });
      SaveAsDialog dialog;
      dialog.initialDirectory = folder.string();
      dialog.suggestedFileName = name;
      chosen = dialog.ShowModal();
    }
    user.stop();
    ASSERT_TRUE(asked.has_value()) << "the question was asked";
    EXPECT_FALSE(questionStayed) << "the answer took the question down";
    EXPECT_TRUE(asked->screen.contains(asked->dialog))
        << asked->dialog.width() << " px wide at " << asked->dialog.x() << " on a screen of "
        << asked->screen.width();
    for (const auto& [part, place] : asked->parts) {
      EXPECT_TRUE(QRect(QPoint(0, 0), asked->dialog.size()).contains(place))
          << part.toStdString() << " at " << place.x() << ".." << place.right() << " of "
          << asked->dialog.width();
    }
    const std::string text = question.toStdString();
    EXPECT_TRUE(text.starts_with("'" + std::string(QuotedText::kOpen) + "https___www.example.com_WWW"))
        << text.substr(0, 60);
    EXPECT_TRUE(text.ends_with(std::string(TextBound::kEllipsis) + std::string(QuotedText::kClose) +
                               "' already exists."))
        << text.substr(0, 60);
    if (answer == Answer::Replace) {
      ASSERT_NE(chosen, nullptr);
      EXPECT_EQ(std::filesystem::path(chosen->NativePath()), folder / name);
      EXPECT_FALSE(dialogStayed);
    } else {
      EXPECT_EQ(chosen, nullptr);
      EXPECT_TRUE(dialogStayed) << "the dialog stays open for another name";
    }
    std::ifstream file(folder / name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "kept");
  }
}

// A save dialog writes the one name its field shows, Return or Save: the toolkit read a name
// holding '"' as a list of quoted names, and `Anna's <b> "x" & Co.txt` saved a file named x (a
// name ending in '"' kept Save greyed). Its prompt and title quote the name as text: the prompt
// showed <b> as markup, the tag gone and the rest bold, and the title carried the marks that
// isolate a quoted name, which a window manager draws (and lost a "[*]" of the name).
TEST_F(DialogsOnScreenTest, ASaveDialogWritesTheOneNameItShowsAndQuotesItAsText) {
  const std::filesystem::path folder = test::Sandbox::NewFolder("quotes");
  struct Case {
    std::string proposed;
    QString typed;  // typed over the proposed name; empty: the proposed name is saved
    std::string written;
  };
  const Case cases[] = {
      {"Anna's <b> \"x\" & Co.txt", "", "Anna's <b> \"x\" & Co.txt"},
      {"a.txt", "say \"hi", "say \"hi"},
      {"a.txt", "\"one\" \"two\"", "\"one\" \"two\""},
      {"a.txt", "ends in a quote\"", "ends in a quote\""},
      {"R&amp;D <i>x [*]", "", "R&amp;D <i>x [*]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    QString label;
    Qt::TextFormat format = Qt::RichText;
    QString title;
    bool stayed = false;
    int shows = 0;
    FolderItemPtr chosen;
    {
      const test::DialogAnswerer<QFileDialog> person([&](QFileDialog& d) {
        auto* name = d.findChild<QLineEdit*>("fileNameEdit");
        if (++shows > 1 || !name) {
          stayed = true;
          d.reject();
          return;
        }
        if (auto* prompt = d.findChild<QLabel*>("lookInLabel")) {
          label = prompt->text();
          format = prompt->textFormat();
        }
        // As the window manager is given it.
        title = d.windowHandle() ? d.windowHandle()->title() : QString();
        if (!c.typed.isEmpty()) {
          name->selectAll();
          name->insert(c.typed);
        }
        name->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(name, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(name, &release);
      });
      SaveAsDialog dialog;
      dialog.initialDirectory = folder.string();
      dialog.promptText = "Export '" + QuotedText::Mark(c.proposed) + "':";
      dialog.suggestedFileName = c.proposed;
      chosen = dialog.ShowModal();
    }
    EXPECT_FALSE(stayed) << "Return saved";
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->NativePath(), (folder / c.written).string());
    const std::string shownPrompt = label.toStdString();
    EXPECT_EQ(QuotedText::Unmarked(shownPrompt), "Export '" + c.proposed + "':");
    EXPECT_TRUE(format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label)))
        << "the prompt is shown as markup";
    EXPECT_EQ(title.toStdString(), "Export '" + c.proposed + "':")
        << "the title is the prompt, without marks";
  }
}

// A file whose opening waits, as a file of /proc that never ends (kmsg) keeps a reader waiting:
// a write lease held on it makes every open(2), this process's own included, wait until the lease
// is let go. Here the lease is let go as soon as a reader comes (the system says so with SIGIO),
// so that nothing waits, and the reader is recorded: the test's verdict is whether anything tried
// to read the file, never how long something took. A FIFO beside it is watched the same way: a
// writer waits for a reader to open it, records it and ends at once.
class FilesThatKeepReadersWaiting {
public:
  explicit FilesThatKeepReadersWaiting(const std::filesystem::path& folder)
      : file_(folder / "data"), fifo_(folder / "pipe") {
    std::ofstream(file_) << "";
    struct sigaction tell {};
    tell.sa_handler = &ReaderCame;
    tell.sa_flags = SA_RESTART;
    sigemptyset(&tell.sa_mask);
    sigaction(SIGIO, &tell, &previous_);
    lease_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (lease_ < 0 || ::fcntl(lease_, F_SETLEASE, F_WRLCK) != 0) {
      why_ = std::string("no lease on a file of ") + folder.string() + ": " + std::strerror(errno);
    }
    held_.store(lease_, std::memory_order_relaxed);
    fileRead_.store(false);
    if (::mkfifo(fifo_.c_str(), 0600) != 0) why_ = std::string("no FIFO: ") + std::strerror(errno);
    writer_ = std::thread([this] {
      const int end = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
      if (!done_.load()) fifoRead_ = true;
      if (end >= 0) ::close(end);
    });
  }
  ~FilesThatKeepReadersWaiting() {
    done_ = true;
    // The writer waits for a reader: this one.
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (reader >= 0) ::close(reader);
    held_.store(-1);
    if (lease_ >= 0) ::close(lease_);
    sigaction(SIGIO, &previous_, nullptr);
  }
  FilesThatKeepReadersWaiting(const FilesThatKeepReadersWaiting&) = delete;
  FilesThatKeepReadersWaiting& operator=(const FilesThatKeepReadersWaiting&) = delete;

  // Empty when both wait for a reader; else why they cannot (the test is skipped, saying why).
  const std::string& WhyNot() const { return why_; }
  bool FileRead() const { return fileRead_.load(); }
  bool FifoRead() const { return fifoRead_.load(); }

private:
  static void ReaderCame(int /*signal*/) {
    fileRead_.store(true);
    const int fd = held_.load();
    if (fd >= 0) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  }

  static inline std::atomic<int> held_{-1};
  static inline std::atomic<bool> fileRead_{false};
  std::filesystem::path file_;
  std::filesystem::path fifo_;
  int lease_ = -1;
  struct sigaction previous_ {};
  std::string why_;
  std::atomic<bool> done_{false};
  std::atomic<bool> fifoRead_{false};
  std::thread writer_;
};

// A save dialog lists a folder, proposes a name in it and completes a path typed into its name
// field without reading a file of it: a file of /proc that never ends (kmsg), read by the list's
// guess at its type from the window's own thread, kept the program waiting for good. The list
// guesses by name: "data" is listed and never opened, nor is the FIFO beside it.
TEST_F(DialogsOnScreenTest, AFileDialogListsAFolderWithoutReadingItsFiles) {
  const std::filesystem::path folder = test::Sandbox::NewFolder("never-ending");
  std::ofstream(folder / "notes.txt") << "notes";
  FilesThatKeepReadersWaiting waiting(folder);
  if (!waiting.WhyNot().empty()) GTEST_SKIP() << waiting.WhyNot();
  std::vector<std::string> listed;
  QString typeOfData;
  bool answered = false;
  {
    const test::DialogAnswerer<QFileDialog> person([&](QFileDialog& d) {
      if (answered) return;
      answered = true;
      auto* model = d.findChild<QFileSystemModel*>();
      const QString path = QString::fromStdString(folder.string());
      // The folder's entries come into the list as the toolkit's thread reads them; the FIFO is no
      // file the list shows.
      const bool loaded = model && PumpUntil([&] { return model->rowCount(model->index(path)) == 2; });
      EXPECT_TRUE(loaded) << "the folder was listed";
      if (loaded) {
        const QModelIndex root = model->index(path);
        for (int row = 0; row < model->rowCount(root); ++row)
          listed.push_back(model->fileName(model->index(row, 0, root)).toStdString());
        typeOfData = model->type(model->index(path + "/data"));
      }
      // A folder's path typed into the name field, as a person types "/proc/": its entries are
      // offered to complete it.
      if (auto* name = d.findChild<QLineEdit*>("fileNameEdit")) {
        name->selectAll();
        name->insert(path + "/");
        Settle();
      }
      d.reject();
    });
    SaveAsDialog dialog;
    dialog.initialDirectory = folder.string();
    dialog.suggestedFileName = "data";
    EXPECT_EQ(dialog.ShowModal(), nullptr);
  }
  EXPECT_TRUE(answered) << "the dialog showed";
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"data", "notes.txt"}));
  EXPECT_FALSE(typeOfData.isEmpty()) << "a type guessed by name";
  EXPECT_FALSE(waiting.FileRead()) << "the dialog opened the file to guess its type";
  EXPECT_FALSE(waiting.FifoRead()) << "the dialog opened the FIFO";
}

// The dialogs that size themselves to their screen, on the small screens people use: the message
// box of a long name and the question to replace a file, run again by this program on a screen of
// 800x600 and of 1,024x768 (the offscreen platform given one of that size).
TEST_F(DialogsOnScreenTest, TheDialogsFitScreensOf800x600And1024x768) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1024, 768}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    SCOPED_TRACE(size);
    const std::filesystem::path config = test::Sandbox::NewFolder("screen") / "screen.json";
    std::ofstream(config) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )" << width
                          << R"(, "height": )" << height << R"(, "logicalDpi": 96}]})";
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + config.string()));
    environment.insert("QRV_TEST_SCREEN", QString::fromStdString(size));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(
        QString::fromStdString(self.string()),
        {"--gtest_filter=DialogsOnScreenTest.AMessageQuoting*:DialogsOnScreenTest.TheQuestionToReplace*"});
    // Its end is awaited; the bound only keeps a hung run from holding the test.
    ASSERT_TRUE(run.waitForFinished(5 * test::kEventWaitMs)) << "the run on " << size << " did not end";
    const std::string output = run.readAll().toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << output.substr(output.size() - std::min<std::size_t>(output.size(), 4000));
    EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << "both ran";
  }
}

}  // namespace
}  // namespace qrv
