/*
 * Turns the plain counts of a device's home screen into list rows, reading no database itself.
 * Rows fixes the order: the counted categories, then contacts, calendars and files when the counts
 * include them. Each row is made open, with its own key and icon, or inert with the beep key, and
 * the icons come from the function the caller passes in.
 */
#include "views/home/HomeView.h"

#include <string>

#include "common/MyLocalizableStrings.h"
#include "platform/text/Strings.h"
#include "ui/navigation/Screens.h"

namespace qrv::HomeView {

namespace {

namespace L = MyLocalizableStrings;

std::string CountText(std::int64_t count) { return Format(static_cast<double>(count), "0"); }

ListRow Closed(std::vector<std::string> lines, const IconFor& icon) {
  return {std::move(lines), RowMark::Inert, std::string(kBeepKey), icon("disabledicon")};
}

ListRow Open(std::vector<std::string> lines, std::string_view key, const char* iconName,
             const IconFor& icon) {
  return {std::move(lines), RowMark::Opens, std::string(key), icon(iconName)};
}

// Name and label are kept as functions and called when a row is built, so no text is looked up
// while the table itself is being initialised.
struct Category {
  std::string_view key;
  std::string (*name)();
  std::string (*label)();
  const char* icon;
};
const Category kCategories[] = {
    {screens::kMessagesKey, &L::kSMSCategory, &L::kSMSCategoryItemLabel, "msgcat"},
    {screens::kCallsKey, &L::kCallCategory, &L::kCallCategoryItemLabel, "callscat"},
    {screens::kNotesKey, &L::kNotesCategory, &L::kNotesCategoryItemLabel, "notescat"},
};

ListRow CountRow(const HomeCount& count, bool archiveLine, const IconFor& icon) {
  for (const Category& category : kCategories) {
    if (category.key != count.key) continue;
    std::vector<std::string> lines{category.name(), CountText(count.count) + " " + category.label()};
    if (archiveLine) lines.push_back(L::kLexArchiveNoun());
    // Both 0 and the -1 of a database that cannot be opened give a closed row.
    return count.count < 1 ? Closed(std::move(lines), icon)
                           : Open(std::move(lines), category.key, category.icon, icon);
  }
  // A key missing from the table still gets a row, closed and showing the key itself.
  return Closed({std::string(count.key)}, icon);
}

ListRow FilesRow(const HomeFiles& files, const IconFor& icon) {
  const std::string title = L::kFileCategory();
  switch (files.state) {
    case HomeFiles::State::NotFound:
      return Closed({title, L::kNotFound()}, icon);
    case HomeFiles::State::SafeMode:
      // Not made by Closed, because this row keeps the folder icon although it does not open.
      return {{title, L::kSafeMode()}, RowMark::Inert, std::string(kBeepKey), icon("foldericon")};
    case HomeFiles::State::Listed:
      break;
  }
  std::string line;
  if (!files.quick) {
    // With 12 folders, 340 files and 2 bad entries the line becomes "12 folders / 340 files (2)",
    // in the words of the current language. A quick tree leaves the line empty, as it has no
    // counts to show.
    line = "%d " + L::kLexFolders() + " / %f " + L::kLexFiles();
    line = Replace(line, "%d", CountText(files.folders));
    line = Replace(line, "%f", CountText(files.files));
    if (files.bad != 0) line += " (" + CountText(files.bad) + ")";
  }
  return Open({title, line}, screens::kFilesKey, "foldericon", icon);
}

}  // namespace

std::vector<ListRow> Rows(const HomeCounts& counts, bool archiveLine, const IconFor& icon) {
  std::vector<ListRow> rows;
  for (const HomeCount& count : counts.counts) rows.push_back(CountRow(count, archiveLine, icon));
  if (!counts.others) return rows;
  const std::string contacts = L::kContactsCategory();
  // Contacts have three outcomes: a count, even 0, gives an open row; no count gives a closed "not
  // found" row; and a book that could not be opened gives no row at all. Calendars, by contrast,
  // are closed at 0.
  if (counts.contacts) {
    rows.push_back(Open({contacts, CountText(*counts.contacts) + " " + L::kContactsCategoryItemLabel()},
                        screens::kContactsKey, "ABcat", icon));
  } else if (counts.contactsRow) {
    rows.push_back(Closed({contacts, L::kNotFound()}, icon));
  }
  const std::string calendars = L::kCalendarCategory();
  rows.push_back(counts.events < 1
                     ? Closed({calendars, L::kNotFound()}, icon)
                     : Open({calendars, CountText(counts.events) + " " + L::kCalendarCategoryItemLabel()},
                            screens::kCalendarsKey, "calcat", icon));
  rows.push_back(FilesRow(counts.files, icon));
  return rows;
}

}  // namespace qrv::HomeView
