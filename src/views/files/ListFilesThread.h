#pragma once

#include <exception>
#include <memory>
#include <string>

#include "platform/runtime/Thread.h"

namespace qrv {

class qrvDevice;

// The file browser's listing of one folder of a device's file tree, on a cooperative thread of
// its own: it makes the folder's rows, reporting its progress in the status line, and shows them
// as the list once all are made; it ends when the folder is listed or when it has found nothing
// to list (a beep, or a file handed to the export). The window waits for the thread's end,
// whatever the outcome. An error raised while listing ends the thread with nothing of the folder
// shown, and is kept for the window, which raises it again to whoever asked for the listing. The
// file tree is only read.
class ListFilesThread : public Thread {
public:
  ListFilesThread(std::shared_ptr<qrvDevice> parent, std::string dir);

  // The listing itself: true when a folder was listed. "files" stands for "/Files" ("/BadFiles"
  // with Option and Shift held); a path that names a file, or nothing, goes to the file export.
  bool Display_ListFiles(const std::string& path);

  // The error that ended the listing; null when it ended without one.
  std::exception_ptr Failure() const { return failure_; }

  std::shared_ptr<qrvDevice> parent;
  std::string dir;

protected:
  void Event_Run() override;

private:
  std::exception_ptr failure_;
};

}  // namespace qrv
