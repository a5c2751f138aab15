// Opening property lists from files and streams, and the binary reader's entry.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"
#include "plist/bplistReader.h"
#include "plist/bplistStyles.h"

namespace qrv {

namespace {

bool IsNameChar(char c) {
  return c != '=' && c != '>' && c != '/' && c != ' ' && c != '\t' && c != '\r' && c != '\n';
}

// True when an element of the XML text carries an attribute that property lists do not use: the
// root's "version", and the "hash" and "restore" marks the program keeps in its own file trees.
// The parser checks an element's attributes against each other, which costs the square of their
// number, so a list with many is refused before it is parsed. One pass over the text.
bool HasForeignAttributes(std::string_view text) {
  static constexpr std::string_view kAllowed[] = {"version", "hash", "restore"};
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipPast = [&](std::string_view end) {
    const std::size_t found = text.find(end, i);
    i = found == std::string_view::npos ? n : found + end.size();
  };
  while ((i = text.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      skipPast("?>");
    } else if (rest.starts_with("<!") || rest.starts_with("</")) {
      skipPast(">");
    } else {
      // An element's start tag: its name, then its attributes up to ">" or "/>".
      ++i;
      while (i < n && IsNameChar(text[i])) ++i;
      int count = 0;
      for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i >= n || text[i] == '>' || text[i] == '/') break;
        const std::size_t nameStart = i;
        while (i < n && IsNameChar(text[i])) ++i;
        const std::string_view name = text.substr(nameStart, i - nameStart);
        if (++count > 3 || std::find(std::begin(kAllowed), std::end(kAllowed), name) == std::end(kAllowed)) {
          return true;
        }
        while (i < n && text[i] != '"' && text[i] != '\'' && text[i] != '>') ++i;
        if (i >= n || text[i] == '>') break;
        const char quote = text[i++];
        while (i < n && text[i] != quote) ++i;
        ++i;
      }
    }
  }
  return false;
}

void RefuseForeignAttributes(std::string_view text) {
  if (HasForeignAttributes(text)) {
    throw UnsupportedFormatException("an element carries attributes that property lists do not have");
  }
}

}  // namespace

bplist::bplist(const FolderItemPtr& file, bool skipdataFlag) {
  skipdata = skipdataFlag;
  source = file;
  Main_OpenPlistFile(file);
}

bplist::bplist(const BinaryStreamPtr& stream) {
  try {
    pliststream = stream;
    if (!stream) {
      throw NilObjectException("no stream");
    }
    // The same bound as for a file: a stream of gigabytes is refused before a byte of it is read.
    if (stream->Length() > kMaxPlistFileBytes) {
      Logging::WriteLog("bplist: a stream of " + std::to_string(stream->Length()) +
                            " bytes, more than a property list holds: not read",
                        Logging::kLevelAlways);
      throw UnsupportedFormatException("property list too large");
    }
    stream->Position(0);
    stream->LittleEndian(false);
    const std::string head = stream->Read(6);
    stream->Position(0);
    if (head != "bplist") {
      // An XML stream is parsed as it stands: whitespace kept, no transform. The list gets the
      // document only once it has parsed.
      xmlplist.reset();
      keyIndex_.Clear();
      auto parsed = std::make_shared<XmlDocument>();
      parsed->PreserveWhitespace(true);
      const std::string text = stream->Read(stream->Length());
      RefuseForeignAttributes(text);
      parsed->LoadXml(text);
      xmlplist = parsed;
      IsBinary = false;
    } else {
      xmlplist.reset();
      readPlistStream();
      IsBinary = xmlplist != nullptr;
    }
  } catch (const std::exception& e) {
    xmlplist.reset();
    Logging::WriteFailure("! Exception bplist.constructor(BinaryStream) " +
                              (origfile ? origfile->NativePath() : std::string("null")),
                          e);
  }
}

bool bplist::Util_isPlist(const FolderItemPtr& file) {
  try {
    if (!file) {
      return false;
    }
    pliststream = file->OpenAsBinaryFile(false);
    if (!pliststream) {
      return false;
    }
    pliststream->LittleEndian(false);
    bool binary = pliststream->Read(6) == "bplist" && pliststream->Read(2) == "00";
    pliststream->Close();
    return binary;
  } catch (const std::exception& e) {
    Logging::WriteFailure("bplist.Util_isPlist could not read " + (file ? file->NativePath() : std::string()),
                          e);
    return false;
  }
}

void bplist::Main_OpenPlistFile(const FolderItemPtr& file) {
  origfile = file;
  keyIndex_.Clear();
  try {
    const bool binary = Util_isPlist(file);
    if (file && !(binary && skipdata) && file->Length() > kMaxPlistFileBytes) {
      Logging::WriteLog("bplist: " + file->NativePath() + " is " + std::to_string(file->Length()) +
                            " bytes, more than a property list holds: not read",
                        Logging::kLevelAlways);
      throw UnsupportedFormatException("property list too large");
    }
    if (binary) {
      pliststream = file->OpenAsBinaryFile(false);
      if (!pliststream) {
        throw IOException("cannot open " + file->NativePath());
      }
      readPlistStream();
      IsBinary = true;
      return;
    }
    if (!file) {
      throw NilObjectException("no file");
    }
    // The text as it is in the file, read in one piece: a large list is one large text.
    BinaryStreamPtr input = file->OpenAsBinaryFile(false);
    if (!input) {
      throw IOException("cannot open " + file->NativePath());
    }
    std::string text = input->Read(input->Length());
    input->Close();
    xmlplist = XmlFileDocument(std::move(text));
    IsBinary = false;
  } catch (const std::exception& e) {
    xmlplist.reset();
    Logging::WriteFailure("bplist.Main_OpenPlistFile could not read " + origfilePath(), e);
  }
}

XmlDocumentPtr bplist::XmlFileDocument(std::string text) {
  RefuseForeignAttributes(text);
  // The document type declaration becomes a comment, so the parser never processes it. The
  // search skips through the text: "<" is in every tag of a large list.
  static constexpr std::string_view kDoctype = "<!DOCTYPE";
  const auto found = std::search(text.begin(), text.end(),
                                 std::boyer_moore_horspool_searcher(kDoctype.begin(), kDoctype.end()));
  if (found != text.end()) {
    const auto doctype = static_cast<std::size_t>(found - text.begin());
    const std::size_t close = text.find('>', doctype);
    if (close != std::string::npos) {
      const std::string declaration = text.substr(doctype + 1, close - doctype - 1);
      // Its first occurrence, as Replace would, changed in the text itself.
      if (const std::size_t at = text.find(declaration); at != std::string::npos) {
        text.replace(at, declaration.size(), "!--" + declaration + "--");
      }
    }
  }
  // The document the list always had: that of the text's identity copy, made in one parse.
  auto parsed = std::make_shared<XmlDocument>();
  parsed->LoadXmlAsCopied(text);
  return parsed;
}

void bplist::readPlistStream() {
  keyIndex_.Clear();
  try {
    if (!pliststream) {
      throw NilObjectException("no stream");
    }
    bplistReader reader(*pliststream, skipdata);
    try {
      xmlplist = reader.Read();
    } catch (...) {
      // What the reader learnt stays, as it would after a complete read.
      tablerefsize = reader.tablerefsize;
      dictrefsize = reader.dictrefsize;
      objectcount = reader.objectcount;
      tablestart = reader.tablestart;
      DataLoc = reader.DataLoc.empty() ? DataLoc : reader.DataLoc;
      throw;
    }
    tablerefsize = reader.tablerefsize;
    dictrefsize = reader.dictrefsize;
    objectcount = reader.objectcount;
    tablestart = reader.tablestart;
    if (!reader.DataLoc.empty()) {
      DataLoc = reader.DataLoc;
    }
  } catch (const std::exception& e) {
    xmlplist.reset();
    Logging::WriteFailure("bplist.readpliststream malformed data @" + origfilePath(), e);
  }
}

BinaryStreamPtr bplist::private_mdbdata() const {
  if (DataLoc.empty()) {
    return std::make_shared<BinaryStream>();
  }
  if (!source) {
    throw NilObjectException("bplist.private_mdbdata: no source file");
  }
  const auto offset = static_cast<std::int64_t>(Val(NthField(DataLoc, "/", 1)));
  const auto length = static_cast<std::int64_t>(Val(NthField(DataLoc, "/", 2)));
  return ReadSkippedData(source, offset, length);
}

BinaryStreamPtr bplist::ReadSkippedData(const FolderItemPtr& file, std::int64_t offset, std::int64_t length) {
  if (!file) {
    throw NilObjectException("no file holds the skipped data");
  }
  BinaryStreamPtr input = file->OpenAsBinaryFile(false);
  if (!input) {
    throw IOException("cannot open " + file->NativePath() + " for its skipped data");
  }
  // The place was checked against the file when the list was read, but the file may have
  // changed since: a shorter one would give fewer bytes than the value has, as if they were all.
  const std::int64_t size = input->Length();
  if (offset < 0 || length < 0 || offset > size || length > size - offset) {
    throw UnsupportedFormatException("skipped data at " + std::to_string(offset) + "/" +
                                     std::to_string(length) + " lies outside its file of " +
                                     std::to_string(size) + " bytes");
  }
  // The value becomes one block of memory (and, for a list inside it, a document some times its
  // size): one larger than any list is refused as such a list is, before a byte of it is read.
  if (length > kMaxPlistFileBytes) {
    throw UnsupportedFormatException("a data value of " + std::to_string(length) +
                                     " bytes, more than is read whole: not read");
  }
  input->Position(offset);
  std::string bytes = input->Read(length);
  input->Close();
  if (static_cast<std::int64_t>(bytes.size()) != length) {
    throw IOException("skipped data of " + file->NativePath() + " could not be read whole");
  }
  return std::make_shared<BinaryStream>(std::move(bytes));
}

void bplist::Util_PrettyPrint() {
  if (!xmlplist) {
    throw NilObjectException("bplist.Util_PrettyPrint: no document");
  }
  keyIndex_.Clear();
  xmlplist->LoadXml(xmlplist->Transform(bplistStyles::kIdentity));
}

}  // namespace qrv
