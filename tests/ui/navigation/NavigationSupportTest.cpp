#include "ui/navigation/NavigationSupport.h"

#include <gtest/gtest.h>

namespace qrv {
namespace {

// The one rule behind the file list's marker and the row pop-up's Preview item, for a name alone
// and for the same name at the end of a file-tree path: the two must never disagree.
TEST(NavigationSupportTest, PreviewableByTheFilesOwnName) {
  struct Case {
    const char* name;
    bool previewable;
  };
  const Case cases[] = {
      {"IMG_0001.JPG", true},
      {"photo.png", true},
      {"Photo.JpG", true},
      {"IMG_0001.THM", true},
      {"com.example.app.plist", true},
      {"voice.amr", true},
      {"song.m4a", true},
      {"song.mp3", true},
      {"clip.MP3-PREVIEW", true},
      {"clip.mp3-preview", true},
      // "-PREVIEW" counts only as the end of the kind MP3-PREVIEW.
      {"IMG_0001-preview", false},
      {"123-PREVIEW", false},
      {"IMG_0001.JPG-PREVIEW", false},
      {"clip.PREVIEW", false},
      // A kind from the list, not a part of one.
      {"a.p", false},
      {"a.JP", false},
      {"a.M", false},
      {"a.PNG.THM", true},  // only the last "." counts
      {"IMG_0001.JPEG", false},
      {"IMG_0001.jpeg", false},
      {"sms.db", false},
      {"notes", false},
      {"README", false},
      {"archive.", false},
      {".", false},
      {"", false},
      {"photo.jpg.txt", false},
      {"movie.MOV", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navsupport::IsPreviewable(c.name), c.previewable) << c.name;
    const std::string path = std::string("/Files/HomeDomain/Media/") + c.name;
    EXPECT_EQ(navsupport::IsPreviewable(path), c.previewable) << path;
    // A dot in a folder's name is no kind of the file below it.
    const std::string dotted = std::string("/Files/HomeDomain/Library/Caches.plist/") + c.name;
    EXPECT_EQ(navsupport::IsPreviewable(dotted), c.previewable) << dotted;
  }
}

}  // namespace
}  // namespace qrv
