#include "platform/gui/FileDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/files/SpecialFolder.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/GuiInternals.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/ShownText.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowWidgets.h"
#include "platform/text/Graphemes.h"
#include "platform/text/QuotedText.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"

namespace qrv {

namespace {

DialogRequest::Kind RequestKind(FileDialog::Kind kind) {
  switch (kind) {
    case FileDialog::Kind::SaveAs:
      return DialogRequest::Kind::SaveFile;
    case FileDialog::Kind::Open:
      return DialogRequest::Kind::OpenFile;
    case FileDialog::Kind::SelectFolder:
      return DialogRequest::Kind::SelectFolder;
  }
  return DialogRequest::Kind::OpenFile;
}

// The folder where the last save of this run worked, or the last open or folder dialog chose.
std::string& LastFolder() {
  static std::string folder;
  return folder;
}

std::string StartFolder(const std::string& asked) {
  if (!asked.empty()) return asked;
  std::error_code error;
  if (!LastFolder().empty() && std::filesystem::is_directory(LastFolder(), error)) return LastFolder();
  const FolderItemPtr documents = SpecialFolder::Documents();
  if (documents && std::filesystem::is_directory(documents->NativePath(), error))
    return documents->NativePath();
  const FolderItemPtr home = SpecialFolder::Home();
  return home ? home->NativePath() : std::string();
}

// The items the save dialogs of this run answered, as long as somebody holds them: a write of one
// of them that worked is a save the user chose. An item the program makes itself (the page saved
// for the browser, a self-test's output) is never one of them, whatever its path.
std::vector<std::weak_ptr<FolderItem>>& SaveChoices() {
  static std::vector<std::weak_ptr<FolderItem>> choices;
  return choices;
}

// A save dialog's answer is only where the user asked to save: it is noted, and its folder is
// remembered once the save has worked there (RememberSaved).
FolderItemPtr Remembered(FolderItemPtr chosen, FileDialog::Kind kind) {
  if (chosen && kind == FileDialog::Kind::SaveAs) {
    std::erase_if(SaveChoices(), [](const std::weak_ptr<FolderItem>& choice) { return choice.expired(); });
    SaveChoices().push_back(chosen);
  } else if (chosen) {
    const std::filesystem::path path(chosen->NativePath());
    LastFolder() = kind == FileDialog::Kind::SelectFolder ? path.string() : path.parent_path().string();
  }
  return chosen;
}

// The most bytes a file system gives a file's name.
constexpr std::size_t kNameBytes = 255;

// The name a save dialog proposes: a backup's name of any length, of which a file can take only
// the first 255 bytes. Cut where a grapheme ends, the name field never ends inside a character
// (as it would at the field's own limit, where half an emoji shows as the replacement character).
std::string ProposedName(const std::string& name) {
  if (name.size() <= kNameBytes) return name;
  const std::vector<std::size_t> ends = Graphemes::Ends(name, static_cast<std::int64_t>(kNameBytes));
  // One grapheme longer than a name (a letter under hundreds of marks) is cut where a character
  // starts.
  std::size_t cut = CutOnCharacter(name, kNameBytes).size();
  for (const std::size_t end : ends) {
    if (end <= kNameBytes) cut = end;
  }
  return name.substr(0, cut);
}

// The share of the screen's width that a prompt may widen its dialog to: beyond it the prompt is
// shortened. The dialog stays a dialog over the window, its frame, name field and buttons on the
// screen, whatever the name it quotes.
constexpr int kPromptScreenShare = 4;  // three quarters: width * (share - 1) / share
// The share of the dialog's width that the prompt may take: the prompt's label sets the width of
// the labels' column, and the name field beside it keeps the rest.
constexpr int kPromptDialogShare = 3;  // a third

// Keeps the dialog on its screen. The prompt can quote a backup's text (a file named by 255
// bytes, a device named by a million characters), and the toolkit widens the dialog to show its
// label whole: the label is shortened until it takes at most a third of a dialog no wider than
// the widest of its own parts and three quarters of the screen, and the dialog is never larger
// than the screen's room.
void KeepOnScreen(QFileDialog& dialog, const std::string& prompt) {
  const QScreen* screen = dialog.screen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  if (!prompt.empty()) {
    // The prompt quotes a backup's text ("Export 'Anna's <b> Co':"): text, never markup.
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel")))
      label->setTextFormat(Qt::PlainText);
    dialog.setLabelText(QFileDialog::LookIn, gui::Q(std::string(TextBound::kEllipsis)));
    const int own = dialog.sizeHint().width();
    const int widest =
        std::min(room.width(), std::max(own, room.width() * (kPromptScreenShare - 1) / kPromptScreenShare));
    const QFontMetrics metrics(dialog.font());
    const std::string shown = ShownText::Fitted(prompt, TextBound::kLine, [&](std::string_view candidate) {
      const QString label = gui::Q(std::string(candidate));
      if (metrics.horizontalAdvance(label) > widest / kPromptDialogShare) return false;
      dialog.setLabelText(QFileDialog::LookIn, label);
      return dialog.sizeHint().width() <= widest;
    });
    dialog.setLabelText(QFileDialog::LookIn, gui::Q(shown));
  }
  dialog.setMaximumSize(room.size());
  dialog.resize(dialog.sizeHint().boundedTo(room.size()));
}

// The share of the screen's width that a name quoted in a question of ours may take: the question
// stays a box on the screen, the name shortened with "…" to one line of it.
constexpr int kQuotedNameScreenShare = 2;  // a half

// Asks whether to replace the file of this name that exists: the name, a backup's of up to 255
// bytes, shortened to its room. Answers true for Replace; the default (Return) is Cancel, as the
// toolkit's own question defaults to No.
bool ReplaceAsked(const QWidget& over, const std::string& name) {
  const QScreen* screen = over.screen();
  const int room = screen ? screen->availableGeometry().width() / kQuotedNameScreenShare : 400;
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  const std::string shown = ShownText::Fitted(name, TextBound::kLine, [&](std::string_view candidate) {
    return metrics.horizontalAdvance(gui::Q(std::string(candidate))) <= room;
  });
  MessageDialog question;
  question.message = "'" + QuotedText::Mark(shown) + "' already exists.";
  question.explanation = "Do you want to replace it?";
  question.actionButton = "Cancel";
  question.alternateButton = "Replace";
  // Esc and the frame's close button cancel, as in every question with a Cancel.
  question.escapeButton = 0;
  return question.ShowModal() == 1;
}

// The list's guess at a file's type and icon, by its name alone. The toolkit's own provider reads
// a file's first bytes when its name does not tell (QMimeDatabase by content), on the window's
// thread, as a folder's entries come into the list and as a path is looked up (a folder opened, a
// name typed or proposed): a file of /proc that never ends (kmsg) kept the window waiting for
// good. What is not a file (a folder, a drive, a FIFO, a device) is left to the toolkit, which
// reads none of those.
class IconsByName final : public QFileIconProvider {
public:
  QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }

  QIcon icon(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::icon(info);
    const QIcon themed = QIcon::fromTheme(ByName(info).iconName());
    return themed.isNull() ? icon(File) : themed;
  }

  QString type(const QFileInfo& info) const override {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = ByName(info);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

private:
  QMimeType ByName(const QFileInfo& info) const {
    return mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
  }

  QMimeDatabase mimes_;
};

// Holds the icon provider of a dialog. A base listed before the dialog's own, it is made before
// the dialog and goes only after the dialog and its list have gone.
struct IconsHolder {
  IconsByName icons;
};

// A save dialog that asks itself before it takes a file that exists: the toolkit's own question
// quotes the name whole, and a name of 255 bytes widened it past the screen's edge. The desktop's
// own dialog, where one is used, asks as it does (its own question, its own layout): the question
// is taken over only once the toolkit's dialog is seen on the screen (TakeOverReplaceQuestion).
class SaveFileDialog final : private IconsHolder, public QFileDialog {
public:
  // The dialog lists `folder` from the start, never the toolkit's own last folder (a folder of
  // another dialog, or of an earlier run), and guesses by name from its first listing on.
  SaveFileDialog(QWidget* parent, const QString& folder) : QFileDialog(parent, QString(), folder) {
    setIconProvider(&icons);
  }

  // The toolkit's own dialog in place of the desktop's. Where the desktop's was to be used, the
  // toolkit makes its list only now, and it keeps no provider given before there was a list: the
  // provider is given again, so that this list too guesses by name.
  void UseToolkitDialog() {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setIconProvider(&icons);
  }

  // Once the dialog is open: its question to replace a file and its Save button become ours.
  void Opened() {
    TakeOverReplaceQuestion();
    KeepSaveForWholeNames();
  }

  // The file the user chose: the one name of the name field where it holds '"', else the
  // toolkit's choice; empty when none.
  QString Chosen() const {
    if (!wholeName_.isEmpty()) return wholeName_;
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.front();
  }

protected:
  // The toolkit greys Save when the first of the "quoted names" it reads in a name holding '"' is
  // empty (a name ending in '"'): such a name is one name, to be saved all the same.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == saveButton_ && event->type() == QEvent::EnabledChange) EnableSaveForWholeName();
    return QFileDialog::eventFilter(watched, event);
  }

  void accept() override {
    // The toolkit reads a name holding '"' as a list of quoted names ("a" "b") and takes the
    // first: `Anna's <b> "x" & Co.txt` saved a file named x. A save takes one name, as shown.
    if (acceptMode() == QFileDialog::AcceptSave && WholeName()) {
      AcceptWholeName(*WholeName());
      return;
    }
    if (acceptMode() == QFileDialog::AcceptSave && testOption(QFileDialog::DontConfirmOverwrite)) {
      const QStringList chosen = selectedFiles();
      // A folder is opened, a new name taken, by the toolkit's own accept.
      const QFileInfo file(chosen.isEmpty() ? QString() : chosen.front());
      if (!chosen.isEmpty() && file.exists() && !file.isDir() &&
          !ReplaceAsked(*this, gui::S(file.fileName())))
        return;
    }
    QFileDialog::accept();
  }

private:
  void TakeOverReplaceQuestion() {
    const auto* nameField = findChild<QWidget*>(QStringLiteral("fileNameEdit"));
    if (nameField && nameField->isVisible() && !testAttribute(Qt::WA_DontShowOnScreen))
      setOption(QFileDialog::DontConfirmOverwrite, true);
  }

  // The toolkit's own name field, where the toolkit's dialog is used.
  QLineEdit* NameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

  // The file a name field holding '"' names, as one name in the folder on show (or the path it
  // spells); nothing for a name the toolkit reads as it is meant.
  std::optional<QFileInfo> WholeName() const {
    const QLineEdit* field = NameField();
    if (!field || !field->text().contains(QLatin1Char('"'))) return std::nullopt;
    return QFileInfo(directory().absoluteFilePath(field->text()));
  }

  void AcceptWholeName(const QFileInfo& file) {
    if (file.fileName().isEmpty()) return;
    // A folder of that name is opened, as the toolkit opens a folder named in the field.
    if (file.isDir()) {
      setDirectory(file.absoluteFilePath());
      return;
    }
    if (file.exists() && !ReplaceAsked(*this, gui::S(file.fileName()))) return;
    wholeName_ = file.absoluteFilePath();
    // The dialog's end, past the toolkit's own accept, which would read the name again as a list.
    done(QDialog::Accepted);
  }

  void KeepSaveForWholeNames() {
    const auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QLineEdit* field = NameField();
    if (acceptMode() != QFileDialog::AcceptSave || !buttons || !field) return;
    saveButton_ = buttons->button(QDialogButtonBox::Save);
    if (!saveButton_) return;
    saveButton_->installEventFilter(this);
    // After the toolkit's own reading of the name, connected before.
    QObject::connect(field, &QLineEdit::textChanged, this, [this] { EnableSaveForWholeName(); });
    EnableSaveForWholeName();
  }

  void EnableSaveForWholeName() {
    if (!saveButton_ || saveButton_->isEnabled()) return;
    const std::optional<QFileInfo> name = WholeName();
    if (name && !name->fileName().isEmpty()) saveButton_->setEnabled(true);
  }

  QPointer<QPushButton> saveButton_;
  QString wholeName_;
};

}  // namespace

FolderItemPtr FileDialog::ShowModal() { return Show(nullptr); }

FolderItemPtr FileDialog::ShowModalWithin(Window& parent) { return Show(&parent); }

void FileDialog::RememberSaved(const FolderItemPtr& chosen, const std::string& writtenPath) {
  if (!chosen || writtenPath.empty()) return;
  const auto& choices = SaveChoices();
  const bool asked =
      std::any_of(choices.begin(), choices.end(),
                  [&chosen](const std::weak_ptr<FolderItem>& choice) { return choice.lock() == chosen; });
  if (asked) LastFolder() = std::filesystem::path(writtenPath).parent_path().string();
}

FolderItemPtr FileDialog::Show(Window* parent) {
  DialogRequest request;
  request.kind = RequestKind(kind_);
  request.title = title;
  request.prompt = promptText;
  request.suggestedName = suggestedFileName;
  const std::string startFolder = StartFolder(initialDirectory);
  request.initialFolder = startFolder;
  QStringList nameFilters;
  for (const auto& type : filter) {
    const auto extensions = type.ExtensionList();
    request.extensions.insert(request.extensions.end(), extensions.begin(), extensions.end());
    QStringList patterns;
    for (const auto& e : extensions) patterns << QStringLiteral("*.") + gui::Q(e);
    nameFilters << (patterns.isEmpty() ? gui::Q(type.name) + QStringLiteral(" (*)")
                                       : gui::Q(type.name) + QStringLiteral(" (") + patterns.join(' ') + ')');
  }
  if (auto answer = DialogHooks::Ask(request)) {
    return Remembered(answer->path.empty() ? nullptr : FolderItem::FromPath(answer->path), kind_);
  }

  gui::EnsureToolkit();
  // Within a window, the dialog is that window's child and open() makes it modal for it alone.
  // The window is held meanwhile: its frame, going with it, would take the dialog along.
  const std::shared_ptr<Object> keepParent = parent ? parent->weak_from_this().lock() : nullptr;
  SaveFileDialog dialog(parent ? gui::FrameOf(*parent) : nullptr, gui::Q(startFolder));
  // The prompt can name a backup's item: only its first part is laid out.
  dialog.setWindowTitle(gui::Title(ShownText::Head(title.empty() ? promptText : title, TextBound::kLine)));
  switch (kind_) {
    case Kind::SaveAs:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.selectFile(gui::Q(ProposedName(suggestedFileName)));
      break;
    case Kind::Open:
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case Kind::SelectFolder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  if (!nameFilters.isEmpty() && kind_ != Kind::SelectFolder) dialog.setNameFilters(nameFilters);
  KeepOnScreen(dialog, promptText);
  // Keys down as the dialog is asked for (the Return that pressed Export, a key held elsewhere or
  // stuck) press nothing in it until let go, and it opens at once all the same. The desktop's own
  // dialog, whose keys never pass the program, would take a held Return's repeats as Save: the
  // toolkit's own is used then, laid out anew.
  const gui::HeldKeysKeptOut heldKeys;
  if (heldKeys.Any() && !dialog.testOption(QFileDialog::DontUseNativeDialog)) {
    dialog.UseToolkitDialog();
    KeepOnScreen(dialog, promptText);
  }
  if (gui::RunDialog(dialog, [&dialog] { dialog.Opened(); }) != QDialog::Accepted ||
      dialog.Chosen().isEmpty())
    return nullptr;
  return Remembered(FolderItem::FromPath(gui::S(dialog.Chosen())), kind_);
}

}  // namespace qrv
