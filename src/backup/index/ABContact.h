#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/Logging.h"
#include "platform/db/RecordSet.h"
#include "platform/files/FolderItem.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/xml/XmlDocument.h"

namespace qrv {

class Picture;
class QRVAddressBook;
class bplist;
class XmlNode;

// The leading integer of a ROWID or identifier given as text, read as SQLite's CAST reads it
// (blanks, a sign, digits): "12abc" is 12, "abc" and "" are 0, a value beyond 64 bits saturates.
std::int64_t ABLeadingInteger(std::string_view text);

// One person of a device's address book, or a text standing for one.
//
// Made from an address book and an ABPerson ROWID, it reads the person's row (one query): the
// name fields, the organization and `display`. A person with neither name nor organization is
// displayed as its first e-mail address, else its first number, as stored (FirstAddressQuery,
// a second query), and only without either as the "Not Found" text. An unknown ROWID, or a book
// that cannot be read, gives empty fields, rowid 0 and the "Not Found" text as display. The book must outlive
// the contact: the forms below query it when first asked for.
//
// Made from a display text alone (what a number lookup gives), it carries that text and, when
// the lookup found a person, that person's rowid; it has no book, and the forms below raise
// NilObjectException on it.
//
// The forms are made on first request and kept: `vcard` (vCard 3.0, CR LF line ends, UTF-8),
// `asHTML` (the card shown on the contact page). Every text from the book is escaped for where it
// goes. A form whose reading fails raises and keeps nothing, so the next request tries again.
class ABContact {
public:
  // Its start lines ("ABPContact.constructor", "ABPerson.initFromPhoneUID") are logged at
  // `logLevel`: a card the user opens is a step worth keeping in the log, while an export that
  // reads every card of the book passes Logging::kLevelDetail, one line per card being a trace.
  ABContact(QRVAddressBook& book, std::int64_t rowid, int logLevel = Logging::kLevelAlways);
  explicit ABContact(std::string displayText);

  // The query of a person's first e-mail address, else first number, in the book's order, as
  // the column "value" (one row or none). `person` is what the person's ROWID is compared with:
  // "?" for a bound parameter, or a column of an outer query (our own text, never the book's).
  static std::string FirstAddressQuery(std::string_view person);

  // The display rule of the book's names: "first middle last" with each double blank made single
  // in one pass (not trimmed), else the organization, else the "Not Found" text.
  static std::string DisplayName(const std::string& first, const std::string& middle, const std::string& last,
                                 const std::string& organization);

  std::string display;
  std::string first;
  std::string middle;
  std::string last;
  std::string prefix;
  std::string suffix;
  // The vCard's escaped forms once `vcard` was built; before that, note is empty and
  // organization the column as stored.
  std::string note;
  std::string organization;
  // The ROWID asked for, and the one the person's row holds (0 when there is none).
  std::int64_t uid = 0;
  std::int64_t rowid = 0;

  // The vCard: "BEGIN:VCARD", "VERSION:3.0", FN (display), N (last;first;middle;prefix;suffix),
  // NOTE and ORG when not empty, CATEGORIES and X-AB-GROUPS (the person's groups, in the book's
  // order, joined by ",") when there are any, one line per value of the person (TEL, EMAIL, URL,
  // OTHER for another kind, with the label as a parameter; an address as an "item<n>.ADR" line),
  // "END:VCARD". Every value is escaped by vcf_escape; a label of A-Z, 0-9 and "-" stands bare
  // ("TEL;CELL:"), any other is written TYPE="..." without quotes and control characters, an
  // empty one not at all. Raises NilObjectException (keeping nothing) when the person's values
  // cannot be read, and on a contact without a book.
  const std::string& vcard();
  // Replaces the vCard text; an empty text makes the next read build it again.
  void vcard(std::string text);

  // The HTML card: "<h2>", display, "</h2><div class=\"box\">", then per line of the vCard
  // between VERSION and END "<br><b>", its property part without ";CHARSET=UTF-8", ":</b>" and
  // its value, then "<br><b>" three times and "</div>". Values show as stored (the line breaks of
  // a note as backslash-n); an EMAIL value links to "mailto:" and a URL value that starts with
  // http:// or https:// to itself. Every text is escaped for HTML. Raises as vcard does.
  const std::string& asHTML();
  // The card's first part, for a page that must stay small whatever the person holds: asHTML's
  // card, a line started only while it holds fewer than `limitBytes` bytes, and a text (the
  // display, a property, a value) that reaches the bound cut on a character there. A value whose
  // link does not fit whole is shown, cut, without its link. The closing is written whatever was
  // cut. leftOut counts the lines not shown in full, the display among them. A card shorter than
  // the bound is asHTML's. Raises as vcard does; keeps nothing.
  HtmlPart CardPart(std::size_t limitBytes);
  // Replaces the card; an empty text makes the next read build it again.
  void asHTML(std::string html) { mHTML = std::move(html); }

  // One element per vCard line inside "<div class='vCard'>": "<div class='" property part
  // "'>" value "</div>" and CR LF each, then "</div>"; escaped as asHTML is. Keeps nothing.
  std::string makehtml();
  // makehtml's text as an XML document, kept in myxml, with vcf_parseattributes run on it.
  void makexml();
  // Gives every element of the node's document that has a class of more than one ";"-separated
  // field the attribute "type" holding the second field.
  static void vcf_parseattributes(const XmlNode& node);
  XmlDocumentPtr myxml;

  // The display text of an entry key (kind "key") or value label (kind "label"):
  // QRVAddressBook::ABGetLabel_AB, and "MOBIL" is "CELL" too. "" on a contact without a book.
  std::string ABGetLabel(const std::string& kind, const std::string& id);
  // The vCard address line of an address value (its UID and identifier as text): "item", the
  // identifier's integer, ".ADR;CHARSET=UTF-8:", then ";;" and street, city, state, ZIP and
  // country (escaped) joined by ";". The label is not used. Raises NilObjectException when the
  // entries cannot be read.
  std::string AB_getDeepRec(const std::string& uid, const std::string& identifier, const std::string& label);

  // The person as a property list, made on first request and kept: "/ABPerson/<column>" holds
  // each column of the person's row as text, in column order; "/ABGroup" an array of the names
  // of the person's groups (only when there is one); "/ABMultivalue/Item_<UID>/<kind>" each of
  // the person's values under "Telephone", "Email", "URL" or "Unknown", and for an address the
  // item itself the text "ABDeepRec". Nil when the book cannot be opened or its rows read
  // (logged), and on a contact without a book.
  std::shared_ptr<bplist> ABpl();

  // The person's photo (QRVAddressBook::GetPicture of the ROWID asked for), fetched on first
  // request and kept. NilObjectException on a contact without a book.
  std::shared_ptr<qrv::Picture> Picture();

  // Writes the vCard text to the file (replacing one there), unchanged. IOException when the
  // file cannot be written; raises as vcard does.
  void Export_vCard(const FolderItemPtr& file);

private:
  QRVAddressBook& Book() const;
  // The lines of the vCard between VERSION and END: property part and value as the card shows
  // them; `trimmed` takes the blanks off each line's ends, as the HTML card does.
  struct Line {
    std::string property;
    std::string value;
    bool hasValue = false;
  };
  std::vector<Line> CardLines(bool trimmed);

  QRVAddressBook* lab = nullptr;  // not owning; nullptr for a contact of a display text
  RecordSetPtr ABPerson;
  std::string mVcard;
  std::string mHTML;
  std::shared_ptr<qrv::Picture> mPicture;
  std::shared_ptr<bplist> mABpl;
};

using ABContactPtr = std::shared_ptr<ABContact>;

}  // namespace qrv
