/*
 * Checks the table of interface pictures and the object that loads them from a folder. The table
 * must find each entry by its name, and the bundle's files must match the sizes it records. Loaded
 * pictures are kept and handed out again, while a missing file gives a placeholder until it
 * appears.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/App.h"
#include "fixtures/Sandbox.h"
#include "fixtures/WindowFixture.h"
#include "platform/gui/GuiApplication.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

TEST(InterfacePicturesTest, EveryNameHasOneEntry) {
  for (const auto& entry : InterfacePictures::Table()) {
    // Compares addresses, so two entries sharing a name would fail: Find can return only one of
    // them.
    EXPECT_EQ(InterfacePictures::Find(entry.name), &entry) << entry.name;
  }
  EXPECT_EQ(InterfacePictures::Find("nosuchpicture"), nullptr);
}

class InterfacePicturesFileTest : public test::WindowFixture {};

TEST_F(InterfacePicturesFileTest, EachFileOfTheBundleShipsAtItsSize) {
  // The first parent_path drops the executable's name and the second its directory, so
  // /b/tests/run leads to /b/Quorvane/Contents/Resources.
  const fs::path resources =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Quorvane" / "Contents" / "Resources";
  // This one picture stands for the whole set: once it exists, any other missing file is a
  // failure, not a skip.
  if (!fs::exists(resources / "deviceicon.png")) GTEST_SKIP() << "the bundle's pictures are not drawn";
  InterfacePictures pictures(FolderItem::FromPath(resources.string()));
  for (const auto& entry : InterfacePictures::Table()) {
    SCOPED_TRACE(std::string(entry.file));
    // Checked first because a placeholder can have the expected size too, as the next test shows
    // for SliderInt.
    ASSERT_TRUE(fs::exists(resources / std::string(entry.file)));
    PicturePtr picture = pictures.Get(entry.name);
    EXPECT_EQ(picture->Width(), entry.width);
    EXPECT_EQ(picture->Height(), entry.height);
    EXPECT_EQ(pictures.Get(entry.name), picture);  // read once, the same object after
  }
  EXPECT_TRUE(pictures.Get("foldericon")->Transparent());
  EXPECT_FALSE(pictures.Get("fileicon")->Transparent());
}

TEST_F(InterfacePicturesFileTest, MissingGivesAPlaceholderUntilTheFileIsThere) {
  const fs::path folder = test::Sandbox::NewFolder("pictures");
  InterfacePictures pictures(FolderItem::FromPath(folder.string()));
  PicturePtr first = pictures.Get("SliderInt");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Width(), 120);
  EXPECT_EQ(first->Height(), 27);
  // While the file is missing the name keeps one placeholder, distinct from other names' ones.
  EXPECT_EQ(pictures.Get("SliderInt"), first);
  EXPECT_NE(pictures.Get("SliderIntDisabled"), first);
  // Same size as the placeholder, so only the object's identity shows that the file was read.
  Picture drawn(120, 27);
  drawn.Save((folder / "SliderInt.png").string(), Picture::Format::PNG);
  PicturePtr read = pictures.Get("SliderInt");
  EXPECT_NE(read, first);  // each call tried the file again
  EXPECT_EQ(pictures.Get("SliderInt"), read);
  // An unknown name throws here, whereas Find returns nullptr for it.
  EXPECT_THROW(pictures.Get("nosuchpicture"), std::exception);
}

}  // namespace
}  // namespace qrv
