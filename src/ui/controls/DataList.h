#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ListBox.h"
#include "ui/controls/ListRow.h"

namespace qrv {

class bplist;
class qrvDevice;

// The mark ("§") that begins a title naming a contact by number or address (DataList's column 0).
inline constexpr std::string_view kContactMark = "\xC2\xA7";

// The window's main list, painted phone-style. Every list screen fills it by one convention:
//
//   column 0   up to three lines separated by carriage returns: title, subtitle, detail. A title
//              starting with "§" is a contact reference (a number or address), shown as the
//              matching contact's name; the first paint resolves it and writes the name back
//              into the cell, so it is looked up once per row. The lookup's query may run the
//              window's events, which may change the list: the name goes back only into a row
//              that still holds the reference afterwards, and the paint draws the row as it is
//              then, holding nothing of a cell across the lookup.
//   column 1   the row's mark: ">" opens a further screen (grey chevron), "i" has an action pop-up
//              (info chevron), "/" is inert (grey title, light grey selection); anything else
//              draws no chevron.
//   column 2   the row's key, never shown; "beep" opens nothing. In the file list it names the
//              backed-up file whose size a selected file row shows in place of its detail (looked
//              up once for a row's key on a device, not at each paint).
//   column 3   an optional sort key, not laid out.
//   picture    the row's icon; a file row is told by carrying the fileicon or fileiconflagged
//              picture object itself.
//
// The list is laid out with column widths ",30,0" and rows 48 high. Painting never throws: a
// contact reference that cannot be resolved is drawn as the bare number (the cell kept as it
// is), and a file row whose record is missing keeps its own detail.
class DataList : public ListBox {
public:
  DataList();
  ~DataList() override;

  // 0 paints by the convention; any other value leaves every cell's text blank.
  int ListMode = 0;
  // The canvas Display_UpdateScroll draws into; nothing assigns it by default.
  CanvasPtr scroller;

  virtual bool Event_CellBackgroundPaint(Graphics& g, int row, int column);
  virtual bool Event_CellTextPaint(Graphics& g, int row, int column, int x, int y);
  // Paints one cell's text by the convention; always true.
  virtual bool Drawlist(Graphics& g, int row, int column);
  // An icon-grid layout that nothing uses: sets the widths and row height only, answers false.
  virtual bool DrawIcons(Graphics& g, int row, int column);
  // Draws a phone-style scroll thumb into scroller; NilObjectException without one.
  virtual void Display_UpdateScroll();
  // No effect.
  virtual void NewList(bplist& list);

  // Adds a row at the end, laid into the columns by the convention above; its index.
  int AddListRow(const ListRow& row);
  // A row as it stands now, read back from its columns (the lines split at carriage returns).
  ListRow Row(int row) const;
  // A row's mark, from its column 1.
  RowMark Mark(int row) const;

protected:
  bool CellBackgroundPaint(Graphics& g, int row, int column) override;
  bool CellTextPaint(Graphics& g, int row, int column, int x, int y) override;

private:
  // The contact name for a "§" title, or the bare number when it cannot be looked up. May run the
  // window's events (the address book's query does).
  std::string ResolveContact(const std::string& number, bool& resolved);
  // For a row whose title is a contact reference: its title to draw (the name, or the bare number
  // when it cannot be looked up), the name written back into the cell. Nothing, and no change,
  // when the title is no reference, or when the row is gone or holds another first line once the
  // lookup is done. May run the window's events.
  std::optional<std::string> ResolveTitle(int row);
  // The size text that replaces the detail of a selected file row in the file list; nothing when
  // the row is not one, or its record cannot be found. May run the window's events.
  std::optional<std::string> SelectedFileSize(int row, bool selected);
  // Sets widths and row height only when they differ, so a paint never asks for another.
  void KeepLayout(const std::string& widths, int rowHeight);

  // The size text of the file row looked up last, by the device and the row's key: a row is
  // painted again and again while nothing changes (a busy bar over the list repaints what lies
  // under it many times a second, a dialog open over the window too), and each lookup builds the
  // file's record anew. Looked up again when the device or the key is another.
  struct FileSizeMemo {
    std::weak_ptr<const qrvDevice> device;
    std::string key;
    std::optional<std::string> size;
  };
  std::optional<FileSizeMemo> fileSize_;
};

using DataListPtr = std::shared_ptr<DataList>;

}  // namespace qrv
