#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text/Strings.h"
#include "ui/navigation/ScreenTable.h"
#include "ui/navigation/Screens.h"

namespace qrv::test {
namespace {

using namespace screens;

// Every screen the window knows, as its constants name it: each has exactly one row.
TEST(ScreenTableTest, EveryScreenHasOneRowAndEveryRowIsAScreen) {
  const std::string_view lists[] = {kMain,      kListDevices,  kListCategories, kListConvos,
                                    kListNotes, kListContacts, kListCalendars,  kListEvents,
                                    kListFiles, kPrefs,        kErrorLog};
  const std::string_view pages[] = {kShowConvo, kShowCalls, kShowNote, kShowContact, kShowEvent, kShowFile};
  std::set<std::string> named;
  for (const std::string_view name : lists) {
    const Screen* screen = Find(Lowercase(std::string(name)));
    ASSERT_NE(screen, nullptr) << name;
    EXPECT_EQ(screen->name, name);
    EXPECT_FALSE(screen->page) << name;
    named.insert(std::string(name));
  }
  for (const std::string_view name : pages) {
    const Screen* screen = Find(Uppercase(std::string(name)));
    ASSERT_NE(screen, nullptr) << name;
    EXPECT_TRUE(screen->page) << name;
    named.insert(std::string(name));
  }
  std::set<std::string> rows;
  for (const Screen& screen : All()) {
    EXPECT_TRUE(rows.insert(Lowercase(std::string(screen.name))).second) << "twice: " << screen.name;
    EXPECT_TRUE(named.contains(std::string(screen.name))) << "no constant: " << screen.name;
  }
  EXPECT_EQ(rows.size(), named.size());
  EXPECT_EQ(Find("UI_DisplayContent"), nullptr) << "a page is found by its type";
  EXPECT_EQ(Find(""), nullptr);
}

// What a pick, a category row, Back and the verbs lead to is a screen that can be opened.
TEST(ScreenTableTest, EveryTargetExistsAndCanBeOpened) {
  for (const Screen& screen : All()) {
    SCOPED_TRACE(std::string(screen.name));
    if (!screen.opens.empty()) {
      const Screen* target = Find(screen.opens);
      ASSERT_NE(target, nullptr);
      EXPECT_NE(target->open, nullptr);
    }
    // A pick opens either by the table or by the screen's own choice, never both.
    EXPECT_FALSE(!screen.opens.empty() && screen.pick);
    // The two verbs need both halves.
    EXPECT_EQ(screen.openVerb == nullptr, screen.exportItem == nullptr);
    EXPECT_FALSE(screen.verbs && screen.exportItem) << "one kind of verb pop-up";
    // A page is never shown again by Back, nor does Back from it go home: the list below it is
    // uncovered.
    EXPECT_TRUE(!screen.page || screen.again == nullptr);
    EXPECT_TRUE(!screen.page || !screen.backHome);
  }
  for (const std::string_view key :
       {kMessagesKey, kCallsKey, kNotesKey, kContactsKey, kCalendarsKey, kFilesKey}) {
    const Screen* screen = OfCategory(key);
    ASSERT_NE(screen, nullptr) << key;
    EXPECT_NE(screen->open, nullptr) << key;
  }
  EXPECT_EQ(OfCategory("MESSAGE"), Find(kListConvos));
  EXPECT_EQ(OfCategory("custombartizanexport"), nullptr);
  EXPECT_EQ(OfCategory(""), nullptr);
}

}  // namespace
}  // namespace qrv::test
