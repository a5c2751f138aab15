/*
 * Exercises the application's file work against sandbox folders, then the lifetime of its menu
 * handlers. Small XML trees with Base64 contents are unpacked to disk and compared with what was
 * there before, and the built-in tree is deployed and checked against its own style sheet. The
 * volume lookups rely on Linux mounts, with /proc standing for a file system other than the
 * root's. The deletion and menu tests create their own App, so nothing passes from one test to the
 * next through it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/App.h"
#include "app/Payload.h"
#include "app/VolumeTools.h"
#include "fixtures/Sandbox.h"
#include "platform/gui/MenuHandlerRegistry.h"
#include "platform/text/Base64.h"
#include "platform/xml/XmlDocument.h"

namespace qrv {
namespace {

namespace fs = std::filesystem;

// Steps past the root element to its first child, the node putnode is given. The XML must parse to
// a root, as the result is dereferenced at once.
XmlNodePtr FirstEntry(const std::shared_ptr<XmlDocument>& doc, const std::string& xml) {
  doc->LoadXml(xml);
  return doc->DocumentElement()->FirstChild();
}

TEST(PayloadTest, PutnodeWritesOnlyWhatIsMissing) {
  const fs::path root = test::Sandbox::NewFolder("payload");
  const std::string xml = "<XMLDirectory><directory name=\"Q\"><file name=\"a.txt\">" +
                          EncodeBase64("new a") + "</file><directory name=\"Images\"><file name=\"b.png\">" +
                          EncodeBase64("B") + "</file></directory></directory></XMLDirectory>";
  // Present and modified: kept as the user left it.
  test::WriteFile(root / "Q" / "a.txt", "user's a");
  auto doc = std::make_shared<XmlDocument>();
  // Q already exists here because of a.txt, so this pass has to enter an existing folder, leave
  // its file alone and still create Images with b.png.
  Payload::putnode(FirstEntry(doc, xml), FolderItem::FromPath(root.string()));
  EXPECT_EQ(test::ReadFile(root / "Q" / "a.txt"), "user's a");
  EXPECT_EQ(test::ReadFile(root / "Q" / "Images" / "b.png"), "B");
  // One missing: only that one comes back.
  fs::remove(root / "Q" / "Images" / "b.png");
  Payload::putnode(FirstEntry(doc, xml), FolderItem::FromPath(root.string()));
  EXPECT_EQ(test::ReadFile(root / "Q" / "Images" / "b.png"), "B");
  EXPECT_EQ(test::ReadFile(root / "Q" / "a.txt"), "user's a");
}

TEST(PayloadTest, NamesThatLeaveTheFolderAreRefused) {
  const fs::path root = test::Sandbox::NewFolder("payload-escape");
  fs::create_directories(root / "inside");
  // The target is root/inside, so "../escaped" would resolve to root/escaped, the path checked
  // below.
  const std::string xml =
      "<XMLDirectory><file name=\"../escaped\">" + EncodeBase64("x") + "</file></XMLDirectory>";
  auto doc = std::make_shared<XmlDocument>();
  Payload::putnode(FirstEntry(doc, xml), FolderItem::FromPath((root / "inside").string()));
  EXPECT_FALSE(fs::exists(root / "escaped"));
}

TEST(PayloadTest, BuiltInDocumentHoldsTheSupportFiles) {
  const fs::path root = test::Sandbox::NewFolder("deploy");
  // The folder passed in is the parent: the support files land in a Quorvane folder beneath it.
  Payload::deploy(FolderItem::FromPath(root.string()));
  for (const char* name :
       {"com.tovramesh-kl.wQAR.css", "com.tovramesh-kl.wQAR.ie6.css", "com.tovramesh-kl.wQAR.plist",
        "com.tovramesh-kl.wQAR.xml", "Images/TopLeft.png", "Images/notebody.png", "Images/DummyPixel.png"}) {
    EXPECT_TRUE(fs::exists(root / "Quorvane" / name)) << name;
  }
  // Every picture a style sheet names is there, spelt as the folder is.
  const std::string css = test::ReadFile(root / "Quorvane" / "com.tovramesh-kl.wQAR.css");
  // Each target is the text between "url(" and the next ")". With "url(Images/a.png)" at 10, the
  // bracket is at 26, so 26 - 10 - 4 = 12 characters from 14 give "Images/a.png". Quotes inside
  // the brackets would count as part of the name.
  for (std::size_t at = css.find("url("); at != std::string::npos; at = css.find("url(", at + 1)) {
    const std::string target = css.substr(at + 4, css.find(')', at) - at - 4);
    EXPECT_TRUE(fs::exists(root / "Quorvane" / target)) << target;
  }
}

TEST(VolumeToolsTest, RootsAndMissingItems) {
  EXPECT_EQ(VolumeTools::volume(nullptr), nullptr);
  const fs::path folder = test::Sandbox::NewFolder("volume");
  FolderItemPtr missing = FolderItem::FromPath((folder / "no" / "such").string());
  // Neither "no" nor "such" exists, yet a volume must be found for the path.
  FolderItemPtr volume = VolumeTools::volume(missing);
  ASSERT_NE(volume, nullptr);
  // A volume's root is its own volume, so asking again must not move further up.
  EXPECT_EQ(VolumeTools::volume(volume)->NativePath(), volume->NativePath());
  // A file system mounted below another ends at its mount point.
  EXPECT_EQ(VolumeTools::volume(FolderItem::FromPath("/proc/self/status"))->NativePath(), "/proc");
}

// The system's own file systems are the root's and the home's; any other mount is another volume.
TEST(VolumeToolsTest, OnlyTheRootsAndTheHomesFileSystemsAreTheSystems) {
  const fs::path folder = test::Sandbox::NewFolder("system-volume");
  const struct Case {
    const char* what;
    FolderItemPtr item;
    bool system;
  } cases[] = {
      {"the root", FolderItem::FromPath("/"), true},
      {"the home", FolderItem::FromPath(test::Sandbox::Home().string()), true},
      {"a missing item in the home", FolderItem::FromPath((folder / "no" / "such").string()), true},
      {"another mount", FolderItem::FromPath("/proc/self/status"), false},
      {"no item", nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeTools::OnSystemVolume(c.item), c.system) << c.what;
  }
}

TEST(ForceDeleteTest, DeletesNestedReadOnlyAndLinksWithoutFollowing) {
  const fs::path root = test::Sandbox::NewFolder("forcedelete");
  test::WriteFile(root / "target" / "keep.txt", "keep");
  test::WriteFile(root / "gone" / "a" / "b" / "c.txt", "c");
  // The link sits inside the tree to be deleted and points outside it, so following it would take
  // keep.txt along.
  fs::create_directory_symlink(root / "target", root / "gone" / "link");
  fs::permissions(root / "gone" / "a" / "b" / "c.txt", fs::perms::owner_read);
  App app;
  for (bool safe : {false, true}) {
    app.SafeMode(safe);
    app.Util_ForceDelete(FolderItem::FromPath((root / "gone").string()));
    EXPECT_FALSE(fs::exists(root / "gone"));
    EXPECT_EQ(test::ReadFile(root / "target" / "keep.txt"), "keep");
    // Rebuilds a tree so that the second pass, with safe mode on, has something to delete; links
    // and read-only files are covered by the first pass only.
    test::WriteFile(root / "gone" / "x" / "y.txt", "y");
  }
  // Nothing to compare here: the test fails only if a null or missing item throws.
  app.Util_ForceDelete(nullptr);
  app.Util_ForceDelete(FolderItem::FromPath((root / "missing").string()));
}

TEST(AppMenuHandlersTest, NoHandlerOutlivesTheApplicationObject) {
  {
    App app;
    app._ApplicationAddMenuHandlers();
    EXPECT_TRUE(MenuHandlerRegistry::App().Has("HelpOpenAH"));
    EXPECT_TRUE(MenuHandlerRegistry::App().Has("DebugShowLog"));
  }
  EXPECT_FALSE(MenuHandlerRegistry::App().Has("HelpOpenAH"));
  // Handle reports false when no handler takes the name, so a menu choice made after the App is
  // gone ends here.
  EXPECT_FALSE(MenuHandlerRegistry::App().Handle("DebugShowLog"));
}

}  // namespace
}  // namespace qrv
