/*
 * Unpacks an XML directory document onto the disk, depth first. deploy parses the built-in
 * document and hands the first element below the root to putnode, which creates one entry and
 * calls itself for the children with the new folder as their parent. Errors are caught for each
 * entry, so a failed file does not stop its siblings, while a failed folder leaves out everything
 * below it.
 */
#include "app/Payload.h"

#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/xml/XmlDocument.h"

namespace qrv {

namespace {

namespace L = MyLocalizableStrings;

// Whether an entry may be written: an existing one must be writable, a missing one needs a
// writable folder to be created in.
bool CanWrite(const FolderItemPtr& target, const FolderItemPtr& folder) {
  // An existing file passes without a look at its permissions, because putnode leaves it
  // untouched. An existing folder must be writable, since entries may have to be created in it.
  if (target->Exists()) {
    return target->Directory() ? target->IsWriteable() : true;
  }
  return folder->Exists() && folder->IsWriteable();
}

}  // namespace

void Payload::deploy(const FolderItemPtr& folder) {
  if (!folder) {
    throw NilObjectException("Payload.deploy has no folder");
  }
  Logging::WriteLog("Payload.Deploy+" + folder->NativePath(), Logging::kLevelAlways);
  auto document = std::make_shared<XmlDocument>();
  document->LoadXml(std::string(Document()));
  XmlNodePtr root = document->DocumentElement();
  XmlNodePtr first = root ? root->FirstChild() : nullptr;
  // Skip layout white space, should the document carry any.
  while (first && first->Type() != XmlNodeType::Element) {
    first = first->NextSibling();
  }
  // Only this first element is written, and a document without one writes nothing.
  if (first) {
    putnode(first, folder);
  }
}

void Payload::putnode(const XmlNodePtr& element, const FolderItemPtr& folder) {
  // Declared outside the try block so that the failure line can name the entry; it is still empty
  // if the error came before the attribute was read.
  std::string name;
  try {
    Logging::WriteLog("Payload.Putnode+" + (folder ? folder->Name() : std::string()), Logging::kLevelAlways);
    name = element->GetAttribute("name");
    // An entry names one item inside the folder; a name that could reach outside it is refused.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      // Caught at the end of this same method, so a bad name is logged and skipped like any other
      // failure.
      throw InvalidArgumentException("bad entry name");
    }
    FolderItemPtr target = folder->Child(name);
    if (!CanWrite(target, folder)) {
      MainServices::Current().UI_Alert(
          {"payload.putnode\\n" + L::kFileReadError() + "\\n" + name, L::kOKButton()});
      // For a directory this skips the whole subtree, with one alert instead of one for each entry
      // below.
      return;
    }
    if (element->Name() == "directory") {
      // A folder that is already there is used as it is, so files missing inside it are still
      // filled in.
      if (!target->Exists() && !target->CreateAsFolder()) {
        throw IOException("cannot create the folder", target->LastErrorCode());
      }
      for (XmlNodePtr child = element->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() == XmlNodeType::Element) {
          putnode(child, target);
          Application::YieldToNextThread();
        }
      }
      return;
    }
    if (target->Exists()) {
      return;
    }
    // An element without text decodes to no bytes and so makes an empty file.
    XmlNodePtr text = element->FirstChild();
    const std::string bytes = DecodeBase64(text ? text->Value() : std::string());
    BinaryStreamPtr stream = target->CreateBinaryFile();
    if (!stream) {
      throw IOException("cannot create the file", target->LastErrorCode());
    }
    stream->Write(bytes);
    stream->Close();
  } catch (const std::exception& e) {
    Logging::WriteFailure("payload.putnode\\n" + L::kFileReadError() + "\\n" + name, e);
  }
}

}  // namespace qrv
