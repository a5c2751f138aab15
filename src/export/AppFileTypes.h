#pragma once

#include <vector>

#include "platform/gui/FileType.h"

namespace qrv {

// The file types the save dialogs name as their filter: each a name, its extensions separated by
// ";" (with their dots), and the Mac type and creator codes (empty where there are none). Made
// once, in this order: "mdbackup", "db", "folder", "html", "vcf", "ics", "text",
// "special/folder". The getters give the same object every time; they work before _Initialize.
class AppFileTypes {
public:
  AppFileTypes() = delete;
  // Makes the types; start-up calls it before the application object exists.
  static void _Initialize();
  static const FileType& Html();
  static const FileType& Vcf();
  static const FileType& Ics();
  static const FileType& Text();
  // Every type, in the order above.
  static const std::vector<FileType>& All();
};

// The file types of message attachments, named by their MIME types ("text/plain",
// "application/smil", "text/x-vcard", "image/jpeg", "image/png", "video/3gpp"); made right after
// AppFileTypes. Nothing reads them afterwards.
class MMSFileTypes {
public:
  MMSFileTypes() = delete;
  static void _Initialize();
  static const std::vector<FileType>& All();
};

}  // namespace qrv
