#include "platform/gui/FileDialog.h"

#include <QFileDialog>

#include <filesystem>

#include "platform/files/SpecialFolder.h"
#include "platform/gui/DialogHooks.h"
#include "platform/gui/GuiInternals.h"
#include "platform/gui/ShownText.h"
#include "platform/gui/Window.h"
#include "platform/gui/WindowWidgets.h"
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

// The folder the last answered dialog of this run chose in.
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

FolderItemPtr Remembered(FolderItemPtr chosen, FileDialog::Kind kind) {
  if (chosen) {
    const std::filesystem::path path(chosen->NativePath());
    LastFolder() = kind == FileDialog::Kind::SelectFolder ? path.string() : path.parent_path().string();
  }
  return chosen;
}

}  // namespace

FolderItemPtr FileDialog::ShowModal() { return Show(nullptr); }

FolderItemPtr FileDialog::ShowModalWithin(Window& parent) { return Show(&parent); }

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
  QFileDialog dialog(parent ? gui::FrameOf(*parent) : nullptr);
  // The prompt can name a backup's item: only its first part is laid out.
  dialog.setWindowTitle(gui::Q(ShownText::Head(title.empty() ? promptText : title, TextBound::kLine)));
  if (!startFolder.empty()) dialog.setDirectory(gui::Q(startFolder));
  if (!promptText.empty())
    dialog.setLabelText(QFileDialog::LookIn, gui::Q(ShownText::Head(promptText, TextBound::kLine)));
  switch (kind_) {
    case Kind::SaveAs:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.selectFile(gui::Q(suggestedFileName));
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
  if (gui::RunDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return nullptr;
  return Remembered(FolderItem::FromPath(gui::S(dialog.selectedFiles().front())), kind_);
}

}  // namespace qrv
