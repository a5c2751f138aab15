#pragma once

#include <memory>
#include <string>

#include "platform/runtime/Thread.h"

namespace qrv {

class qrvDevice;

// The file browser's listing of one folder of a device's file tree, on a cooperative thread of
// its own: it fills the main list row by row, reporting its progress in the status line, and
// ends when the folder is listed or when it has found nothing to list (a beep, or a file handed
// to the export). The window waits for the thread's end, whatever the outcome; an error raised
// while listing ends the thread and reaches the handler of uncaught errors. The file tree is
// only read.
class ListFilesThread : public Thread {
public:
  ListFilesThread(std::shared_ptr<qrvDevice> parent, std::string dir);

  // The listing itself: true when a folder was listed. "files" stands for "/Files" ("/BadFiles"
  // with Option and Shift held); a path that names a file, or nothing, goes to the file export.
  bool Display_ListFiles(const std::string& path);

  std::shared_ptr<qrvDevice> parent;
  std::string dir;

protected:
  void Event_Run() override;
};

}  // namespace qrv
