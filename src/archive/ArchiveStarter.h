#pragma once

#include <memory>

#include "archive/QRVArchiveThread.h"
#include "backup/library/QRVData.h"
#include "platform/runtime/Thread.h"

namespace qrv {

// The two ways the archive thread is started, for the device collection (QRVData).
//
// `archiver` is the collection's slot for the registered thread of the queued path: at most one
// thread is registered at a time, and the slot is cleared however the run ends (so nothing
// waiting for it can wait forever).
class ArchiveStarter {
public:
  // Runs the archive thread for the device and waits for its end, then protects every backup
  // when that preference is on. The display path (display true) runs an unregistered thread at
  // priority 5, whose run begins once a run under way on the archive (a registered thread of
  // another device, say) has ended; when the registered thread works on this very device it only
  // raises its priority to 20 and returns that thread without waiting. The queued path (false)
  // waits until no thread is registered, registers its own and runs it. Both redraw the window as
  // their thread starts. Every wait ends when the awaited thread ends, however it ends. Returns
  // the thread that prepared (or prepares) the device; never raises.
  static std::shared_ptr<QRVArchiveThread> MakeArchive(QRVData& data, std::shared_ptr<Thread>& archiver,
                                                       const qrvDevicePtr& device, bool display);

  // The queued path for every device of the collection in turn, until FinishSignal is set; then
  // the archive is committed and the status line shows the program's version. Never raises.
  static void MakeArchiveAll(QRVData& data, std::shared_ptr<Thread>& archiver);
};

}  // namespace qrv
