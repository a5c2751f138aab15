#pragma once

#include <vector>

#include "platform/gui/FileType.h"

namespace qrv {

// The file types the save dialogs offer for exports and for copies of backed-up files. Made once
// at start-up, before the application object; the export screens read them.
class AppFileTypes {
public:
  AppFileTypes() = delete;
  static void _Initialize();
  static const std::vector<FileType>& All();
};

// The file types of message attachments, named by their MIME types; made right after
// AppFileTypes.
class MMSFileTypes {
public:
  MMSFileTypes() = delete;
  static void _Initialize();
  static const std::vector<FileType>& All();
};

}  // namespace qrv
