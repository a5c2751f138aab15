/*
 * Reads one person of an address book and turns the data into a vCard, an HTML card, an XML
 * document and a property list. The constructor loads the name fields and keeps the person's row,
 * from which vcard later takes the note and organization; groups and values are queried only when
 * a form needs them. The vCard text is the base of the HTML and XML forms, since CardLines takes
 * it apart again, while ABpl queries the book by itself. The vCard, the HTML card and the property
 * list are stored once complete and returned from there afterwards.
 */
#include "backup/index/ABContact.h"

#include <limits>

#include "backup/index/QRVAddressBook.h"
#include "common/MyLocalizableStrings.h"
#include "common/StringTools.h"
#include "log/Logging.h"
#include "platform/files/FolderItem.h"
#include "platform/files/TextOutputStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// AB_getDeepRec writes this into the address line and CardLines takes it out again, so a change
// here must suit both.
constexpr std::string_view kCharset = ";CHARSET=UTF-8";

// The text of a column of the current row; "" past the last row or for a column the set lacks.
std::string RowText(const RecordSet& rows, std::string_view column) {
  if (rows.IsEOF()) return "";
  const DatabaseField field = rows.Field(column);
  return field ? field.StringValue() : std::string();
}

// A label as a vCard parameter: bare when it is a plain word of A-Z, 0-9 and "-" (TEL;CELL:),
// otherwise TYPE="..." without the characters that would end the quoted value or the line.
std::string LabelParameter(const std::string& label) {
  if (label.empty()) return "";
  bool plain = true;
  // Small letters count as not plain: "HOME" gives ;HOME, but "Home" gives ;TYPE="Home".
  for (char c : label) plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
  if (plain) return ";" + label;
  std::string quoted;
  for (char c : label) {
    // Where char is signed, the bytes of a UTF-8 letter are negative and would fall below 0x20;
    // the cast keeps them in the label.
    const auto byte = static_cast<unsigned char>(c);
    if (c != '"' && byte >= 0x20 && byte != 0x7F) quoted += c;
  }
  return ";TYPE=\"" + quoted + "\"";
}

// Where the property part of a vCard line ends: its first colon outside a quoted parameter
// value; npos when there is none.
std::size_t PropertyEnd(std::string_view line) {
  // In TEL;TYPE="a:b":12 the colon between a and b is passed over and the next one found. The
  // quotes pair up because LabelParameter drops quotes from the label itself.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

// A written value as the card shows it: the escapes of ",", ";" and "\" undone; a line break
// stays backslash-n, so that a value is one line of the card.
std::string Shown(std::string_view value) {
  std::string shown;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Steps over the backslash so that the character after it is added as plain text and not read
    // as the start of another escape. A backslash at the very end has nothing to escape and stays.
    if (value[i] == '\\' && i + 1 < value.size() &&
        (value[i + 1] == ',' || value[i + 1] == ';' || value[i + 1] == '\\')) {
      ++i;
    }
    shown += value[i];
  }
  return shown;
}

}  // namespace

std::int64_t ABLeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, so the sum cannot overflow. With 922337203685477580 read so far,
    // a next digit 7 still fits and gives the maximum, while 8 stops here; after a minus sign that
    // 8 yields the minimum, which is the exact value.
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

ABContact::ABContact(std::string displayText) : display(std::move(displayText)) {}

// A book that cannot be opened or read is logged and not raised, so the caller gets a contact
// either way and can tell by rowid 0 that no row was found.
ABContact::ABContact(QRVAddressBook& book, std::int64_t id, int logLevel) : uid(id), lab(&book) {
  Logging::WriteLog("ABPContact.constructor", logLevel);
  Logging::WriteLog("ABPerson.initFromPhoneUID", logLevel);
  myxml = std::make_shared<XmlDocument>();
  if (book.Connect()) {
    // The record set stays in the member after construction because vcard reads the note and
    // organization from its current row; moving it on would lose them.
    ABPerson = book.SQLSelect("SELECT * FROM ABPerson WHERE ROWID=?", {id});
    if (!ABPerson) {
      Logging::WriteLog("ABPerson.initFromPhoneUID: " + book.ErrorMessage(), Logging::kLevelAlways);
    }
  } else {
    Logging::WriteLog("ABPerson.initFromPhoneUID: LAB.connect failed: " + book.ErrorMessage(),
                      Logging::kLevelAlways);
  }
  if (ABPerson && !ABPerson->IsEOF()) {
    first = RowText(*ABPerson, "first");
    middle = RowText(*ABPerson, "middle");
    last = RowText(*ABPerson, "last");
    prefix = RowText(*ABPerson, "prefix");
    suffix = RowText(*ABPerson, "suffix");
    organization = RowText(*ABPerson, "organization");
    rowid = ABPerson->Field("ROWID").Int64Value();
  }
  display = DisplayName(first, middle, last, organization);
  // A rowid other than 0 shows that the row was found, so an unknown person costs no second query.
  if (rowid != 0 && Trim(first + middle + last).empty() && organization.empty()) {
    // A card of only an address or a number is known by it, not as "Not Found".
    RecordSetPtr address = book.SQLSelect(FirstAddressQuery("?"), {rowid});
    if (address && !address->IsEOF() && !RowText(*address, "value").empty())
      display = RowText(*address, "value");
  }
}

std::string ABContact::FirstAddressQuery(std::string_view person) {
  // The comparison property <> 4 is 0 for an e-mail address and 1 for a number, so addresses sort
  // first and UID decides among equals. A number with UID 7 and an address with UID 9 give the
  // address.
  return "SELECT value FROM ABMultiValue WHERE record_id=" + std::string(person) +
         " AND property IN (3, 4) AND ifnull(value, '') <> '' ORDER BY property <> 4, UID LIMIT 1";
}

std::string ABContact::DisplayName(const std::string& first, const std::string& middle,
                                   const std::string& last, const std::string& organization) {
  // Without a middle name, "Ann" and "Lee" join with two blanks, which become one: "Ann Lee". A
  // last name alone keeps one leading blank, " Lee". Trimming serves only the test for emptiness
  // below, not the result.
  std::string name = ReplaceAll(first + " " + middle + " " + last, "  ", " ");
  if (!Trim(name).empty()) return name;
  return organization.empty() ? MyLocalizableStrings::kNotFound() : organization;
}

std::shared_ptr<qrv::Picture> ABContact::Picture() {
  // A null result is not remembered as an answer, so the next call asks the book again.
  if (!mPicture) mPicture = Book().GetPicture(uid);
  return mPicture;
}

std::shared_ptr<bplist> ABContact::ABpl() {
  // One return serves two cases: the list made earlier, or nil for a contact without a book, whose
  // mABpl is never filled.
  if (mABpl || lab == nullptr) return mABpl;
  QRVAddressBook& book = Book();
  const auto failed = [&book](const char* what) {
    Logging::WriteLog(std::string("ABPerson.ABpl: ") + what + ": " + book.ErrorMessage(),
                      Logging::kLevelAlways);
    return nullptr;
  };
  if (!book.Connect()) return failed("the address book cannot be opened");
  RecordSetPtr person = book.SQLSelect("SELECT * FROM ABPerson WHERE ROWID=?", {uid});
  if (!person) return failed("the person cannot be read");
  RecordSetPtr groups = book.SQLSelect(
      "SELECT name FROM ABGroup WHERE ROWID IN (SELECT group_id FROM ABGroupMembers WHERE member_id=?)",
      {uid});
  if (!groups) return failed("the groups cannot be read");
  RecordSetPtr values =
      book.SQLSelect("SELECT UID, property, value FROM ABMultiValue WHERE record_id=?", {uid});
  if (!values) return failed("the values cannot be read");

  // Built apart and kept only when whole, as the other forms are.
  auto list = std::make_shared<bplist>();
  if (!person->IsEOF()) {
    // Columns are counted from 1, so the loop runs up to and including FieldCount.
    for (int i = 1; i <= person->FieldCount(); ++i) {
      const DatabaseField column = person->IdxField(i);
      list->SetKey("/ABPerson/" + column.Name(), Variant(column.StringValue()));
    }
  }
  if (!groups->IsEOF()) {
    XmlDocument& doc = *list->xmlplist;
    XmlNodePtr array = doc.CreateElement("array");
    for (; !groups->IsEOF(); groups->MoveNext()) {
      XmlNodePtr name = doc.CreateElement("string");
      name->AppendChild(doc.CreateTextNode(bplist::Util_Escape(groups->IdxField(1).StringValue())));
      array->AppendChild(name);
    }
    list->SetKey("/ABGroup", Variant(array));
  }
  for (; !values->IsEOF(); values->MoveNext()) {
    const std::string item = "/ABMultivalue/Item_" + RowText(*values, "UID");
    const std::string property = RowText(*values, "property");
    // An address has its parts in a table of its own, so the item gets a marker text here, and the
    // continue keeps a kind key from being set beneath it.
    if (property == "5") {
      list->SetKey(item, Variant(std::string("ABDeepRec")));
      continue;
    }
    const char* kind = property == "3"    ? "Telephone"
                       : property == "4"  ? "Email"
                       : property == "22" ? "URL"
                                          : "Unknown";
    list->SetKey(item + "/" + kind, Variant(RowText(*values, "value")));
  }
  mABpl = std::move(list);
  return mABpl;
}

// The common guard of the methods that cannot work without a book; ABGetLabel and ABpl test the
// pointer themselves because they answer with an empty result instead of raising.
QRVAddressBook& ABContact::Book() const {
  if (lab == nullptr) throw NilObjectException("ABContact: a contact of a display text has no address book");
  return *lab;
}

std::string ABContact::ABGetLabel(const std::string& kind, const std::string& id) {
  Logging::WriteLog("hlvVcard.ABGetLabel", Logging::kLevelDetail);
  if (lab == nullptr) return "";
  const std::string label = lab->ABGetLabel_AB(kind, id);
  // CELL consists of capitals only, so LabelParameter can write it bare.
  return label == "MOBIL" ? "CELL" : label;
}

std::string ABContact::AB_getDeepRec(const std::string& multivalueUid, const std::string& identifier,
                                     const std::string& /*label*/) {
  Logging::WriteLog("hlvVcard.ABGetDeepRec", Logging::kLevelDetail);
  QRVAddressBook& book = Book();
  RecordSetPtr entries;
  if (book.Connect()) {
    // entries stays null when the connection fails, so a failed connection and a failed query end
    // in the same check below.
    entries = book.SQLSelect("SELECT key, value FROM ABMultiValueEntry WHERE parent_id=?",
                             {ABLeadingInteger(multivalueUid)});
  }
  if (!entries) {
    throw NilObjectException("ABContact.AB_getDeepRec: the address entries cannot be read: " +
                             book.ErrorMessage());
  }
  // Post-office box and extended address stay empty; then street, city, state, ZIP, country.
  std::vector<std::string> slots(7);
  for (; !entries->IsEOF(); entries->MoveNext()) {
    // The stored key is an id that the label lookup turns into a word. Words other than the five
    // below are dropped, and of two entries with the same word the later one wins.
    const std::string key = Uppercase(ABGetLabel("key", RowText(*entries, "key")));
    // Escaped before the join, so that a semicolon within a street is not taken for the separator
    // between two parts.
    const std::string value = StringTools::vcf_escape(RowText(*entries, "value"));
    if (key == "STREET") slots[2] = value;
    if (key == "CITY") slots[3] = value;
    if (key == "STATE") slots[4] = value;
    if (key == "ZIP") slots[5] = value;
    if (key == "COUNTRY") slots[6] = value;
  }
  // Street "Main 1", city "Bonn" and ZIP "53111" with identifier "2" give
  // item2.ADR;CHARSET=UTF-8:;;Main 1;Bonn;;53111; where the missing state and country leave their
  // places empty.
  return "item" + std::to_string(ABLeadingInteger(identifier)) + ".ADR" + std::string(kCharset) + ":" +
         Join(slots, ";");
}

// An empty mVcard means not built yet. The returned reference points at the member, so its text
// changes when the setter replaces it.
const std::string& ABContact::vcard() {
  if (!mVcard.empty()) return mVcard;
  QRVAddressBook& book = Book();
  const auto escape = [](std::string_view text) { return StringTools::vcf_escape(text); };
  // Built apart and kept only when complete, so a read that fails leaves nothing half made.
  std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  const auto append = [&card](std::string_view line) {
    card += line;
    card += kCrLf;
  };
  append("FN;CHARSET=UTF-8:" + escape(display));
  append("N;CHARSET=UTF-8:" + escape(last) + ";" + escape(first) + ";" + escape(middle) + ";" +
         escape(prefix) + ";" + escape(suffix));
  const std::string newNote = ABPerson ? escape(RowText(*ABPerson, "Note")) : std::string();
  // Taken from the row and not from the field: after a first build the field holds the escaped
  // form, and a rebuild would escape it twice.
  const std::string newOrganization = ABPerson ? escape(RowText(*ABPerson, "Organization")) : std::string();
  if (!newNote.empty()) append("NOTE;CHARSET=UTF-8:" + newNote);
  if (!newOrganization.empty()) append("ORG;CHARSET=UTF-8:" + newOrganization);

  if (!book.Connect()) {
    throw NilObjectException("ABContact.vcard: the address book cannot be opened: " + book.ErrorMessage());
  }
  RecordSetPtr members = book.SQLSelect("SELECT group_id FROM ABGroupMembers WHERE member_id=?", {uid});
  if (!members)
    throw NilObjectException("ABContact.vcard: the groups cannot be read: " + book.ErrorMessage());
  std::vector<std::string> groups;
  for (; !members->IsEOF(); members->MoveNext()) {
    RecordSetPtr group =
        book.SQLSelect("SELECT name FROM ABGroup WHERE ROWID=?", {members->Field("group_id").Int64Value()});
    if (!group) throw NilObjectException("ABContact.vcard: a group cannot be read: " + book.ErrorMessage());
    // A membership whose group row is gone names no group.
    if (!group->IsEOF()) groups.push_back(escape(RowText(*group, "name")));
  }
  if (!groups.empty()) {
    // The names were escaped one by one above, so the commas added here are the separators between
    // groups.
    append("CATEGORIES:" + Join(groups, ","));
    append("X-AB-GROUPS:" + Join(groups, ","));
  }

  RecordSetPtr values = book.SQLSelect("SELECT * FROM ABMultiValue WHERE record_id=?", {uid});
  if (!values) throw NilObjectException("ABContact.vcard: the values cannot be read: " + book.ErrorMessage());
  for (; !values->IsEOF(); values->MoveNext()) {
    // Addresses need a further query for their parts, and their line carries no label, so they
    // leave the loop before the general case.
    if (RowText(*values, "property") == "5") {
      append(
          AB_getDeepRec(RowText(*values, "UID"), RowText(*values, "identifier"), RowText(*values, "label")));
      continue;
    }
    const DatabaseField property = values->Field("property");
    const std::int64_t kind = property ? property.Int64Value() : 0;
    const char* word = kind == 3 ? "TEL" : kind == 4 ? "EMAIL" : kind == 22 ? "URL" : "OTHER";
    // A value of kind 3 with the label CELL and the text 123 becomes TEL;CELL:123. An empty label
    // adds nothing, leaving TEL:123.
    append(word + LabelParameter(ABGetLabel("label", RowText(*values, "label"))) + ":" +
           escape(RowText(*values, "value")));
  }
  append("END:VCARD");

  // Set only after the last read that can raise, so a failed build leaves both fields as they
  // were.
  note = newNote;
  organization = newOrganization;
  // The card says it is UTF-8, and readers hold it to that: a byte of the address book that is
  // not UTF-8 becomes U+FFFD.
  mVcard = IsValidUTF8(card) ? std::move(card) : ConvertFromUTF16BE(ConvertToUTF16BE(card));
  return mVcard;
}

void ABContact::vcard(std::string text) { mVcard = std::move(text); }

std::vector<ABContact::Line> ABContact::CardLines(bool trimLines) {
  std::vector<Line> lines;
  // Line ends are made uniform first, so a text given to the setter with bare line feeds is split
  // the same way.
  for (const std::string& line : Split(ReplaceAll(vcard(), kCrLf, "\n"), "\n")) {
    const std::string trimmed = trimLines ? Trim(line) : line;
    if (trimmed.empty() || CIEquals(trimmed, "BEGIN:VCARD") || CIEquals(trimmed, "END:VCARD") ||
        CIBeginsWith(trimmed, "VERSION:")) {
      continue;
    }
    // Without a colon the position is npos, and the substr below then takes the whole line as
    // property, with hasValue left false.
    const std::size_t colon = PropertyEnd(trimmed);
    Line entry;
    entry.property = CIReplaceAll(trimmed.substr(0, colon), kCharset, "");
    if (colon != std::string::npos) {
      entry.hasValue = true;
      entry.value = trimmed.substr(colon + 1);
      // The name is the part before the first semicolon: TEL;CELL gives TEL. An address starts
      // with its item number, hence the test on the ending .ADR. Undoing its escapes would make a
      // semicolon inside a street look like a separator.
      const std::string name = Uppercase(NthField(entry.property, ";", 1));
      const bool keptEscaped = name == "NOTE" || name == "ORG" || name.ends_with(".ADR") || name == "ADR";
      if (!keptEscaped) entry.value = Shown(entry.value);
    }
    lines.push_back(std::move(entry));
  }
  return lines;
}

const std::string& ABContact::asHTML() {
  if (!mHTML.empty()) return mHTML;
  mHTML = CardPart(kNoLimit).html;
  return mHTML;
}

HtmlPart ABContact::CardPart(std::size_t limitBytes) {
  HtmlBuilder html;
  std::int64_t leftOut = 0;
  html.Raw("<h2>");
  // TextWithin reports false when it had to shorten the text. From then on cut stays true, and the
  // loop only counts the remaining lines.
  bool cut = !html.TextWithin(display, limitBytes);
  if (cut) ++leftOut;
  html.Raw("</h2><div class=\"box\">");
  for (const Line& line : CardLines(true)) {
    // The size includes the markup and escapes written so far, not just the visible text.
    if (cut || html.str().size() >= limitBytes) {
      ++leftOut;
      continue;
    }
    html.Raw("<br><b>");
    bool whole = html.TextWithin(line.property, limitBytes);
    if (whole && line.hasValue) {
      html.Raw(":</b>");
      const std::string name = Uppercase(NthField(line.property, ";", 1));
      const bool web = CIBeginsWith(line.value, "http://") || CIBeginsWith(line.value, "https://");
      const char* link = name == "EMAIL"        ? "<a href=\"mailto:"
                         : name == "URL" && web ? "<a href=\""
                                                : nullptr;
      // Built apart so that its full length is known before anything is added; a link cut in the
      // middle would break the markup.
      HtmlBuilder linked;
      if (link != nullptr) linked.Raw(link).Attr(line.value).Raw("\">").Text(line.value).Raw("</a>");
      // In the other branch TextWithin must stand before the test of link: the other way round, a
      // value with a link would not be written at all. That value counts as cut even if its bare
      // text fits.
      if (link != nullptr && html.str().size() + linked.str().size() <= limitBytes) {
        html.Html(linked);
      } else {
        // Plain text; a link that does not fit whole is not shown whole, and goes cut, unlinked.
        whole = html.TextWithin(line.value, limitBytes) && link == nullptr;
      }
    }
    // Reached by a shortened property as well as by a shortened value; the line counts once in
    // leftOut, and no later line is started.
    if (!whole) {
      cut = true;
      ++leftOut;
    }
  }
  html.Raw("<br><b><br><b><br><b></div>");
  return {html.Take(), leftOut};
}

std::string ABContact::makehtml() {
  Logging::WriteLog("hlvVcard.makeHTML", Logging::kLevelAlways);
  HtmlBuilder html;
  html.Raw("<div class='vCard'>");
  for (const Line& line : CardLines(false)) {
    // The whole property part becomes the class, so TEL;CELL:123 yields the class TEL;CELL and the
    // text 123. vcf_parseattributes relies on this form to find the type.
    html.Raw("<div class='").Attr(line.property).Raw("'>").Text(line.value).Raw("</div>\r\n");
  }
  html.Raw("</div>");
  return html.Take();
}

void ABContact::makexml() {
  Logging::WriteLog("hlvVcard.makeXML", Logging::kLevelAlways);
  // Filled and given its attributes before it replaces myxml, so an exception on the way leaves
  // the former document in place.
  auto document = std::make_shared<XmlDocument>();
  document->LoadXml(makehtml());
  vcf_parseattributes(*document);
  myxml = std::move(document);
}

void ABContact::vcf_parseattributes(const XmlNode& node) {
  Logging::WriteLog("hlvVcard.vcfParseAttributes", Logging::kLevelDetail);
  // The leading slashes search from the root of the document, whichever of its nodes is passed.
  XmlNodeListPtr elements = node.XQL("//div[@class]");
  for (int i = 0; i < elements->Length(); ++i) {
    XmlNodePtr element = elements->Item(i);
    const std::string className = element->GetAttribute("class");
    // The class TEL;CELL has two fields and gets the type CELL. The outer element's class vCard
    // has one and gets none; a third field is ignored.
    if (!className.empty() && CountFields(className, ";") > 1) {
      element->SetAttribute("type", NthField(className, ";", 2));
    }
  }
}

void ABContact::Export_vCard(const FolderItemPtr& file) {
  if (!file) throw NilObjectException("ABContact.Export_vCard: no file");
  // Built before the file is created, so that a failed read raises while a file already there is
  // still untouched.
  const std::string& text = vcard();
  auto stream = TextOutputStream::Create(file->NativePath());
  if (!stream) throw IOException("ABContact.Export_vCard: cannot create " + file->NativePath());
  stream->Write(text);
  stream->Close();
}

}  // namespace qrv
