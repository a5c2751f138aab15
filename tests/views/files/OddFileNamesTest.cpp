// A file of a backup is named as it is wherever the program names it: the file tree holds its
// name in escaped form, and every screen, question and export that takes the name from the tree
// must show and write the name itself, never that form (nor the form escaped twice).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/library/QRVData.h"
#include "backup/library/qrvDevice.h"
#include "common/MyLocalizableStrings.h"
#include "fixtures/HomeWindowFixture.h"
#include "fixtures/OddNameBackup.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/DialogHooks.h"
#include "platform/text/Escaping.h"
#include "platform/text/QuotedText.h"
#include "ui/controls/DataList.h"
#include "ui/window/Main.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;
namespace L = MyLocalizableStrings;

std::string ReadText(const fs::path& file) {
  const FolderItemPtr item = FolderItem::FromPath(file.string());
  BinaryStreamPtr stream = item ? item->OpenAsBinaryFile(false) : nullptr;
  return stream ? stream->Read(stream->Length()) : std::string();
}

// The names of a folder's entries, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class OddFileNamesTest : public HomeWindowFixture {
protected:
  void SetUp() override {
    HomeWindowFixture::SetUp();
    DialogHooks::SetHookForTesting([this](const DialogRequest& r) -> std::optional<DialogAnswer> {
      switch (r.kind) {
        case DialogRequest::Kind::PopUpMenu:
          return DialogAnswer::Choose(verb_);
        case DialogRequest::Kind::SaveFile:
          saves_.push_back(r);
          return DialogAnswer((saveFolder_ / r.suggestedName).string());
        case DialogRequest::Kind::Alert:
          alerts_.push_back(r.prompt);
          return DialogAnswer::Choose(alertAnswer_);
        default:
          return std::nullopt;
      }
    });
  }

  // The backup's device, current in the window with its whole file tree, its camera roll listed.
  std::shared_ptr<qrvDevice> Listed() {
    const fs::path folder = WriteOddNameBackup(Sandbox::NewFolder("odd") / "backup");
    data_ = std::make_shared<QRVData>(false);
    device_ = std::make_shared<qrvDevice>(FolderItem::FromPath(folder.string()), data_->Archive());
    device_->makeFileTree(false);
    Main& w = MainWindow();
    w.SetCurrentQRVDevice(device_);
    w.Display_ListFiles(kOddCameraFolder);
    w.NAV_PushNode("ListFiles", "", kOddCameraFolder, false);
    return device_;
  }

  // The row of the camera roll's entry of that name; fails the test when there is none.
  int RowOf(const std::string& name) {
    const int row = RowOfKey(*MainWindow().Databox, std::string(kOddCameraFolder) + "/" + name);
    EXPECT_GE(row, 0) << name;
    return row;
  }

  // The row's pop-up answered with `verb`, the row selected first as a click on it leaves it.
  void Verb(const std::string& name, const std::string& verb) {
    Main& w = MainWindow();
    const int row = RowOf(name);
    if (row < 0) return;
    w.Databox->SetListIndex(row);
    verb_ = verb;
    w.UI_FileRowVerbs(row, std::string(kOddCameraFolder) + "/" + name);
  }

  std::shared_ptr<QRVData> data_;
  std::shared_ptr<qrvDevice> device_;
  std::string verb_;
  std::string alertAnswer_ = L::kOKButton();
  std::vector<DialogRequest> saves_;
  fs::path saveFolder_ = Sandbox::NewFolder("saved");
};

TEST_F(OddFileNamesTest, TheFileListNamesEachFileAsItIs) {
  Main& w = Ready();
  Listed();
  std::vector<std::string> listed;
  for (const ListRow& row : Rows()) {
    listed.push_back(row.lines.front());
    EXPECT_EQ(row.key, std::string(kOddCameraFolder) + "/" + row.lines.front());
  }
  std::vector<std::string> expected = OddNames();
  expected.push_back(kOddFolderName);
  expected.push_back(kOddListName);
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(w.Databox->ListCount(), static_cast<int>(expected.size()));
}

// The alert of the SHA-1 verb names the file, and so does the text its Copier puts on the
// clipboard; the hash is the file's.
TEST_F(OddFileNamesTest, TheHashAlertAndItsCopyNameTheFileAsItIs) {
  Ready();
  Listed();
  alertAnswer_ = L::kLexCopy();
  for (const std::string& name : OddNames()) {
    SCOPED_TRACE(name);
    alerts_.clear();
    Clipboard::SetText("before");
    Verb(name, "SHA1");
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_TRUE(alerts_[0].starts_with(QuotedText::Mark(name) + "\n\nSHA1 in Manifest:\n")) << alerts_[0];
    EXPECT_TRUE(Clipboard::Text().starts_with(name + "\n\nSHA1 in Manifest:\n")) << Clipboard::Text();
  }
}

// Export from a file's pop-up: the save dialog asks for the file by its name and proposes that
// name, and the file written holds the file's content.
TEST_F(OddFileNamesTest, ExportAsksForTheFileByItsNameAndWritesIt) {
  Ready();
  Listed();
  for (const std::string& name : OddNames()) {
    SCOPED_TRACE(name);
    saves_.clear();
    Verb(name, L::kExportButton());
    ASSERT_EQ(saves_.size(), 1u);
    EXPECT_EQ(saves_[0].prompt, L::kExportButton() + " '" + QuotedText::Mark(name) + "':");
    EXPECT_EQ(saves_[0].suggestedName, name);
    EXPECT_EQ(ReadText(saveFolder_ / name), "content of " + name);
  }
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
}

// Export All writes every file and folder of the device under its own name.
TEST_F(OddFileNamesTest, ExportAllWritesEveryNameAsItIs) {
  Main& w = Ready();
  Listed();
  const fs::path target = Sandbox::NewFolder("all") / "Odd Names Phone";
  w.Export_Item("/Files", target.string());
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  const fs::path roll = target / "CameraRollDomain" / "Media" / "DCIM" / "100APPLE";
  std::vector<std::string> expected = OddNames();
  expected.push_back(kOddFolderName);
  expected.push_back(kOddListName);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(roll), expected);
  for (const std::string& name : OddNames()) {
    EXPECT_EQ(ReadText(roll / name), "content of " + name) << name;
  }
  EXPECT_EQ(Listing(roll / kOddFolderName), std::vector<std::string>{OddNames().front()});
  EXPECT_EQ(Listing(target / "MediaDomain" / kOddPartFolder), std::vector<std::string>{kOddPartName});
}

// The first mark of a restore selection asks whether to select the file or folder, by its name.
TEST_F(OddFileNamesTest, TheSelectQuestionNamesTheFileOrFolderAsItIs) {
  Ready();
  Listed();
  alertAnswer_ = L::kCancelButton();
  std::vector<std::string> names = OddNames();
  names.push_back(kOddFolderName);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    alerts_.clear();
    Verb(name, L::kLexSelect());
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_TRUE(alerts_[0].ends_with("\n" + L::kLexSelect() + " '" + QuotedText::Mark(name) + "'?"))
        << alerts_[0];
  }
}

// The page of a binary property list shows each key and text as it is: an escape typed as text
// among them, in an ASCII string and in a UTF-16 one.
TEST_F(OddFileNamesTest, ThePageOfAPropertyListShowsEachTextAsItIs) {
  Main& w = Ready();
  Listed();
  w.Display_ShowFile(std::string(kOddCameraFolder) + "/" + kOddListName);
  EXPECT_TRUE(alerts_.empty()) << alerts_.front();
  const std::string page = w.Content();
  std::vector<std::string> texts = OddNames();
  texts.push_back(kCafeName);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string shown = EscapeForHtmlText(text);
    // Twice: the key and its value.
    const std::size_t first = page.find(shown);
    ASSERT_NE(first, std::string::npos) << page;
    EXPECT_NE(page.find(shown, first + shown.size()), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace qrv::test
