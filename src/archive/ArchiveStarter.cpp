#include "archive/ArchiveStarter.h"

#include <exception>
#include <string>
#include <vector>

#include "archive/ArchiveTransaction.h"
#include "archive/ArchiveTurn.h"
#include "common/MainServices.h"
#include "common/MyLocalizableStrings.h"
#include "common/buildSettings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

namespace {

bool Ended(const QRVArchiveThread& thread) {
  return thread.status >= 100 || thread.State() == ThreadState::NotRunning;
}

// Waits, pumping events, until the thread's run has ended; optionally showing its task name.
void WaitFor(const QRVArchiveThread& thread, bool showTask) {
  PumpWhile([&] {
    if (Ended(thread)) return false;
    if (showTask) MainServices::Current().UI_BarStatus(Variant(thread.taskname));
    return true;
  });
}

// Clears the registration of a thread when its starter is done with it, however it is done.
class Registration {
public:
  Registration(std::shared_ptr<Thread>& slot, std::shared_ptr<Thread> thread)
      : slot_(slot), thread_(std::move(thread)) {
    slot_ = thread_;
  }
  ~Registration() {
    if (slot_ == thread_) slot_.reset();
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

private:
  std::shared_ptr<Thread>& slot_;
  std::shared_ptr<Thread> thread_;
};

}  // namespace

std::shared_ptr<QRVArchiveThread> ArchiveStarter::MakeArchive(QRVData& data,
                                                              std::shared_ptr<Thread>& archiver,
                                                              const qrvDevicePtr& device, bool display) {
  const std::string id = device ? device->identifier() : std::string();
  std::shared_ptr<QRVArchiveThread> thread;
  try {
    Logging::WriteLog("QRVData.Archive(" + id + ")", Logging::kLevelAlways);
    if (!device) throw NilObjectException("no device");
    device->Displayable(false);
    if (display) {
      MainServices::Current().UI_BarStatus(Variant(MyLocalizableStrings::kLexProcessing()));
      auto registered = std::dynamic_pointer_cast<QRVArchiveThread>(archiver);
      if (registered && registered->Device == device) {
        registered->SetPriority(20);
        thread = registered;
      } else {
        // A registered run of another device is not suspended: stopped part way, its open
        // transaction would take in this run's rows. This run waits for its turn on the archive
        // instead, and begins when that run has ended, however it ends.
        thread = std::make_shared<QRVArchiveThread>(device);
        thread->SetPriority(5);
        thread->Run();
        MainServices::Current().RefreshWindow();
        WaitFor(*thread, true);
      }
    } else {
      PumpWhile([&] { return archiver != nullptr; });
      thread = std::make_shared<QRVArchiveThread>(device);
      Registration registration(archiver, thread);
      if (thread->status == 0) {
        MainServices::Current().UI_BarStatus(Variant(MyLocalizableStrings::kLexProcessing()));
        MainServices::Current().RefreshWindow();
        thread->Run();
        WaitFor(*thread, false);
      }
    }
    if (buildSettings::File_enableProtectBackups()) data.AnceStore();
  } catch (const std::exception& e) {
    Logging::WriteFailure("! Exception qrvData.Archive(" + id + ")", e);
  }
  return thread;
}

void ArchiveStarter::MakeArchiveAll(QRVData& data, std::shared_ptr<Thread>& archiver) {
  try {
    data.IsArchiving = true;
    // The devices as they stand now: protection after a run may drop a device whose backup it
    // deleted, and the collection's indices would then skip the device after it.
    std::vector<qrvDevicePtr> devices;
    for (std::int64_t i = 0; i < data.Count(); ++i) devices.push_back(data.DeviceAt(i));
    for (const qrvDevicePtr& device : devices) {
      if (data.FinishSignal) {
        data.IsArchiving = false;
        break;
      }
      // A device dropped meanwhile has no backup left to copy.
      if (data.KeyOf(*device)) MakeArchive(data, archiver, device, false);
      Application::YieldToNextThread();
    }
    // A commit that fails has logged itself and rolled back: the next run copies the rows again.
    if (ProtectedDBPtr archive = data.Archive())
      static_cast<void>(ArchiveTransaction::CommitArchive(*archive));
    data.IsArchiving = false;
    MainServices::Current().UI_BarStatus(Variant(AppServices::Current().VersionInfo()));
  } catch (const std::exception& e) {
    Logging::WriteFailure("!Exception QRVData.MakeArchive(all)", e);
  }
}

}  // namespace qrv
