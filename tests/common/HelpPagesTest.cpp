#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/MyLocalizableStrings.h"
#include "fixtures/PageFixtures.h"
#include "fixtures/Sandbox.h"
#include "platform/files/FolderItem.h"
#include "platform/files/SpecialFolder.h"

namespace qrv::test {
namespace {

namespace MLS = MyLocalizableStrings;

// The help page's text as a reader sees it: its markup's line breaks are spaces.
std::string HelpText(const std::string& page) {
  const PageResources resources;
  const FolderItemPtr file = SpecialFolder::Resources()->Child("Help")->Child(page);
  EXPECT_TRUE(file && file->Exists()) << page;
  return std::regex_replace(ReadFile(file->NativePath()), std::regex("\\s+"), " ");
}

// The help tells which question the export button asks on each page by the captions of its
// buttons: a reader looks for those words on the question. Each is the program's own label, as
// the question shows it.
TEST(HelpPagesTest, TheExportButtonsQuestionsAreNamedByTheirButtons) {
  const std::string help = HelpText("ax-access.html");
  struct Case {
    std::string own;  // the question's left button
    const char* page;
  };
  const Case cases[] = {
      {MLS::kExportText(), "on a conversation"},
      {MLS::kExportButton(), "on a file"},
      {MLS::kLexCopy(), "on the error log"},
  };
  for (const Case& c : cases) {
    const std::string said = c.own + " or HTML " + c.page;
    EXPECT_NE(help.find(said), std::string::npos) << "the help does not say \"" << said << "\"";
  }
}

}  // namespace
}  // namespace qrv::test
