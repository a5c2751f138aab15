#include "ui/controls/DataList.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "backup/index/QRVAddressBook.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/library/qrvDevice.h"
#include "common/buildSettings.h"
#include "log/Logging.h"
#include "platform/gui/System.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"
#include "ui/navigation/Screens.h"
#include "ui/window/DevicePolicy.h"
#include "ui/window/Main.h"
#include "ui/window/ShellServices.h"

namespace qrv {

namespace {

constexpr Color kSeparator = Color::RGB(160, 160, 160);
constexpr Color kInertSelection = Color::RGB(204, 204, 204);
constexpr Color kGrey = Color::RGB(128, 128, 128);
constexpr Color kBlue = Color::RGB(50, 105, 195);
constexpr Color kBlack = Color::Black();
constexpr Color kWhite = Color::White();
constexpr std::string_view kWidths = ",30,0";
constexpr int kRowHeight = 48;
constexpr int kChevronTop = 14;
constexpr std::size_t kSubtitleCharacters = 40;

// The first line of a cell, up to its first line ending (CR or LF); it lies in `text`.
std::string_view FirstLine(std::string_view text) {
  return text.substr(0, std::min(text.find('\r'), text.find('\n')));
}

// The cell as a resolved contact reference leaves it: `title` in place of its first line, and
// every line ending after that (CR, LF or CR LF) one carriage return.
std::string WithTitle(std::string_view text, std::string_view title) {
  std::string joined(title);
  std::size_t from = FirstLine(text).size();
  while (from < text.size()) {
    from += text.substr(from, 2) == "\r\n" ? 2 : 1;
    joined += '\r';
    const std::size_t end = std::min(text.find_first_of("\r\n", from), text.size());
    joined.append(text.substr(from, end - from));
    from = end;
  }
  return joined;
}

// The n-th (1-based) carriage-return-separated field, "" when there are fewer; it lies in `text`.
std::string_view CrField(std::string_view text, int n) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = text.find('\r', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  const std::size_t end = text.find('\r', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// What a paint takes of a text drawn on one line: one character more than Graphics lays out, so
// that it still sees the text is longer and shortens it as it would the whole.
std::string LineToDraw(std::string_view text) { return qrv::Left(text, TextBound::kLine + 1); }

// The title of a row drawn as it stands: a contact reference not looked up shows its bare number.
std::string TitleAsItStands(std::string_view firstLine) {
  if (firstLine.starts_with(kContactMark)) firstLine.remove_prefix(kContactMark.size());
  return LineToDraw(firstLine);
}

}  // namespace

DataList::DataList() = default;
DataList::~DataList() = default;

bool DataList::CellBackgroundPaint(Graphics& g, int row, int column) {
  return Event_CellBackgroundPaint(g, row, column);
}

bool DataList::CellTextPaint(Graphics& g, int row, int column, int x, int y) {
  return Event_CellTextPaint(g, row, column, x, y);
}

bool DataList::Event_CellBackgroundPaint(Graphics& g, int row, int /*column*/) {
  const int w = g.Width();
  const int h = g.Height();
  g.SetForeColor(kSeparator);
  g.FillRect(0, h - 1, w, 1);
  if (ListIndex() != row) return true;
  if (Cell(row, 1) == "/") {
    g.SetForeColor(kInertSelection);
    g.FillRect(0, 0, w, h);
    return true;
  }
  return false;
}

bool DataList::Event_CellTextPaint(Graphics& g, int row, int column, int /*x*/, int /*y*/) {
  if (ListMode != 0) return true;
  return Drawlist(g, row, column);
}

void DataList::KeepLayout(const std::string& widths, int rowHeight) {
  if (ColumnWidths() != widths) SetColumnWidths(widths);
  if (rowHeight > 0 && DefaultRowHeight() != rowHeight) SetDefaultRowHeight(rowHeight);
}

std::string DataList::ResolveContact(const std::string& number, bool& resolved) {
  resolved = false;
  try {
    const qrvDevicePtr device = CheckedDevice(MainWindow().CurrentDevice(), DevicePolicy::None);
    if (!device) return number;
    std::shared_ptr<QRVAddressBook> book = device->lab();
    if (!book) return number;
    ABContactPtr contact = book->FindAddress(number);
    resolved = true;
    return contact->display;
  } catch (const std::exception& e) {
    // A paint must never fail: the row shows the bare number and is tried again next time.
    Logging::WriteFailure("DataList.Drawlist contact lookup", e);
    return number;
  }
}

std::optional<std::string> DataList::SelectedFileSize(int row, bool selected) {
  if (!selected) return std::nullopt;
  try {
    Main& main = MainWindow();
    if (!screens::IsScreen(main.CurrentNavName(), screens::kListFiles)) return std::nullopt;
    const PicturePtr picture = RowPicture(row);
    ShellServices& shell = ShellServices::Current();
    if (!picture || (picture != shell.Picture_("fileicon") && picture != shell.Picture_("fileiconflagged")))
      return std::nullopt;
    const qrvDevicePtr device = CheckedDevice(main.CurrentDevice(), DevicePolicy::None);
    if (!device) return std::nullopt;
    std::string key = Cell(row, 2);
    if (fileSize_ && fileSize_->key == key && fileSize_->device.lock() == device) return fileSize_->size;
    std::shared_ptr<QRVmdbackup> record = device->mdbackup(key);
    // A key the backup does not hold gives a record that is not valid: the row keeps its detail.
    std::optional<std::string> size;
    if (record && record->IsValid) size = record->Filesize();
    fileSize_ = FileSizeMemo{device, std::move(key), size};
    return size;
  } catch (const std::exception& e) {
    Logging::WriteFailure("DataList.Drawlist file size", e);
    return std::nullopt;
  }
}

std::optional<std::string> DataList::ResolveTitle(int row) {
  std::string reference;
  {
    const std::string_view firstLine = FirstLine(CellText(row, 0));
    if (!firstLine.starts_with(kContactMark)) return std::nullopt;
    // Copied whole: the lookup needs the whole number, and reads it all itself.
    reference = firstLine;
  }
  bool resolved = false;
  std::string title = ResolveContact(reference.substr(kContactMark.size()), resolved);
  // The lookup may have run the window's events: the row is read again, and one that went or now
  // holds another text is left as it is (a reference there is looked up at its own paint).
  if (row >= ListCount() || FirstLine(CellText(row, 0)) != reference) return std::nullopt;
  // Written back so that the lookup runs once per row and later readers see the name.
  if (resolved) SetCell(row, 0, WithTitle(CellText(row, 0), title));
  return title;
}

bool DataList::Drawlist(Graphics& g, int row, int column) {
  KeepLayout(std::string(kWidths), kRowHeight);

  if (column == 0) {
    // A contact reference is looked up before anything else of the row is read: the lookup's
    // query hands the window its pending events while it runs (so that the user can stop it), and
    // a click on Back among them fills the list anew. Nothing of the row is held across it.
    const std::optional<std::string> resolvedTitle = ResolveTitle(row);
    if (row >= ListCount()) return true;
    std::string title;
    std::string subtitle;
    std::string detail;
    {
      // A cell from a backup can be a million characters, and a row is painted again and again:
      // the cell is read where it lies, neither copied nor split into lines for a paint, and only
      // the first part of each line is taken.
      const std::string_view text = CellText(row, 0);
      if (text.empty()) return true;
      title = resolvedTitle ? LineToDraw(*resolvedTitle) : TitleAsItStands(FirstLine(text));
      // A line end counts as one character and becomes one blank, so the first characters are
      // taken before the line ends are replaced.
      subtitle = ReplaceAll(qrv::Left(CrField(text, 2), kSubtitleCharacters), "\n", " ");
      detail = LineToDraw(CrField(text, 3));
    }
    const PicturePtr icon = RowPicture(row);
    const bool inert = Cell(row, 1) == "/";
    const bool selected = ListIndex() == row;
    // Looking the file up may query the backup, and so run events, too: it comes last, when all
    // that is drawn of the row has been copied.
    if (auto size = SelectedFileSize(row, selected)) detail = *size;

    // The text area of the first column starts after the row's icon.
    const int left = icon ? icon->Width() : 0;
    auto area = g.Clip(left, 0, std::max(0, g.Width() - left), g.Height());
    const int w = area->Width();
    const int y = subtitle.empty() ? 31 : 20;

    area->SetTextSize(12);
    area->SetBold(false);
    area->SetForeColor(selected ? kWhite : kGrey);
    area->DrawString(subtitle, 10, y + 18, w - 12, true);

    area->SetBold(true);
    area->SetForeColor(selected ? kWhite : kBlue);
    const int d = static_cast<int>(area->StringWidth(detail));
    area->DrawString(detail, w - d, y);

    area->SetTextSize(16);
    area->SetForeColor(selected ? kWhite : (inert ? kGrey : kBlack));
    area->DrawString(title, 10, y, w - (d + 32), true);
    return true;
  }

  if (column == 1) {
    const std::string mark = Cell(row, 1);
    const bool selected = ListIndex() == row;
    ShellServices& shell = ShellServices::Current();
    if (mark == ">") {
      Picture chevron(20, 20, 32);
      PicturePtr shape = buildSettings::UI_enablePhoneListIcons() ? shell.Picture_("chevron_mask")
                                                                  : shell.Picture_("chevron_maskAS");
      if (shape) chevron.Mask()->Graphics().DrawPicture(*shape, 0, 0);
      chevron.Graphics().SetForeColor(selected ? kWhite : kGrey);
      chevron.Graphics().FillRect(0, 0, 20, 20);
      g.DrawPicture(chevron, 0, kChevronTop);
    } else if (mark == "i") {
      PicturePtr info = buildSettings::UI_enablePhoneListIcons() ? shell.Picture_("infochevron")
                                                                 : shell.Picture_("actionchevron");
      if (info) g.DrawPicture(*info, 0, kChevronTop);
    }
  }
  return true;
}

bool DataList::DrawIcons(Graphics& /*g*/, int /*row*/, int /*column*/) {
  SetColumnWidths("100,100,100,100,30,0");
  SetDefaultRowHeight(100);
  return false;
}

void DataList::Display_UpdateScroll() {
  if (!scroller) throw NilObjectException("DataList.Display_UpdateScroll: no scroller");
  const int n = ListCount();
  const int sw = scroller->Width();
  const int sh = scroller->Height();
  scroller->SetVisible(false);
  SetColumnWidths(std::string(kWidths));
  auto thumb = std::make_shared<Picture>(std::max(1, sw), std::max(1, sh), 32);
  if (n >= 10 && !ScrollBarVertical()) {
    SetColumnWidths(",35,0");
    thumb->Graphics().SetForeColor(kBlack);
    thumb->Graphics().FillRect(0, 0, sw, sh);
    Graphics& mask = thumb->Mask()->Graphics();
    mask.SetForeColor(kWhite);
    mask.FillRect(0, 0, sw, sh);
    mask.SetForeColor(Color::RGB(168, 168, 168));
    const int t = std::max(72, static_cast<int>(9.0 / n * sh) / 48 * 48 - 12);
    int p = static_cast<int>(static_cast<double>(ScrollPosition()) / n * sh);
    if (System::MouseDown() && System::MouseX() > scroller->Left()) {
      p = static_cast<int>(std::max(System::MouseY() - t / 2.0, 0.0));
    }
    p = std::min(p, sh - t);
    mask.FillRoundRect(0, p, 5, t, 5, 5);
    scroller->SetBackdrop(thumb);
    scroller->SetVisible(true);
  }
  scroller->Refresh();
}

void DataList::NewList(bplist& /*list*/) {}

int DataList::AddListRow(const ListRow& row) {
  AddRow(row.Text());
  const int index = LastIndex();
  if (row.mark != RowMark::None) SetCell(index, 1, std::string(MarkText(row.mark)));
  if (!row.key.empty()) SetCell(index, 2, row.key);
  if (!row.sortKey.empty()) SetCell(index, 3, row.sortKey);
  if (row.picture) SetRowPicture(index, row.picture);
  return index;
}

ListRow DataList::Row(int row) const {
  ListRow read;
  const std::string text = Cell(row, 0);
  if (!text.empty()) read.lines = Split(text, "\r");
  read.mark = Mark(row);
  read.key = Cell(row, 2);
  read.sortKey = Cell(row, 3);
  read.picture = RowPicture(row);
  return read;
}

RowMark DataList::Mark(int row) const { return MarkOf(Cell(row, 1)); }

}  // namespace qrv
