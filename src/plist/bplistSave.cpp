// Writing property lists: the binary form and saving to files.
#include <filesystem>
#include <system_error>

#include "common/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"
#include "plist/bplistWriter.h"
#include "plist/bplistStyles.h"

namespace qrv {

void bplist::Main_UpdateBinary() {
  if (!xmlplist) {
    throw NilObjectException("bplist: no document");
  }
  bplistWriter writer(*xmlplist);
  std::string bytes = writer.Write();
  objectcount = writer.objectcount;
  dictrefsize = writer.dictrefsize;
  tablerefsize = writer.tablerefsize;
  tablestart = writer.tablestart;
  pliststream = std::make_shared<BinaryStream>(std::move(bytes));
  pliststream->LittleEndian(false);
  pliststream->Position(pliststream->Length());
}

BinaryStreamPtr bplist::AsBinary() {
  Main_UpdateBinary();
  return pliststream;
}

std::string bplist::AsXML() const { return hlvXMLprocess(xmlplist, 0); }

std::string bplist::BuildXmlText() const {
  // Readers of this form expect an empty data value written out in full.
  return ReplaceAll(AsXML(), "<data/>", "<data></data>");
}

void bplist::Save() {
  if (!origfile) {
    throw NilObjectException("bplist.Save: the list was never opened from a file");
  }
  FolderItemPtr file = origfile;
  Save(file, IsBinary);
}

void bplist::Save(const FolderItemPtr& file, bool binary) {
  if (!file) {
    throw NilObjectException("bplist.Save: no file");
  }
  const std::string path = file->NativePath();
  Logging::WriteLog("bplist.save " + path, 3);
  Error = 0;
  errormsg = "bplist.save";
  FolderItemPtr parent = file->Parent();
  FolderItemPtr old = parent ? parent->Child(file->Name() + ".old") : nullptr;
  FolderItemPtr temp = parent ? parent->Child("." + file->Name() + ".saving") : nullptr;
  try {
    // The list is rebuilt from its own text, whitespace dropped, and the new bytes are made in
    // full before anything on disk changes: a list that cannot be written leaves the file as it was.
    auto rebuilt = std::make_shared<XmlDocument>();
    rebuilt->PreserveWhitespace(false);
    rebuilt->LoadXml(AsXML());
    xmlplist = rebuilt;
    keyIndex_.Clear();
    std::string bytes;
    if (binary) {
      Main_UpdateBinary();
      bytes = pliststream->Bytes();
    } else {
      bytes = BuildXmlText();
    }

    if (file->Exists()) {
      if (!old) {
        throw IOException("no place for the safety copy");
      }
      if (old->Exists()) {
        old->Delete();  // a copy left by an earlier failed save
      }
      if (!file->CopyFileTo(old)) {
        throw IOException("cannot copy to " + old->NativePath());
      }
    }

    // The new bytes go to a temporary sibling that then takes the file's place in one step.
    BinaryStreamPtr out;
    if (temp && !(file->Exists() && !file->IsWriteable())) {
      out = temp->CreateBinaryFile("plist");
    }
    if (!out) {
      Error = -34;
      errormsg = "bplist.save: couldn't write.";
    } else {
      try {
        out->Write(bytes);
        out->Close();
        std::error_code ec;
        if (file->Exists()) {  // the new file keeps the old one's permissions
          std::filesystem::permissions(temp->NativePath(), std::filesystem::status(path, ec).permissions(), ec);
        }
        std::filesystem::rename(temp->NativePath(), path, ec);
        if (ec) {
          throw IOException("cannot replace " + path + ": " + ec.message());
        }
      } catch (...) {
        if (!out->IsClosed()) {
          try {
            out->Close();
          } catch (const std::exception&) {
          }
        }
        temp->Delete();
        throw;
      }
    }

    Main_OpenPlistFile(file);
    if (!xmlplist) {
      throw UnsupportedFormatException("the saved file does not read back");
    }
    if (old && old->Exists()) {
      old->Delete();
    }
  } catch (const std::exception&) {
    Logging::WriteLog("! EXCEPTION " + errormsg + " " + path, 3);
  }
}

}  // namespace qrv
