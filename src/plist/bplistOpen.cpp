// Opening property lists from files and streams, and the binary reader's entry.
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"
#include "plist/bplistReader.h"
#include "plist/bplistStyles.h"

namespace qrv {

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
      parsed->LoadXml(stream->Read(stream->Length()));
      xmlplist = parsed;
      IsBinary = false;
    } else {
      xmlplist.reset();
      readPlistStream();
      IsBinary = xmlplist != nullptr;
    }
  } catch (const std::exception&) {
    xmlplist.reset();
    Logging::WriteLog("! Exception bplist.constructor(BinaryStream) " +
                          (origfile ? origfile->NativePath() : std::string("null")),
                      3);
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
  } catch (const std::exception&) {
    return false;
  }
}

void bplist::Main_OpenPlistFile(const FolderItemPtr& file) {
  origfile = file;
  keyIndex_.Clear();
  try {
    if (Util_isPlist(file)) {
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
  } catch (const std::exception&) {
    xmlplist.reset();
  }
}

XmlDocumentPtr bplist::XmlFileDocument(std::string text) {
  // The document type declaration becomes a comment, so the parser never processes it.
  const std::int64_t doctype = InStr(text, "<!DOCTYPE");
  if (doctype > 0) {
    const std::int64_t close = InStr(doctype, text, ">");
    if (close > 0) {
      const std::string declaration = Mid(text, doctype + 1, close - doctype - 1);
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
  } catch (const std::exception&) {
    xmlplist.reset();
    Logging::WriteLog("bplist.readpliststream malformed data @" + origfilePath(), 3);
  }
}

BinaryStreamPtr bplist::private_mdbdata() const {
  if (DataLoc.empty()) {
    return std::make_shared<BinaryStream>();
  }
  if (!source) {
    throw NilObjectException("bplist.private_mdbdata: no source file");
  }
  BinaryStreamPtr file = source->OpenAsBinaryFile(false);
  if (!file) {
    throw IOException("bplist.private_mdbdata: cannot open " + source->NativePath());
  }
  const auto offset = static_cast<std::int64_t>(Val(NthField(DataLoc, "/", 1)));
  const auto length = static_cast<std::int64_t>(Val(NthField(DataLoc, "/", 2)));
  file->Position(offset);
  auto data = std::make_shared<BinaryStream>(file->Read(length));
  file->Close();
  return data;
}

void bplist::Util_PrettyPrint() {
  if (!xmlplist) {
    throw NilObjectException("bplist.Util_PrettyPrint: no document");
  }
  keyIndex_.Clear();
  xmlplist->LoadXml(xmlplist->Transform(bplistStyles::kIdentity));
}

}  // namespace qrv
