#include "platform/gui/DialogHooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "GuiTestSupport.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/FileDialog.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

class DialogHooksTest : public test::GuiTest {
protected:
  static DialogRequest Alert() {
    DialogRequest request;
    request.kind = DialogRequest::Kind::Alert;
    request.prompt = "Delete the archive?";
    request.buttons = {"Cancel", "Delete"};
    return request;
  }
  void Answer(std::optional<DialogAnswer> answer) {
    DialogHooks::SetHookForTesting([this, answer](const DialogRequest& r) {
      offered_ = r;
      return answer;
    });
  }
  std::optional<DialogRequest> offered_;
};

TEST_F(DialogHooksTest, ADrawnQuestionIsAnsweredByCaptionOrByIndex) {
  EXPECT_FALSE(DialogHooks::OfferChoice(Alert()).has_value()) << "no hook: the user answers";

  Answer(DialogAnswer::Choose("Delete"));
  auto choice = DialogHooks::OfferChoice(Alert());
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->index, 1);
  EXPECT_FALSE(choice->fieldText.has_value());
  ASSERT_TRUE(offered_.has_value());
  EXPECT_EQ(offered_->kind, DialogRequest::Kind::Alert);
  EXPECT_EQ(offered_->prompt, "Delete the archive?");

  Answer(DialogAnswer("", 0));
  EXPECT_EQ(DialogHooks::OfferChoice(Alert())->index, 0);

  DialogRequest menu;
  menu.kind = DialogRequest::Kind::PopUpMenu;
  menu.buttons = {"Messages", "-", "Calls", "Calls"};
  Answer(DialogAnswer::Choose("Calls"));
  EXPECT_EQ(DialogHooks::OfferChoice(menu)->index, 2) << "the first row of that text";

  Answer(DialogAnswer::Escape());
  EXPECT_EQ(DialogHooks::OfferChoice(menu)->index, -1) << "closed with Esc";

  DialogRequest field = Alert();
  field.buttons = {"OK"};
  field.fieldText = "old name";
  Answer(DialogAnswer::Choose("OK", "new name"));
  choice = DialogHooks::OfferChoice(field);
  EXPECT_EQ(offered_->fieldText, "old name");
  EXPECT_EQ(choice->fieldText, "new name");
}

TEST_F(DialogHooksTest, AnAnswerThatIsNotOfferedFailsInsteadOfWaitingForAUser) {
  Answer(DialogAnswer{});
  EXPECT_FALSE(DialogHooks::OfferChoice(Alert()).has_value()) << "neither a choice nor a button";
  Answer(std::nullopt);
  EXPECT_FALSE(DialogHooks::OfferChoice(Alert()).has_value());
  for (const DialogAnswer& wrong :
       {DialogAnswer::Choose("delete"), DialogAnswer::Choose("OK"), DialogAnswer("", 2)}) {
    Answer(wrong);
    EXPECT_THROW(DialogHooks::OfferChoice(Alert()), InvalidArgumentException) << wrong.choice << wrong.button;
  }
}

// A dialog opens where the last save worked while that folder is there (or where an open or a
// folder dialog was last answered), else in Documents, else in the home folder; an asked folder
// always wins. Never the working folder, and never where a save was only asked for: after Export
// All into /proc failed, the next dialog opened in /proc.
TEST_F(DialogHooksTest, AFileDialogOpensWhereTheLastSaveWorked) {
  namespace fs = std::filesystem;
  const fs::path documents = test::Sandbox::Home() / "Documents";
  const fs::path exports = test::Sandbox::NewFolder("exports");
  fs::create_directories(documents);
  const auto startOf = [this](const std::string& asked, const std::string& answerPath) {
    Answer(DialogAnswer(answerPath));
    SaveAsDialog dialog;
    dialog.initialDirectory = asked;
    dialog.ShowModal();
    return offered_->initialFolder;
  };
  startOf("", "/proc/a.txt");
  EXPECT_EQ(startOf("", ""), documents.string()) << "a save only asked for moves nothing";
  // A file the program writes unasked is no save the user chose, whatever its path.
  FileDialog::RememberSaved(FolderItem::FromPath((exports / "page.html").string()),
                            (exports / "page.html").string());
  EXPECT_EQ(startOf("", ""), documents.string()) << "a file nobody chose moves nothing";
  Answer(DialogAnswer((exports / "b.txt").string()));
  SaveAsDialog save;
  const FolderItemPtr saved = save.ShowModal();
  ASSERT_NE(saved, nullptr);
  FileDialog::RememberSaved(saved, saved->NativePath());
  EXPECT_EQ(startOf("", "/proc/c.txt"), exports.string());
  EXPECT_EQ(startOf("", ""), exports.string()) << "where the last save worked, not where the last was asked";
  EXPECT_EQ(startOf("/asked", ""), "/asked");
  FileDialog::RememberSaved(saved, "");
  FileDialog::RememberSaved(nullptr, (documents / "d.txt").string());
  EXPECT_EQ(startOf("", ""), exports.string()) << "an empty path or no item changes nothing";

  fs::remove_all(exports);
  EXPECT_EQ(startOf("", ""), documents.string());
  fs::remove_all(documents);
  EXPECT_EQ(startOf("", ""), test::Sandbox::Home().string());

  // A chosen folder is itself the place to start next time; an opened file, its folder.
  const fs::path chosen = test::Sandbox::NewFolder("chosen");
  Answer(DialogAnswer(chosen.string()));
  SelectFolderDialog folder;
  folder.ShowModal();
  EXPECT_EQ(startOf("", ""), chosen.string());
  const fs::path opened = test::Sandbox::NewFolder("opened");
  Answer(DialogAnswer((opened / "Quorvane.data").string()));
  OpenDialog open;
  open.ShowModal();
  EXPECT_EQ(startOf("", ""), opened.string());
}

}  // namespace
}  // namespace qrv
