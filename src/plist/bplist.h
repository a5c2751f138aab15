#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/Logging.h"
#include "platform/db/Database.h"
#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Variant.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeHandle.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplistKeyIndex.h"
#include "plist/bplistPathIndex.h"

namespace qrv {

class bplist;

// What `bplist::Key(path)` gives: reads like the value at the path and, assigned to, writes it
// (`list.Key("/Options/scrl") = true`).
class bplistKeyRef {
public:
  bplistKeyRef(bplist& list, std::string path) : list_(list), path_(std::move(path)) {}
  bplistKeyRef(const bplistKeyRef&) = default;
  // Assigning another key's value copies the value, not the reference.
  bplistKeyRef& operator=(const bplistKeyRef& other);
  bplistKeyRef& operator=(const Variant& value);

  Variant Value() const;
  operator Variant() const { return Value(); }  // NOLINT: reads as the value it names
  bool operator==(const Variant& other) const { return Value() == other; }
  bool operator==(const char* other) const { return Value() == Variant(other); }

private:
  bplist& list_;
  std::string path_;
};

// One property list, held as an XML document in the XML property-list shape whatever form it was
// read from: <plist version="1.0"> holding one value element, a "dict" for every list that is
// addressed by key path. Values are read and written by key path; the list is read from and
// written to binary ("bplist00") and XML files and streams, and rendered as HTML.
//
// Texts. Key and string texts written by key assignment and by the binary reader (its ASCII and
// its UTF-16 strings alike) are held in memory in escaped form (EscapeForKeyText,
// platform/text/Escaping.h): ' " < > as the literal text "&apos;", "&quot;", "&lt;", "&gt;", and
// an "&" as "&amp;" only where it would otherwise begin such an escape, so that the form is exact
// (a name typed as "&apos;x" is held as "&amp;apos;x"). Texts parsed from XML are held as they
// are. Whatever its origin, a key or string text stands for its un-escaped text (Util_UnEscape):
// Key gives it, the HTML shows it, and both written forms, binary and XML (Save, AsXML), hold it,
// so that any other reader finds each text as it was given. Code that takes a key's or a string's
// text from the document itself (a file tree's names, read node by node) un-escapes it once, with
// Util_UnEscape, before it shows it, writes it out or hands it back to key assignment.
//
// Reading XML files the same way keeps lists written by earlier versions, whose XML form held the
// escaped form itself ("&amp;apos;" in the file, "&apos;" once parsed), reading as they were meant.
// The price is that a text holding an escape as text ("&apos;", "&lt;", typed by a person) reads
// as the character it names once the list has been written as XML and read back; the binary form
// keeps it exact. Key paths are given as plain text and escaped before they are matched; a name
// whose key was parsed from XML with its characters as they are is found in that form too.
//
// Opening never raises: a list that cannot be read leaves xmlplist nil and logs why.
class bplist {
public:
  // The text Key gives for a path that names nothing.
  static constexpr const char* kNotFound = "Not Found";
  // The most bytes of a backup's file that are ever read whole into memory: a property list read
  // with its data (from a file or a stream), and one data value of a list read with skipped data.
  // No real property list comes near this size; a larger one (a sparse file claiming gigabytes,
  // say) would cost some times its size in memory. A binary record read with its data skipped is
  // read piece by piece and may be as large as the file it holds, so it is not bounded by this.
  static constexpr std::int64_t kMaxPlistFileBytes = std::int64_t{256} << 20;

  // An empty list: <plist version="1.0"><dict/></plist>, keeping whitespace.
  bplist();
  // A copy of the given document (later changes to either do not reach the other). Raises
  // NilObjectException for a nil document.
  explicit bplist(const XmlDocumentPtr& document);
  // Opens a binary or XML property-list file; with skipdata, data values are recorded by their
  // place in the file (see private_mdbdata) instead of being read.
  bplist(const FolderItemPtr& file, bool skipdata);
  // Fills the list from a stream: binary when it begins with "bplist", XML otherwise. The stream
  // itself is kept as pliststream; when it does not read, xmlplist stays nil.
  explicit bplist(const BinaryStreamPtr& stream);
  virtual ~bplist();
  bplist(const bplist&) = delete;
  bplist& operator=(const bplist&) = delete;

  // --- Key paths ------------------------------------------------------------------------------

  // The value at a key path ("/A/B", "A/B" and "//A/B" are one path); "Not Found" when it names
  // nothing. dict and array give the element itself; string its un-escaped text; integer and
  // real a double; true/false a Boolean; date a Date at offset 0; data a new memory stream.
  // With nodeWanted the value element itself is given.
  Variant Key(const std::string& path, bool nodeWanted) const;
  // Reads (as a Variant) or, assigned to, writes the value at a key path. Writing creates the
  // missing keys and dictionaries; a String is stored escaped, an Int32 as "integer", other
  // numbers as "real", a Boolean as an empty true/false, a Date from its own fields, a stream in
  // Base64, an XML node replaces the element. Writing through a value that is no dictionary is
  // refused and logged.
  bplistKeyRef Key(const std::string& path) { return bplistKeyRef(*this, path); }
  Variant KeyValue(const std::string& path) const { return Key(path, false); }
  // The line that announces the write is logged at `logLevel`: a reader that fills a record's
  // keys for every file it opens passes Logging::kLevelDetail, so the log keeps what the user did.
  void SetKey(const std::string& path, const Variant& value, int logLevel = Logging::kLevelAlways);
  // For code that reads or builds a large tree without a wrapper per node (see XmlNodeHandle):
  // the value element Key(path, true) gives, as a handle of xmlplist (nil when the path names
  // nothing), and SetKey giving the handle of the value element it wrote (nil when it wrote
  // nothing).
  XmlNodeHandle KeyHandle(const std::string& path) const;
  XmlNodeHandle SetKeyAt(const std::string& path, const Variant& value, int logLevel = Logging::kLevelAlways);
  // The value element at `path` when there is one (nothing is written then, `added` is false);
  // otherwise SetKeyAt(path, value) (`added` true when it wrote), in one walk of the path. The line
  // that announces a write is logged at `logLevel`: a builder that adds a key per file of a backup
  // passes Logging::kLevelDetail and says what it built in one line of its own. A failure is
  // logged at kLevelAlways whatever the level.
  //
  // `start` may spare the walk its first steps: `start.dict` is the dictionary that this list's
  // walk of the path's first `start.at` bytes (which end just before a "/") led to, and the walk
  // goes on from there with the rest. The answer is the same as without it; a builder that puts
  // many keys into the same dictionaries, and knows that nothing else changes the document
  // meanwhile, keeps the dictionaries it was given and passes them.
  struct KeyStart {
    XmlNodeHandle dict;
    std::size_t at;  // no initialiser: a default argument of this class value-initialises it
  };
  XmlNodeHandle AddKey(const std::string& path, const Variant& value, bool& added,
                       int logLevel = Logging::kLevelAlways, KeyStart start = {});

  // Room for `keys` more keys in the index that finds a dictionary's keys: a builder that knows
  // how many it will add spares the index its growing on the way.
  void ReserveKeys(std::size_t keys) const;

  // Changes with every key or value this list writes; with the document's NodeGeneration it tells
  // an index of the document made earlier whether it still shows what the list holds. Changes made
  // through the XML interface directly, past the list, are not counted.
  std::uint64_t Revision() const { return revision_; }

  // Evaluates an XPath 1.0 query with `node` as context; nil (and a log line) when it fails.
  XmlNodeListPtr DoXQL(const XmlNodePtr& node, const std::string& query) const;
  // Finds a value by a path of key names compared without regard to case ("*/" first: the first
  // name may stand at any depth); the text of the first value found, or the path unchanged. Names
  // and text are plain: a name matches the key that stands for it, and the text is un-escaped.
  // Raises NilObjectException when the value found is empty. The answer is the query's
  // (Util_GetDataFromPathByQuery), given for the "*/..." form from an index of the document's keys
  // (bplistPathIndex) that is made on the first such look-up and again after any load or write.
  std::string Util_GetDataFromPath(const std::string& path);
  // The same answer found by an XPath query over the whole document (each name a step
  // "key[name]/following-sibling::*", "*" a step at any depth): the answer for the forms the index
  // does not take, and the reference it is checked against.
  std::string Util_GetDataFromPathByQuery(const std::string& path);
  // The escaped form of key and string texts (EscapeForKeyText, platform/text/Escaping.h), and the
  // text a key or string text stands for (UnescapeKeyText): Util_UnEscape(Util_Escape(t)) is t.
  static std::string Util_Escape(std::string_view text);
  static std::string Util_UnEscape(std::string_view text);
  // A stand-alone value element (in a document of its own) for a Boolean, String, Date, stream
  // or number. Raises TypeMismatchException for other values.
  XmlNodePtr Key_ChildNode(const Variant& value) const;
  // Logs the request and removes nothing: nothing relies on key removal.
  void DeleteKey(const std::string& path);
  // Makes xmldb a database without a file and submits a table definition to it; unused.
  void Util_InitDB();

  // --- Files and streams ----------------------------------------------------------------------

  // Reloads the document from its own indented text.
  virtual void Util_PrettyPrint();
  // The bytes of the data value the reader met last (see DataLoc), read from `source` as
  // ReadSkippedData reads them.
  BinaryStreamPtr private_mdbdata() const;
  // The `length` bytes at `offset` of `file` (the place of a data value skipped while reading),
  // read whole into a new memory stream. Before anything is read, raises UnsupportedFormatException
  // when they do not lie inside the file or are more than kMaxPlistFileBytes; IOException when the
  // file cannot be opened or read; NilObjectException without a file.
  static BinaryStreamPtr ReadSkippedData(const FolderItemPtr& file, std::int64_t offset, std::int64_t length);

  // --- Writing --------------------------------------------------------------------------------

  // The list in binary form: a memory stream positioned after its last byte. The document is
  // not changed.
  BinaryStreamPtr AsBinary();
  // The list as indented XML text, as an XML file holds it: each key and string text as the text
  // it stands for, whatever form the document holds it in. Raises NilObjectException without a
  // document.
  std::string AsXML() const;
  // Saves to origfile in the form it was read in. Raises NilObjectException when the list was
  // never opened from a file.
  virtual void Save();
  // Saves to `file` as binary or XML: the new bytes are built first and read back in memory, then
  // written to a temporary sibling (flushed to the disk) that replaces the file; the file's
  // previous content is kept as "<name>.old" until the new file reads back. The outcome is left
  // in Error and errormsg: Error is -34 ("bplist.save: couldn't write.") whenever the new list
  // did not take the file's place, which is then left as it was. The list keeps what it holds,
  // except when the file could not be created: it is then re-opened from the file as it is.
  virtual void Save(const FolderItemPtr& file, bool binary);

  // --- HTML -----------------------------------------------------------------------------------

  // The whole list as HTML: private_AsHTML a page of its own (html, head with the style block,
  // body with the content), private_AsHTMLNoBody the style block and the content alone, for a
  // page of the program.
  std::string private_AsHTML() const;
  std::string private_AsHTMLNoBody() const;
  // The same renderings of the list's first part, for a page that must stay small whatever the
  // list holds: the content grows only up to `limitBytes`. Values are rendered in order; a value
  // met once the content holds limitBytes is left out, with all that follows; a text (a key, a
  // value, white space between elements) that would take the content past limitBytes is cut on a
  // character where it reaches it, and nothing after it is shown. The tags of the values shown are
  // written whole and every element they open is closed, so the content passes limitBytes by no
  // more than one value's opening tags and the closing tags of the values it is inside. A list whose
  // content is shorter than limitBytes is rendered exactly as the whole list is. leftOut counts
  // the values not shown in full: every value left out (and each value inside it, at any depth),
  // and the one whose text was cut. Keys are not counted: a key goes with its value.
  HtmlPart private_AsHTML(std::size_t limitBytes) const;
  HtmlPart private_AsHTMLNoBody(std::size_t limitBytes) const;
  // The whole document as indented XML text, whatever node and level, its texts as the document
  // holds them (escaped): the text a copy of the document is made from, not a file's (AsXML).
  std::string hlvXMLprocess(const XmlNodePtr& node, int level) const;
  static std::string hlvXMLtab(int count);

  // --- State ----------------------------------------------------------------------------------

  XmlDocumentPtr xmlplist;
  // The value element that key assignment last gave a text.
  XmlNodePtr currentnode;
  // After a read: the number of objects; after a write: the highest object number.
  std::int64_t objectcount = 0;
  FolderItemPtr source;
  // The file the list was last opened from.
  FolderItemPtr origfile;
  std::int32_t Error = 0;
  std::string errormsg;
  std::string DebugLog;
  // Set only by Util_InitDB.
  std::shared_ptr<Database> xmldb;

protected:
  // Builds xmlplist from pliststream (binary form), or leaves it nil and logs.
  virtual void readPlistStream();
  // Reads `file` into xmlplist (binary or XML form, as the file is); on failure leaves it nil and
  // logs why. A kind of list that may have no file to read opens only the one it has.
  void Main_OpenPlistFile(const FolderItemPtr& file);

  bool skipdata = false;
  bool IsBinary = false;
  BinaryStreamPtr pliststream;

private:
  // Key paths.
  // The element a plain value is stored as: its name and its text.
  struct ValueLeaf {
    std::string name;
    std::string text;
  };
  // The value element at `path`, from the root dictionary of xmlplist; nil when there is none
  // (or, with `create`, when it cannot be made). With `create`, missing keys are made, with a
  // dictionary as the value of each but the last; the last gets `leaf` when one is given (and
  // *madeLeaf is set), an "undefined" element otherwise.
  // A line logged once, when a search first makes (or refuses to make) a key.
  struct PendingLog {
    std::string line;
    bool written = false;  // also true from the start when the line's level is not kept
    int level = Logging::kLevelAlways;
  };
  // The walk starts at `start` when it names a dictionary (see AddKey).
  XmlNodeHandle KeySearch(const std::string& path, bool create, const ValueLeaf* leaf, bool* madeLeaf,
                          PendingLog* pending, KeyStart start = {}) const;
  // The first "key" child named `name` of an element that is no dictionary, by query.
  XmlNodeHandle FindKeyNode(XmlNodeHandle node, std::string_view name) const;
  // An element's qualified name; the first four letters of it, lower-cased, tell a value's kind.
  std::string NameOf(XmlNodeHandle node) const;
  std::string KindOf(XmlNodeHandle element) const;
  Variant AsVariant(XmlNodeHandle element) const;
  // Raises TypeMismatchException for a value that cannot be stored.
  static ValueLeaf LeafOf(const Variant& value);
  // The text of the first child of a value a path look-up found, un-escaped. Raises
  // NilObjectException when it has none.
  static std::string DataText(const XmlNodePtr& value);
  // The element of a Boolean, or of a plain value with a text; none for other values.
  static std::optional<ValueLeaf> PlainLeaf(const Variant& value);
  void ShapeValueElement(const XmlNodePtr& element, const Variant& value) const;

  // Files.
  bool Util_isPlist(const FolderItemPtr& file);
  // The document of an XML property-list file's text, as opening makes it. Raises when the text
  // does not parse.
  static XmlDocumentPtr XmlFileDocument(std::string text);

  // Writing: the binary form into a new pliststream; the XML text a save writes.
  void Main_UpdateBinary();
  std::string BuildXmlText() const;
  // The bytes a save writes, in the given form, once they have been read back as a list. Raises
  // when the list cannot be written in a form that reads back.
  std::string SaveBytes(bool binary);

  // The full path of origfile, "" when there is none.
  std::string origfilePath() const;

  std::int32_t tablerefsize = 0;
  std::int32_t dictrefsize = 0;
  std::int64_t tablestart = 0;
  std::string DataLoc;
  mutable bplistKeyIndex keyIndex_;
  // Changes with every key or value this list writes (see bplistPathIndex).
  mutable std::uint64_t revision_ = 0;
  bplistPathIndex pathIndex_;
};

}  // namespace qrv
