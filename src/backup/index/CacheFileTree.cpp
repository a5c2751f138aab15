/*
 * Stores three counts in a device's file tree and saves the tree from a background thread. Start
 * creates the thread object and sets it running, turning exceptions into a log entry. Event_Run
 * then does the work, listed under its thread ID in the shared backgrounders dictionary meanwhile.
 */
#include "backup/index/CacheFileTree.h"

#include <exception>

#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "plist/bplist.h"

namespace qrv {

std::shared_ptr<CacheFileTree> CacheFileTree::Start(const DeviceServicesPtr& device) {
  // Declared outside the try so that the handler can name the device; it stays empty if the
  // failure comes first.
  std::string identifier;
  try {
    if (!device) {
      throw NilObjectException("no device");
    }
    identifier = device->identifier();
    Logging::WriteLog("THREAD CacheFileTree(" + identifier + ")", Logging::kLevelTrace);
    auto writer = std::make_shared<CacheFileTree>(device);
    writer->SetPriority(20);
    writer->Run();
    return writer;
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION THREAD CacheFileTree(" + identifier + ")", e);
    return nullptr;
  }
}

void CacheFileTree::Event_Run() {
  Dictionary& registry = AppServices::Current().backgrounders();
  const Variant id(ThreadID());
  registry.Value(id, Variant("CacheFileTree.Run " + mdevice->identifier()));
  // The destructor removes the registry entry on every way out, including the exceptions thrown
  // below.
  struct Unregister {
    Dictionary& registry;
    Variant id;
    ~Unregister() {
      if (registry.HasKey(id)) {
        registry.Remove(id);
      }
    }
  } unregister{registry, id};
  std::shared_ptr<bplist> tree = mdevice->filetree();
  if (!tree) {
    throw NilObjectException("CacheFileTree: the device has no file tree");
  }
  // The counts are read only after filetree(), which may have to build the tree first and so
  // change them.
  tree->SetKey("/TreeFolderCount", Variant(mdevice->TreeFolderCount));
  tree->SetKey("/TreeFileCount", Variant(mdevice->TreeFileCount));
  tree->SetKey("/TreeBadCount", Variant(mdevice->TreeBadCount));
  if (!AppServices::Current().SafeMode()) {
    FolderItemPtr folder = mdevice->BackupFolder();
    FolderItemPtr target = folder ? folder->Child(mdevice->identifier() + ".qrvdata") : nullptr;
    if (!target) {
      throw NilObjectException("CacheFileTree: no place for the cache file");
    }
    tree->Save(target, false);
  }
}

}  // namespace qrv
