// Writing property lists: the binary form and saving to files.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"
#include "plist/bplistReader.h"
#include "plist/bplistStyles.h"
#include "plist/bplistWriter.h"

namespace qrv {

namespace {

// Forces a closed file's content to the disk.
void SyncToDisk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    throw IOException("cannot open " + path + " to flush it");
  }
  const int result = ::fsync(fd);
  ::close(fd);
  if (result != 0) {
    throw IOException("cannot flush " + path + " to the disk");
  }
}

}  // namespace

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

std::string bplist::AsXML() const {
  if (!xmlplist) {
    throw NilObjectException("bplist: no document");
  }
  // The texts as they were given: the escaped form in which the document holds them is its own.
  return xmlplist->Transform(bplistStyles::kIdentity, [](std::string_view element, std::string& text) {
    if ((element == "string" || element == "key") && text.find('&') != std::string::npos) {
      text = Util_UnEscape(text);
    }
  });
}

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

std::string bplist::SaveBytes(bool binary) {
  // The list is rebuilt from its own text as it holds it (texts escaped as in memory), whitespace
  // between elements dropped.
  auto rebuilt = std::make_shared<XmlDocument>();
  rebuilt->PreserveWhitespace(false);
  try {
    rebuilt->LoadXml(hlvXMLprocess(xmlplist, 0));
    xmlplist = rebuilt;
    keyIndex_.Clear();
  } catch (const XmlException&) {
    // A text read from a binary list may hold control characters that XML text cannot carry, so
    // the list has no XML form. It still has a binary one: the writer takes the document as it
    // stands, and passes over whitespace between elements just as the rebuild drops it.
    if (!binary) {
      throw;
    }
  }
  if (!binary) {
    std::string text = BuildXmlText();
    XmlFileDocument(text);  // read as opening will read it
    return text;
  }
  Main_UpdateBinary();
  // Read as opening will read it. Data values are only located, not decoded: they are checked
  // the same way in both modes.
  bplistReader check(*pliststream, true);
  check.Read();
  return pliststream->Bytes();
}

void bplist::Save(const FolderItemPtr& file, bool binary) {
  if (!file) {
    throw NilObjectException("bplist.Save: no file");
  }
  const std::string path = file->NativePath();
  Logging::WriteLog("bplist.save " + path, Logging::kLevelAlways);
  Error = 0;
  errormsg = "bplist.save";
  FolderItemPtr parent = file->Parent();
  FolderItemPtr old = parent ? parent->Child(file->Name() + ".old") : nullptr;
  FolderItemPtr temp = parent ? parent->Child("." + file->Name() + ".saving") : nullptr;
  bool replaced = false;
  try {
    // The new bytes are made in full, and read back, before anything on disk changes: a list
    // that cannot be written, or that would not read back, leaves the file as it was.
    const std::string bytes = SaveBytes(binary);

    if (file->Exists()) {
      if (!old) {
        throw IOException("no place for the safety copy");
      }
      if (old->Exists()) {
        // A copy left by an earlier failed save.
        if (!old->Delete()) {
          throw IOException("cannot remove the safety copy " + old->NativePath());
        }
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
        // On the disk before it replaces the file, so that a crash leaves one or the other whole.
        SyncToDisk(temp->NativePath());
        std::error_code ec;
        if (file->Exists()) {  // the new file keeps the old one's permissions
          std::filesystem::permissions(temp->NativePath(), std::filesystem::status(path, ec).permissions(),
                                       ec);
        }
        std::filesystem::rename(temp->NativePath(), path, ec);
        if (ec) {
          throw IOException("cannot replace " + path + ": " + ec.message());
        }
        replaced = true;
      } catch (...) {
        if (!out->IsClosed()) {
          try {
            out->Close();
          } catch (const std::exception&) {
            // The write's own failure goes on and is logged; a close that fails after it adds
            // nothing to say.
          }
        }
        // The failure that goes on is what matters; a hidden leftover does no harm.
        static_cast<void>(temp->Delete());
        throw;
      }
    }

    Main_OpenPlistFile(file);
    if (!xmlplist) {
      throw UnsupportedFormatException("the saved file does not read back");
    }
    if (old && old->Exists() && !old->Delete()) {
      Logging::WriteLog("bplist.save could not remove the safety copy " + old->NativePath(),
                        Logging::kLevelAlways);
    }
  } catch (const std::exception& e) {
    const std::string line = "! EXCEPTION " + errormsg + " " + path;
    if (Error == 0 && !replaced) {
      // The list was not saved: the caller must not take it for saved (even when the failure
      // goes on to the caller after the log).
      Error = -34;
      errormsg = "bplist.save: couldn't write.";
    }
    Logging::WriteFailure(line, e);
  }
}

}  // namespace qrv
